// The frame's connection state, inactivity time-out, link errors and the other reports that
// reach it while a device is connected.
#include "tests/app/automat_double.h"
#include "tests/app/app_fixture.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "device/device_state.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"
#include "ui/dlg_conn_error.h"

#include <QAction>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app_testing::AutomatDouble;

class ConnectionStateTest : public app_testing::AppFixture {
protected:
    void SetUp() override { start(optionsForThisTest()); }

    // The send is synchronous: the frame has handled the message when this returns, and the result
    // is the handler's answer.
    platform::LResult send(platform::MessageId id, platform::WParam w = 0, platform::LParam l = 0)
    {
        return platform::sendMessage(frame().handle(), id, w, l);
    }
    // An online user at the level, with a device object.
    void online(int level)
    {
        // The login dialog double reports online at this level, and a fresh device object lets the
        // timeout and logout paths run.
        h().loginDialog()->online = true;
        h().loginDialog()->level = level;
        frame().SetAutomat(std::make_unique<AutomatDouble>());
    }
};

TEST_F(ConnectionStateTest, OnlyAChangeOfStateIsActedOn)
{
    // The start reported offline.
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_off"));

    send(WM_CONNSTATE, 1);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
    EXPECT_EQ(frame().DeviceState().Status(), 1);
    // Status is set back to 0 first, so a repeated WM_CONNSTATE 1 that acted again would show up
    // as status 1.
    send(WM_DEVICESTATE, 0, device_state::SetStatus);
    send(WM_CONNSTATE, 1);
    EXPECT_EQ(frame().DeviceState().Status(), 0) << "a repeated report changes nothing";

    send(WM_CONNSTATE, 0);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_err"));
    ASSERT_NE(frame().ConnErrorDlg(), nullptr);
    EXPECT_TRUE(frame().ConnErrorDlg()->isVisible());
    h().visit(frame().ConnErrorDlg(), QStringLiteral("connection-error"));

    // State 255 is neither 0 nor 1. It restores the offline icons, hides the error dialog and
    // writes the offline text to the message pane.
    send(WM_CONNSTATE, 255);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_off"));
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ErrorModeIndicator), QStringLiteral("Error_Ok"));
    EXPECT_FALSE(frame().ConnErrorDlg()->isVisible());
    EXPECT_EQ(frame().MessagePaneText(), QStringLiteral("Offline automat state"));
}

TEST_F(ConnectionStateTest, TheTimeoutCommandLocksAnOnlineUserAtOnce)
{
    online(2);
    // With 2 as its first argument the call locks at once, without waiting for idle time.
    frame().OnPeriodicPwd(2, 99);
    EXPECT_TRUE(frame().m_bTimeout);
    EXPECT_TRUE(frame().m_bNavLocked);
    EXPECT_EQ(frame().m_nPageMode, 1);
    // The login request does not arrive during the call, so the test waits for it.
    ASSERT_TRUE(h().waitFor([&] { return loginRequests(2, 1) == 1; }));
    EXPECT_TRUE(h().loginDialog()->visible);
}

TEST_F(ConnectionStateTest, UsersAtLevelZeroAreNeverTimedOut)
{
    online(0);
    frame().OnPeriodicPwd(2, 99);
    // An hour is far past the 1800 s default limit, yet level 0 still does not time out.
    h().clock().advance(3600s);
    frame().OnPeriodicPwd(1, 0);
    h().settle();
    EXPECT_FALSE(frame().m_bTimeout);
    EXPECT_EQ(loginRequests(2, 1), 0);
}

TEST_F(ConnectionStateTest, InactivityTimesOutOnceAndInputPutsItOff)
{
    online(3);
    // Defaults: 36 periods of 50 s.
    h().clock().advance(1799s);
    frame().OnPeriodicPwd(1, 0);
    EXPECT_FALSE(frame().m_bTimeout);

    // Input a moment before the limit starts the idle time afresh.
    QTest::keyClick(&frame(), Qt::Key_Shift);
    // That makes 1801 s since the start, past the limit, but only 2 s since the key press.
    h().clock().advance(2s);
    frame().OnPeriodicPwd(1, 0);
    EXPECT_FALSE(frame().m_bTimeout);

    // 1802 s since the input, past the 1800 s limit.
    h().clock().advance(1800s);
    frame().OnPeriodicPwd(1, 0);
    EXPECT_TRUE(frame().m_bTimeout);
    // A second period after the timeout must not request the login again.
    frame().OnPeriodicPwd(1, 0);
    ASSERT_TRUE(h().waitFor([&] { return loginRequests(2, 1) >= 1; }));
    h().settle();
    EXPECT_EQ(loginRequests(2, 1), 1) << "timed out once";
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::PeriodicPwdIndicator), QStringLiteral("PwdOff"));
}

TEST_F(ConnectionStateTest, TheTimeoutLockHoldsTheActiveTabAndIsReleasedByTheLogin)
{
    h().loginDialog()->online = false;
    // Page mode 0 and tab 3 are set before the lock; the lock then leaves only the active tab
    // enabled.
    frame().DialogSheet()->SetPageMode(0);
    frame().Sheet()->SetCurFocus(3);
    frame().SetTimeoutLock(true);
    CChildPropertySheet &sheet = *frame().Sheet();
    EXPECT_EQ(sheet.GetActiveIndex(), 3);
    for (int tab = 0; tab < 7; ++tab)
        EXPECT_EQ(sheet.IsTabEnabled(tab), tab == 3) << tab;
    EXPECT_TRUE(frame().m_bLocked);
    ASSERT_NE(frame().CommandAction(cmd::TimeoutButton), nullptr);

    // Releasing the lock does not enable every tab: tab 2 stays disabled in this state.
    frame().SetTimeoutLock(false);
    EXPECT_FALSE(frame().m_bLocked);
    EXPECT_FALSE(frame().m_bTimeout);
    for (int tab : {0, 1, 3, 4})
        EXPECT_TRUE(sheet.IsTabEnabled(tab)) << tab;
    EXPECT_FALSE(sheet.IsTabEnabled(2));
}

TEST_F(ConnectionStateTest, QadLineEvents)
{
    // WM_COMMINTERRUPT shows its code 13 as a link error. Code 12 depends on the login: offline it
    // reads as data flowing.
    send(WM_COMMINTERRUPT, 13);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_err"));
    // Offline, the unit falling silent counts as data flowing.
    h().loginDialog()->online = false;
    send(WM_COMMINTERRUPT, 12);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
}

TEST_F(ConnectionStateTest, AQadUnitFallingSilentOnlineLogsOut)
{
    online(2);
    // Detection is set by hand, so the silence counts as a detected unit going away. That clears
    // detection, sets page mode 1, shows the timeout box and asks for the login.
    frame().m_bDetected = true;
    send(WM_CONNSTATE, 1);
    send(WM_COMMINTERRUPT, 12);
    EXPECT_FALSE(frame().m_bDetected);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_off"));
    EXPECT_EQ(frame().m_nPageMode, 1);
    EXPECT_TRUE(newBoxes().contains(QStringLiteral("Error2146: ZilCom: Timeout - device not present!")));
    ASSERT_TRUE(h().waitFor([&] { return loginRequests(3, 1) == 1; }));
}

TEST_F(ConnectionStateTest, TheLogoutNeedsADetectedOnlineDevice)
{
    // Logout runs once online but undetected and once detected but offline. Neither changes the
    // icon or asks for the login, so both conditions are required.
    send(WM_CONNSTATE, 1);
    h().loginDialog()->online = true;
    frame().m_bDetected = false;
    frame().Logout();
    h().loginDialog()->online = false;
    frame().m_bDetected = true;
    frame().Logout();
    h().settle();
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
    EXPECT_EQ(loginRequests(3, 1), 0);
}

TEST_F(ConnectionStateTest, ExclusiveModeNeedsADeviceObject)
{
    // wParam 1 sets exclusive mode, 0 clears it, and 2 queries it. Without a device object the set
    // is ignored and the query answers 0.
    EXPECT_EQ(send(WM_EXCLUSIVE, 1), 0);
    EXPECT_EQ(send(WM_EXCLUSIVE, 2), 0);
    frame().SetAutomat(std::make_unique<AutomatDouble>());
    send(WM_EXCLUSIVE, 1);
    EXPECT_EQ(send(WM_EXCLUSIVE, 2), 1);
    send(WM_EXCLUSIVE, 0);
    EXPECT_EQ(send(WM_EXCLUSIVE, 2), 0);
    // A new device object starts without it.
    send(WM_EXCLUSIVE, 1);
    frame().DeleteAutomat();
    EXPECT_EQ(send(WM_EXCLUSIVE, 2), 0);
}

TEST_F(ConnectionStateTest, RelayedLogLinesKeepTheirLevel)
{
    const QByteArray trace("a trace line of the link");
    const QByteArray line("an ordinary sequence line");
    // lParam is the log level: 111 is not written and 4 is, with the prefix. The borrowed payload
    // must outlive the synchronous send.
    platform::sendMessage(frame().handle(), WM_SEQLOG, 0, 111, platform::Payload::borrowed(&trace));
    platform::sendMessage(frame().handle(), WM_SEQLOG, 0, 4, platform::Payload::borrowed(&line));
    EXPECT_FALSE(h().logContains(QString::fromLatin1(trace)));
    EXPECT_TRUE(h().logContains(QStringLiteral("SeqLog(0):") + QString::fromLatin1(line))) << h().logText().toStdString();
}

TEST_F(ConnectionStateTest, ALinkErrorIsShownAndTheLoginFollows)
{
    frame().m_bLinkActivity = true;
    // The owned payload hands the text to the frame, while wParam 255 with no payload gives the
    // general error text. Afterwards the frame has the link error set and activity cleared, and
    // the test waits for two login requests.
    platform::sendMessage(frame().handle(), WM_HULERROR, 0, 0,
                          platform::Payload::owned(std::make_unique<QString>(QStringLiteral("Transfer_Error_4"))));
    platform::sendMessage(frame().handle(), WM_HULERROR, 255, 0);
    EXPECT_EQ(newBoxes(), (QStringList{QStringLiteral("Transfer_Error_4"), QStringLiteral("Error2150: General error!")}));
    EXPECT_TRUE(frame().m_bLinkError);
    EXPECT_FALSE(frame().m_bLinkActivity);
    ASSERT_TRUE(h().waitFor([&] { return loginRequests(14, 1) == 2; }));

    // The next probe result opens the login at once and keeps the device object.
    send(WM_PINGHUL, 4, 1);
    ASSERT_TRUE(h().waitFor([&] { return loginRequests(11, 3) == 1; }));
    EXPECT_FALSE(frame().m_bLinkError);
    EXPECT_TRUE(h().waitFor([&] { return h().loginDialog()->startups == 1; }));
    EXPECT_FALSE(h().loginDialog()->deleteAutomat);
}

TEST_F(ConnectionStateTest, AChangedPasswordBecomesTheLoginsPassword)
{
    auto automat = std::make_unique<AutomatDouble>();
    const QByteArray password("Neu42xy_");
    // Eight bytes are copied, but nLen 7 limits the password, so the login receives "Neu42xy".
    std::copy(password.begin(), password.end(), automat->m_Login.Pwd.begin());
    automat->m_Login.nLen = 7;
    frame().SetAutomat(std::move(automat));
    // The message carries no data, so the frame reads the new password from the device object.
    send(WM_CHANGEDPASSWORD);
    EXPECT_EQ(h().loginDialog()->password, QStringLiteral("Neu42xy"));
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Password was successfully changed.")});
}

} // namespace
