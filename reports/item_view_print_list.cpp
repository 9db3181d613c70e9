/*
 * Adapts an item view and its horizontal header to the list-table printer: counts, captions and
 * cell texts come from the view's current model, and widths come from the header. Without a model
 * there are no columns or rows and texts are empty.
 */
#include "reports/item_view_print_list.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QHeaderView>

CItemViewPrintList::CItemViewPrintList(QAbstractItemView &view, QHeaderView &header)
    : m_view(view)
    , m_header(header)
{
}

int CItemViewPrintList::ColumnCount() const
{
    // The model is looked up on every call, so a model set on the view later is seen.
    return m_view.model() ? m_view.model()->columnCount() : 0;
}

QString CItemViewPrintList::ColumnCaption(int column) const
{
    return m_view.model() ? m_view.model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() : QString();
}

int CItemViewPrintList::ColumnWidth(int column) const
{
    // A hidden column has width 0, so the printer's scale skips it and prints it without width.
    return m_header.isSectionHidden(column) ? 0 : m_header.sectionSize(column);
}

void CItemViewPrintList::SetColumnWidth(int column, int width)
{
    // This resizes the section on screen too.
    m_header.resizeSection(column, width);
}

int CItemViewPrintList::RowCount() const
{
    // Counts only the top-level rows, so a tree prints without its children.
    return m_view.model() ? m_view.model()->rowCount() : 0;
}

QString CItemViewPrintList::CellText(int row, int column) const
{
    const QAbstractItemModel *model = m_view.model();
    return model ? model->data(model->index(row, column), Qt::DisplayRole).toString() : QString();
}

QString CItemViewPrintList::WindowText() const
{
    return m_view.windowTitle();
}
