#pragma once

#include "platform/message_window.h"
#include "ui/trend_points.h"

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class QFontMetricsF;
class QPainter;

// One column of a curve's stroke in the chart's drawing: pixel column x from row top to bottom.
struct tTrendSpan {
    int x;
    int top;
    int bottom;
};

// The trend chart of the trending page, the coupling page and their printed sheets: curves
// over one common x axis, each curve drawn against a value axis of its own, points appended
// one at a time into a ring buffer per curve, line breaks, point symbols, a cursor, drawing
// into any painter (the printer's too) and four events.
//
// Numbers: curves and value axes share the slots 0 .. kSlots - 1 (axis n belongs to curve n
// unless SetCurveYAxis says otherwise); settings of a slot beyond the curve count are kept for
// when the count grows. The x axis and the cursor are number 0. A number outside these throws
// std::out_of_range, as does a negative buffer size; callers catch where they go on.
//
// The operations whose name carries a number set one of the chart's switches, kept in one
// table and readable with Property(). Those that change the drawing:
//   20002 (mm)          width of the curve lines; 0 draws them one pixel wide
//   20022 (on)          vertical grid lines at the x axis' ticks (on by default)
//   20066 (on)          x values are times (seconds since 1970): ticks fall on whole local
//                       times and their labels are local clock times or dates
//   21002 (axis, rgb)   colour of a value axis, its labels and its title
//   21005 (axis, step)  the smallest tick step of a value axis; its labels show as many
//                       decimals as the step needs
//   21013 (axis, on)    tick labels on a value axis (on by default)
//   21014 (axis, on)    the value axis is drawn (on by default)
//   21017 (axis, on)    horizontal grid lines at the axis' ticks
//   21034 (curve, kind) 0 draws the points' symbols without a line
//   21055 (axis, -1)    -1 leaves the axis out of the drawing whatever 21014 says
//   21057 (0, step)     spacing of the x axis' ticks; 0 picks one from the range
//   21062 (0, text)     title under the x axis
//   21066 (0, y)        y of the position cursor on value axis 0 (a horizontal line)
//   21084 (curve, on)   the curve and its value axis are drawn (on by default)
//   21088 (0, on)       the x range follows new points: a point beyond its end moves the
//                       range on with the same width and fires the range event
// The others are kept as set and change nothing in the drawing.
//
// Events are signals, sent while the chart works (connect them directly). The range event
// fires unless switched off with Method22048; the others only once switched on.
//
// Every change schedules one repaint unless the update lock is set; clearing the lock
// repaints once. UI thread only.
class CTrend : public QWidget, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int kSlots = 32;
    // Capacity of a curve that was never given a buffer size.
    static constexpr int kDefaultBufferSize = 10000;

    // Event numbers for Method22048.
    static constexpr int EventCursor = 23005;
    static constexpr int EventDrawn = 23008;
    static constexpr int EventXLabel = 23009;
    static constexpr int EventXRange = 23011;

    explicit CTrend(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                    int controlId = 0);
    ~CTrend() override;

    // The number of a language name ("idLANG_GERMAN" 7); English (9) for any other text.
    static int LanguageId(const QString &name);

    void ClearCurve(int curve);
    // The curve's points, oldest first, as the chart holds them.
    const CTrendPoints &CurvePoints(int curve) const;
    QString GetCurveName(int curve) const;
    // Switches firing of an event on (on = 1) or off; false for a number that is no event.
    bool Method22048(int eventId, int on);

    QString GetAxisTitle(int axis) const;
    void SetAxisTitle(int axis, const QString &title);
    int GetCurveCount() const { return m_nCurveCount; }
    void SetCurveCount(int count);

    // The cursor that a person moves over the chart, in pixels of the chart's window. Mode 1
    // shows it; 0 and -1 remove it. GetCursor answers mode 0 and false when there is none.
    bool GetCursor(int *mode, int *x, int *y) const;
    bool SetCursor(int mode, int x, int y);

    double GetXMax(int axis) const;
    double GetXMin(int axis) const;
    void SetXMax(int axis, double value);
    void SetXMin(int axis, double value);
    double GetYMax(int axis) const;
    double GetYMin(int axis) const;
    void SetYMax(int axis, double value);
    void SetYMin(int axis, double value);

    // Draws the chart into the rectangle (x, y, width, height) of the painter's logical
    // coordinates; a negative height reaches upwards from y (a y axis that points up).
    // background 0 leaves the paper as it is; parts: 1 the curves, 2 the axes and grid.
    void PrintToDC(QPainter *painter, int x, int y, int width, int height, int background, int parts);

    void SetCurveColor(int curve, int colorRef);
    void SetCurveName(int curve, const QString &name);
    // 0..11; any other number draws no symbol.
    void SetCurveSymbol(int curve, int symbol);
    void SetCurveYAxis(int curve, int axis);
    // Capacity of the curve's ring; the newest points are kept. A size that does not fit
    // into memory is refused with a message to the user (once until a size fits again) and
    // the curve keeps its buffer, or the default one if it had none.
    void SetCurveBufferSize(int curve, int points);
    void SetNewPointTime(int curve, double x);
    // Appends the point (x of the last SetNewPointTime, y). A value that is not a number
    // adds no point and breaks the line.
    void SetNewPointValue(int curve, double y);
    // 1: no line joins the curve's next point to the one before it.
    void SetCurveBreak(int curve, int on);
    void SetUpdateLock(bool lock);
    void SetLanguage(int languageId);
    void SetLanguage(const QString &name) { SetLanguage(LanguageId(name)); }
    int GetLanguage() const { return m_nLanguage; }

    // The position cursor, placed by an x value: mode 1 shows it as a vertical line, any
    // other mode hides it. Colour, style and width belong to cursor 0 in both its forms.
    void SetCursorMode(int cursor, int mode);
    void SetCursorPos(int cursor, double x);
    void SetCursorColor(int cursor, int colorRef);
    // 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
    void SetCursorStyle(int cursor, short style);
    void SetCursorWidth(int cursor, int width);

    // The pixel of an x value in the chart's window (py: the bottom edge of the plot); false
    // when x lies outside the visible range or the window is not the chart's own.
    bool ValueToPixel(int axis, platform::WindowHandle window, double x, int *px, int *py) const;
    // Where a value axis lies: lane 0 the whole plot height; with ownLane 1 the lane-th band
    // (from the top) of `percent` per cent of the height. Axes that overlap in height stand
    // side by side left of the plot, in the order of their slot. False, and nothing changed,
    // for a lane below 0 or a percentage outside 1..100.
    bool Method22001(int axis, int ownLane, int slot, int lane, short percent, int reserved);

    void SetIndexProp21002(int axis, int colorRef) { Put(21002, axis, colorRef); }
    void SetIndexProp21003(int axis, double value) { Put(21003, axis, value); }
    void SetIndexProp21004(int axis, double value) { Put(21004, axis, value); }
    void SetIndexProp21005(int axis, double step) { Put(21005, axis, step); }
    void SetIndexProp21013(int axis, int on) { Put(21013, axis, on); }
    void SetIndexProp21014(int axis, int on) { Put(21014, axis, on); }
    void SetIndexProp21017(int axis, int on) { Put(21017, axis, on); }
    void SetIndexProp21026(int index, double value) { Put(21026, index, value); }
    void SetIndexProp21031(int curve, int value) { Put(21031, curve, value); }
    void SetIndexProp21034(int curve, short kind) { Put(21034, curve, kind); }
    void SetIndexProp21047(int index, double value) { Put(21047, index, value); }
    void SetIndexProp21049(int index, int value) { Put(21049, index, value); }
    void SetIndexProp21052(int index, int value) { Put(21052, index, value); }
    void SetIndexProp21055(int axis, int value) { Put(21055, axis, value); }
    void SetIndexProp21057(int axis, double spacing);
    void SetIndexProp21062(int axis, const QString &title);
    void SetIndexProp21063(int index, int value) { Put(21063, index, value); }
    void SetIndexProp21066(int cursor, double y);
    void SetIndexProp21072(int index, int value) { Put(21072, index, value); }
    void SetIndexProp21080(int index, int value) { Put(21080, index, value); }
    void SetIndexProp21082(int index, int value) { Put(21082, index, value); }
    void SetIndexProp21083(int index, int value) { Put(21083, index, value); }
    void SetIndexProp21084(int curve, int on) { Put(21084, curve, on); }
    void SetIndexProp21088(int axis, int follow);
    void SetIndexProp21089(int index, int value) { Put(21089, index, value); }
    void SetProp20002(double millimetres) { Put(20002, -1, millimetres); }
    void SetProp20015(bool on) { Put(20015, -1, on); }
    void SetProp20018(bool on) { Put(20018, -1, on); }
    void SetProp20019(bool on) { Put(20019, -1, on); }
    void SetProp20020(bool on) { Put(20020, -1, on); }
    void SetProp20022(bool on) { Put(20022, -1, on); }
    void SetProp20027(bool on) { Put(20027, -1, on); }
    void SetProp20066(bool on) { Put(20066, -1, on); }
    void SetProp20067(int value) { Put(20067, -1, value); }
    void SetProp20068(bool on) { Put(20068, -1, on); }
    void SetProp30082(int value) { Put(30082, -1, value); }

    // A numbered switch as last set (index -1 for the chart-wide ones); invalid when never set.
    QVariant Property(int dispid, int index = -1) const;

signals:
    // 23011: the chart moved the x range; a receiver may change the new range it is given.
    void XRangeChanged(int axis, double oldMin, double oldMax, double *newMin, double *newMax);
    // 23005: a person moved the cursor (pixels of the chart's window).
    void CursorChanged(int cursor, int x, int y);
    // 23008: the chart has drawn itself on the screen; the painter works in the window's
    // pixels and the four numbers are the plot's edges.
    void ChartDrawn(QPainter *painter, int left, int top, int right, int bottom);
    // 23009: the text of the x axis' label at x, flag 0; the label holds the chart's own text.
    void XLabelNeeded(int flag, double x, QString *label);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // What a curve's drawing depends on besides its colour.
    struct tDrawingKey {
        std::uint64_t version = 0;
        double xMin = 0, xMax = 0;
        double left = 0, width = 0;
        double top = 0, bottom = 0;
        double axisMin = 0, axisMax = 0;
        double penWidth = 0, symbolSize = 0;
        QSize layer;
        int axis = 0;
        int symbol = -1;
        bool lines = true;
        bool operator==(const tDrawingKey &) const = default;
    };
    // The points of a pixel column (up to a break), by the points' numbers, with what the
    // drawing takes from them: kept, a redraw need not fetch the far-apart points again.
    struct tColumnRun {
        std::uint64_t first;
        std::uint64_t end;
        double column;
        double low;
        double high;
        double lastX;
        double lastY;
    };
    // A dense curve's columns as the last drawing found them: after new points and dropped old
    // ones in the same view, only the columns at either end are searched again.
    struct tColumnRuns {
        std::uint64_t numbering = 0;
        double xMin = 0, xMax = 0;
        double left = 0, width = 0;
        // The number after the last point searched: a run that ended before it ended at a
        // column's edge or a break, and still does.
        std::uint64_t searchedTo = 0;
        std::vector<tColumnRun> runs;
    };
    // A curve's drawing in the layer's pixels, kept until its points or the view change.
    struct tCurveDrawing {
        bool valid = false;
        tDrawingKey key;
        tColumnRuns columns;
        std::vector<QLineF> segments;
        std::vector<QPointF> dots;
        std::vector<tTrendSpan> spans;
        std::vector<QPointF> symbols;
    };
    struct tCurve {
        CTrendPoints points;
        mutable tCurveDrawing drawing;
        std::size_t bytesTaken = 0;
        bool bufferSet = false;
        QString name;
        QColor colour = Qt::black;
        int symbol = -1;
        int axis = 0;
        double nextX = 0.0;
        bool breakNext = false;
    };
    struct tAxis {
        QString title;
        double min = 0.0;
        double max = 100.0;
        int ownLane = 0;
        int slot = 0;
        int lane = 0;
        int percent = 100;
    };
    struct tCursor {
        int mode = 0; // the pixel cursor: 1 shown
        int x = 0;
        int y = 0;
        int positionMode = 0; // the position cursor: 1 shown
        double position = 0.0;
        QColor colour = Qt::black;
        Qt::PenStyle style = Qt::SolidLine;
        int width = 1;
    };
    struct tLayout;
    friend struct tLayout;

    static int CheckSlot(int index, const char *operation);
    static void CheckZero(int index, const char *operation);
    void Put(int dispid, int index, const QVariant &value);
    bool Flag(int dispid, int index, bool byDefault) const;
    double Real(int dispid, int index, double byDefault) const;
    void Changed();
    bool Fires(int eventId) const { return m_enabledEvents.contains(eventId) ? m_enabledEvents.at(eventId) : false; }
    void ReleaseBuffer(tCurve &curve);
    bool GiveBuffer(tCurve &curve, int curveNumber, std::size_t points);
    void MoveCursorTo(const QPoint &position);

    // Drawing, in trend_paint.cpp; canvas units are the window's pixels on the screen.
    tLayout Layout(const QRectF &canvas, const QFontMetricsF &metrics) const;
    void Paint(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics, bool background,
               int parts, double pixelsPerMm, double layerScale);
    void PaintGrid(QPainter &painter, const tLayout &layout) const;
    void PaintAxes(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics);
    void PaintXAxis(QPainter &painter, const tLayout &layout, const QFontMetricsF &metrics);
    const tCurveDrawing &CurveDrawing(const tLayout &layout, int curve, double pixelsPerMm, QSize layer) const;
    void PaintCurve(QPainter &painter, QImage &layer, const tCurveDrawing &drawing, int curve, double pixelsPerMm) const;
    void PaintCursors(QPainter &painter, const tLayout &layout) const;

    std::array<tCurve, kSlots> m_curves;
    std::array<tAxis, kSlots> m_axes;
    tCursor m_cursor;
    double m_xMin = 0.0;
    double m_xMax = 100.0;
    int m_nCurveCount = 1;
    int m_nLanguage = 9;
    bool m_bLocked = false;
    bool m_bUpdatePending = false;
    bool m_bRefusalShown = false;
    std::map<int, bool> m_enabledEvents;
    std::map<std::pair<int, int>, QVariant> m_props;
    QImage m_layer; // the curves of the last drawing, kept for its memory
};
