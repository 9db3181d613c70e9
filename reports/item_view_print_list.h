#pragma once

#include "reports/print_list.h"

class QAbstractItemView;
class QHeaderView;

// A table or tree view on a page as the list-table printer reads it: the model's horizontal
// header captions and display texts, the header's section sizes as column widths.
class CItemViewPrintList : public IPrintList {
public:
    // The header is the view's horizontal header (QTableView::horizontalHeader,
    // QTreeView::header); both outlive this object.
    CItemViewPrintList(QAbstractItemView &view, QHeaderView &header);

    int ColumnCount() const override;
    QString ColumnCaption(int column) const override;
    int ColumnWidth(int column) const override;
    void SetColumnWidth(int column, int width) override;
    int RowCount() const override;
    QString CellText(int row, int column) const override;
    QString WindowText() const override;

private:
    QAbstractItemView &m_view;
    QHeaderView &m_header;
};
