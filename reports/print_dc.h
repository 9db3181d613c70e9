#pragma once

#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>
#include <QTransform>

#include <map>
#include <utility>

class QImage;
class QPainter;

// A rectangle on the printed page in its own units: left and right from the left edge, top
// and bottom upwards from the top edge, so top is above bottom (top > bottom, both <= 0).
struct PrintRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// A printed font: its cell height (ascent and descent) in 0.1 mm and its weight.
struct PrintFont {
    int height = 35;
    bool bold = false;

    friend bool operator<(const PrintFont &a, const PrintFont &b)
    {
        return std::pair(a.height, a.bold) < std::pair(b.height, b.bold);
    }
    friend bool operator==(const PrintFont &a, const PrintFont &b) = default;
};

inline constexpr PrintFont F35{35, false};
inline constexpr PrintFont F35B{35, true};
inline constexpr PrintFont F28{28, false};
inline constexpr PrintFont F30B{30, true};
inline constexpr PrintFont F50{50, false};
inline constexpr PrintFont F50B{50, true};

// The face every printed text uses: metric-compatible with the face the templates were laid
// out for, so texts take the same room.
inline constexpr const char *PrintFace = "Liberation Sans";

// Draws on a painter in the page's units, 0.1 mm with y upwards, which the painter's world
// transform maps onto the device. Text and pictures are set upright in the rectangle the
// transform gives them. Holds a current font and pen, as the texts and lines of a page are
// drawn with whatever was selected last.
class CPrintDC {
public:
    // The painter must be active; its origin is the top-left corner of the paper.
    explicit CPrintDC(QPainter &painter);

    QPainter &Painter() { return m_painter; }
    const QTransform &Transform() const { return m_transform; }

    void SelectFont(PrintFont font);
    PrintFont Font() const { return m_font; }
    // A cosmetic black line, the thinnest the device draws.
    void SelectBlackPen();
    // Solid, 0.1 mm wide.
    void SelectGreyPen();

    // Flags are Qt's alignment and text flags; single-line text is clipped to the rectangle.
    void DrawText(const PrintRect &rect, const QString &text, int flags);
    void Line(int x1, int y1, int x2, int y2);
    void Outline(const PrintRect &rect);
    void Fill(const PrintRect &rect, const QColor &colour);
    void DrawImage(const PrintRect &rect, const QImage &image);

private:
    QRectF DeviceRect(const PrintRect &rect) const;
    const QFont &DeviceFont(PrintFont font);

    QPainter &m_painter;
    QTransform m_transform;
    PrintFont m_font = F35;
    QPen m_pen;
    std::map<PrintFont, QFont> m_fonts;
};
