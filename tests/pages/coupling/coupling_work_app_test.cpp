// The coupling page's work in the whole program against the simulated Vut unit: points edited,
// saved with read-back and calculated, the burner driven from point to point and in parts, the
// burner start with its program stop, the VSD, and closing the program while the burner drives.
#include "tests/pages/coupling/coupling_app_fixture.h"

#include "app/command_ids.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/reports/pdf_pages.h"
#include "ui/color_ref.h"
#include "ui/trend.h"

#include <QCheckBox>
#include <QPrinter>

namespace {

using namespace coupling_testing;
using S = CAutomatStatus;

// ---- page states ----------------------------------------------------------------------------

struct StateCase {
    int curveStatus;
    int usingMode;
    int level;
    short state;      // the page's state once it has settled
    int statusAfter;  // the curve status the unit holds then
};

class CouplingStates : public CouplingApp, public ::testing::WithParamInterface<StateCase> {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        const StateCase c = GetParam();
        unit.parameters[931].elements[0] = {static_cast<std::uint8_t>(c.curveStatus)};
        unit.parameters[932].elements[0] = {static_cast<std::uint8_t>(c.usingMode)};
        m_level = c.level;
    }
};

TEST_P(CouplingStates, ThePageSettlesInTheStateOfCurveStatusAndPhase)
{
    const StateCase c = GetParam();
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page) << PageLog();
    // The state follows the phase of the next periodic status.
    ASSERT_TRUE(ReachPhase(12));
    EXPECT_TRUE(m_h->waitFor([&] { return page->PageState() == c.state; })) << page->PageState() << "\n" << PageLog();
    EXPECT_EQ(Value(931), sim::Bytes{static_cast<std::uint8_t>(c.statusAfter)});
    // Without a using mode the list has no channel columns.
    EXPECT_EQ(page->List()->columnCount() > 1, c.usingMode != 255);
}

INSTANTIATE_TEST_SUITE_P(
    Coupling, CouplingStates,
    ::testing::Values(
        // Automatic operation stays as it is with a complete curve.
        StateCase{10, 0, 2, coupling::StateAutomatic, 10}, StateCase{10, 0, 3, coupling::StateAutomatic, 10},
        // A complete curve in presetting or with the last point achieved goes on to the first
        // setting, standing before phase 36.
        StateCase{0, 0, 2, coupling::StateAtStop36, 2}, StateCase{5, 0, 3, coupling::StateAtStop36, 2},
        StateCase{1, 0, 2, coupling::StateAtStop36, 2},
        // No using mode chosen: presetting without a mode.
        StateCase{0, 255, 2, coupling::StatePresetNoMode, 0}));

// Offline the page shows the state the data file holds and never talks to a unit: nothing is
// read periodically and nothing is written, the curve status stays as the file has it. The
// phase comes only with the periodic status, so offline a first setting counts as above 60.
class CouplingOfflineStates : public CouplingStates {};

TEST_P(CouplingOfflineStates, ThePageShowsTheFilesStateAndTouchesNoUnit)
{
    const StateCase c = GetParam();
    ASSERT_TRUE(ConnectOffline());
    Sim().clearTranscript();
    CPageCoupling *page = Show();
    ASSERT_TRUE(page) << PageLog();
    EXPECT_EQ(page->PageState(), c.state) << PageLog();
    EXPECT_EQ(page->List()->columnCount() > 1, c.usingMode != 255);
    if (c.usingMode != 255) {
        ASSERT_EQ(page->List()->rowCount(), 10);
        EXPECT_EQ(Cell(3, page->ColumnAir()), QStringLiteral("13.0")) << "the file's point";
    }
    EXPECT_FALSE(app_testing::AppHarness::control(page, CPageCoupling::IDC_FUELLEG)->isEnabled());
    EXPECT_TRUE(page->Chart()->isVisible());
    EXPECT_FALSE(page->IsPeriodicTimerRunning());
    m_h->settle();
    EXPECT_TRUE(Sim().callLog().empty()) << Sim().callLog().front();
    EXPECT_EQ(Value(931), sim::Bytes{static_cast<std::uint8_t>(c.curveStatus)});
}

INSTANTIATE_TEST_SUITE_P(
    Coupling, CouplingOfflineStates,
    ::testing::Values(StateCase{10, 0, 2, coupling::StateAutomatic, 10}, StateCase{10, 0, 3, coupling::StateAutomatic, 10},
                      StateCase{0, 0, 2, coupling::StatePreset, 0}, StateCase{1, 0, 3, coupling::StateAbove60, 1},
                      StateCase{5, 0, 2, coupling::StateAllDriven, 5},
                      StateCase{0, 255, 2, coupling::StatePresetNoMode, 0}));

TEST_F(CouplingApp, WithoutAccessLevelTheCouplingTabIsNotOffered)
{
    m_level = 0;
    ASSERT_TRUE(Connect());
    m_h->loginDialog()->level = 0;
    m_h->frame().DialogSheet()->SetPageMode(0);
    CChildPropertySheet *sheet = m_h->frame().DialogSheet()->Sheet();
    sheet->SetCurFocus(CPageCoupling::PageIndex);
    EXPECT_NE(sheet->GetActiveIndex(), CPageCoupling::PageIndex);
}

TEST_F(CouplingApp, AnUnknownCurveStatusIsReportedAndReset)
{
    m_h->simulator()->withUnit([](sim::UnitModel &u) { u.parameters[931].elements[0] = {3}; });
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    EXPECT_TRUE(BoxShown(QStringLiteral("Error2201: Curve status unknown: -2"))) << PageLog();
    EXPECT_EQ(page->PageState(), coupling::StateUnknown);
}

// Another page's focus status reaches the coupling page also while it is hidden: a unit in
// automatic operation keeps its curve status.
TEST_F(CouplingApp, AFocusChangeWhileHiddenLeavesTheCurveStatusAlone)
{
    ASSERT_TRUE(Connect());
    Sim().clearTranscript();
    platform::sendMessage(m_h->frame().handle(), WM_FOCUSCHANGED, 0, 0);
    m_h->settle();
    EXPECT_TRUE(Jobs("write", 931).empty()) << PageLog();
    EXPECT_EQ(Value(931), sim::Bytes{10});
}

// ---- editing, saving, calculating -----------------------------------------------------------

class CouplingEdit : public CouplingApp {};

TEST_F(CouplingEdit, ASavedPointIsReadBackAndMarkedWritten)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    const int air = page->ColumnAir();
    page->SelectCell(3, air);
    page->SetSliderValue(15.0);
    EXPECT_EQ(Cell(3, air), QStringLiteral("15.0"));
    EXPECT_EQ(page->FindChangedRow(), 3);
    EXPECT_EQ(CPropPage::GetBaseState(page->GetCellState(3, air)), 1);
    int dialogs = 0;
    m_modal = [&](CChildDialog &) {
        ++dialogs;
        return IDOK;
    };
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return CPropPage::GetBaseState(page->GetCellState(3, air)) == 4; }))
        << PageLog();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(Value(kAirPoints, 6), Word(150));
    EXPECT_TRUE(Settled());
    // Saving a point in automatic operation puts the curve back into the first setting.
    ASSERT_TRUE(m_h->waitFor([&] { return Value(931) == sim::Bytes{2}; }));
}

TEST_F(CouplingEdit, APointTheUnitDoesNotTakeIsMarkedFailedWithTheUnitsValue)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    Sim().withUnit([](sim::UnitModel &u) { u.vut.held.insert({kAirPoints, 6}); });
    const int air = page->ColumnAir();
    page->SelectCell(3, air);
    page->SetSliderValue(15.0);
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return CPropPage::GetBaseState(page->GetCellState(3, air)) == 5; }))
        << PageLog();
    EXPECT_TRUE(BoxShown(QStringLiteral("Error2010: The writing was not successful!")));
    EXPECT_EQ(Cell(3, air), QStringLiteral("13.0")) << "the list shows what the unit holds";
}

TEST_F(CouplingEdit, ASaveCancelledInTheDialogWritesNothing)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    m_modal = [](CChildDialog &) { return IDCANCEL; };
    page->SelectCell(3, page->ColumnAir());
    page->SetSliderValue(15.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    m_h->settle();
    EXPECT_TRUE(Jobs("write", kAirPoints, 6).empty());
    EXPECT_EQ(page->FindChangedRow(), 3) << "the change stays for a later save";
}

TEST_F(CouplingEdit, ACalculationRunsInTheUnitAndTheCurveIsReadAgain)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    m_h->answerBoxesWith(IDYES);
    page->SelectCell(4, page->ColumnAir());
    Sim().clearTranscript();
    page->StartCalc(true);
    ASSERT_TRUE(m_h->waitFor([&] { return !Jobs("write", 944, 0).empty(); })) << PageLog();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(BoxShown(QStringLiteral("Calculation started")));
    EXPECT_FALSE(BoxShown(QStringLiteral("Error2156")));
    EXPECT_TRUE(m_h->logContains(QStringLiteral("OnCurveData: Last point read.")));
}

TEST_F(CouplingEdit, ACalculationTheUnitReportsFailedIsShown)
{
    ASSERT_TRUE(Connect());
    Sim().withUnit([](sim::UnitModel &u) { u.vut.calculation.reads = {3, 0xFF}; });
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    m_h->answerBoxesWith(IDYES);
    page->SelectCell(4, page->ColumnAir());
    page->StartCalc(false);
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("Error2156: Calculation not started!")); }))
        << PageLog();
    EXPECT_TRUE(Settled());
}

// ---- driving ----------------------------------------------------------------------------------

TEST_F(CouplingDrive, ADriveWalksPointByPointAndPaintsTheRows)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    ASSERT_TRUE(ReachPhase(60));
    page->SelectCell(5, page->ColumnAir());
    ASSERT_TRUE(m_h->waitFor([&] { return app_testing::AppHarness::control(page, CPageCoupling::IDC_DRIVE)->isEnabled(); }))
        << PageLog();
    Sim().clearTranscript();
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() == 2; }));
    EXPECT_EQ(RowColor(5), kDriven);
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() == 0 && page->DrivePath().Reached(5); }, 30s))
        << PageLog();
    // Every point on the way was commanded in turn.
    std::vector<std::string> targets;
    for (const std::string &call : Sim().callLogOnce())
        if (call.rfind("write 927[0]", 0) == 0)
            targets.push_back(call);
    EXPECT_EQ(targets, (std::vector<std::string>{"write 927[0] A0 0F", "write 927[0] 88 13", "write 927[0] 70 17"}));
    for (int point : {2, 3, 4, 5})
        EXPECT_TRUE(page->DrivePath().Reached(point)) << point;
    EXPECT_EQ(Value(kLoad), LoadOf(5));
    EXPECT_EQ(RowColor(5), kReached);
}

TEST_F(CouplingDrive, ATargetOffTheCurveIsRefusedBeforeAnythingIsSent)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    page->SelectCell(5, page->ColumnAir());
    // The unit's curve was rebuilt under the page and now ends at point 3.
    m_unit->Status().m_nLastPoint = 3;
    Sim().clearTranscript();
    page->OnBnClickedBtnMDrive();
    m_h->settle();
    EXPECT_TRUE(BoxShown(QStringLiteral("The drive is refused"))) << PageLog();
    EXPECT_TRUE(Jobs("write", kTarget).empty());
    EXPECT_EQ(page->DrivingState(), 0);
    EXPECT_NE(RowColor(5), kDriven);
    EXPECT_TRUE(Settled()) << "the controls are given back";
}

class CouplingStuck : public CouplingDrive {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        m_loadStep = 0;
        m_divisor = 200;
        CouplingDrive::Prepare(unit);
    }
};

TEST_F(CouplingStuck, AStuckDriveIsEndedByTheWatchdogAndTheLoadTakenBack)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(m_h->waitFor([&] { return page->BurnerOn(); }));
    ASSERT_TRUE(ReachPhase(60));
    page->SelectCell(4, page->ColumnAir());
    ASSERT_TRUE(app_testing::AppHarness::control(page, CPageCoupling::IDC_DRIVE)->isEnabled()) << PageLog();
    Sim().clearTranscript();
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() != 0; })) << PageLog();
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() == 0; }, 30s)) << PageLog();
    EXPECT_FALSE(page->DrivePath().Reached(3)) << "a stuck drive reaches nothing";
    EXPECT_NE(RowColor(4), kReached);
    EXPECT_TRUE(BoxShown(QStringLiteral("Timeout occured."))) << PageLog();
    EXPECT_TRUE(m_h->logContains(QStringLiteral("Err=380"))) << PageLog();
    // The page takes its load back and clears the program stop.
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kTarget) == Word(0x7FFF) && Jobs("write", kProgramStop).size() == 1; }))
        << PageLog();
    EXPECT_FALSE(page->IsLoading());
}

// ---- driving in parts -------------------------------------------------------------------------

TEST_F(CouplingParts, AChangeWhereTheBurnerStandsGoesOutInPartsThenIsSaved)
{
    CPageCoupling *page = RunningAt(3);
    ASSERT_TRUE(page);
    const int air = page->ColumnAir();
    page->SelectCell(3, air);
    page->SetSliderValue(15.0);
    ASSERT_EQ(Cell(3, air), QStringLiteral("15.0"));
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    EXPECT_EQ(Cell(3, air), QStringLiteral("15.0"));
    ASSERT_TRUE(m_h->waitFor([&] { return CPropPage::GetBaseState(page->GetCellState(3, air)) == 4; }, 30s))
        << PageLog() << page->PartsTrace().join(u'\n').toStdString();
    // Air speed 12: steps of 90 / 12 / 5.72 = 1.31 from 13.0 to 15.0.
    const QStringList trace = page->PartsTrace();
    EXPECT_TRUE(trace.contains(QStringLiteral("part: fuel 3.0, air 14.3, vsd 23.0"))) << trace.join(u'\n').toStdString() << PageLog();
    EXPECT_TRUE(trace.contains(QStringLiteral("part: fuel 3.0, air 15.0, vsd 23.0"))) << trace.join(u'\n').toStdString();
    EXPECT_TRUE(trace.contains(QStringLiteral("done")));
    // Each part went to the unit's RAM in turn, then the point was stored.
    std::vector<std::string> parts;
    for (const std::string &call : Sim().callLogOnce())
        if (call.rfind("write-ram 966[6]", 0) == 0)
            parts.push_back(call);
    EXPECT_EQ(parts, (std::vector<std::string>{"write-ram 966[6] 8F 00", "write-ram 966[6] 96 00"}));
    EXPECT_EQ(Jobs("write", kAirPoints, 6).size(), 1u);
    EXPECT_EQ(Value(kAirPoints, 6), Word(150));
}

TEST_F(CouplingParts, VsdLimitsWithoutRangeRefuseTheDriveInPartsAndNothingMoves)
{
    Sim().withUnit([](sim::UnitModel &u) { u.parameters[523].elements[0] = Word(0); });
    // The burner stands at the point the change is made at.
    CPageCoupling *page = RunningAt(3);
    ASSERT_TRUE(page);
    page->SelectCell(3, page->ColumnAir());
    page->SetSliderValue(15.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("The drive in parts is refused")); })) << PageLog();
    EXPECT_TRUE(Settled());
    EXPECT_TRUE(Jobs("write", kAirPoints, 6).empty());
    EXPECT_EQ(Value(kAirPoints, 6), Word(130));
}

TEST_F(CouplingParts, AChannelWhoseLimitsAreEqualRefusesTheDriveInParts)
{
    Sim().withUnit([](sim::UnitModel &u) {
        for (sim::VutDescriptor &d : u.vut.descriptors)
            if (d.number == kVsdPoints)
                d.min = d.max = 230;
    });
    // The burner stands at the point the change is made at.
    CPageCoupling *page = RunningAt(3);
    ASSERT_TRUE(page);
    page->SelectCell(3, page->ColumnAir());
    page->SetSliderValue(15.0);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("The drive in parts is refused")); })) << PageLog();
    EXPECT_TRUE(Jobs("write", kAirPoints, 6).empty());
    EXPECT_TRUE(Jobs("read", 521).empty()) << "refused before anything is read or written";
}

// ---- load limits ----------------------------------------------------------------------------------

// The last point's read-back hands the curve on to "last point achieved" only in a state in
// which the page has seen every point reached in phase 60 (the load limits' tests go that way):
// read back in the running state, the curve stays in the first setting.
TEST_F(CouplingLimits, AReadBackInTheRunningStateLeavesTheCurveInTheFirstSetting)
{
    CPageCoupling *page = LastPointDrivenWhileRunning();
    ASSERT_TRUE(page);
    m_h->settle();
    EXPECT_EQ(page->PageState(), coupling::StateRunning);
    EXPECT_TRUE(Jobs("write", 931).empty()) << Jobs("write", 931).front() << "\n" << PageLog();
    EXPECT_EQ(Value(931), sim::Bytes{2});
    EXPECT_FALSE(BoxShown(QStringLiteral("Check Min-Max.")));
    EXPECT_FALSE(page->InLoadLimitMode());
}

TEST_F(CouplingLimits, TheLoadLimitsAreWrittenAndReadBack)
{
    CPageCoupling *page = ReachLoadLimits();
    ASSERT_TRUE(page);
    // The slider moves the minimum, the maximum stays as the unit has it.
    page->SetSliderValue(125);
    EXPECT_EQ(page->LiveText(CPageCoupling::IDC_LOADMIN), QStringLiteral("12.5"));
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return !page->InLoadLimitMode() && !page->IsWorkDisabled(); })) << PageLog();
    EXPECT_EQ(Value(kLoadMin), Word(1250));
    EXPECT_EQ(Value(kLoadMax), Word(9000));
    EXPECT_EQ(Jobs("write", kLoadMin).size(), 1u);
    EXPECT_FALSE(BoxShown(QStringLiteral("Error2010"))) << PageLog();
}

TEST_F(CouplingLimits, ALimitTheUnitDoesNotTakeIsReportedAndTheMaximumNotWritten)
{
    CPageCoupling *page = ReachLoadLimits();
    ASSERT_TRUE(page);
    Sim().withUnit([](sim::UnitModel &u) { u.vut.held.insert({kLoadMin, 0}); });
    page->SetSliderValue(125);
    Sim().clearTranscript();
    page->OnBnClickedBtnMSave();
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("Error2010: The writing was not successful!")); }))
        << PageLog();
    ASSERT_TRUE(m_h->waitFor([&] { return !page->InLoadLimitMode() && !page->IsWorkDisabled(); })) << PageLog();
    EXPECT_EQ(Value(kLoadMin), Word(1000));
    EXPECT_EQ(page->LiveText(CPageCoupling::IDC_LOADMIN), QStringLiteral("10.00")) << "the unit's value is shown";
    EXPECT_TRUE(Jobs("write", kLoadMax).empty());
}

// ---- burner start, program stop, VSD ------------------------------------------------------------

class CouplingBurner : public CouplingApp {};

TEST_F(CouplingBurner, BurnerStartSetsTheProgramStopAndDrivesToTheFirstPoint)
{
    Sim().withUnit([](sim::UnitModel &u) { u.vut.loadStep = 500; });
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(ReachPhase(12));
    ASSERT_FALSE(page->BurnerOn());
    Sim().clearTranscript();
    page->OnBnClickedBtnMbOn();
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kProgramStop) == sim::Bytes{2}; })) << PageLog();
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kTarget) == LoadOf(0); })) << PageLog();
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kLoad) == LoadOf(0) && page->DrivingState() == 0; }, 30s));
    ASSERT_TRUE(m_h->waitFor([&] { return page->BurnerOn(); }));
    // Switching off in phase 60 drives away from the curve.
    ASSERT_TRUE(ReachPhase(60));
    ASSERT_TRUE(Settled());
    page->OnBnClickedBtnMbOn();
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kLoad) == Word(0) && page->DrivingState() == 0; }, 30s)) << PageLog();
}

TEST_F(CouplingBurner, AnOpenStartContactOrAWrongPhaseStartsNothing)
{
    Sim().withUnit([](sim::UnitModel &u) { u.parameters[947].elements[0] = Word(0x0081); });
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(ReachPhase(12));
    Sim().clearTranscript();
    page->OnBnClickedBtnMbOn();
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("Contact open")); })) << PageLog();
    ASSERT_TRUE(ReachPhase(20));
    page->OnBnClickedBtnMbOn();
    EXPECT_TRUE(BoxShown(QStringLiteral("Not in Phase 0")));
    EXPECT_TRUE(Jobs("write", kProgramStop).empty());
    EXPECT_TRUE(Jobs("write", kTarget).empty());
}

TEST_F(CouplingBurner, ClearingTheProgramStopWritesItsValueByUsingModeAndPhase)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(ReachPhase(37));
    auto *box = qobject_cast<QCheckBox *>(app_testing::AppHarness::control(page, CPageCoupling::IDC_PROGSTOP));
    ASSERT_TRUE(box);
    Sim().withUnit([](sim::UnitModel &u) { u.parameters[kProgramStop].elements[0] = {2}; });
    box->setChecked(false);
    page->OnBnClickedCbP36();
    ASSERT_TRUE(m_h->waitFor([&] { return Value(kProgramStop) == sim::Bytes{0}; })) << PageLog();
    EXPECT_FALSE(box->isEnabled());
}

TEST_F(CouplingBurner, VsdActivationIsWrittenAndReadBackAndThePageRebuilt)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    auto *box = qobject_cast<QCheckBox *>(app_testing::AppHarness::control(page, CPageCoupling::IDC_VSDACT));
    ASSERT_TRUE(box);
    box->setChecked(true);
    Sim().clearTranscript();
    page->OnBnClickedCbVsda();
    ASSERT_TRUE(m_h->waitFor([&] { return !Value(956).empty() && Value(956)[0] == 1; })) << PageLog();
    // The page rebuilds itself from the unit's state read again.
    ASSERT_TRUE(m_h->waitFor([&] { return m_unit->Status().GetValue(S::FocusWord17) == 1; })) << PageLog();
    ASSERT_TRUE(Settled());
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(page->List()->rowCount(), 10);
    EXPECT_FALSE(BoxShown(QStringLiteral("Error2010")));
}

// ---- leaving and printing ---------------------------------------------------------------------

class CouplingLeave : public CouplingDrive {
protected:
    void Prepare(sim::UnitModel &unit) override
    {
        m_loadStep = 50;
        CouplingDrive::Prepare(unit);
    }

    // The page shown and the burner on its slow way from point 2 to point 6.
    CPageCoupling *DriveMidway()
    {
        CPageCoupling *page = Connect() ? Show() : nullptr;
        if (!page || !StandAt(2) || !m_h->waitFor([&] { return page->BurnerOn(); }))
            return nullptr;
        page->SelectCell(6, page->ColumnAir());
        page->OnBnClickedBtnMDrive();
        if (!m_h->waitFor([&] { return page->DrivingState() == 2; })) {
            ADD_FAILURE() << "the drive did not start\n" << PageLog();
            return nullptr;
        }
        return page;
    }
};

// While the burner drives, the coupling tab holds the navigation: the way out mid-drive is
// closing the program.
TEST_F(CouplingLeave, ClosingTheProgramMidDriveEndsTheDriveAndTakesTheLoadBack)
{
    CPageCoupling *page = DriveMidway();
    ASSERT_TRUE(page);
    CChildPropertySheet *sheet = m_h->frame().DialogSheet()->Sheet();
    sheet->SetCurFocus(0);
    EXPECT_EQ(sheet->GetActiveIndex(), CPageCoupling::PageIndex) << "no other tab while the burner drives";
    EXPECT_EQ(page->DrivingState(), 2);
    EXPECT_FALSE(page->IsCloseDone());

    platform::postMessage(m_h->frame().handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_h->waitFor([&] { return page->IsCloseDone(); })) << PageLog();
    EXPECT_EQ(page->DrivingState(), 0);
    EXPECT_EQ(Value(kTarget), Word(0x7FFF));
    EXPECT_EQ(Value(kProgramStop), sim::Bytes{0});
    EXPECT_TRUE(m_h->logContains(QStringLiteral("The page is left while driving")));
    EXPECT_FALSE(BoxShown(QStringLiteral("may still be under program stop"))) << PageLog();
    // With the burner's load taken back the program ends.
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->frame().IsWindowClosed(); })) << PageLog();
    EXPECT_FALSE(m_h->logContains(QStringLiteral("Err="))) << PageLog();
}

TEST_F(CouplingLeave, AUnitThatDoesNotConfirmTheLeaveIsReported)
{
    CPageCoupling *page = DriveMidway();
    ASSERT_TRUE(page);
    // The unit's keypad holds the program stop.
    Sim().withUnit([](sim::UnitModel &u) {
        u.vut.held.insert({kProgramStop, 0});
        u.parameters[kProgramStop].elements[0] = {2};
    });
    ASSERT_FALSE(BoxShown(QStringLiteral("may still be under program stop"))) << PageLog();
    platform::postMessage(m_h->frame().handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_h->waitFor([&] { return BoxShown(QStringLiteral("may still be under program stop")); })) << PageLog();
    EXPECT_EQ(page->DrivingState(), 0);
    EXPECT_EQ(Value(kTarget), Word(0x7FFF));
    // The user has been told: the program still ends.
    EXPECT_TRUE(m_h->waitFor([&] { return m_h->frame().IsWindowClosed(); })) << PageLog();
}

} // namespace
