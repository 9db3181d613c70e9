/*
 * Tests CTrend, a chart widget with one x axis, numbered curve slots with their own value ranges,
 * a ring of points per curve and events that reach Qt signals once Method22048 switches them on.
 * The fixture gives each test a 400 by 300 chart over x 0..100, an application log with a fixed
 * clock writing into a temporary directory, and a log host that records message boxes. Plot
 * switches the drawn event on and reads the plot rectangle from the signal during a grab. Column
 * and Row map values to pixels linearly over that rectangle, and HasColourNear tolerates a pixel
 * either way. Pixel checks read images taken with grab.
 */
#include "ui/trend.h"

#include "foundation/log.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/wait.h"
#include "ui/trend_memory.h"

#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <stdexcept>
#include <vector>

namespace {

// COLORREF numbers: red in the low byte.
constexpr int kRed = 0x0000FF;
// Blue, with the byte order above.
constexpr int kBlue = 0xFF0000;

class TrendTest : public ::testing::Test {
protected:
    TrendTest()
        : m_log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        EXPECT_EQ(m_log.Init(m_dir.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
        // Routes the application's log here; the destructor unhooks it, since m_log dies with the
        // fixture.
        SetAppLog(&m_log);
        chart.resize(400, 300);
        chart.SetXMin(0, 0.0);
        chart.SetXMax(0, 100.0);
    }
    ~TrendTest() override { SetAppLog(nullptr); }

    // The plot's edges, as the drawn event reports them.
    QRect Plot()
    {
        // The signal is only emitted once this event is on; the connection lasts for one grab, so
        // later grabs leave the returned rectangle alone.
        chart.Method22048(CTrend::EventDrawn, 1);
        QRect plot;
        const auto connection = QObject::connect(&chart, &CTrend::ChartDrawn, [&](QPainter *, int l, int t, int r, int b) {
            plot = QRect(QPoint(l, t), QPoint(r, b));
        });
        chart.grab();
        QObject::disconnect(connection);
        return plot;
    }

    static int Column(const QRect &plot, double x, double min = 0.0, double max = 100.0)
    {
        // Example: plot left 50, width 300, x 25 over 0..100 gives 50 + 75 = column 125.
        return plot.left() + static_cast<int>(std::lround((x - min) / (max - min) * plot.width()));
    }
    static int Row(const QRect &plot, double y, double min = 0.0, double max = 100.0)
    {
        // Counted up from the bottom edge, since larger values are drawn higher.
        return plot.bottom() - static_cast<int>(std::lround((y - min) / (max - min) * plot.height()));
    }

    // True when a pixel within one of the position has the colour (lines may fall on
    // either side of a pixel edge).
    static bool HasColourNear(const QImage &image, int x, int y, QColor colour, int reach = 1)
    {
        // valid() keeps the search inside the image near its edges; (2 * reach + 1) squared pixels
        // are checked.
        for (int dy = -reach; dy <= reach; ++dy) {
            for (int dx = -reach; dx <= reach; ++dx) {
                if (image.valid(x + dx, y + dy) && image.pixelColor(x + dx, y + dy) == colour)
                    return true;
            }
        }
        return false;
    }

    void AddPoint(int curve, double x, double y)
    {
        // Time before value, the order used throughout these tests.
        chart.SetNewPointTime(curve, x);
        chart.SetNewPointValue(curve, y);
    }

    // Declared first so the directory outlives the log that writes into it.
    QTemporaryDir m_dir;
    CLog m_log;
    // Collects the message boxes the chart shows; tests read host.boxes.
    testing_support::RecordingLogHost host;
    CTrend chart;
};

} // namespace

TEST(TrendLanguageTest, LanguageNamesGiveTheirNumbersAndAnythingElseEnglish)
{
    const struct {
        const char *name;
        int id;
    } cases[] = {
        {"idLANG_GERMAN", 7},       {"idLANG_ENGLISH", 9},  {"idLANG_ARABIC", 1}, {"idLANG_FAEROESE", 56},
        {"idLANG_UKRAINIAN", 34},   {"idLANG_ID", 9},       {"", 9},              {"idlang_german", 9},
        {"idLANG_GERMAN ", 9},      {"LANG_GERMAN", 9},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CTrend::LanguageId(QString::fromLatin1(c.name)), c.id) << c.name;

    CTrend chart;
    chart.SetLanguage(QStringLiteral("idLANG_GERMAN"));
    EXPECT_EQ(chart.GetLanguage(), 7);
    // An unknown name sets English too.
    chart.SetLanguage(QStringLiteral("idLANG_ID"));
    EXPECT_EQ(chart.GetLanguage(), 9);
}

TEST_F(TrendTest, OperationsKeepWhatTheyAreGivenForEverySlot)
{
    const struct {
        const char *name;
        std::function<void()> set;
        std::function<bool()> holds;
    } cases[] = {
        {"x range", [&] { chart.SetXMin(0, -5.5); chart.SetXMax(0, 1.7e9); },
         [&] { return chart.GetXMin(0) == -5.5 && chart.GetXMax(0) == 1.7e9; }},
        {"value range beyond the curve count", [&] { chart.SetYMin(19, -3.0); chart.SetYMax(19, 7.25); },
         [&] { return chart.GetYMin(19) == -3.0 && chart.GetYMax(19) == 7.25; }},
        {"axis title", [&] { chart.SetAxisTitle(19, QStringLiteral("Referential Y scale")); },
         [&] { return chart.GetAxisTitle(19) == QStringLiteral("Referential Y scale"); }},
        {"curve count", [&] { chart.SetCurveCount(11); }, [&] { return chart.GetCurveCount() == 11; }},
        {"cursor", [&] { chart.SetCursor(1, 40, 50); },
         [&] {
             int mode = 0, x = 0, y = 0;
             return chart.GetCursor(&mode, &x, &y) && mode == 1 && x == 40 && y == 50;
         }},
        {"cursor removed", [&] { chart.SetCursor(1, 40, 50); chart.SetCursor(-1, 399, 299); },
         [&] {
             int mode = 7, x = 7, y = 7;
             return !chart.GetCursor(&mode, &x, &y) && mode == 0 && x == 0 && y == 0;
         }},
        {"indexed switch", [&] { chart.SetIndexProp21055(19, -1); },
         [&] { return chart.Property(21055, 19) == QVariant(-1) && !chart.Property(21055, 18).isValid(); }},
        {"chart-wide switch", [&] { chart.SetProp20002(0.6); }, [&] { return chart.Property(20002) == QVariant(0.6); }},
        {"text switch", [&] { chart.SetIndexProp21062(0, QString()); },
         [&] { return chart.Property(21062, 0).isValid() && chart.Property(21062, 0).toString().isEmpty(); }},
    };
    for (const auto &c : cases) {
        c.set();
        EXPECT_TRUE(c.holds()) << c.name;
    }
}

TEST_F(TrendTest, NumbersOutsideTheChartAreRefused)
{
    const struct {
        const char *name;
        std::function<void()> call;
    } throwing[] = {
        {"value range of slot 32", [&] { chart.SetYMax(32, 1.0); }},
        {"axis title -1", [&] { chart.GetAxisTitle(-1); }},
        {"x axis 1", [&] { chart.SetXMin(1, 0.0); }},
        {"33 curves", [&] { chart.SetCurveCount(33); }},
        {"negative buffer", [&] { chart.SetCurveBufferSize(1, -1); }},
        {"cursor 1", [&] { chart.SetCursorPos(1, 0.0); }},
        {"value to pixel on axis 1", [&] { chart.ValueToPixel(1, chart.handle(), 0.0, nullptr, nullptr); }},
        {"switch of slot 32", [&] { chart.SetIndexProp21084(32, 1); }},
        {"point of curve 32", [&] { chart.SetNewPointValue(32, 1.0); }},
    };
    for (const auto &c : throwing)
        EXPECT_THROW(c.call(), std::out_of_range) << c.name;

    // Calls that return a result refuse with false instead of throwing.
    EXPECT_FALSE(chart.Method22048(12345, 1));
    EXPECT_FALSE(chart.SetCursor(2, 0, 0));
    // With 1 as the fourth argument, both 0 and 101 in the fifth are refused; 2 with 50 is taken.
    EXPECT_FALSE(chart.Method22001(1, 1, 0, -1, 50, 0));
    EXPECT_FALSE(chart.Method22001(1, 1, 0, 1, 0, 0));
    EXPECT_FALSE(chart.Method22001(1, 1, 0, 1, 101, 0));
    EXPECT_TRUE(chart.Method22001(1, 1, 0, 2, 50, 0));
}

TEST_F(TrendTest, ValuesAtTheEdgesOfTheRangeLandOnThePlotsEdges)
{
    chart.SetXMin(0, 100.0);
    chart.SetXMax(0, 200.0);
    QRect plot = Plot();
    // The plot must lie inside the widget and be wide enough for the one-pixel tolerance below to
    // be meaningful.
    ASSERT_TRUE(chart.rect().contains(plot)) << plot.x() << "," << plot.y() << " " << plot.width();
    ASSERT_GT(plot.width(), 200);

    const struct {
        double x;
        bool visible;
        int column;
    } cases[] = {
        {100.0, true, plot.left()},
        {200.0, true, plot.right()},
        {150.0, true, plot.left() + plot.width() / 2},
        {99.999, false, 0},
        {200.001, false, 0},
    };
    for (const auto &c : cases) {
        int px = -1, py = -1;
        EXPECT_EQ(chart.ValueToPixel(0, chart.handle(), c.x, &px, &py), c.visible) << c.x;
        if (c.visible) {
            EXPECT_NEAR(px, c.column, 1) << c.x;
            EXPECT_EQ(py, plot.bottom()) << c.x;
        }
    }
    int px = -1, py = -1;
    CTrend other;
    // A handle of another chart is refused.
    EXPECT_FALSE(chart.ValueToPixel(0, other.handle(), 150.0, &px, &py));

    chart.resize(600, 300);
    plot = Plot();
    // The plot is measured again after the resize, and the edge still lands exactly on its right
    // column.
    ASSERT_TRUE(chart.ValueToPixel(0, chart.handle(), 200.0, &px, &py));
    EXPECT_EQ(px, plot.right());
}

TEST_F(TrendTest, AGrabShowsEachCurveInItsColourAgainstItsOwnAxis)
{
    chart.SetCurveCount(3);
    chart.SetCurveColor(1, kRed);
    chart.SetCurveColor(2, kBlue);
    // Curve 2 has its own range 0..10; curve 1 keeps the default that Row assumes.
    chart.SetYMin(2, 0.0);
    chart.SetYMax(2, 10.0);
    AddPoint(1, 0.0, 75.0);
    AddPoint(1, 100.0, 75.0);
    AddPoint(2, 0.0, 2.0);
    AddPoint(2, 40.0, 2.0);
    // The break goes before the point at 60, so the gap runs from 40 to 60.
    chart.SetCurveBreak(2, 1);
    AddPoint(2, 60.0, 8.0);
    AddPoint(2, 100.0, 8.0);
    chart.SetCurveSymbol(2, -1);

    const QRect plot = Plot();
    const QImage image = chart.grab().toImage();
    EXPECT_TRUE(HasColourNear(image, Column(plot, 50), Row(plot, 75), Qt::red));
    EXPECT_TRUE(HasColourNear(image, Column(plot, 20), Row(plot, 2, 0, 10), Qt::blue));
    EXPECT_TRUE(HasColourNear(image, Column(plot, 80), Row(plot, 8, 0, 10), Qt::blue));
    // The break: nothing between 40 and 60, neither level nor a line across.
    for (double y : {2.0, 5.0, 8.0})
        EXPECT_FALSE(HasColourNear(image, Column(plot, 50), Row(plot, y, 0, 10), Qt::blue, 3)) << y;
    // The plot background is white where no curve runs.
    EXPECT_EQ(image.pixelColor(Column(plot, 50), Row(plot, 40)), QColor(Qt::white));

    // A hidden curve and a curve beyond the count draw nothing.
    chart.SetIndexProp21084(1, 0);
    chart.SetCurveCount(2);
    const QImage hidden = chart.grab().toImage();
    EXPECT_FALSE(HasColourNear(hidden, Column(plot, 50), Row(plot, 75), Qt::red));
    EXPECT_FALSE(HasColourNear(hidden, Column(plot, 80), Row(plot, 8, 0, 10), Qt::blue));
}

TEST_F(TrendTest, ABreakInterruptsTheLineWhetherPointsAreDrawnOneByOneOrByColumn)
{
    // Points every `step` up to x 30, none until 35, then on; the line would cross the hole
    // at y 10 unless the point at 35 breaks it.
    const struct {
        const char *name;
        double step;
        bool breakAt35;
    } cases[] = {
        {"few points, break", 5.0, true},
        {"few points, joined", 5.0, false},
        {"column by column, break", 0.0005, true},
        {"column by column, joined", 0.0005, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTrend trend;
        trend.resize(400, 300);
        trend.SetXMin(0, 0.0);
        trend.SetXMax(0, 100.0);
        trend.SetCurveCount(2);
        trend.SetCurveColor(1, kRed);
        trend.SetCurveBufferSize(1, 300000);
        // The small tolerance absorbs rounding in i * step; step 0.0005 gives 200001 points, many
        // to a pixel column, within the buffer of 300000.
        for (long i = 0; i * c.step <= 100.0 + 1e-9; ++i) {
            const double x = i * c.step;
            if (x > 30.0 + 1e-9 && x < 35.0 - 1e-9)
                continue;
            if (std::abs(x - 35.0) < 1e-9 && c.breakAt35)
                trend.SetCurveBreak(1, 1);
            trend.SetNewPointTime(1, x);
            trend.SetNewPointValue(1, 10.0);
        }
        // The connection is made before the only grab, so plot is known when the pixels are
        // checked.
        trend.Method22048(CTrend::EventDrawn, 1);
        QRect plot;
        QObject::connect(&trend, &CTrend::ChartDrawn,
                         [&](QPainter *, int l, int t, int r, int b) { plot = QRect(QPoint(l, t), QPoint(r, b)); });
        const QImage image = trend.grab().toImage();
        EXPECT_TRUE(HasColourNear(image, Column(plot, 20), Row(plot, 10), Qt::red));
        EXPECT_TRUE(HasColourNear(image, Column(plot, 60), Row(plot, 10), Qt::red));
        // Red appears in the gap only when the points are joined.
        EXPECT_EQ(HasColourNear(image, Column(plot, 32.5), Row(plot, 10), Qt::red), !c.breakAt35);
    }
}

TEST_F(TrendTest, ColumnsOfManyPointsKeepTheirExtremes)
{
    // 200000 points over 0..100, a narrow saw between 10 and 11, and one point at 95: drawn
    // column by column, the lone spike must still reach its height.
    chart.SetCurveCount(2);
    chart.SetCurveColor(1, kRed);
    // Large enough to keep all 200000 points, x 0 to 99.9995.
    chart.SetCurveBufferSize(1, 200000);
    for (int i = 0; i < 200000; ++i)
        AddPoint(1, i * 0.0005, i == 123457 ? 95.0 : 10.0 + (i % 7) / 7.0);
    const QRect plot = Plot();
    const QImage image = chart.grab().toImage();
    // The spike at x 61.7285.
    const int spike = Column(plot, 123457 * 0.0005);
    EXPECT_TRUE(HasColourNear(image, spike, Row(plot, 95), Qt::red));
    EXPECT_TRUE(HasColourNear(image, spike, Row(plot, 50), Qt::red)); // the stroke up to it
    // Away from the spike nothing reaches 95.
    EXPECT_FALSE(HasColourNear(image, Column(plot, 20), Row(plot, 95), Qt::red, 2));
    EXPECT_TRUE(HasColourNear(image, Column(plot, 20), Row(plot, 10.5), Qt::red));
}

// A curve's drawing is kept from one redraw to the next; a change of its points or of the view
// draws it as a chart drawn for the first time would. Where the dense curves overlap, the later
// one lies on top.
TEST_F(TrendTest, AKeptDrawingFollowsEveryChangeOfThePointsAndTheView)
{
    // Each curve gets 40000 points over x 0..99.9975, filling its ring exactly; red saws over
    // 40..52, blue over 45..55.
    const auto setUp = [](CTrend &t) {
        t.resize(400, 300);
        t.SetXMin(0, 0.0);
        t.SetXMax(0, 100.0);
        t.SetCurveCount(3);
        t.SetCurveColor(1, kRed);
        t.SetCurveColor(2, kBlue);
        for (int c : {1, 2}) {
            t.SetCurveBufferSize(c, 40000);
            for (int i = 0; i < 40000; ++i) {
                t.SetNewPointTime(c, i * 0.0025);
                t.SetNewPointValue(c, c == 1 ? 40.0 + i % 13 : 45.0 + i % 11);
            }
        }
    };
    // The rings are full: every new point pushes out the oldest, which lies in the view.
    const auto append = [](CTrend &t, double from, int count) {
        for (int c : {1, 2}) {
            for (int i = 0; i < count; ++i) {
                t.SetNewPointTime(c, from + i * 0.0025);
                t.SetNewPointValue(c, 20.0 + (i + c) % 17);
            }
        }
    };
    const struct {
        const char *name;
        std::function<void(CTrend &)> change;
    } cases[] = {
        {"a new point", [](CTrend &t) { t.SetNewPointTime(1, 99.999), t.SetNewPointValue(1, 90.0); }},
        {"new points past the view", [&](CTrend &t) { append(t, 100.5, 300); }},
        {"new points past the view, drawn, and more",
         [&](CTrend &t) { append(t, 100.5, 300), t.grab(), append(t, 101.25, 2000); }},
        {"a break, a point in the view and points past it",
         [&](CTrend &t) {
             t.SetCurveBreak(1, 1), t.SetNewPointTime(1, 99.999), t.SetNewPointValue(1, 90.0);
             t.grab();
             append(t, 100.5, 300);
         }},
        {"a cleared curve", [](CTrend &t) { t.ClearCurve(2); }},
        {"the x range", [](CTrend &t) { t.SetXMin(0, 99.0), t.SetXMax(0, 99.5); }},
        {"the value range", [](CTrend &t) { t.SetYMin(1, 30.0), t.SetYMax(1, 60.0); }},
        {"the colour", [](CTrend &t) { t.SetCurveColor(2, 0x00FF00); }},
        {"the line width", [](CTrend &t) { t.SetProp20002(1.5); }},
        {"the size", [](CTrend &t) { t.resize(300, 200); }},
    };
    CTrend unchanged;
    setUp(unchanged);
    // No other chart here enables the drawn event, so only this one reports its plot.
    unchanged.Method22048(CTrend::EventDrawn, 1);
    QRect plot;
    QObject::connect(&unchanged, &CTrend::ChartDrawn,
                     [&](QPainter *, int l, int t, int r, int b) { plot = QRect(QPoint(l, t), QPoint(r, b)); });
    const QImage before = unchanged.grab().toImage();
    // At 48 both saws overlap; curve 2 is painted after curve 1.
    EXPECT_EQ(before.pixelColor(Column(plot, 50), Row(plot, 48)), QColor(Qt::blue)) << "the later curve on top";
    EXPECT_EQ(unchanged.grab().toImage(), before) << "drawn again unchanged";

    for (const auto &c : cases) {
        CTrend kept;
        setUp(kept);
        // This grab leaves a kept drawing that the change must then invalidate.
        kept.grab();
        c.change(kept);
        CTrend fresh;
        setUp(fresh);
        // The fresh chart is never drawn before the change, so its image is the reference.
        c.change(fresh);
        const QImage drawn = fresh.grab().toImage();
        // Guards against a change too small to show, which would make the comparison below prove
        // nothing.
        EXPECT_NE(drawn, before) << c.name << ": the change shows";
        EXPECT_EQ(kept.grab().toImage(), drawn) << c.name;
    }
}

TEST_F(TrendTest, AFollowingRangeMovesOnWithNewPointsAndReportsIt)
{
    chart.SetXMax(0, 30.0);
    // Makes x axis 0 follow new points.
    chart.SetIndexProp21088(0, 1);
    struct Seen {
        int axis;
        double oldMin, oldMax, newMin, newMax;
    };
    std::vector<Seen> seen;
    double widenTo = 0.0;
    QObject::connect(&chart, &CTrend::XRangeChanged, [&](int axis, double oldMin, double oldMax, double *newMin,
                                                         double *newMax) {
        seen.push_back({axis, oldMin, oldMax, *newMin, *newMax});
        if (widenTo != 0.0)
            *newMax = widenTo;
    });

    AddPoint(1, 10.0, 1.0);
    // 10 lies inside 0..30, so the range stays.
    EXPECT_TRUE(seen.empty());
    AddPoint(1, 35.0, 1.0);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].axis, 0);
    EXPECT_EQ(seen[0].oldMin, 0.0);
    EXPECT_EQ(seen[0].oldMax, 30.0);
    // The width 30 is kept: a point at 35 moves the range to 5..35.
    EXPECT_EQ(seen[0].newMin, 5.0);
    EXPECT_EQ(seen[0].newMax, 35.0);
    EXPECT_EQ(chart.GetXMin(0), 5.0);
    EXPECT_EQ(chart.GetXMax(0), 35.0);

    // The receiver's answer is the new range.
    widenTo = 45.0;
    AddPoint(2, 40.0, 1.0);
    // The receiver set the maximum to 45, while the minimum still follows the point at 40: 10..45.
    EXPECT_EQ(chart.GetXMin(0), 10.0);
    EXPECT_EQ(chart.GetXMax(0), 45.0);

    // Switched off, the event stays away but the range still follows.
    chart.Method22048(CTrend::EventXRange, 0);
    AddPoint(1, 50.0, 1.0);
    EXPECT_EQ(seen.size(), 2u);
    // The width is now 35, so the point at 50 gives 15..50 without any signal.
    EXPECT_EQ(chart.GetXMax(0), 50.0);

    // Not following, a new point leaves the range alone.
    chart.SetIndexProp21088(0, 0);
    AddPoint(1, 100.0, 1.0);
    EXPECT_EQ(chart.GetXMin(0), 15.0);
    // The range stays 15..50 even though 100 lies beyond it.
    EXPECT_EQ(chart.GetXMax(0), 50.0);
}

TEST_F(TrendTest, MovingTheCursorReportsItsPixelsOnceTheEventIsOn)
{
    const QRect plot = Plot();
    std::vector<std::array<int, 3>> seen;
    QObject::connect(&chart, &CTrend::CursorChanged, [&](int c, int x, int y) { seen.push_back({c, x, y}); });

    // No cursor: a click makes none.
    QTest::mouseClick(&chart, Qt::LeftButton, {}, plot.center());
    int mode = 0, x = 0, y = 0;
    // Clicking creates no cursor.
    EXPECT_FALSE(chart.GetCursor(&mode, &x, &y));

    ASSERT_TRUE(chart.SetCursor(1, plot.center().x(), plot.center().y()));
    QTest::mousePress(&chart, Qt::LeftButton, {}, plot.center() + QPoint(20, 10));
    // The press moves the cursor but emits nothing while the event is off.
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(chart.GetCursor(&mode, &x, &y));
    EXPECT_EQ(QPoint(x, y), plot.center() + QPoint(20, 10));
    QTest::mouseRelease(&chart, Qt::LeftButton, {}, plot.center() + QPoint(20, 10));

    ASSERT_TRUE(chart.Method22048(CTrend::EventCursor, 1));
    QTest::mousePress(&chart, Qt::LeftButton, {}, plot.topLeft() + QPoint(5, 6));
    // Built by hand so that the move carries the held left button.
    QMouseEvent drag(QEvent::MouseMove, QPointF(plot.right() + 30, plot.bottom() + 30),
                     chart.mapToGlobal(QPointF(plot.right() + 30, plot.bottom() + 30)), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(&chart, &drag);
    ASSERT_EQ(seen.size(), 2u);
    // The first slot is 0, and pixels are in widget coordinates.
    EXPECT_EQ(seen[0], (std::array<int, 3>{0, plot.left() + 5, plot.top() + 6}));
    // Dragged out of the plot, the cursor stops at its edge.
    EXPECT_EQ(seen[1], (std::array<int, 3>{0, plot.right(), plot.bottom()}));
}

TEST_F(TrendTest, TheDrawnEventHandsOverThePainterOnlyOnceSwitchedOn)
{
    int drawn = 0;
    QObject::connect(&chart, &CTrend::ChartDrawn, [&](QPainter *painter, int, int top, int, int bottom) {
        ++drawn;
        // As the trending page marks a trigger: a line at the pixel of an x value.
        int px = 0, py = 0;
        if (chart.ValueToPixel(0, chart.handle(), 25.0, &px, &py))
            painter->fillRect(QRect(QPoint(px - 1, top), QPoint(px + 1, bottom)), Qt::green);
    });
    // The drawn event is off, so painting emits nothing.
    chart.grab();
    EXPECT_EQ(drawn, 0);

    // Plot switches the event on; its grab is the first emission.
    const QRect plot = Plot();
    EXPECT_EQ(drawn, 1);
    const QImage image = chart.grab().toImage();
    EXPECT_EQ(image.pixelColor(Column(plot, 25), Row(plot, 50)), QColor(Qt::green));
}

TEST_F(TrendTest, XLabelsAreAskedForAtTheSetSpacingOnceSwitchedOn)
{
    chart.SetXMax(0, 10.0);
    // Labels every 2 over 0..10.
    chart.SetIndexProp21057(0, 2.0);
    std::vector<std::pair<int, double>> asked;
    QObject::connect(&chart, &CTrend::XLabelNeeded, [&](int flag, double x, QString *label) {
        asked.emplace_back(flag, x);
        // The label arrives holding the number without decimals; the handler may rewrite it.
        EXPECT_EQ(*label, QString::number(x, 'f', 0));
        label->clear();
    });
    chart.grab();
    EXPECT_TRUE(asked.empty());

    chart.Method22048(CTrend::EventXLabel, 1);
    chart.grab();
    // Six requests from 0 to 10 inclusive, all with flag 0.
    const std::vector<std::pair<int, double>> expected = {{0, 0.0}, {0, 2.0}, {0, 4.0}, {0, 6.0}, {0, 8.0}, {0, 10.0}};
    EXPECT_EQ(asked, expected);
}

TEST_F(TrendTest, TheUpdateLockHoldsBackRedrawsUntilItIsCleared)
{
    int paints = 0;
    struct Counter : QObject {
        int *count;
        explicit Counter(int *c) : count(c) {}
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint)
                ++*count;
            return false;
        }
    } counter(&paints);
    chart.show();
    // Initial paints and posted events are flushed before counting starts, so only paints caused
    // by the test are counted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&chart));
    ASSERT_TRUE(testing_support::deliverPosted());
    chart.installEventFilter(&counter);

    chart.SetUpdateLock(true);
    chart.SetYMax(1, 50.0);
    AddPoint(1, 10.0, 20.0);
    chart.SetCurveColor(1, kRed);
    ASSERT_TRUE(testing_support::deliverPosted());
    // While locked, none of the changes repaint.
    EXPECT_EQ(paints, 0);

    chart.SetUpdateLock(false);
    // Unlocking brings exactly one repaint for all the held changes.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return paints > 0; }));
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(paints, 1);

    // Unlocked, a burst of points costs one redraw.
    for (int i = 0; i < 100; ++i)
        AddPoint(1, 10.0 + i, i);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return paints > 1; }));
    ASSERT_TRUE(testing_support::deliverPosted());
    // A hundred points in a row are coalesced into one paint.
    EXPECT_EQ(paints, 2);
}

TEST_F(TrendTest, ABufferBeyondTheMemoryBoundIsRefusedWithAMessage)
{
    const std::size_t before = trend_memory::Taken();
    // Room for 50000 points above what is already taken.
    trend_memory::SetLimit(before + CTrendPoints::BytesFor(50000));

    chart.SetCurveBufferSize(1, 100000);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.startsWith(QStringLiteral("Error2229: Not enough memory for the trend buffer!")))
        << host.boxes[0].text.toStdString();
    // A refused buffer takes no memory.
    EXPECT_EQ(trend_memory::Taken(), before);
    // The next curve asking for the same is only logged.
    chart.SetCurveBufferSize(2, 100000);
    // The second refusal from this chart shows no box.
    EXPECT_EQ(host.boxes.size(), 1u);

    chart.SetCurveBufferSize(1, 40000);
    chart.SetCurveBufferSize(2, 5000);
    EXPECT_EQ(host.boxes.size(), 1u);
    // 40000 and 5000 together fit within the bound.
    EXPECT_EQ(trend_memory::Taken(), before + CTrendPoints::BytesFor(40000) + CTrendPoints::BytesFor(5000));
    // A smaller buffer gives memory back for the other curves.
    chart.SetCurveBufferSize(1, 1000);
    // After shrinking curve 1 to 1000, 45000 for curve 2 fits.
    chart.SetCurveBufferSize(2, 45000);
    EXPECT_EQ(host.boxes.size(), 1u);
    {
        CTrend second;
        // With 46000 points already taken by the first chart, another 10000 is refused; a new
        // chart shows its own box.
        second.SetCurveBufferSize(0, 10000);
        EXPECT_EQ(host.boxes.size(), 2u);
    }
    // Resets the bound before the next test.
    trend_memory::SetLimit(0);
}

TEST_F(TrendTest, ABufferTheSystemCannotGiveIsRefusedNotACrash)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer needs more address space than the limit leaves";
#else
    // The threadsafe style starts the child afresh, apart from this test's state.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto refuseAtTheAddressSpaceLimit = [&] {
        // A bound this large leaves any refusal to the operating system.
        trend_memory::SetLimit(std::size_t{1} << 40);
        long pages = 0;
        if (FILE *statm = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(statm, "%ld", &pages) != 1)
                pages = 0;
            std::fclose(statm);
        }
        // Address space is capped at what the process now uses plus 64 MiB, far below the hundreds
        // of megabytes 15000000 points need.
        const rlim_t room = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (rlim_t{64} << 20);
        const rlimit limit{room, room};
        ::setrlimit(RLIMIT_AS, &limit);
        chart.SetCurveBufferSize(1, 15000000);
        AddPoint(1, 1.0, 1.0);
        // _Exit skips destructors; exit code 0 only when exactly one box was shown.
        std::_Exit(host.boxes.size() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(refuseAtTheAddressSpaceLimit(), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(TrendTest, PrintingDrawsUprightIntoTheRectangleOfAPainterWhoseYAxisPointsUp)
{
    const struct {
        const char *name;
        int background;
        int parts;
        bool curve;
    } cases[] = {
        {"everything on bare paper", 0, 3, true},
        {"with the chart's background", 1, 3, true},
        {"axes only", 0, 2, false},
    };
    chart.SetCurveCount(2);
    chart.SetCurveColor(1, kRed);
    chart.SetProp20002(0.6);
    AddPoint(1, 0.0, 90.0);
    AddPoint(1, 100.0, 90.0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage paper(800, 600, QImage::Format_ARGB32_Premultiplied);
        paper.setDotsPerMeterX(2 * 3780); // about 192 dots per inch
        paper.setDotsPerMeterY(2 * 3780);
        paper.fill(Qt::white);
        {
            QPainter painter(&paper);
            // Flips y, so the painter's y axis points up.
            painter.setWorldTransform(QTransform(1, 0, 0, -1, 0, 0));
            // With the flip, the rectangle from left 100, top -100, 600 wide and -400 high covers
            // pixels 100..699 across and 100..499 down.
            chart.PrintToDC(&painter, 100, -100, 600, -400, c.background, c.parts);
        }
        const QRect target(QPoint(100, 100), QPoint(699, 499));
        bool outside = false, upper = false, lower = false;
        for (int y = 0; y < paper.height(); ++y) {
            for (int x = 0; x < paper.width(); ++x) {
                const QColor colour = paper.pixelColor(x, y);
                if (!target.contains(x, y))
                    outside = outside || colour != QColor(Qt::white);
                else if (colour == QColor(Qt::red))
                    (y < 200 ? upper : lower) = true;
            }
        }
        EXPECT_FALSE(outside);
        EXPECT_EQ(upper, c.curve);
        EXPECT_FALSE(lower);
        // Only with background 1 is the rectangle's corner painted.
        EXPECT_EQ(paper.pixelColor(target.topLeft() + QPoint(1, 1)) != QColor(Qt::white), c.background != 0);
    }
}
