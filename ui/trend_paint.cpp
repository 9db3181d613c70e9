// How the trend chart lays itself out and draws: value axes in columns left of the plot, the x
// axis under it, the curves decimated to the plot's pixel columns.
#include "ui/color_ref.h"
#include "ui/trend.h"
#include "ui/trend_symbol.h"

#include <QDateTime>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// Lengths in canvas pixels: tick marks are kTick long, and kGap separates labels, titles and the
// plot.
constexpr double kTick = 4.0;
constexpr double kGap = 4.0;
// The symbol size is given in millimetres and is turned into pixels with the drawing's pixels per
// millimetre.
constexpr double kSymbolMm = 1.8;
// Symbols are drawn while a curve's points lie at least this many symbol sizes apart on average.
constexpr double kSymbolSpacing = 0.9;
// Below this many points per column a curve is drawn point to point.
constexpr double kExactPointsPerColumn = 2.0;
// Grid lines are light grey and the plot's frame is dark grey.
const QColor kGridColour(210, 210, 210);
const QColor kFrameColour(90, 90, 90);

// 1, 2 or 5 times a power of ten, at least the given step.
double NiceStep(double rough)
{
    // Zero, negative, NaN and infinite steps fall back to 1. Example: rough 37 gives power 10 and
    // fraction 3.7, so the step is 5 × 10 = 50.
    if (!(rough > 0.0) || !std::isfinite(rough))
        return 1.0;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    const double fraction = rough / power;
    const double nice = fraction <= 1.0 ? 1.0 : fraction <= 2.0 ? 2.0 : fraction <= 5.0 ? 5.0 : 10.0;
    return nice * power;
}

// Steps that fall on whole clock times.
double NiceTimeStep(double rough)
{
    // Steps in seconds from one second to one day, each of which divides a day evenly, so ticks
    // land on whole minutes, hours or days.
    static constexpr double kSteps[] = {1,    2,     5,     10,    15,    30,    60,     120,    300,
                                        600,  900,   1800,  3600,  7200,  10800, 21600,  43200,  86400};
    // Below a second the decimal 1-2-5 steps apply; for example, 0.3 gives 0.5.
    if (rough < 1.0)
        return NiceStep(rough);
    for (double step : kSteps) {
        if (step >= rough)
            return step;
    }
    // Beyond a day the step is whole days in 1-2-5 steps: rough 200000 s is 2.31 days, which gives
    // 5 days (432000 s).
    return 86400.0 * NiceStep(rough / 86400.0);
}

int DecimalsOf(double step)
{
    if (!(step > 0.0))
        return 0;
    // The step's decimals: 0.05 gives ceil(1.30) = 2, and steps of 1 and more give 0. The epsilon
    // keeps 0.1 at 1 decimal despite rounding in log10. At most 9 decimals.
    return std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 9);
}

QString NumberText(double value, int decimals)
{
    // For example, -0.004 with 2 decimals prints as 0.00.
    if (std::abs(value) < 0.5 * std::pow(10.0, -decimals))
        value = 0.0; // no "-0.0"
    return QString::number(value, 'f', decimals);
}

// Tick values from the first multiple of step at or above low up to high, shifted by offset.
std::vector<double> Ticks(double low, double high, double step, double offset = 0.0)
{
    std::vector<double> ticks;
    // No ticks come back for a zero, negative or NaN step, for an inverted range, or for more than
    // 10000 ticks, which bounds the loop.
    if (!(step > 0.0) || !(high >= low) || (high - low) / step > 10000.0)
        return ticks;
    // With an offset, the ticks are the values whose value + offset is a multiple of step. The
    // epsilon keeps a bound that already is a multiple from moving on to the next one. Example:
    // low 3, high 12, step 5 gives k = 1, 2 and the ticks 5 and 10.
    for (double k = std::ceil((low + offset) / step - 1e-9);; k += 1.0) {
        const double value = k * step - offset;
        if (value > high + step * 1e-9)
            break;
        // Values within rounding of zero are snapped to exactly 0.
        ticks.push_back(std::abs(value) < step * 1e-9 ? 0.0 : value);
    }
    return ticks;
}

// The pixels of vertical strokes, clipped to a layer of this size, as one span per column
// and run of overlapping strokes, in the order of the columns. Strokes wider than a pixel
// overlap their neighbours; a pixel is in one span only.
std::vector<tTrendSpan> ColumnSpans(const std::vector<QRect> &strokes, int width, int height)
{
    std::vector<tTrendSpan> out;
    // One pending span per column as (top, bottom).
    std::vector<std::pair<int, int>> spans(static_cast<std::size_t>(width), {1, 0}); // empty: first > second
    // Emits a column's pending span and empties it again.
    const auto flush = [&](int x) {
        auto &[top, bottom] = spans[static_cast<std::size_t>(x)];
        out.push_back({x, top, bottom});
        top = 1;
        bottom = 0;
    };
    for (const QRect &stroke : strokes) {
        // Rows are clipped to the layer, so a stroke wholly above or below it adds nothing.
        const int top = std::max(0, stroke.top());
        const int bottom = std::min(height - 1, stroke.bottom());
        if (top > bottom)
            continue;
        for (int x = std::max(0, stroke.left()); x <= std::min(width - 1, stroke.right()); ++x) {
            auto &span = spans[static_cast<std::size_t>(x)];
            // A stroke that neither overlaps nor touches the pending span (a gap of at least one
            // row) closes that span, so separate runs stay separate spans. Touching or overlapping
            // strokes merge into one.
            if (span.first <= span.second && (top > span.second + 1 || bottom < span.first - 1))
                flush(x);
            if (span.first > span.second)
                span = {top, bottom};
            else
                span = {std::min(span.first, top), std::max(span.second, bottom)};
        }
    }
    // Spans still pending at the end are emitted column by column.
    for (int x = 0; x < width; ++x) {
        if (spans[static_cast<std::size_t>(x)].first <= spans[static_cast<std::size_t>(x)].second)
            flush(x);
    }
    // Spans flushed inside the loop come in stroke order. The stable sort orders all spans by
    // column and keeps a column's spans in the order they were emitted.
    std::stable_sort(out.begin(), out.end(), [](const tTrendSpan &a, const tTrendSpan &b) { return a.x < b.x; });
    return out;
}

// Writes the curves' spans opaque into the layer, curve after curve in their order, a band of
// columns at a time: the band's memory stays in the processor's cache while every curve
// writes into it, where curve after curve over the whole width would fetch each line of the
// picture again for every curve.
void WriteSpans(QImage &layer, const std::vector<std::pair<const std::vector<tTrendSpan> *, QRgb>> &curves)
{
    constexpr int kBand = 64;
    // The layer must have 32 bits per pixel and every span must lie inside it. Paint creates it as
    // Format_ARGB32_Premultiplied, and ColumnSpans clips the spans to its size.
    uchar *bits = layer.bits();
    const qsizetype stride = layer.bytesPerLine();
    // next[c] is where curve c's spans resume in the following band. Because the spans are sorted
    // by column, each span is written once overall.
    std::vector<std::size_t> next(curves.size(), 0);
    for (int band = 0; band < layer.width(); band += kBand) {
        for (std::size_t c = 0; c < curves.size(); ++c) {
            const std::vector<tTrendSpan> &spans = *curves[c].first;
            const QRgb colour = curves[c].second;
            std::size_t &i = next[c];
            for (; i < spans.size() && spans[i].x < band + kBand; ++i) {
                const tTrendSpan &span = spans[i];
                uchar *row = bits + span.top * stride + span.x * qsizetype(sizeof(QRgb));
                for (int y = span.top; y <= span.bottom; ++y, row += stride)
                    *reinterpret_cast<QRgb *>(row) = colour;
            }
        }
    }
}

} // namespace

// The geometry of one drawing. Layout computes it from the canvas and the font, and the painting
// methods read it; Paint makes a copy rescaled into layer pixels for the curves.
struct CTrend::tLayout {
    struct tAxisBox {
        int axis = 0;
        double top = 0, bottom = 0;      // the band the axis spans
        double fromTop = 0, toTop = 1;   // the same as parts of the plot height
        double line = 0;                 // x of the axis line
        double width = 0;                // of its column
        std::vector<double> ticks;
        int decimals = 0;
        bool drawn = false;
    };

    QRectF canvas;
    QRectF plot;
    std::array<tAxisBox, kSlots> axes;
    std::vector<int> drawnAxes;
    std::vector<double> xTicks;
    double xStep = 0;
    double xMin = 0, xMax = 0;

    // Every x mapping is guarded by HasXRange, because XToPixel divides by xMax - xMin.
    bool HasXRange() const { return xMax > xMin && plot.width() > 0; }
    double XToPixel(double x) const { return plot.left() + (x - xMin) * plot.width() / (xMax - xMin); }
};

CTrend::tLayout CTrend::Layout(const QRectF &canvas, const QFontMetricsF &metrics) const
{
    tLayout layout;
    layout.canvas = canvas;
    layout.xMin = m_xMin;
    layout.xMax = m_xMax;
    const double line = metrics.height();
    const bool xTitle = !Property(21062, 0).toString().isEmpty();
    // The plot starts half a text line below the canvas top, leaving room for the top tick label.
    // It ends above the x tick marks, one line of labels, the title line if 21062 is set, and a
    // gap. Rounding inwards keeps its edges on whole pixels.
    const double top = std::ceil(canvas.top() + line / 2 + 2);
    const double bottom = std::floor(canvas.bottom() - kTick - line - (xTitle ? line : 0.0) - kGap);
    const double height = std::max(0.0, bottom - top);

    // Value axes: bands and ticks first, then columns side by side where bands overlap.
    for (int a = 0; a < kSlots; ++a) {
        tLayout::tAxisBox &box = layout.axes[a];
        const tAxis &axis = m_axes[a];
        box.axis = a;
        // Without an own lane, or with lane 0, an axis spans the whole height (0 to 1). Example:
        // lane 2 at 40 per cent gives the band 0.4 to 0.8 of the height.
        if (axis.ownLane != 0 && axis.lane >= 1) {
            box.fromTop = (axis.lane - 1) * axis.percent / 100.0;
            box.toTop = axis.lane * axis.percent / 100.0;
        }
        box.top = top + box.fromTop * height;
        box.bottom = top + box.toTop * height;
        // Only drawn axes get ticks and a column.
        box.drawn = a < m_nCurveCount && Flag(21084, a, true) && Flag(21014, a, true) &&
                    Property(21055, a).toInt() != -1 && axis.max > axis.min;
        if (box.drawn)
            layout.drawnAxes.push_back(a);
    }
    // Drawn axes are ordered by their slot setting; the sort is stable, so equal slots keep the
    // order of the axis numbers.
    std::stable_sort(layout.drawnAxes.begin(), layout.drawnAxes.end(),
                     [&](int a, int b) { return m_axes[a].slot < m_axes[b].slot; });

    std::vector<std::vector<int>> columns;
    for (int a : layout.drawnAxes) {
        tLayout::tAxisBox &box = layout.axes[a];
        const tAxis &axis = m_axes[a];
        // Aims at roughly one tick per 2.5 text lines of the band. Example: range 0..100 over a
        // band 300 pixels high with 15-pixel lines gives 8 ticks' worth and rough 12.5, so the
        // step is 20 unless 21005 sets a larger minimum.
        const double rough = (axis.max - axis.min) / std::max(1.0, (box.bottom - box.top) / (2.5 * line));
        const double step = NiceStep(std::max(rough, Real(21005, a, 0.0)));
        box.decimals = DecimalsOf(step);
        box.ticks = Ticks(axis.min, axis.max, step);
        double labels = 0;
        if (Flag(21013, a, true)) {
            for (double tick : box.ticks)
                labels = std::max(labels, metrics.horizontalAdvance(NumberText(tick, box.decimals)));
        }
        // From the left: a gap, the title (turned upright), the labels, a gap, the ticks.
        box.width = kGap + (axis.title.isEmpty() ? 0.0 : line) + labels + kGap + kTick;

        // Each axis goes into the first column where no axis' band overlaps its own, so axes on
        // separate lanes share a column. Column 0 lies next to the plot.
        std::size_t column = 0;
        for (; column < columns.size(); ++column) {
            const bool overlaps = std::any_of(columns[column].begin(), columns[column].end(), [&](int other) {
                return box.fromTop < layout.axes[other].toTop && layout.axes[other].fromTop < box.toTop;
            });
            if (!overlaps)
                break;
        }
        if (column == columns.size())
            columns.emplace_back();
        columns[column].push_back(a);
    }
    // left adds up to the width of all columns, which is the space the axes need left of the plot.
    double left = 0;
    std::vector<double> columnWidths;
    for (const auto &column : columns) {
        double width = 0;
        for (int a : column)
            width = std::max(width, layout.axes[a].width);
        columnWidths.push_back(width);
        left += width;
    }

    const bool time = Flag(20066, -1, false);
    // Half the widest x label is kept free at both ends so that labels at the plot's edges fit.
    // For numbers it is estimated from the range's ends at one decimal.
    const double halfLabel =
        time ? metrics.horizontalAdvance(QStringLiteral("00:00:00")) / 2
             : std::max(metrics.horizontalAdvance(NumberText(m_xMin, 1)), metrics.horizontalAdvance(NumberText(m_xMax, 1))) / 2;
    const double plotLeft = std::ceil(canvas.left() + std::max(left, halfLabel) + kGap);
    const double plotRight = std::floor(canvas.right() - halfLabel - kGap);
    layout.plot = QRectF(plotLeft, top, std::max(0.0, plotRight - plotLeft), height);

    // Each column's axis line sits at its right edge. Column 0 is on the plot's left edge, and
    // each further column lies one column width further left.
    double columnRight = plotLeft;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (int a : columns[c])
            layout.axes[a].line = columnRight;
        columnRight -= columnWidths[c];
    }

    // The x axis: the set spacing unless it would crowd the ticks closer than a few pixels.
    if (layout.HasXRange()) {
        const double span = m_xMax - m_xMin;
        const double set = Real(21057, 0, 0.0);
        double step = set;
        // A set spacing is dropped when it would give more than one tick per 4 pixels; the step
        // then follows from the label width. Example: span 3600 s, halfLabel 30 and a plot 600
        // wide give rough 3600 × 72 / 600 = 432 s, which NiceTimeStep raises to 600 s.
        if (!(set > 0.0) || span / set > layout.plot.width() / 4) {
            const double rough = span * (2 * halfLabel + 3 * kGap) / layout.plot.width();
            step = time ? NiceTimeStep(rough) : NiceStep(rough);
        }
        double offset = 0;
        // For times, the UTC offset at xMin shifts the ticks so that they fall on whole local
        // times instead of whole UTC times. Sub-second steps get no shift.
        if (time && step >= 1.0)
            offset = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(m_xMin * 1000.0)).offsetFromUtc();
        layout.xStep = step;
        layout.xTicks = Ticks(m_xMin, m_xMax, step, offset);
    }
    return layout;
}

void CTrend::Paint(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics, bool background,
                   int parts, double pixelsPerMm, double layerScale)
{
    const QRectF &plot = layout.plot;
    // inside is one pixel wider and higher than plot, so the layer also covers the pixels on
    // plot's right and bottom edges.
    const QRectF inside = plot.adjusted(0, 0, 1, 1);
    if (background) {
        // Around the plot only: the plot itself is covered by its layer.
        const QRectF &c = layout.canvas;
        // Four strips: above the plot, below it, and left and right of it between those two.
        painter.fillRect(QRectF(c.left(), c.top(), c.width(), inside.top() - c.top()), palette().window());
        painter.fillRect(QRectF(c.left(), inside.bottom(), c.width(), c.bottom() - inside.bottom()), palette().window());
        painter.fillRect(QRectF(c.left(), inside.top(), inside.left() - c.left(), inside.height()), palette().window());
        painter.fillRect(QRectF(inside.right(), inside.top(), c.right() - inside.right(), inside.height()),
                         palette().window());
    }

    // The plot's inside is drawn in a layer of its size in device pixels, where a column's
    // stroke is written straight into memory: through the painter, the spans of a million
    // points' columns would take longer than a frame. On a background the layer is opaque
    // and copied, not blended.
    const QSize size(static_cast<int>(std::ceil(inside.width() * layerScale)),
                     static_cast<int>(std::ceil(inside.height() * layerScale)));
    if (!size.isEmpty()) {
        // The layer image is kept between drawings and only reallocated when its size changes.
        if (m_layer.size() != size)
            m_layer = QImage(size, QImage::Format_ARGB32_Premultiplied);
        // The layer is opaque white on a background; otherwise it is transparent, so the paper
        // shows through.
        m_layer.fill(background ? Qt::white : Qt::transparent);
        QPainter layer(&m_layer);
        if (parts & 2) {
            // The grid is drawn in canvas coordinates, mapped into the layer by scaling and by
            // moving the plot's corner to the origin.
            layer.scale(layerScale, layerScale);
            layer.translate(-plot.topLeft());
            PaintGrid(layer, layout);
            layer.resetTransform();
        }
        if (parts & 1) {
            // The curves are computed in layer pixels, from a copy of the layout with the plot at
            // the origin and the axis bands moved and scaled the same way.
            tLayout local = layout;
            local.plot = QRectF(0, 0, plot.width() * layerScale, plot.height() * layerScale);
            for (tLayout::tAxisBox &box : local.axes) {
                box.top = (box.top - plot.top()) * layerScale;
                box.bottom = (box.bottom - plot.top()) * layerScale;
            }
            // Pen and symbol sizes in layer pixels per millimetre.
            const double scale = pixelsPerMm * layerScale;
            std::vector<std::pair<int, const tCurveDrawing *>> drawings;
            bool onlySpans = true;
            for (int c = 0; c < m_nCurveCount; ++c) {
                if (!Flag(21084, c, true))
                    continue;
                const tCurveDrawing &drawing = CurveDrawing(local, c, scale, size);
                drawings.emplace_back(c, &drawing);
                onlySpans = onlySpans && drawing.segments.empty() && drawing.dots.empty() && drawing.symbols.empty();
            }
            if (onlySpans) {
                // Nothing drawn through the painter: the curves' spans go into the layer together.
                std::vector<std::pair<const std::vector<tTrendSpan> *, QRgb>> spans;
                for (const auto &[c, drawing] : drawings)
                    spans.emplace_back(&drawing->spans, m_curves[c].colour.rgb());
                WriteSpans(m_layer, spans);
            } else {
                // Otherwise each curve draws its painter parts and then its spans in turn, so a
                // later curve still covers an earlier one.
                for (const auto &[c, drawing] : drawings)
                    PaintCurve(layer, m_layer, *drawing, c, scale);
            }
        }
        // The layer's painter must end before the image is drawn.
        layer.end();
        painter.save();
        if (background)
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        // The layer goes back at canvas size, size / layerScale, over the plot and the extra edge
        // pixel.
        painter.drawImage(QRectF(plot.topLeft(), QSizeF(size) / layerScale), m_layer);
        painter.restore();
    }
    // The axes, frame and labels are drawn last, over the layer.
    if (parts & 2)
        PaintAxes(painter, layout, metrics);
}

void CTrend::PaintGrid(QPainter &painter, const tLayout &layout) const
{
    const QRectF &plot = layout.plot;
    // Width 0 makes a cosmetic pen, one device pixel wide at any scale.
    painter.setPen(QPen(kGridColour, 0));
    for (int a : layout.drawnAxes) {
        // Horizontal grid lines are off unless 21017 is set for the axis.
        if (!Flag(21017, a, false))
            continue;
        const tLayout::tAxisBox &box = layout.axes[a];
        const tAxis &axis = m_axes[a];
        for (double tick : box.ticks) {
            // Value to row: axis.min lies at the band's bottom and axis.max at its top.
            const double y = box.bottom - (tick - axis.min) * (box.bottom - box.top) / (axis.max - axis.min);
            painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        }
    }
    if (layout.HasXRange() && Flag(20022, -1, true)) {
        for (double tick : layout.xTicks) {
            const double x = layout.XToPixel(tick);
            painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        }
    }
}

void CTrend::PaintAxes(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics)
{
    const QRectF &plot = layout.plot;
    painter.save();
    PaintXAxis(painter, layout, metrics);

    painter.setPen(QPen(kFrameColour, 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(plot);

    for (int a : layout.drawnAxes) {
        const tLayout::tAxisBox &box = layout.axes[a];
        const tAxis &axis = m_axes[a];
        const QVariant colour = Property(21002, a);
        // The axis colour comes from 21002 as a colour reference; the axis is black while 21002
        // was never set.
        painter.setPen(QPen(colour.isValid() ? ColorFromColorRef(colour.toInt()) : QColor(Qt::black), 0));
        painter.drawLine(QPointF(box.line, box.top), QPointF(box.line, box.bottom));
        const bool labels = Flag(21013, a, true);
        for (double tick : box.ticks) {
            const double y = box.bottom - (tick - axis.min) * (box.bottom - box.top) / (axis.max - axis.min);
            painter.drawLine(QPointF(box.line - kTick, y), QPointF(box.line, y));
            if (!labels)
                continue;
            // Labels are right-aligned in the column between its left edge and the ticks, and
            // centred vertically on the tick.
            const QRectF text(box.line - box.width, y - metrics.height() / 2, box.width - kTick - kGap,
                              metrics.height());
            painter.drawText(text, Qt::AlignRight | Qt::AlignVCenter, NumberText(tick, box.decimals));
        }
        if (!axis.title.isEmpty()) {
            painter.save();
            // The title is turned a quarter turn to the left so it reads bottom to top. It sits at
            // the column's left edge after a gap, centred on the band and elided to the band's
            // height.
            const double x = box.line - box.width + kGap;
            painter.translate(x, (box.top + box.bottom) / 2);
            painter.rotate(-90);
            const double length = box.bottom - box.top;
            painter.drawText(QRectF(-length / 2, 0, length, metrics.height()), Qt::AlignCenter,
                             metrics.elidedText(axis.title, Qt::ElideRight, length));
            painter.restore();
        }
    }
    painter.restore();
}

void CTrend::PaintXAxis(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics)
{
    if (!layout.HasXRange())
        return;
    const QRectF &plot = layout.plot;
    const bool time = Flag(20066, -1, false);
    // The label format follows the step: milliseconds below a second, clock time below a day, and
    // dates from a day on.
    const QString format = layout.xStep < 1.0     ? QStringLiteral("hh:mm:ss.zzz")
                           : layout.xStep < 86400 ? QStringLiteral("hh:mm:ss")
                                                  : QStringLiteral("yyyy-MM-dd");
    const int decimals = DecimalsOf(layout.xStep);
    double lastRight = -std::numeric_limits<double>::infinity();
    for (double tick : layout.xTicks) {
        const double x = layout.XToPixel(tick);
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + kTick));
        // Time labels read x as seconds since 1970, rounded to milliseconds, shown in local time.
        QString label = time ? QDateTime::fromMSecsSinceEpoch(std::llround(tick * 1000.0)).toString(format)
                             : NumberText(tick, decimals);
        // A receiver may replace the label; an empty label leaves the tick without text.
        if (Fires(EventXLabel))
            emit XLabelNeeded(0, tick, &label);
        const double width = metrics.horizontalAdvance(label);
        // A label that would start within a gap of the last drawn one is skipped so that labels
        // never overlap; its tick mark stays.
        if (label.isEmpty() || x - width / 2 < lastRight + kGap)
            continue;
        painter.drawText(QRectF(x - width / 2, plot.bottom() + kTick, width, metrics.height()), Qt::AlignCenter,
                         label);
        lastRight = x + width / 2;
    }
    const QString title = Property(21062, 0).toString();
    if (!title.isEmpty()) {
        painter.drawText(QRectF(plot.left(), plot.bottom() + kTick + metrics.height(), plot.width(), metrics.height()),
                         Qt::AlignCenter, title);
    }
}

const CTrend::tCurveDrawing &CTrend::CurveDrawing(const tLayout &layout, int c, double pixelsPerMm, QSize layer) const
{
    const tCurve &curve = m_curves[c];
    const CTrendPoints &points = curve.points;
    const std::size_t n = points.Size();
    const tAxis &axis = m_axes[curve.axis];
    const tLayout::tAxisBox &box = layout.axes[curve.axis];
    const QRectF &plot = layout.plot;
    const double penWidth = Real(20002, -1, 0.0) * pixelsPerMm;
    const double symbolSize = kSymbolMm * pixelsPerMm;
    // The key holds everything the result depends on besides colour. An equal key returns the kept
    // drawing unchanged, so a repaint with unchanged points and view does no work here.
    const tDrawingKey key{points.Version(), m_xMin,     m_xMax,    plot.left(), plot.width(), box.top,
                          box.bottom,       axis.min,   axis.max,  penWidth,    symbolSize,   layer,
                          curve.axis,       curve.symbol, Real(21034, c, 2.0) != 0.0};
    tCurveDrawing &drawing = curve.drawing;
    if (drawing.valid && drawing.key == key)
        return drawing;
    drawing.valid = true;
    drawing.key = key;
    drawing.segments.clear();
    drawing.dots.clear();
    drawing.spans.clear();
    drawing.symbols.clear();
    // With no points, no x range or an empty value range, the drawing stays empty but valid, so it
    // is not computed again until the key changes.
    if (n == 0 || !layout.HasXRange() || !(axis.max > axis.min))
        return drawing;

    // Pixels per x unit and per value unit of the curve's axis.
    const double kx = plot.width() / (m_xMax - m_xMin);
    const double ky = (box.bottom - box.top) / (axis.max - axis.min);
    const auto px = [&](double x) { return plot.left() + (x - m_xMin) * kx; };
    const auto py = [&](double y) { return box.bottom - (y - axis.min) * ky; };

    // The visible points and one on either side, so that lines run out of the plot.
    std::size_t begin = 0;
    std::size_t end = n;
    // Only points sorted by x can be searched; otherwise every point is visited.
    if (points.IsSortedByX()) {
        begin = points.LowerBound(m_xMin, 0, n);
        // end is the first point beyond xMax, the lower bound of the next double above it. The
        // step below then takes one extra point on each side.
        end = points.LowerBound(std::nextafter(m_xMax, std::numeric_limits<double>::infinity()), begin, n);
        begin = begin > 0 ? begin - 1 : 0;
        end = end < n ? end + 1 : n;
    }
    if (begin >= end)
        return drawing;

    const std::size_t count = end - begin;
    std::vector<QLineF> &segments = drawing.segments;
    std::vector<QPointF> &dots = drawing.dots;
    std::vector<QRect> strokes;
    const int strokeWidth = std::max(1, static_cast<int>(std::lround(penWidth)));
    // Sparse case, at most two points per pixel column: a plot 500 pixels wide draws up to 1000
    // points point to point.
    if (count <= plot.width() * kExactPointsPerColumn) {
        for (std::size_t i = begin; i < end; ++i) {
            const QPointF here(px(points.X(i)), py(points.Y(i)));
            // A point is joined to its predecessor unless a break lies before it, and a point
            // joined on neither side becomes a lone dot. The first point in the range draws no
            // segment backwards, because its predecessor is not in the range.
            const bool joinedBefore = i > 0 && !points.BreakBefore(i);
            const bool joinedAfter = i + 1 < n && !points.BreakBefore(i + 1);
            if (joinedBefore && i > begin)
                segments.emplace_back(QPointF(px(points.X(i - 1)), py(points.Y(i - 1))), here);
            else if (!joinedBefore && !joinedAfter)
                dots.push_back(here);
        }
    } else {
        // One run per pixel column (cut at breaks), drawn as one stroke over its extremes and
        // the last value of the run in the column before, which joins the two without a line.
        // A run after columns without points is joined by a line.
        bool havePrevious = false;
        QPointF previous;
        double previousColumn = 0;
        // Example: a run in the column right after the previous one stretches its stroke over the
        // previous run's last y. After empty columns, a segment joins the previous run's last
        // point to this run's first point.
        const auto run = [&](std::size_t first, double column, double low, double high, double lastX, double lastY) {
            double top = py(high);
            double bottom = py(low);
            if (havePrevious && !points.BreakBefore(first)) {
                if (column - previousColumn <= 1.0) {
                    top = std::min(top, previous.y());
                    bottom = std::max(bottom, previous.y());
                } else {
                    segments.emplace_back(previous, QPointF(px(points.X(first)), py(points.Y(first))));
                }
            }
            // As wide and as much higher as the pen, the extra pixels after the column's own.
            const int rowTop = static_cast<int>(std::lround(top)) - (strokeWidth - 1) / 2;
            const int rowBottom = static_cast<int>(std::lround(bottom)) + strokeWidth / 2;
            strokes.emplace_back(static_cast<int>(column) - (strokeWidth - 1) / 2, rowTop, strokeWidth,
                                 rowBottom - rowTop + 1);
            previous = QPointF(px(lastX), py(lastY));
            previousColumn = column;
            havePrevious = true;
        };
        if (points.IsSortedByX()) {
            tColumnRuns &kept = drawing.columns;
            // Kept runs are reusable only while the numbering and the view are unchanged, so that
            // point numbers still name the same points and columns.
            const bool keptValid = kept.numbering == points.Numbering() && kept.xMin == m_xMin && kept.xMax == m_xMax &&
                                   kept.left == plot.left() && kept.width == plot.width();
            std::vector<tColumnRun> runs;
            runs.reserve(keptValid ? kept.runs.size() + 2 : static_cast<std::size_t>(plot.width()) + 2);
            std::size_t next = 0;
            std::size_t stride = 1;
            for (std::size_t i = begin; i < end;) {
                const std::uint64_t first = points.Sequence(i);
                while (keptValid && next < kept.runs.size() && kept.runs[next].first < first)
                    ++next;
                // A kept run that starts at the same point is reused only if it ended before
                // searchedTo. The run that reached the end of the earlier search is searched
                // again, since new points may extend it.
                if (keptValid && next < kept.runs.size() && kept.runs[next].first == first &&
                    kept.runs[next].end < kept.searchedTo) {
                    runs.push_back(kept.runs[next]);
                } else {
                    // Otherwise the run is searched. edge is the x where the next pixel column
                    // begins: with xMin 0, xMax 1000 and a plot 500 wide at left 0, x 37 lies in
                    // column 18, whose edge is x 38. stride, the previous run's length, goes along
                    // to LowerBound.
                    const double column = std::floor(px(points.X(i)));
                    const double edge = m_xMin + (column + 1.0 - plot.left()) / kx;
                    std::size_t j = points.LowerBound(edge, i + 1, end, i + stride);
                    stride = j - i;
                    // Memory of the column after next: the points are far beyond any cache.
                    points.Prefetch(j + 2 * stride);
                    // NextBreak may end the run earlier, at a break; the rest of the column starts
                    // a new run on the next pass.
                    j = points.NextBreak(i, j);
                    const auto [low, high] = points.MinMaxY(i, j);
                    runs.push_back({first, points.Sequence(j), column, low, high, points.X(j - 1), points.Y(j - 1)});
                }
                const tColumnRun &r = runs.back();
                run(i, r.column, r.low, r.high, r.lastX, r.lastY);
                // Runs are counted in point numbers, so i moves on by the run's length in points.
                i += static_cast<std::size_t>(r.end - r.first);
            }
            // The runs found replace the kept ones, and searchedTo becomes the number after the
            // last point looked at.
            kept = {points.Numbering(), m_xMin, m_xMax, plot.left(), plot.width(), points.Sequence(end), std::move(runs)};
        } else {
            // For unsorted points a run is cut wherever the column changes from one point to the
            // next, so points that go back and forth give many short runs.
            std::size_t first = begin;
            double column = std::floor(px(points.X(first)));
            for (std::size_t i = begin + 1; i <= end; ++i) {
                // i == end closes the last run.
                const double here = i < end ? std::floor(px(points.X(i))) : column;
                if (i == end || here != column || points.BreakBefore(i)) {
                    const auto [low, high] = points.MinMaxY(first, i);
                    run(first, column, low, high, points.X(i - 1), points.Y(i - 1));
                    first = i;
                    column = here;
                }
            }
        }
    }
    // With 21034 at 0, segments and dots are dropped and no spans are built from the strokes.
    if (!key.lines) {
        segments.clear();
        dots.clear();
    } else {
        drawing.spans = ColumnSpans(strokes, layer.width(), layer.height());
    }
    // Example: symbols 7 pixels across allow up to 500 / 6.3, about 79 points, in a plot 500
    // pixels wide.
    if (curve.symbol >= 0 && curve.symbol < kTrendSymbolCount && count * kSymbolSpacing * symbolSize <= plot.width()) {
        for (std::size_t i = begin; i < end; ++i)
            drawing.symbols.emplace_back(px(points.X(i)), py(points.Y(i)));
    }
    return drawing;
}

void CTrend::PaintCurve(QPainter &painter, QImage &layer, const tCurveDrawing &drawing, int c, double pixelsPerMm) const
{
    const tCurve &curve = m_curves[c];
    const double penWidth = drawing.key.penWidth;
    // Pens thinner than a pixel become cosmetic (width 0). Flat caps end the lines at their
    // points.
    painter.setPen(QPen(curve.colour, penWidth < 1.0 ? 0.0 : penWidth, Qt::SolidLine, Qt::FlatCap, Qt::BevelJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawLines(drawing.segments.data(), static_cast<int>(drawing.segments.size()));
    painter.drawPoints(drawing.dots.data(), static_cast<int>(drawing.dots.size()));
    // The spans go straight into the layer's memory after the painter's lines and dots.
    WriteSpans(layer, {{&drawing.spans, curve.colour.rgb()}});
    if (!drawing.symbols.empty()) {
        painter.setPen(QPen(curve.colour, 0));
        for (const QPointF &at : drawing.symbols)
            DrawTrendSymbol(painter, curve.symbol, at, kSymbolMm * pixelsPerMm);
    }
}

void CTrend::PaintCursors(QPainter &painter, const tLayout &layout) const
{
    const QRectF &plot = layout.plot;
    painter.save();
    // Widths up to 1 give a cosmetic pen.
    painter.setPen(QPen(m_cursor.colour, m_cursor.width > 1 ? m_cursor.width : 0, m_cursor.style));
    // The position cursor is drawn only in mode 1 and inside the x range. If 21066 is set and lies
    // inside axis 0's range, a horizontal line is drawn at that value too.
    if (m_cursor.positionMode == 1 && layout.HasXRange() && m_cursor.position >= m_xMin &&
        m_cursor.position <= m_xMax) {
        const double x = layout.XToPixel(m_cursor.position);
        painter.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
        const QVariant y = Property(21066, 0);
        const tAxis &axis = m_axes[0];
        if (y.isValid() && axis.max > axis.min && y.toDouble() >= axis.min && y.toDouble() <= axis.max) {
            const tLayout::tAxisBox &box = layout.axes[0];
            const double row = box.bottom - (y.toDouble() - axis.min) * (box.bottom - box.top) / (axis.max - axis.min);
            painter.drawLine(QPointF(plot.left(), row), QPointF(plot.right(), row));
        }
    }
    painter.restore();
}

void CTrend::paintEvent(QPaintEvent *)
{
    m_bUpdatePending = false;
    QPainter painter(this);
    const QFontMetricsF metrics(font(), this);
    const tLayout layout = Layout(QRectF(rect()), metrics);
    // On the screen: background and both parts (3), millimetres from the logical horizontal dpi,
    // and the layer at the device pixel ratio so that curves stay sharp on high-density screens.
    Paint(painter, layout, metrics, true, 3, logicalDpiX() / 25.4, devicePixelRatioF());
    PaintCursors(painter, layout);
    // The pixel cursor is a crosshair across the whole plot at its stored window pixel.
    if (m_cursor.mode == 1) {
        painter.setPen(QPen(m_cursor.colour, m_cursor.width > 1 ? m_cursor.width : 0, m_cursor.style));
        painter.drawLine(QPointF(m_cursor.x, layout.plot.top()), QPointF(m_cursor.x, layout.plot.bottom()));
        painter.drawLine(QPointF(layout.plot.left(), m_cursor.y), QPointF(layout.plot.right(), m_cursor.y));
    }
    if (Fires(EventDrawn)) {
        // The right and bottom edges are passed as left + width and top + height.
        const QRect plot = layout.plot.toRect();
        emit ChartDrawn(&painter, plot.left(), plot.top(), plot.left() + plot.width(), plot.top() + plot.height());
    }
}

void CTrend::PrintToDC(QPainter *painter, int x, int y, int width, int height, int background, int parts)
{
    if (!painter || !painter->isActive())
        return;
    // The target in device coordinates, with a negative height normalised. The painter's transform
    // is applied here and then switched off. Example: at 600 dpi the scale is 6.25, and a target
    // 1250 device pixels wide is laid out as 200 canvas pixels.
    const QRectF target = painter->combinedTransform().mapRect(QRectF(x, y, width, height).normalized());
    const QPaintDevice *device = painter->device();
    if (target.isEmpty() || !device)
        return;
    // The chart is laid out as on a screen of 96 dots per inch as large as the target, so that
    // text, ticks and lines keep their proportions on paper.
    const double scaleX = device->logicalDpiX() / 96.0;
    const double scaleY = device->logicalDpiY() / 96.0;
    const QRectF canvas(0, 0, target.width() / scaleX, target.height() / scaleY);

    painter->save();
    painter->setViewTransformEnabled(false);
    painter->setWorldTransform(QTransform());
    painter->translate(target.topLeft());
    painter->scale(scaleX, scaleY);
    painter->setClipRect(canvas);
    QFont font = this->font();
    // The font gets the pixel size it has on the screen, so text keeps its proportion to the
    // 96-dpi canvas.
    font.setPixelSize(QFontInfo(this->font()).pixelSize());
    painter->setFont(font);
    const QFontMetricsF metrics(font);
    const tLayout layout = Layout(canvas, metrics);
    // Curves at the device's resolution, up to 300 dots per inch: as sharp as paper shows.
    Paint(*painter, layout, metrics, background != 0, parts, 96.0 / 25.4, std::min(scaleX, 300.0 / 96.0));
    // Only the position cursor is printed, and only with the curves; the pixel cursor appears on
    // the screen alone.
    if (parts & 1)
        PaintCursors(*painter, layout);
    painter->restore();
}

bool CTrend::ValueToPixel(int axis, platform::WindowHandle window, double x, int *px, int *py) const
{
    CheckZero(axis, "ValueToPixel");
    // The layout is computed from the widget's size and font the same way paintEvent computes it,
    // so the pixel matches the screen.
    if (window != handle() || !(x >= m_xMin && x <= m_xMax))
        return false;
    const tLayout layout = Layout(QRectF(rect()), QFontMetricsF(font(), this));
    if (!layout.HasXRange())
        return false;
    if (px)
        *px = static_cast<int>(std::lround(layout.XToPixel(x)));
    if (py)
        *py = static_cast<int>(std::lround(layout.plot.bottom()));
    return true;
}

void CTrend::MoveCursorTo(const QPoint &position)
{
    // Only a shown pixel cursor follows the mouse. The position is clamped into the plot, so the
    // event reports a point inside it.
    if (m_cursor.mode != 1)
        return;
    const QRectF plot = Layout(QRectF(rect()), QFontMetricsF(font(), this)).plot;
    m_cursor.x = static_cast<int>(std::clamp<double>(position.x(), plot.left(), plot.right()));
    m_cursor.y = static_cast<int>(std::clamp<double>(position.y(), plot.top(), plot.bottom()));
    Changed();
    if (Fires(EventCursor))
        emit CursorChanged(0, m_cursor.x, m_cursor.y);
}
