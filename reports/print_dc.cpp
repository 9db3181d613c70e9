/*
 * Wraps a QPainter so page code draws in 0.1 mm with y upwards. The constructor installs a world
 * transform that scales by dpi / 254 and flips y. Lines, outlines and fills go through that
 * transform. Text and images reset it and draw in the mapped device rectangle, so they stay
 * upright. Device fonts are built per PrintFont on first use and cached.
 */
#include "reports/print_dc.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>

#include <cmath>

namespace {

// Device pixels in 0.1 mm.
double PerUnit(int dotsPerInch)
{
    // There are 254 tenths of a millimetre in an inch: 600 dpi gives about 2.36 pixels per unit.
    return dotsPerInch / 254.0;
}

// A font's height is its cell height (ascent plus descent), as printers were given fonts; Qt
// sizes a font by its em. The face's ascent and descent together are 2288/2048 of its em.
constexpr double EmPerCell = 2048.0 / 2288.0;

} // namespace

CPrintDC::CPrintDC(QPainter &painter)
    : m_painter(painter)
{
    const QPaintDevice *device = painter.device();
    // The negative y scale puts page y = -450 at 45 mm below the paper's top edge.
    m_transform = QTransform::fromScale(PerUnit(device->logicalDpiX()), -PerUnit(device->logicalDpiY()));
    m_painter.setWorldTransform(m_transform);
    m_painter.setRenderHint(QPainter::Antialiasing, false);
    m_painter.setBrush(Qt::NoBrush);
    SelectBlackPen();
}

void CPrintDC::SelectFont(PrintFont font)
{
    m_font = font;
}

void CPrintDC::SelectBlackPen()
{
    m_pen = QPen(Qt::black, 0);
    m_painter.setPen(m_pen);
}

void CPrintDC::SelectGreyPen()
{
    m_pen = QPen(QColor(120, 120, 120), 1);
    m_painter.setPen(m_pen);
}

QRectF CPrintDC::DeviceRect(const PrintRect &rect) const
{
    // Page rectangles have top above bottom. mapRect returns the bounding box, so the flipped
    // result still has a positive height.
    return m_transform.mapRect(QRectF(QPointF(rect.left, rect.bottom), QPointF(rect.right, rect.top)));
}

const QFont &CPrintDC::DeviceFont(PrintFont font)
{
    auto found = m_fonts.find(font);
    if (found == m_fonts.end()) {
        QFont qfont(QString::fromLatin1(PrintFace));
        qfont.setStyleHint(QFont::SansSerif);
        qfont.setHintingPreference(QFont::PreferNoHinting);
        const double perUnit = PerUnit(m_painter.device()->logicalDpiY());
        // F35 at 600 dpi gives 35 × 0.895 × 2.362 ≈ 74 pixels; the size never goes below 1 pixel.
        qfont.setPixelSize(std::max(1, static_cast<int>(std::lround(font.height * EmPerCell * perUnit))));
        qfont.setWeight(font.bold ? QFont::Bold : QFont::Normal);
        found = m_fonts.emplace(font, qfont).first;
    }
    return found->second;
}

void CPrintDC::DrawText(const PrintRect &rect, const QString &text, int flags)
{
    // An empty rectangle clips everything away.
    if (text.isEmpty() || rect.right <= rect.left || rect.top <= rect.bottom)
        return;
    const QRectF target = DeviceRect(rect);
    m_painter.save();
    m_painter.resetTransform();
    m_painter.setFont(DeviceFont(m_font));
    // Text is black whatever pen was selected; restore brings back the pen and the transform.
    m_painter.setPen(QPen(Qt::black));
    m_painter.drawText(target, flags, text);
    m_painter.restore();
}

void CPrintDC::Line(int x1, int y1, int x2, int y2)
{
    // Coordinates are page units through the world transform, drawn with the pen selected last.
    m_painter.drawLine(QPoint(x1, y1), QPoint(x2, y2));
}

void CPrintDC::Outline(const PrintRect &rect)
{
    m_painter.save();
    m_painter.setBrush(Qt::NoBrush);
    // Normalising turns the negative height from top > bottom into a positive one.
    m_painter.drawRect(QRectF(QPointF(rect.left, rect.bottom), QPointF(rect.right, rect.top)).normalized());
    m_painter.restore();
}

void CPrintDC::Fill(const PrintRect &rect, const QColor &colour)
{
    m_painter.fillRect(QRectF(QPointF(rect.left, rect.bottom), QPointF(rect.right, rect.top)).normalized(), colour);
}

void CPrintDC::DrawImage(const PrintRect &rect, const QImage &image)
{
    m_painter.save();
    m_painter.resetTransform();
    // The image is scaled into the device rectangle without the flip, so it is not mirrored.
    m_painter.drawImage(DeviceRect(rect), image);
    m_painter.restore();
}
