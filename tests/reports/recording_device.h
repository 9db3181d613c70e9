/*
 * Provides a paint device whose paint engine records lines, rectangles and texts instead of
 * rendering them, so tests can check drawing positions without a PDF. The engine follows the
 * painter's transform and pen through state updates. Each draw call maps its points through the
 * current transform and negates y, giving page units of 0.1 mm with y running negative downwards.
 * Lines drawn with any pen colour other than black are marked grey.
 */
#pragma once

#include <QLineF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QString>
#include <QTextItem>
#include <QTransform>

#include <cmath>
#include <vector>

namespace reports_testing {

// A paint device of 254 dots per inch, one dot per 0.1 mm, that records what is drawn on it
// in the page's own units (y upwards from the top edge): lines, rectangles and texts with the
// point they start at.
class RecordingDevice : public QPaintDevice {
public:
    struct Line {
        QPointF from;
        QPointF to;
        bool grey = false;
    };
    struct Text {
        QString text;
        QPointF at;
    };

    // The engine is a member, so the const accessor hands out the mutable instance.
    QPaintEngine *paintEngine() const override { return &m_engine; }

    // A line between these points, drawn either way round, to within 1 unit.
    bool hasLine(QPointF a, QPointF b) const
    {
        // Points match within 1 unit on each axis, and either end may come first.
        const auto near = [](QPointF p, QPointF q) { return std::abs(p.x() - q.x()) <= 1 && std::abs(p.y() - q.y()) <= 1; };
        for (const Line &line : lines) {
            if ((near(line.from, a) && near(line.to, b)) || (near(line.from, b) && near(line.to, a)))
                return true;
        }
        return false;
    }

    std::vector<Text> textsOf(const QString &text) const
    {
        std::vector<Text> found;
        for (const Text &t : texts) {
            if (t.text == text)
                found.push_back(t);
        }
        return found;
    }

    std::vector<Line> lines;
    std::vector<QRectF> rects;
    std::vector<Text> texts;

protected:
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            // 4000 dots across 400 mm is 254 dots per inch, one dot per 0.1 mm, in line with the
            // DPI reported below.
            return 4000;
        case PdmWidthMM:
        case PdmHeightMM:
            return 400;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 254;
        case PdmDepth:
            return 32;
        case PdmNumColors:
            return 1 << 24;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(RecordingDevice &device)
            : QPaintEngine(AllFeatures)
            , m_device(device)
        {
        }
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &state) override
        {
            if (state.state() & DirtyTransform)
                m_transform = state.transform();
            if (state.state() & DirtyPen)
                m_grey = state.pen().color() != QColor(Qt::black);
        }
        void drawLines(const QLineF *lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_device.lines.push_back({Page(lines[i].p1()), Page(lines[i].p2()), m_grey});
        }
        void drawLines(const QLine *lines, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_device.lines.push_back({Page(QPointF(lines[i].p1())), Page(QPointF(lines[i].p2())), m_grey});
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i)
                m_device.rects.emplace_back(Page(rects[i].topLeft()), Page(rects[i].bottomRight()));
        }
        void drawTextItem(const QPointF &point, const QTextItem &item) override
        {
            m_device.texts.push_back({item.text(), Page(point)});
        }
        // Polygons and pixmaps are accepted but not recorded.
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}
        void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    private:
        // Maps through the current transform and negates y, e.g. a device point (200, 230) is
        // recorded as (200, -230), as the PDF words are.
        QPointF Page(QPointF logical) const
        {
            const QPointF device = m_transform.map(logical);
            return {device.x(), -device.y()};
        }

        RecordingDevice &m_device;
        QTransform m_transform;
        bool m_grey = false;
    };

    mutable Engine m_engine{*this};
};

} // namespace reports_testing
