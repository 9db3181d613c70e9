// The parameter lock and unlock commands, the navigation lock and the parameter services of the
// frame, against a device object double.
#include "tests/app/frame_fixture.h"

#include "device/param_data.h"
#include "foundation/message_box_style.h"
#include "link/error_handler.h"
#include "ui/child_property_sheet.h"
#include "ui/wait_for_end.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace {

using app_testing::AutomatDouble;
using app_testing::ChangeParameterPageDouble;

// phaseArrives sends the device's answer to the phase read as an owned record. waitText reads the
// wait dialog's label and gives an empty string when there is none.
class FrameLocksTest : public app_testing::FrameFixture {
protected:
    // The device's answer to the phase read, with the phase in one byte.
    void phaseArrives(int phase)
    {
        auto record = std::make_unique<CParamData>();
        record->nParNr = 962;
        record->sValue = CStringB(1, static_cast<char>(phase));
        // MakeInverse fills in the complement of the value before the record is handed over along
        // with its ownership.
        record->MakeInverse();
        platform::sendMessage(frame().handle(), WM_REFRESHCURRENTPHASE, 0, 0,
                              platform::Payload::owned(std::move(record)));
    }
    QString waitText()
    {
        auto *text = qobject_cast<QLabel *>(app_testing::AppHarness::control(frame().WaitDlg(), CWaitForEnd::IDC_WAIT_TEXT));
        return text ? text->text() : QString();
    }
};

TEST_F(FrameLocksTest, ALockIsAskedForThenStartedAfterThePhaseRead)
{
    // The lock goes in steps: a confirmation box, a phase read, then, once the phase arrives, an
    // unlock call with unlock false, type 10 and their complements, answered by WM_LOCKDONE. Lock
    // state 2 means that call is out; it returns to 0 after the answer.
    AutomatDouble &automat = connect(0, 3);
    h().answerBoxesWith(IDYES);
    send(WM_LOCK);
    ASSERT_EQ(newBoxes(), QStringList{QStringLiteral("Do you want to lock the device?")});
    EXPECT_EQ(automat.phaseRequests, 1);
    phaseArrives(12);
    EXPECT_EQ(frame().m_nCurrentPhase, 12);
    ASSERT_EQ(automat.unlocks.size(), 1u);
    const AutomatDouble::UnlockCall &call = automat.unlocks.front();
    EXPECT_FALSE(call.unlock);
    EXPECT_TRUE(call.unlockInv);
    EXPECT_EQ(call.type, 10);
    EXPECT_EQ(call.typeInv, ~10);
    EXPECT_EQ(call.msg, WM_LOCKDONE);
    EXPECT_EQ(frame().m_nLockState, 2);

    // With the AutomatDouble reporting locked, a WM_LOCKDONE with wParam 1 gives the success text.
    automat.locked = true;
    send(WM_LOCKDONE, 1);
    EXPECT_EQ(frame().m_nLockState, 0);
    EXPECT_EQ(newBoxes().last(), QStringLiteral("The device is locked."));
}

// A trend holds the periodic password one below the login's level; the lock goes out at the
// login's level and the trend gets its lowered level back when the lock is done.
TEST_F(FrameLocksTest, ALockWhileThePeriodicPasswordIsLoweredGoesOutAtTheLoginsLevel)
{
    AutomatDouble &automat = connect(0, 3);
    CErrorHandler &broker = *frame().ErrorHandler();
    const std::uint8_t pwd[9] = {'1'}, pwdInv[9] = {0xCE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // The periodic password starts at level 0x0302 with a counter of 1, and the broker reports
    // 0x0301, one below. The lock must raise it back to 0x0302 while it runs and lower it again
    // when done.
    ASSERT_EQ(broker.StartPeriodicPwd(frame().handle(), 600'000, pwd, pwdInv, 1, 0x0302), 0);
    broker.SetPwdCounter(1);
    ASSERT_EQ(broker.GetPasswordLevel(), 0x0301);
    h().answerBoxesWith(IDYES);
    send(WM_LOCK);
    phaseArrives(12);
    ASSERT_EQ(automat.unlocks.size(), 1u);
    EXPECT_EQ(broker.GetPasswordLevel(), 0x0302);
    automat.locked = true;
    send(WM_LOCKDONE, 1);
    EXPECT_EQ(broker.GetPasswordLevel(), 0x0301);
}

TEST_F(FrameLocksTest, ALockNotConfirmedAsksNothingOfTheDevice)
{
    AutomatDouble &automat = connect(0, 3);
    // Answering No ends the lock before any phase read is asked for.
    h().answerBoxesWith(IDNO);
    send(WM_LOCK);
    EXPECT_EQ(automat.phaseRequests, 0);
}

TEST_F(FrameLocksTest, ALockWaitsForTheWritesOfTheChangePage)
{
    AutomatDouble &automat = connect(0, 3);
    ChangeParameterPageDouble &changes = page<ChangeParameterPageDouble>(1);
    // Three outstanding writes hold the lock at state 1 with the wait text showing. A second
    // StartLock(1) is refused, and StartLock(2) sends the lock once the page has fewer writes
    // left.
    changes.pending = 3;
    h().answerBoxesWith(IDYES);
    send(WM_LOCK);
    phaseArrives(12);
    EXPECT_TRUE(automat.unlocks.empty()) << "the writes go on first";
    EXPECT_EQ(frame().m_nLockState, 1);
    EXPECT_EQ(waitText(), QStringLiteral("locking automat ..."));
    EXPECT_FALSE(frame().StartLock(1)) << "asked again: still waiting";

    changes.pending = 2;
    EXPECT_TRUE(frame().StartLock(2));
    EXPECT_EQ(automat.unlocks.size(), 1u);
    // wParam 0 reports a failed lock, which is shown as could-not-be-locked.
    send(WM_LOCKDONE, 0);
    EXPECT_EQ(changes.written, 1) << "the page writes on after the lock";
    EXPECT_EQ(newBoxes().last(), QStringLiteral("The device could not be locked."));
}

TEST_F(FrameLocksTest, StageTwoWithoutAWaitingLockStartsNothing)
{
    AutomatDouble &automat = connect(0, 3);
    // Stage 2 goes on only when a lock is waiting from stage 1.
    EXPECT_FALSE(frame().StartLock(2));
    EXPECT_TRUE(automat.unlocks.empty());
}

TEST_F(FrameLocksTest, ALockThatCannotStartIsReported)
{
    AutomatDouble &automat = connect(0, 3);
    // An unlock call that answers -1 is reported with the complement-check text, and StartLock(1)
    // still returns true.
    automat.unlockResult = -1;
    EXPECT_TRUE(frame().StartLock(1));
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Error2200: Inverse check failed!")});
}

TEST_F(FrameLocksTest, LockingALockedDeviceSaysSoAndFreesTheTabs)
{
    AutomatDouble &automat = connect(0, 3);
    // For a device that is already locked, the lock request greys the tabs while the phase read is
    // out. The phase answer then reports the lock and frees the tabs without any unlock call.
    automat.locked = true;
    frame().Sheet()->EnableTab(2, true);
    h().answerBoxesWith(IDYES);
    send(WM_LOCK);
    EXPECT_FALSE(frame().Sheet()->IsTabEnabled(2)) << "the tabs wait with the lock";
    phaseArrives(12);
    EXPECT_EQ(newBoxes().last(), QStringLiteral("Device already locked!"));
    EXPECT_TRUE(frame().Sheet()->IsTabEnabled(2));
    EXPECT_TRUE(automat.unlocks.empty());
}

TEST_F(FrameLocksTest, UnlockingOpensTheUnlockDialogOnlyForALockedDevice)
{
    AutomatDouble &automat = connect(0, 3);
    // An unlock on an unlocked device is refused after the phase read; on a locked device it opens
    // CDlgUnlock1 through the modal hook.
    send(WM_UNLOCK);
    phaseArrives(12);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Device already unlocked!")});
    EXPECT_TRUE(modalDialogs.isEmpty());

    automat.locked = true;
    send(WM_UNLOCK);
    phaseArrives(12);
    EXPECT_EQ(modalDialogs, QStringList{QStringLiteral("CDlgUnlock1")});
}

TEST_F(FrameLocksTest, NoAnswerToTheLockEndsTheExclusiveMode)
{
    connect(0, 3);
    // Once wParam 1 has been sent, asking with wParam 2 answers 1; after the unlock timer fires
    // without an answer, it answers 0.
    send(WM_EXCLUSIVE, 1);
    ASSERT_EQ(send(WM_EXCLUSIVE, 2), 1);
    send(WM_TIMER, CMainFrame::TIMERID_UNLOCK);
    EXPECT_EQ(send(WM_EXCLUSIVE, 2), 0);
}

TEST_F(FrameLocksTest, TheFirstNavigationLockWinsAndOneUnlockRestores)
{
    CChildPropertySheet &sheet = *frame().Sheet();
    // Tab 5 starts disabled, so the unlock must restore each tab's own state rather than enable
    // them all.
    for (int tab = 0; tab < 7; ++tab)
        sheet.EnableTab(tab, tab != 5);
    // Locking from tab 3 keeps tab 3 enabled. The second lock from tab 4 is ignored, and
    // WM_GETFRAMEFLAG answers 1 while the lock holds.
    frame().LockNavigation(true, 3);
    frame().LockNavigation(true, 4);
    EXPECT_TRUE(sheet.IsTabEnabled(3));
    EXPECT_FALSE(sheet.IsTabEnabled(4)) << "nested locks are not counted";
    EXPECT_EQ(send(WM_GETFRAMEFLAG), 1);
    frame().LockNavigation(false, 3);
    for (int tab = 0; tab < 7; ++tab)
        EXPECT_EQ(sheet.IsTabEnabled(tab), tab != 5) << tab;
    EXPECT_EQ(send(WM_GETFRAMEFLAG), 0);
    frame().LockNavigation(false, 2);
    EXPECT_EQ(send(WM_GETFRAMEFLAG), 0) << "an unlock while unlocked does nothing";
}

TEST_F(FrameLocksTest, LockingTheMenusGreysTheirCommandsButLoginSettingsExitAndHelp)
{
    const std::vector<platform::WParam> greyed = {cmd::FilePrintPreview, cmd::PrintPage, cmd::PrintReport,
                                                  cmd::ChangePassword, cmd::TimeoutMenu};
    const std::vector<platform::WParam> kept = {cmd::Login, cmd::Settings, cmd::AppExit, cmd::HelpFinder, cmd::AppAbout};
    for (const platform::WParam id : greyed)
        menuCommand(id)->setEnabled(true);
    for (const platform::WParam id : kept)
        menuCommand(id)->setEnabled(true);
    // Print report is greyed before the lock, so the unlock must restore each command's own state.
    menuCommand(cmd::PrintReport)->setEnabled(false);
    frame().LockMenus(true);
    for (const platform::WParam id : greyed)
        EXPECT_FALSE(menuCommand(id)->isEnabled()) << id;
    for (const platform::WParam id : kept)
        EXPECT_TRUE(menuCommand(id)->isEnabled()) << id;
    frame().LockMenus(false);
    EXPECT_TRUE(menuCommand(cmd::PrintPage)->isEnabled());
    EXPECT_FALSE(menuCommand(cmd::PrintReport)->isEnabled()) << "greyed before the lock, greyed after";
}

TEST_F(FrameLocksTest, AValueIsAskedOfTheDeviceWithTheComplements)
{
    // Without a device object, the value read returns false, StartParamData returns -1 and
    // StopParamData returns 0.
    EXPECT_FALSE(frame().GetParamValue(frame().handle(), 961, 0)) << "no device object";
    EXPECT_EQ(frame().StartParamData(frame().handle(), true, {}), -1);
    EXPECT_EQ(frame().StopParamData(true), 0);
    AutomatDouble &automat = connect(0, 3);
    const platform::WindowHandle caller = frame().PageHandle(3);
    EXPECT_TRUE(frame().GetParamValue(caller, 961, 0));
    ASSERT_EQ(automat.valueReads.size(), 1u);
    const AutomatDouble::ValueCall &call = automat.valueReads.front();
    EXPECT_EQ(call.window, caller);
    EXPECT_EQ(call.msg, WM_PARAMVALUE);
    EXPECT_EQ(call.nParNr, 961);
    // Each number goes out with its complement: ~961 is -962 and ~0 is -1.
    EXPECT_EQ(call.nParNrInv, -962);
    EXPECT_EQ(call.nIx, 0);
    EXPECT_EQ(call.nIxInv, -1);
}

// One row of backup rights: the family set by the device-state message, the level asked about, and
// whether both creating a backup and the backup tab are allowed.
struct RightsCase {
    std::uint8_t family;
    int level;
    bool rights;
};

class BackupRights : public FrameLocksTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(BackupRights, FollowTheFamilyAndTheLevel)
{
    const RightsCase &c = GetParam();
    send(WM_DEVICESTATE, c.family, device_state::SetFamily);
    const CMainFrame::tBackupRights rights = frame().GetBackupRights(c.level);
    EXPECT_EQ(rights.createBackup, c.rights);
    EXPECT_EQ(rights.backupTab, c.rights);
}

// Family 1 grants the rights at level 3 but not at 2, family 4 at 2 but not at 1, family 0 at 2
// and family 99 even at 0, while family 0xFF refuses them at level 4.
INSTANTIATE_TEST_SUITE_P(Table, BackupRights,
                         ::testing::Values(RightsCase{1, 2, false}, RightsCase{1, 3, true}, RightsCase{4, 2, true},
                                           RightsCase{4, 1, false}, RightsCase{0, 2, true}, RightsCase{99, 0, true},
                                           RightsCase{0xFF, 4, false}));

} // namespace
