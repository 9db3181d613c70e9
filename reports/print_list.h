#pragma once

#include <QString>

// What the list-table printer reads of a list control a user sees on a page: the column
// captions with their on-screen widths in pixels, and the texts of the rows. Sheets and
// reports change a column's width for the printout and set it back afterwards.
class IPrintList {
public:
    virtual ~IPrintList() = default;

    virtual int ColumnCount() const = 0;
    virtual QString ColumnCaption(int column) const = 0;
    virtual int ColumnWidth(int column) const = 0;
    virtual void SetColumnWidth(int column, int width) = 0;
    virtual int RowCount() const = 0;
    virtual QString CellText(int row, int column) const = 0;
    // The control's own window text (a caption some sheets print above the list).
    virtual QString WindowText() const = 0;
};

// Changes a column's width for as long as it lives and sets the old width back after.
class ColumnWidthChange {
public:
    ColumnWidthChange(IPrintList &list, int column, int width)
        : m_list(list)
        , m_column(column)
        , m_old(list.ColumnWidth(column))
    {
        list.SetColumnWidth(column, width);
    }
    ~ColumnWidthChange() { m_list.SetColumnWidth(m_column, m_old); }
    ColumnWidthChange(const ColumnWidthChange &) = delete;
    ColumnWidthChange &operator=(const ColumnWidthChange &) = delete;

private:
    IPrintList &m_list;
    int m_column;
    int m_old;
};
