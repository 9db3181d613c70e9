// The application's commands: when they are enabled, the time-out on demand and the change of
// the device password.
#include "tests/app/automat_double.h"
#include "tests/app/app_fixture.h"
#include "tests/common/wait.h"

#include "app/change_password_dialog.h"
#include "app/command_ids.h"
#include "device/device_state.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "ui/settings_sheet.h"
#include "ui/wait_for_end.h"

#include <QApplication>
#include <QTimer>

#include <QAction>

#include <gtest/gtest.h>

#include <deque>

namespace {

using app_testing::AppHarness;
using app_testing::AutomatDouble;

// One round of the change-password dialog: what the user typed, and OK or Cancel.
struct Entry {
    QString current;
    QString fresh;
    QString confirmation;
    // The result DoModal hands back for this round; IDOK unless the entry sets IDCANCEL.
    int answer = IDOK;
};

// Each DoModal takes the next queued entry and answers the getters from it, so one command can run
// through several rounds of the dialog.
class ChangePasswordDouble : public IChangePasswordDlg {
public:
    explicit ChangePasswordDouble(std::deque<Entry> *entries, int *runs)
        : m_entries(entries)
        , m_runs(runs)
    {
    }
    int DoModal() override
    {
        // Counts every showing, including those with no entry left, so tests can check how often
        // the program asked.
        ++*m_runs;
        // An empty queue means the user cancels, which is how a test ends the program's asking
        // again.
        if (m_entries->empty())
            return IDCANCEL;
        // The entry is kept after leaving the queue so the getters answer for the round just
        // shown.
        m_entry = m_entries->front();
        m_entries->pop_front();
        return m_entry.answer;
    }
    QString CurrentPassword() const override { return m_entry.current; }
    QString NewPassword() const override { return m_entry.fresh; }
    QString Confirmation() const override { return m_entry.confirmation; }
    // Every round reports level 3 as the level whose password changes.
    int Level() const override { return 3; }
    void ClearNewPassword() override {}

private:
    // Point at the fixture's queue and counter, so every double the program creates in one test
    // shares them.
    std::deque<Entry> *m_entries;
    int *m_runs;
    Entry m_entry;
};

class AppCommandsTest : public app_testing::AppFixture {
protected:
    void SetUp() override
    {
        AppHarness::Options options = optionsForThisTest();
        options.configure = [this](tAppEnvironment &environment) {
            // A fresh double is built on each request, all reading the same queue, so the runs add
            // up across commands.
            environment.changePasswordDialog = [this] { return std::make_unique<ChangePasswordDouble>(&m_entries, &m_runs); };
        };
        // The factory has to be in the options before start, which builds the harness from them.
        start(options);
    }

    // A Qen7..8 unit online at the level, its start-up done, a phase known, its password "Er42bd".
    AutomatDouble &connected(int level, std::uint8_t family = 4)
    {
        // Family 4 unless a test passes another; family 99 greys Lock, Unlock and Timeout.
        auto automat = std::make_unique<AutomatDouble>(family);
        AutomatDouble &raw = *automat;
        const QByteArray password("Er42bd");
        std::copy(password.begin(), password.end(), raw.m_Login.Pwd.begin());
        // Pwd gets the raw bytes; nLen carries the length, 6 for this password.
        raw.m_Login.nLen = static_cast<std::uint16_t>(password.size());
        raw.m_Login.nUsr = static_cast<std::uint16_t>(level);
        frame().SetAutomat(std::move(automat));
        // The family goes in the high byte and 1 in the low byte: family 4 gives 4 * 256 + 1 =
        // 1025.
        platform::sendMessage(frame().handle(), WM_DEVICESTATE, family * 256 + 1, device_state::SetBoth);
        app_testing::LoginDlgDouble &login = *h().loginDialog();
        login.online = true;
        login.level = level;
        login.loginAccepted = true;
        // Phase 12 counts as a known phase; WithoutAPhaseNeitherLockNorUnlock shows that 255 and
        // 0x80 do not.
        frame().m_bDataReady = true;
        frame().m_nCurrentPhase = 12;
        return raw;
    }

    // Enabled states of Lock, Unlock, Settings, Print and Timeout as "LUSPT", "-" for grey.
    std::string enabled()
    {
        // Runs the command update at once instead of waiting for the loop to fall idle.
        frame().UpdateCommandUI();
        std::string text;
        const std::pair<platform::WParam, char> commands[] = {
            {cmd::Lock, 'L'}, {cmd::Unlock, 'U'}, {cmd::Settings, 'S'}, {cmd::PrintPage, 'P'}, {cmd::TimeoutButton, 'T'}};
        for (const auto &[id, letter] : commands) {
            // A state above zero counts as enabled and adds the letter; zero or below adds '-', so
            // Settings alone reads "--S--".
            const int state = h().app().OnUpdateCommand(id);
            text += state > 0 ? letter : '-';
        }
        return text;
    }

    std::deque<Entry> m_entries;
    int m_runs = 0;
};

TEST_F(AppCommandsTest, SettingsStayEnabledWithoutADeviceEvenDuringASearch)
{
    EXPECT_EQ(enabled(), "--S--");
    // The frame's own action follows as well, not only the application's answer.
    EXPECT_TRUE(frame().CommandAction(cmd::Settings)->isEnabled());
}

TEST_F(AppCommandsTest, SettingsOpenTheSettingsDialog)
{
    QString caption;
    // The dialog is modal: it is answered from within its own loop, through its Cancel button.
    QTimer::singleShot(0, [&] {
        auto *sheet = qobject_cast<CSettingsSheet *>(QApplication::activeModalWidget());
        ASSERT_NE(sheet, nullptr);
        caption = sheet->windowTitle();
        h().visit(sheet, QStringLiteral("settings"));
        EXPECT_TRUE(h().click(sheet, CSettingsSheet::IDC_CANCEL));
    });
    // The click returns only once Cancel has ended the modal loop, so the caption is filled by
    // then.
    ASSERT_TRUE(h().click(&frame(), cmd::Settings));
    EXPECT_FALSE(caption.isEmpty());
    // After Cancel no modal dialog is left open.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(AppCommandsTest, OnlineWithAnUnlockedUnit)
{
    connected(3);
    // Unlock stays grey for an unlocked unit, since there is nothing to release.
    EXPECT_EQ(enabled(), "L-SPT");
}

// The commands follow every change the frame handles once the loop falls idle; their update,
// which asks the frame itself, sets off no further update, so an idle frame stays idle.
TEST_F(AppCommandsTest, CommandsFollowEachChangeAndThenRest)
{
    connected(3);
    const struct {
        platform::WParam exclusive;
        bool lock;
    } steps[] = {{1, false}, {0, true}};
    for (const auto &step : steps) {
        platform::sendMessage(frame().handle(), WM_EXCLUSIVE, step.exclusive, 0);
        // The update waits for the loop to fall idle, so the posted messages are delivered before
        // the action is checked.
        ASSERT_TRUE(testing_support::deliverPosted());
        EXPECT_EQ(frame().CommandAction(cmd::Lock)->isEnabled(), step.lock) << "exclusive " << step.exclusive;
        EXPECT_FALSE(frame().IsCommandUpdatePending()) << "the update set off another";
    }
}

TEST_F(AppCommandsTest, ALockedUnitOffersUnlock)
{
    // The lock is set after connected returns; enabled() reads it fresh and gives "-USPT".
    connected(3).locked = true;
    EXPECT_EQ(enabled(), "-USPT");
}

TEST_F(AppCommandsTest, OfflineGreysLockUnlockAndPrint)
{
    connected(3);
    h().loginDialog()->online = false;
    // Settings and Timeout stay enabled while offline.
    EXPECT_EQ(enabled(), "--S-T");
}

TEST_F(AppCommandsTest, AQadUnitGreysLockUnlockAndTimeout)
{
    // Family 99 gives the device-state wParam 99 * 256 + 1 = 25345.
    connected(3, 99);
    EXPECT_EQ(enabled(), "--SP-");
}

TEST_F(AppCommandsTest, WithoutAPhaseNeitherLockNorUnlock)
{
    connected(3);
    // Neither 255 nor 0x80 counts as a known phase, so both leave Print and Timeout but neither
    // lock command.
    frame().m_nCurrentPhase = 255;
    EXPECT_EQ(enabled(), "--SPT");
    frame().m_nCurrentPhase = 0x80;
    EXPECT_EQ(enabled(), "--SPT");
}

TEST_F(AppCommandsTest, ExclusiveModeAndTheTimeOutGreyTheLock)
{
    connected(3);
    platform::sendMessage(frame().handle(), WM_EXCLUSIVE, 1, 0);
    EXPECT_EQ(enabled(), "--SPT");
    platform::sendMessage(frame().handle(), WM_EXCLUSIVE, 0, 0);
    // With exclusive mode ended, the time-out alone greys all five commands, Settings included.
    frame().m_bTimeout = true;
    EXPECT_EQ(enabled(), "-----");
}

TEST_F(AppCommandsTest, TheTimeoutButtonLocksTheProgramOnlyWhileOnline)
{
    connected(2);
    // With status 0 the click goes through but sets no time-out; status 1 below does set it.
    platform::sendMessage(frame().handle(), WM_DEVICESTATE, 0, device_state::SetStatus);
    h().settle();
    ASSERT_TRUE(h().click(&frame(), cmd::TimeoutButton));
    EXPECT_FALSE(frame().m_bTimeout);

    platform::sendMessage(frame().handle(), WM_DEVICESTATE, 1, device_state::SetStatus);
    ASSERT_TRUE(h().click(&frame(), cmd::TimeoutButton));
    EXPECT_TRUE(frame().m_bTimeout);
    h().settle();
    // Once the time-out is set, the button greys itself after the loop settles.
    EXPECT_FALSE(frame().CommandAction(cmd::TimeoutButton)->isEnabled());
}

TEST_F(AppCommandsTest, ChangingThePasswordChecksTheCurrentOneAndTheConfirmation)
{
    AutomatDouble &automat = connected(3);
    // Three rounds: a wrong current password, then a confirmation that differs, then a valid
    // entry; each refusal shows a box and brings the dialog back.
    m_entries = {
        {QStringLiteral("Er42bdA"), QStringLiteral("Neu1"), QStringLiteral("Neu1")},
        {QStringLiteral("Er42bd"), QStringLiteral("Neu1"), QStringLiteral("Neu2")},
        {QStringLiteral("Er42bd"), QStringLiteral("Neu1"), QStringLiteral("Neu1")},
    };
    // The wait dialog must exist, because the test expects it visible after the save.
    frame().CreateWaitDlg();
    h().app().OnCommand(cmd::ChangePassword);
    // Three showings, not four: after the accepted save the dialog is not shown again.
    EXPECT_EQ(m_runs, 3);
    EXPECT_EQ(newBoxes(), (QStringList{QStringLiteral("Error2169: Current password is incorrect!"),
                                      QStringLiteral("Error2171: New and confirmed passwords are not equal!")}));
    // Only the third round reaches the unit, with level 3 taken from the double's Level().
    ASSERT_EQ(automat.savedPasswords, 1);
    EXPECT_EQ(automat.savedPassword, CStringB("Neu1"));
    EXPECT_EQ(automat.savedLevel, 3);
    EXPECT_TRUE(frame().WaitDlg()->isVisible());
}

// A result the unit gives for the save, and the box text the program shows for it.
struct RefusalCase {
    const char *name;
    int result;
    const char *text;
};

// Names each case in gtest's output by its name field.
void PrintTo(const RefusalCase &c, std::ostream *out)
{
    *out << c.name;
}

class PasswordRefusalTest : public AppCommandsTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PasswordRefusalTest, TellsWhyAndAsksAgain)
{
    // The unit answers the save with the case's result; the queue holds one round, so the second
    // showing cancels.
    connected(3).savePasswordResult = GetParam().result;
    m_entries = {{QStringLiteral("Er42bd"), QStringLiteral("Neu1"), QStringLiteral("Neu1")}};
    h().app().OnCommand(cmd::ChangePassword);
    EXPECT_EQ(m_runs, 2) << "the dialog comes back until it is cancelled";
    EXPECT_EQ(newBoxes(), QStringList{QString::fromLatin1(GetParam().text)});
}

// Results -1 and -5 show the same text.
INSTANTIATE_TEST_SUITE_P(Results, PasswordRefusalTest,
                         ::testing::Values(RefusalCase{"WrongLength", -3, "Wrong new password length."},
                                           RefusalCase{"NotConnected", -1, "Automat is not connected."},
                                           RefusalCase{"NotConnectedEither", -5, "Automat is not connected."},
                                           RefusalCase{"Refused", -4, "Error2170: Incorrect new password!"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppCommandsTest, ThePasswordChangeIsRefusedBeforeTheDialogWhereItCannotRun)
{
    // Three refusals before the dialog: no unit, a level-0 login, then link activity on a level-3
    // unit; each gives one box and m_runs stays 0.
    h().app().OnCommand(cmd::ChangePassword);
    connected(0);
    h().app().OnCommand(cmd::ChangePassword);
    connected(3);
    frame().m_bLinkActivity = true;
    h().app().OnCommand(cmd::ChangePassword);
    EXPECT_EQ(m_runs, 0);
    EXPECT_EQ(newBoxes(), (QStringList{QStringLiteral("Error2172: Automat is not connected!"),
                                      QStringLiteral("Error2173: User has no permission for this operation!"),
                                      QStringLiteral("Can not execute this command.")}));
}

} // namespace
