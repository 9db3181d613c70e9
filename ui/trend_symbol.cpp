/*
 * Draws one of twelve marker shapes inside a square of side size centred on centre, using the
 * painter's pen for outlines and, for symbols 6 to 11, its pen colour as fill; symbol % 6 picks
 * the shape.
 */
#include "ui/trend_symbol.h"

#include <QPainter>
#include <QPolygonF>

void DrawTrendSymbol(QPainter &painter, int symbol, QPointF centre, qreal size)
{
    if (symbol < 0 || symbol >= kTrendSymbolCount)
        return;
    const qreal r = size / 2;
    const QRectF box(centre.x() - r, centre.y() - r, size, size);
    const QPolygonF diamond{{centre.x(), box.top()}, {box.right(), centre.y()}, {centre.x(), box.bottom()},
                            {box.left(), centre.y()}};
    // Up has its apex at the top centre and its base along the bottom edge; down mirrors it.
    const QPolygonF up{{centre.x(), box.top()}, box.bottomRight(), box.bottomLeft()};
    const QPolygonF down{box.topLeft(), box.topRight(), {centre.x(), box.bottom()}};

    // Saving here and restoring at the end keeps the caller's brush once the fill is set.
    painter.save();
    // Symbols 6..11 are the filled forms of 0..5.
    painter.setBrush(symbol >= 6 ? QBrush(painter.pen().color()) : Qt::NoBrush);
    switch (symbol % 6) {
    case 0:
        painter.drawEllipse(box);
        break;
    case 1:
        painter.drawRect(box);
        break;
    case 2:
        painter.drawPolygon(diamond);
        break;
    case 3:
        painter.drawPolygon(up);
        break;
    case 4:
        painter.drawPolygon(down);
        break;
    // Reached for symbols 5 and 11. Each side of the inner square is inset by r / 2, giving half
    // the box: size 8 gives a 4 by 4 square.
    default:
        // A cross, with a filled square behind it in the filled form.
        if (symbol >= 6)
            painter.drawRect(box.adjusted(r / 2, r / 2, -r / 2, -r / 2));
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
    painter.restore();
}
