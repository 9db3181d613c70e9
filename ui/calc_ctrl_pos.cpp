#include "ui/calc_ctrl_pos.h"

#include <QWidget>

int CalcCtrlPos(const QWidget &parent, bool vertical, int reference, int offset, int base, int defaultValue)
{
    if (reference == kCtrlPosFromBase)
        return base + offset;
    if (reference != kCtrlPosFromEdge) {
        // Controls carry their id as object name; a direct child's geometry is in the parent's client pixels.
        if (const auto *control
            = parent.findChild<const QWidget *>(QString::number(reference), Qt::FindDirectChildrenOnly)) {
            const QRect rect = control->geometry();
            return (vertical ? rect.top() : rect.left()) - offset;
        }
    }
    return defaultValue - offset;
}
