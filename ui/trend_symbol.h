#pragma once

#include <QPointF>

class QPainter;

// The twelve point symbols of the trend curves (0..11), drawn around the centre in the
// painter's pen colour; any other number draws nothing. The chart marks its points with them
// and the trending lists show the same shape beside a curve's row.
inline constexpr int kTrendSymbolCount = 12;
void DrawTrendSymbol(QPainter &painter, int symbol, QPointF centre, qreal size);
