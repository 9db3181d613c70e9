#pragma once

#include <QRect>
#include <QSize>

class QWidget;

// Dialog templates give positions and sizes in dialog units: a quarter of the average
// character width and an eighth of the character height of the dialog's font.
QRect DialogUnitsToPixels(const QWidget &dialog, const QRect &units);
QSize DialogUnitsToPixels(const QWidget &dialog, const QSize &units);
