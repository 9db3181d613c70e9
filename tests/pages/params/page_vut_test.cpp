// The change-parameter page on a Vut unit: locked until the unit's operation mode is read, the
// using modes chosen from those the fuel allows, and a load changed with the slider while the
// fuel modulates and through the stage dialog once its using mode is stepped.
#include "tests/pages/params/page_fixture.h"

#include "device/vut/automat_status.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/edit_using_m.h"
#include "device/vut/automat_vut.h"
#include "tests/device/bus_rig.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

namespace {

using namespace params_testing;

constexpr int kLoad = 912;
constexpr int kUsingModeFuel0 = 932;
constexpr int kUsingModeFuel1 = 933;

class VutPage : public PageTest<device_testing::BusRig<CAutomatVut>> {
protected:
    VutPage()
        : PageTest(sim::vutUnit())
    {
    }
    void SetUp() override
    {
        PageTest::SetUp();
        // The static status words as the start-up reads them: the using modes each fuel allows.
        ASSERT_EQ(rig.device->GetCouplStatusStat(rig.page.handle(), WM_ACTFUELSDATA), 0);
        ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_ACTFUELSDATA) > 0; }));
        ASSERT_TRUE(Activate());
        rig.sim.clearTranscript();
    }

    // The page is shown: it stays locked until the operation mode of the fuels has been read.
    bool Activate()
    {
        page->OnShowWindow(true);
        return processEventsUntil([&] { return page->IsReady() && !page->IsReading(); });
    }
    QWidget *Control(int id) { return page->findChild<QWidget *>(QString::number(id)); }
    bool Enabled(int id) { return Control(id) && Control(id)->isEnabled(); }
    // The choice dialog's answer: its entries are noted, the text typed and OK pressed; every
    // other dialog is confirmed.
    void Choose(const QString &text)
    {
        dialogs.answer = [this, text](CChildDialog &dialog) {
            auto *choice = dynamic_cast<CEditChoiceDlg *>(&dialog);
            if (!choice)
                return IDOK;
            choice->show();
            offered.clear();
            for (int i = 0; i < choice->Combo()->count(); ++i)
                offered << choice->Combo()->itemText(i);
            preselected = choice->Combo()->currentIndex() >= 0 ? choice->Combo()->currentText() : QString();
            choice->Combo()->setEditText(text);
            QTest::mouseClick(choice->findChild<QPushButton *>(QString::number(IDOK)), Qt::LeftButton);
            choice->hide();
            return choice->result();
        };
    }
    std::uint16_t Status(int word) { return rig.device->m_pCouplData->GetValue(word); }

    // The program's description workbook of the family: the using modes' texts.
    ui_testing::ParameterTexts texts{QStringLiteral(TORVA_TEST_WORKBOOKS "/../../DATA/ParaInfo doku_VLT_Vut.xls")};
    QStringList offered;
    QString preselected;
};

TEST_F(VutPage, ThePageIsLockedUntilTheOperationModeIsRead)
{
    // SetUp has shown the page once; again now, with the answer held back.
    frame->locks.clear();
    frame->waitTexts.clear();
    page->OnShowWindow(true);
    EXPECT_FALSE(page->IsReady());
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_TREE));
    ASSERT_FALSE(frame->locks.empty());
    EXPECT_EQ(frame->locks.front(), std::make_pair(true, int(CPageChangeParameter::PageIndex)));
    ASSERT_FALSE(frame->waitTexts.empty());
    EXPECT_EQ(frame->waitTexts.front(), QStringLiteral("reading operation mode ..."));

    ASSERT_TRUE(processEventsUntil([&] { return page->IsReady(); }));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_TREE));
    EXPECT_EQ(frame->locks.back(), std::make_pair(false, 0));
    EXPECT_EQ(frame->waitTexts.back(), QString());
}

struct UsingModeCase {
    const char *name;
    int number;
    QStringList offered;
    const char *chosen;
    std::string write;
    friend void PrintTo(const UsingModeCase &c, std::ostream *os) { *os << c.name; }
};

class VutUsingMode : public VutPage, public ::testing::WithParamInterface<UsingModeCase> {};

// Each fuel's using mode offers the modes its own mask allows (fuel 0: modes 0 and 1; fuel 1:
// modes 0 to 2), the current one preselected; the chosen mode is written and read back.
TEST_P(VutUsingMode, OffersTheModesTheFuelAllowsAndSavesTheChosenOne)
{
    const UsingModeCase &c = GetParam();
    ASSERT_TRUE(Add(c.number));
    Select(c.number);
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_SLIDER));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_PLUS));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_MINUS));

    // A text that names no mode leaves the dialog open: nothing changes.
    Choose(QStringLiteral("Turbo"));
    EXPECT_EQ(page->SliderPlusMinus(1), 1);
    EXPECT_EQ(offered, c.offered);
    EXPECT_EQ(preselected, QStringLiteral("Modulating"));
    EXPECT_LT(State(c.number), CPageChangeParameter::Changed);

    Choose(QString::fromLatin1(c.chosen));
    page->OnBnClickedPlus();
    EXPECT_EQ(State(c.number), CPageChangeParameter::Changed);
    EXPECT_EQ(Requested(c.number), QString::fromLatin1(c.chosen));
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    EXPECT_EQ(WireOf(c.number), (std::vector<std::string>{c.write, "read " + std::to_string(c.number) + "[0]"}));
    EXPECT_EQ(State(c.number), CPageChangeParameter::Written);
}

INSTANTIATE_TEST_SUITE_P(
    Fuels, VutUsingMode,
    ::testing::Values(UsingModeCase{"fuel0", kUsingModeFuel0,
                                    QStringList{QStringLiteral("Modulating"), QStringLiteral("One stage")},
                                    "One stage", "write 932[0] 01"},
                      UsingModeCase{"fuel1", kUsingModeFuel1,
                                    QStringList{QStringLiteral("Modulating"), QStringLiteral("One stage"),
                                                QStringLiteral("Two stages")},
                                    "Two stages", "write 933[0] 02"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(VutPage, ALoadTakesTheSliderWhileTheFuelModulatesAndAStageOnceItIsStepped)
{
    ASSERT_TRUE(Add(kLoad));
    ASSERT_TRUE(Add(kUsingModeFuel0));
    ASSERT_EQ(Status(CAutomatStatus::CurveTypeFuel0), 0);
    Select(kLoad);
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_SLIDER)) << "modulating: the slider";
    page->OnBnClickedPlus();
    EXPECT_EQ(Record(kLoad)->nFirstValue, 501);
    EXPECT_TRUE(dialogs.shown.empty());

    // The first fuel goes over to one stage; the operation mode read after the save says so.
    Select(kUsingModeFuel0);
    Choose(QStringLiteral("One stage"));
    page->OnBnClickedPlus();
    ASSERT_TRUE(Save());
    ASSERT_TRUE(processEventsUntil([&] { return page->IsReady() && Status(CAutomatStatus::CurveTypeFuel0) == 1; }));
    EXPECT_EQ(State(kLoad), CPageChangeParameter::Written);

    Select(kLoad);
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_SLIDER)) << "stepped: the stage dialog";
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_PLUS));
    Choose(QStringLiteral("P1"));
    page->OnBnClickedMinus();
    EXPECT_EQ(offered, (QStringList{QStringLiteral("0"), QStringLiteral("P0"), QStringLiteral("P1")}));
    EXPECT_EQ(Record(kLoad)->nFirstValue, CEditStLoad::StageP1);
    EXPECT_EQ(State(kLoad), CPageChangeParameter::Changed);
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    // 10002, the first stage, though above the load's maximum of 1000.
    EXPECT_EQ(WireOf(kLoad), (std::vector<std::string>{"write 912[0] 12 27", "read 912[0]"}));
    EXPECT_EQ(State(kLoad), CPageChangeParameter::Written);
}

} // namespace
