#include "ui/dialog_units.h"

#include <QFontMetrics>
#include <QWidget>

namespace {

struct BaseUnits {
    int x;
    int y;
};

BaseUnits baseUnits(const QWidget &dialog)
{
    const QFontMetrics metrics(dialog.font());
    // The average width of the Latin letters, as the system that defined dialog units takes it.
    const int letters = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(letters / 26 + 1) / 2, metrics.height()};
}

} // namespace

QRect DialogUnitsToPixels(const QWidget &dialog, const QRect &units)
{
    const BaseUnits base = baseUnits(dialog);
    return {units.x() * base.x / 4, units.y() * base.y / 8, units.width() * base.x / 4, units.height() * base.y / 8};
}

QSize DialogUnitsToPixels(const QWidget &dialog, const QSize &units)
{
    return DialogUnitsToPixels(dialog, QRect(QPoint(0, 0), units)).size();
}
