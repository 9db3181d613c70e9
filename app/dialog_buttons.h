#pragma once

#include <QString>

class CButt;
class CChildDialog;
class QGridLayout;

// The button that ends a small dialog with its id, right-aligned in a row of the dialog's grid
// across the columns given; it is the dialog's default button.
CButt *AddEndButton(CChildDialog &dialog, QGridLayout &grid, int row, int columns, int id, const QString &text);
