// The coupling page in the whole program against the simulated Vut unit: the page's states, the
// curve in the list and on the chart, and the live values.
#include "tests/pages/coupling/coupling_app_fixture.h"

#include "app/command_ids.h"
#include "tests/reports/pdf_pages.h"
#include "ui/edi.h"

#include <QPrinter>

namespace {

using namespace coupling_testing;
using S = CAutomatStatus;

class CouplingShown : public CouplingApp {};

TEST_F(CouplingShown, TheCurveOfTheCurrentFuelFillsTheListWithTheUnitsPoints)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    CPageCoupling *page = Show();
    ASSERT_TRUE(page) << m_h->logText().toStdString();
    EXPECT_EQ(page->PageState(), coupling::StateAutomatic);
    ASSERT_EQ(page->List()->rowCount(), 10);
    // Air, fuel and VSD columns as the unit has the channels.
    EXPECT_EQ(page->ColumnAir(), 1);
    EXPECT_EQ(page->ColumnFuel(), 2);
    EXPECT_EQ(page->ColumnVSD(), 3);
    EXPECT_EQ(Cell(0, 0), QStringLiteral("P0"));
    EXPECT_EQ(Cell(3, 0), QStringLiteral("P3"));
    // The unit's positions in tenths: fuel 965 (10 p), air 966 (100 + 10 p), VSD 967.
    EXPECT_EQ(Cell(3, page->ColumnFuel()), QStringLiteral("3.0"));
    EXPECT_EQ(Cell(3, page->ColumnAir()), QStringLiteral("13.0"));
    EXPECT_EQ(Cell(9, page->ColumnVSD()), QStringLiteral("29.0"));
    // Leaving the page's load behind was the first thing the page did on the wire.
    EXPECT_FALSE(Jobs("write", 927).empty());
}

TEST_F(CouplingShown, ThePeriodicStatusShowsTheLiveValuesAndThePhase)
{
    ASSERT_TRUE(Connect());
    SetValue(929, 0, Word(0));
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(ReachPhase(12));
    ASSERT_TRUE(m_h->waitFor([&] { return !page->LiveText(CPageCoupling::IDC_PHASE).isEmpty(); }));
    EXPECT_FALSE(page->BurnerOn());
    EXPECT_EQ(page->LiveText(CPageCoupling::IDC_ACTFUEL), QStringLiteral("0"));
}

// A load limit the unit holds no value for (its word 0xFFFF) shows as none, never as 655.35.
TEST_F(CouplingShown, ALoadLimitWithoutAValueShowsAsNone)
{
    ASSERT_TRUE(Connect());
    SetValue(960, 0, Word(0xFFFF));
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(m_h->waitFor([&] { return !page->LiveText(CPageCoupling::IDC_LOADMAX).isEmpty(); })) << PageLog();
    EXPECT_EQ(page->LiveText(CPageCoupling::IDC_LOADMIN), QStringLiteral("---"));
    EXPECT_EQ(page->LiveText(CPageCoupling::IDC_LOADMAX), QStringLiteral("90.00"));
}

TEST_F(CouplingShown, ThePrintedPageHoldsThePointsTheLiveValuesAndTheChart)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(m_h->waitFor([&] { return !page->LiveText(CPageCoupling::IDC_PHASE).isEmpty(); }));
    const QString pdf = m_h->sandbox().root() + QStringLiteral("/coupling.pdf");
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    const std::string text = pages.texts.empty() ? std::string() : pages.texts[0].toStdString();
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("P0"), QStringLiteral("P9"), QStringLiteral("29.0"), QStringLiteral("Air:"),
                                  QStringLiteral("Fuel:"), QStringLiteral("Load:"), QStringLiteral("Mode:"),
                                  QStringLiteral("Phase:")}))
        << text;
    EXPECT_TRUE(pages.texts[0].contains(QStringLiteral("VSD:"))) << text;
    EXPECT_TRUE(pages.texts[0].contains(QStringLiteral("Modulating"))) << text;
}

} // namespace
