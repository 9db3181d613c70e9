#pragma once

#include <QString>

class QAbstractItemView;

// The cells of a list control in report view, read through its model: rows and columns of
// the model's top level.
int ListRowCount(const QAbstractItemView *list);
int ListColumnCount(const QAbstractItemView *list);
// Empty for a cell that does not exist.
QString ListCellText(const QAbstractItemView *list, int row, int column);
bool SetListCellText(QAbstractItemView *list, int row, int column, const QString &text);
// Draws every cell of the row again.
void RedrawListRow(QAbstractItemView *list, int row);
