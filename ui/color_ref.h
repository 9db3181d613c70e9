#pragma once

#include <QColor>

// The system keeps colours as 0x00BBGGRR numbers (red in the low byte) in its settings and
// hands them between pages in that form.
inline QColor ColorFromColorRef(int colorRef)
{
    return QColor(colorRef & 0xFF, (colorRef >> 8) & 0xFF, (colorRef >> 16) & 0xFF);
}

inline int ColorRefFromColor(const QColor &color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}
