/*
 * Renders diagram templates onto a recording device and checks the lines and texts that a diagram
 * element draws from the table placed before it. Each test first fills the fixture's
 * FakeReportSource, through curve or add, then calls render with template XML, usually built by
 * frameTable, and inspects the device it returns. X and Y turn percent values into positions
 * inside the box that DiagramElement declares, so each expected coordinate comes from the same
 * arithmetic as the box.
 */
#include "reports/print_view.h"
#include "reports/report_renderer.h"
#include "tests/reports/recording_device.h"
#include "tests/reports/report_doubles.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using reports_testing::FakeReportSource;
using reports_testing::RecordingDevice;

// The diagram's box: x 400 .. 1600, y -1000 .. -2000.
constexpr int L = 400;
// W, T and H repeat DiagramElement's width, top and height. If one changes without the other,
// every expected point moves off the drawn one.
constexpr int W = 1200;
constexpr int T = 1000;
constexpr int H = 1000;
// Page y grows upward and the box's top is at -T, so its bottom edge is -1000 - 1000 = -2000.
constexpr int B = -T - H;

int X(double u)
{
    // Turns a load percent into page x. X(50) = 400 + 1200 * 50 / 100 = 1000, and the int cast
    // truncates, so X(100.0 / 3) is 800.
    return L + static_cast<int>(W * u / 100);
}

int Y(double v)
{
    // Turns a value percent into page y, with 100 at the box's top and 0 at its bottom. Y(0) =
    // -1000 - 1000 = B and Y(60) = -400 - 1000 = -1400.
    return -static_cast<int>(H * (1 - v / 100)) - T;
}

const char *DiagramElement = R"(<diagram top="1000" left="400" width="1200" height="1000" xaxis="Load" yaxis="Position"/>)";

class ReportDiagram : public ::testing::Test {
protected:
    // Draws the template's only page as a report page between logo and frame would.
    std::unique_ptr<RecordingDevice> render(const QByteArray &xml)
    {
        const ReportTemplateResult result = ReadReportTemplate(xml, QStringLiteral("diagram.xml"));
        const auto *read = std::get_if<CReportTemplate>(&result);
        if (!read) {
            // On a parse error the failure is recorded and an empty device is returned, so the
            // caller's checks fail instead of reading a page that does not exist.
            ADD_FAILURE() << std::get<ReportTemplateError>(result).Message().toStdString();
            return std::make_unique<RecordingDevice>();
        }
        auto device = std::make_unique<RecordingDevice>();
        QPainter painter(device.get());
        CPrintDC dc(painter);
        CPrintView view;
        view.m_pReportSource = &source;
        // The page rectangle is 2100 by 2970 with y negative downward, in the same
        // tenth-of-millimetre units in which the legend test reads 4 mm as 40.
        CReportPageRenderer(view, dc, PrintRect{0, 0, 2100, -2970}, &source, false).Render(read->pages.at(0), false);
        return device;
    }

    // A frame table over a curve with a value row per point: air and fuel positions.
    QByteArray frameTable(int rows) const
    {
        // The th cells name the series, Air and Fuel, which the legend test finds again above the
        // box.
        QByteArray xml = R"(<report><page><table left="200" width="600" style="frame" top="2200">
<tr><th width="200">Point</th><th width="200">Air</th><th width="200">Fuel</th></tr>)";
        for (int row = 0; row < rows; ++row) {
            // Row r reads air as number 545 and fuel as number 546 at index r, the same keys that
            // curve fills.
            xml += QStringLiteral(R"(<tr><td width="200">-</td><td width="200"><v number="545" index="%1"/></td>)"
                                  R"(<td width="200"><v number="546" index="%1"/></td></tr>)")
                       .arg(row)
                       .toUtf8();
        }
        return xml + "</table>" + DiagramElement + "</page></report>";
    }

    // Builds the curve of fuel 0 with point names P0, P1 and so on. Air takes air[point] and fuel
    // is 50 at every point; air needs at least points entries, since at() throws otherwise.
    void curve(int points, const std::vector<int> &air)
    {
        QStringList names;
        for (int point = 0; point < points; ++point) {
            names << QStringLiteral("P%1").arg(point);
            source.add(545, point, QString(), QString::number(air.at(static_cast<std::size_t>(point))));
            source.add(546, point, QString(), QStringLiteral("50"));
        }
        source.curves[0] = names;
    }

    static bool tickLabelAt(const RecordingDevice &device, const QString &label, int x)
    {
        for (const auto &text : device.textsOf(label)) {
            // A label counts when it lies within 25 units of 35 below the box's bottom (-2035) and
            // starts at most 100 units left of the tick. A label that starts right of the tick
            // does not count.
            if (std::abs(text.at.y() - (B - 35)) < 25 && text.at.x() < x && text.at.x() > x - 100)
                return true;
        }
        return false;
    }

    FakeReportSource source;
};

TEST_F(ReportDiagram, FivePointCurveSharesOneTickForPointsTwoAndThree)
{
    curve(5, {10, 20, 30, 40, 50});
    const auto device = render(frameTable(5));

    // Four ticks, evenly spread, the pair joined under one label.
    const std::pair<const char *, int> ticks[] = {{"P0", L}, {"P1", L + W / 3}, {"P2/P3", L + 2 * W / 3}, {"P4", L + W}};
    for (const auto &[label, x] : ticks) {
        EXPECT_TRUE(device->hasLine({double(x), B}, {double(x), B - 15})) << label;
        EXPECT_TRUE(tickLabelAt(*device, QString::fromLatin1(label), x)) << label;
    }

    // The air series starts at the bottom-left corner; both points of the pair come from
    // point 1 and both lead to point 4.
    const double x1 = X(100.0 / 3), x2 = X(200.0 / 3), x4 = X(100);
    // The first segment rises straight up at x = L, from Y(0) = -2000 to point 0's value, Y(10) =
    // -1900.
    EXPECT_TRUE(device->hasLine({double(L), double(Y(0))}, {double(L), double(Y(10))}));
    EXPECT_TRUE(device->hasLine({double(L), double(Y(10))}, {x1, double(Y(20))}));
    EXPECT_TRUE(device->hasLine({x1, double(Y(20))}, {x2, double(Y(30))}));
    // Points 2 and 3 share x2 = 1200, so each of them gets its own segment from point 1 and its
    // own segment to point 4.
    EXPECT_TRUE(device->hasLine({x1, double(Y(20))}, {x2, double(Y(40))}));
    EXPECT_TRUE(device->hasLine({x2, double(Y(30))}, {x4, double(Y(50))}));
    EXPECT_TRUE(device->hasLine({x2, double(Y(40))}, {x4, double(Y(50))}));
    EXPECT_FALSE(device->hasLine({x2, double(Y(30))}, {x2, double(Y(40))})) << "the pair is not joined to itself";
}

TEST_F(ReportDiagram, EightPointCurveHasSixTicksWithTwoJoinedLabels)
{
    curve(8, {0, 10, 20, 30, 40, 50, 60, 70});
    const auto device = render(frameTable(8));
    const char *labels[] = {"P0", "P1", "P2/P3", "P4", "P5/P6", "P7"};
    // Eight points with two shared ticks leave six ticks, 1200 / 5 = 240 apart: 400, 640, 880,
    // 1120, 1360 and 1600.
    for (int tick = 0; tick < 6; ++tick)
        EXPECT_TRUE(tickLabelAt(*device, QString::fromLatin1(labels[tick]), L + tick * W / 5)) << labels[tick];
}

TEST_F(ReportDiagram, PlainTablePlacesRowsByTheirFirstCellAndSkipsValuesOutOfRange)
{
    // Family 1 and a table without the frame style: x positions come from the rows' first cells
    // (0, 50 and 100), not from a curve.
    source.family = 1;
    source.add(900, 0, QString(), QStringLiteral("20"));
    source.add(900, 1, QString(), QStringLiteral("120"));
    source.add(900, 2, QString(), QStringLiteral("60"));
    const auto device = render(QByteArray(R"(<report><page><table left="200" width="400" top="2200">
<tr><td width="200">Load</td><td width="200">Air</td></tr>
<tr><td width="200">0</td><td width="200"><v number="900" index="0"/></td></tr>
<tr><td width="200">50</td><td width="200"><v number="900" index="1"/></td></tr>
<tr><td width="200">100</td><td width="200"><v number="900" index="2"/></td></tr>
</table>)") + DiagramElement + "</page></report>");

    // One tick per template row after the first, labelled in percent.
    const std::pair<const char *, int> ticks[] = {{"0", L}, {"33", L + W / 3}, {"66", L + 2 * W / 3}, {"100", L + W}};
    for (const auto &[label, x] : ticks)
        EXPECT_TRUE(tickLabelAt(*device, QString::fromLatin1(label), x)) << label;
    // A grey line through each row's own position.
    for (const int x : {X(0), X(50), X(100)}) {
        // Loads 0, 50 and 100 give vertical lines at x 400, 1000 and 1600, running from the box's
        // top to its bottom.
        EXPECT_TRUE(device->hasLine({double(x), double(-T)}, {double(x), double(B)})) << x;
    }
    // 120 is neither written nor plotted; the series goes on from the last value drawn.
    EXPECT_TRUE(device->textsOf(QStringLiteral("120")).empty());
    EXPECT_TRUE(device->hasLine({double(L), double(Y(0))}, {double(L), double(Y(20))}));
    // At x = 1000 the series still holds 20, the last value drawn, and from there it climbs to
    // Y(60) = -1400 at x = 1600.
    EXPECT_TRUE(device->hasLine({double(X(50)), double(Y(20))}, {double(X(100)), double(Y(60))}));
    for (const auto &line : device->lines)
        EXPECT_GE(std::min(line.from.y(), line.to.y()), B - 60) << "nothing below the box but its tick labels";
}

TEST_F(ReportDiagram, LegendStacksOneEntryPerHeaderColumnAboveTheBox)
{
    curve(5, {10, 20, 30, 40, 50});
    const auto device = render(frameTable(5));
    // The legend column starts at 400 + 900 + 50 = 1350. Only texts at exactly that x count, so
    // the same words in the table header are ignored.
    const int legend = L + 3 * W / 4 + 50;
    double airY = 0;
    double fuelY = 0;
    for (const auto &text : device->textsOf(QStringLiteral("Air")))
        airY = text.at.x() == legend ? text.at.y() : airY;
    for (const auto &text : device->textsOf(QStringLiteral("Fuel")))
        fuelY = text.at.x() == legend ? text.at.y() : fuelY;
    // 0 means no legend entry was found, which is why airY is checked before the distance is
    // compared.
    ASSERT_NE(airY, 0) << "legend entry for the first series";
    EXPECT_NEAR(fuelY - airY, 40, 1) << "4 mm higher for each further series";
    EXPECT_GT(airY, -T) << "above the box";
}

TEST_F(ReportDiagram, MissingValueIsNotPlottedAsZero)
{
    curve(5, {10, 20, 30, 40, 50});
    // Point 1's air value becomes empty, as if the device gave no value in time.
    source.params[{545, 1}].value.clear();
    const auto device = render(frameTable(5));
    // A zero would draw a line from point 0's Y(10) = -1900 down to Y(0) = -2000 at x 800.
    // Instead, exactly one "---" placeholder is drawn.
    EXPECT_FALSE(device->hasLine({double(L), double(Y(10))}, {double(X(100.0 / 3)), double(Y(0))}));
    EXPECT_EQ(device->textsOf(QStringLiteral("---")).size(), 1u);
}

} // namespace
