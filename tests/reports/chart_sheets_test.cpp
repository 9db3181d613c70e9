/*
 * Prints the coupling and trending sheets through the fixture's view into PDF and checks where the
 * words land. Each test sets the view's kind and sheet, and pdf.print renders it. Positions are
 * read in page units, where y falls from 0 at the top to -2970 at the bottom of portrait A4.
 */
#include "reports/page_sheets.h"
#include "tests/reports/print_fixture.h"
#include "ui/trend.h"

namespace {

using reports_testing::FakePrintList;
using reports_testing::Near;
using reports_testing::PdfPages;
using reports_testing::PdfWord;

// A chart with one curve over loads 0..100 and a title under its x axis, so that its drawing
// shows in the PDF's text.
class ChartSheets : public reports_testing::PrintFixture {
protected:
    // Three columns of 100 and a chart whose curve 1 gets eleven points, x from 0 to 100 in steps
    // of 10 with y half of x, so the curve stays inside the 0 to 100 limits set on the axes.
    ChartSheets()
        : points({QStringLiteral("Point"), QStringLiteral("Air"), QStringLiteral("Fuel")}, {100, 100, 100})
    {
        chart.resize(600, 400);
        chart.SetCurveCount(2);
        chart.SetXMin(0, 0);
        chart.SetXMax(0, 100);
        chart.SetYMin(1, 0);
        chart.SetYMax(1, 100);
        chart.SetAxisTitle(1, QStringLiteral("AirAxis"));
        chart.SetIndexProp21062(0, QStringLiteral("Loadcurve"));
        for (int x = 0; x <= 100; x += 10) {
            chart.SetNewPointTime(1, x);
            chart.SetNewPointValue(1, x / 2.0);
        }
    }

    // The sheet data points at the fixture's own list and chart, and it leaves vsd unset, which
    // gives the six-line form.
    CouplingSheetData coupling()
    {
        CouplingSheetData data;
        data.points = &points;
        data.chart = &chart;
        data.air = QStringLiteral("AirValue");
        data.fuel = QStringLiteral("FuelValue");
        data.load = QStringLiteral("LoadValue");
        data.phase = QStringLiteral("PhaseValue");
        data.state = QStringLiteral("StateValue");
        return data;
    }

    FakePrintList points;
    CTrend chart;
};

TEST_F(ChartSheets, CouplingSheetListsPointsValuesAndTheChartBelowThem)
{
    points.fill(3);
    view.m_nKind = CPrintView::KindCoupling;
    view.m_pSheet = std::make_unique<CCouplingSheet>(coupling());
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_FALSE(pages.landscape(0));
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("r2c0"), QStringLiteral("Air:"), QStringLiteral("Fuel:"),
                                  QStringLiteral("Load:"), QStringLiteral("Mode:"), QStringLiteral("Phase:"),
                                  QStringLiteral("State:"), QStringLiteral("Loadcurve")}))
        << pages.texts[0].toStdString();
    EXPECT_TRUE(pages.find(0, QStringLiteral("VSD:")).empty()) << "six lines without a VSD";

    // The lines start 12 mm below the list, 4 mm apart; the values stand a quarter further right.
    const double listEnd = -540 - 3 * 40 + 40;
    const PdfWord air = word(pages, 0, QStringLiteral("Air:"));
    EXPECT_TRUE(Near(middle(air), listEnd - 40 - 120 - 20));
    EXPECT_TRUE(Near(air.left, 200, 3));
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("AirValue")).left, 200 + (2100 - 400) / 4, 3));
    EXPECT_TRUE(Near(middle(word(pages, 0, QStringLiteral("State:"))), middle(air) - 5 * 40));

    // The chart fills the rest of the page down to 30 mm above its bottom edge.
    const PdfWord title = word(pages, 0, QStringLiteral("Loadcurve"));
    EXPECT_LT(title.top, middle(air) - 5 * 40);
    // -2970 + 300 - 10 = -2680: the title stays above the bottom margin, with 1 mm of slack.
    EXPECT_GT(title.bottom, -2970 + 300 - 10);
}

TEST_F(ChartSheets, CouplingSheetWithVsdHasSevenLinesAndStaysOnePage)
{
    points.fill(5);
    CouplingSheetData data = coupling();
    data.vsd = QStringLiteral("VsdValue");
    view.m_nKind = CPrintView::KindCoupling;
    view.m_pSheet = std::make_unique<CCouplingSheet>(data);
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Fuel:"), QStringLiteral("VSD:"), QStringLiteral("VsdValue"),
                                  QStringLiteral("Load:"), QStringLiteral("Page 1/1")}));

    // The same sheet is printed again with 200 rows; afterwards the view's page counter reads 1
    // and its continue row reads 0.
    points.fill(200);
    EXPECT_EQ(pdf.print(view).count, 1) << "a coupling sheet is one page, however long its list";
    EXPECT_EQ(view.m_nPage, 1);
    EXPECT_EQ(view.m_nContinueRow, 0);
}

TEST_F(ChartSheets, TrendingSheetLeavesTheChartOnScreenAsItWas)
{
    view.m_nKind = CPrintView::KindTrending;
    view.m_pSheet = std::make_unique<CTrendingSheet>(chart);
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.landscape(0));
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Loadcurve"), QStringLiteral("Page 1/1")}));
    EXPECT_TRUE(pages.find(0, QStringLiteral("AirAxis")).empty()) << "value axes are left out of the sheet";
    // In landscape the bottom margin lies at -2100 + 300 = -1800, and the title under the x axis
    // sits within 4 mm of it.
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("Loadcurve")).bottom, -2100 + 300, 40));

    // After printing, the chart still has its axis title, and property 21055 reads 0 on each of
    // axes 1 to 19.
    EXPECT_EQ(chart.GetAxisTitle(1), QStringLiteral("AirAxis"));
    for (int axis = 1; axis <= 19; ++axis)
        EXPECT_EQ(chart.Property(21055, axis).toInt(), 0) << axis;
}

} // namespace
