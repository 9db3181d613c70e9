// The coupling page in the whole program against the simulated Vut unit: the page's states, the
// curve in the list and on the chart, and the live values.
#include "tests/pages/coupling/coupling_app_fixture.h"

#include "app/command_ids.h"
#include "foundation/string_ids.h"
#include "res/string_table.h"
#include "tests/reports/pdf_pages.h"
#include "ui/edi.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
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

// Leaving the page has the frame compare the next periodic data afresh: an error that stands on
// the unit is reported again.
TEST_F(CouplingShown, LeavingThePageHasTheFrameReportAStandingErrorAgain)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    const auto reports = [&] {
        m_h->settle();
        return static_cast<int>(std::count_if(m_h->boxes().begin(), m_h->boxes().end(),
                                              [](const QString &box) { return box.contains(QStringLiteral("Code: 201")); }));
    };
    const auto periodic = [&] { platform::sendMessage(m_h->frame().handle(), WM_PERIODICDATA, 12, 20105); };
    periodic();
    ASSERT_EQ(reports(), 1);
    periodic();
    ASSERT_EQ(reports(), 1) << "a code that stays is reported once";
    ASSERT_TRUE(Settled());
    CChildPropertySheet *sheet = m_h->frame().DialogSheet()->Sheet();
    sheet->SetCurFocus(0);
    ASSERT_EQ(sheet->GetActiveIndex(), 0);
    ASSERT_FALSE(page->IsShown());
    periodic();
    EXPECT_EQ(reports(), 2) << PageLog();
}

// The chart's legend names each channel column beside a box in its curve's colour; a change of
// language gives the legend, the column captions, the fuel-leg choice and the units of the live
// values the new language's texts, and keeps the user's choice of the fuel leg.
class CouplingLanguage : public CouplingApp {
protected:
    // The unit gives its load in percent.
    void Prepare(sim::UnitModel &unit) override
    {
        for (sim::VutDescriptor &d : unit.vut.descriptors)
            if (d.number == kLoad)
                d.unit = 2;
    }
    void Configure(app_testing::AppSandbox &sandbox) override
    {
        sandbox.setSetting(res::stringText(ids::LanguageSection), res::stringText(ids::FileValue),
                           QStringLiteral(TORVA_TEST_WORKBOOKS "/language_coupling.xls"));
        sandbox.setSetting(res::stringText(ids::AutomatVut2X3X), res::stringText(ids::ParaInfoValue),
                           QStringLiteral(TORVA_TEST_WORKBOOKS "/parameters_vut_two.xls"));
    }
};

TEST_F(CouplingLanguage, TheLegendNamesEachChannelInItsCurvesColour)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(m_h->waitFor([&] { return !page->LiveText(CPageCoupling::IDC_LOAD).isEmpty(); })) << PageLog();
    // The user picks another using mode than the unit's, not yet saved.
    auto *fuelLeg = qobject_cast<QComboBox *>(app_testing::AppHarness::control(page, CPageCoupling::IDC_FUELLEG));
    ASSERT_TRUE(fuelLeg);
    ASSERT_GE(fuelLeg->count(), 2);
    fuelLeg->setCurrentIndex(fuelLeg->currentIndex() == 0 ? 1 : 0);
    const int chosen = fuelLeg->currentData().toInt();
    ASSERT_TRUE(chosen >= 0 && chosen <= 3) << chosen;

    struct Texts {
        const char *captions[3];
        const char *usingModes[4];
        const char *loadUnit;
    };
    const Texts english{{"Air", "Fuel", "VSD"}, {"Modulating", "One stage", "Two stages", "Three stages"}, "%"};
    const Texts german{{"Luft", "Brennstoff", "FU"}, {"Modulierend", "Einstufig", "Zweistufig", "Dreistufig"}, "v.H."};
    struct Legend {
        int text, box;
        QColor color;
    };
    const Legend legends[] = {{1263, 1360, QColor(0, 0, 255)}, {1264, 1361, QColor(255, 0, 0)}, {1265, 1362, QColor(0, 128, 0)}};
    const auto check = [&](const Texts &expected, const char *language) {
        for (int i = 0; i < 3; ++i) {
            const Legend &l = legends[i];
            auto *text = qobject_cast<QLabel *>(app_testing::AppHarness::control(page, l.text));
            auto *box = qobject_cast<QLineEdit *>(app_testing::AppHarness::control(page, l.box));
            ASSERT_TRUE(text && box) << l.text << " " << language;
            EXPECT_EQ(page->List()->horizontalHeaderItem(i + 1)->text().toStdString(), expected.captions[i]) << language;
            EXPECT_EQ(text->text().toStdString(), expected.captions[i]) << language;
            EXPECT_TRUE(text->isVisible()) << l.text << " " << language;
            EXPECT_TRUE(box->isVisible()) << l.box << " " << language;
            EXPECT_EQ(box->palette().color(QPalette::Base), l.color) << l.box << " " << language;
        }
        EXPECT_EQ(page->FuelLegText().toStdString(), expected.usingModes[chosen]) << language;
        const QString load = page->LiveText(CPageCoupling::IDC_LOAD);
        EXPECT_TRUE(load.endsWith(u' ' + QString::fromUtf8(expected.loadUnit))) << load.toStdString() << " " << language;
    };
    const auto choose = [&](short language) {
        m_h->frame().Configuration()->SetLanguage(language);
        platform::sendMessage(m_h->frame().handle(), WM_LANGUAGE, 0, 0);
        m_h->settle();
    };
    check(english, "English");
    choose(1);
    check(german, "German");
    choose(0);
    check(english, "English again");
}

} // namespace
