/*
 * Reads and writes list cells through the view's model at its top level, so the same calls work
 * for any item view. A null view, or a view without a model, counts as empty: 0 rows or columns,
 * empty text, false, and no redraw.
 */
#include "ui/item_view_cells.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

int ListRowCount(const QAbstractItemView *list)
{
    return list && list->model() ? list->model()->rowCount() : 0;
}

int ListColumnCount(const QAbstractItemView *list)
{
    return list && list->model() ? list->model()->columnCount() : 0;
}

QString ListCellText(const QAbstractItemView *list, int row, int column)
{
    if (!list || !list->model())
        return {};
    return list->model()->index(row, column).data(Qt::DisplayRole).toString();
}

bool SetListCellText(QAbstractItemView *list, int row, int column, const QString &text)
{
    if (!list || !list->model())
        return false;
    const QModelIndex index = list->model()->index(row, column);
    // An index outside the model is invalid, so writing to a cell that does not exist fails
    // without calling setData.
    return index.isValid() && list->model()->setData(index, text, Qt::DisplayRole);
}

void RedrawListRow(QAbstractItemView *list, int row)
{
    if (!list || !list->model())
        return;
    const int columns = list->model()->columnCount();
    for (int column = 0; column < columns; ++column)
        list->update(list->model()->index(row, column));
}
