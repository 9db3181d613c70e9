// The frame's shutdown in stages and its timers: nothing running is cut off without the user,
// the device is logged out, and every road ends.
#include "tests/app/frame_fixture.h"

#include "foundation/message_box_style.h"

#include <gtest/gtest.h>

namespace {

using app_testing::ChangeParameterPageDouble;
using app_testing::CouplingPageDouble;
using app_testing::TrendingPageDouble;

// Fixture that starts the frame with its free disk space read from freeBytes, so a test can change
// that space between timer ticks; every test in it starts with the coupling page counted as
// already closed.
class FrameShutdownTest : public app_testing::FrameFixture {
protected:
    void SetUp() override
    {
        startFrame([this](tAppEnvironment &environment) {
            environment.frame.freeDiskBytes = [this] { return freeBytes; };
        });
        // With closeDone set, the coupling page does not hold up the stages.
        // TheCouplingPageClosesItselfFirst clears it to watch the frame wait for the page.
        page<CouplingPageDouble>(2).closeDone = true;
    }
    // The close is posted rather than sent, so it comes through the event loop as one from the
    // window system does; callers then settle or wait.
    void close() { platform::postMessage(frame().handle(), WM_CLOSE, 0, 0); }
    // True once the window has closed within the harness's default deadline of 15 s, false after
    // it.
    bool ends() { return h().waitFor([&] { return frame().IsWindowClosed(); }); }
    // The program stays: the close came back to running.
    void staysOpen()
    {
        // Posted messages are delivered first, so any stage already queued by the close has run
        // before the checks.
        h().settle();
        EXPECT_FALSE(frame().IsWindowClosed());
        EXPECT_FALSE(frame().m_bClosing);
        EXPECT_EQ(frame().m_nKillTimer, 0u) << "no forced end is pending";
    }

    // Two MiB, 2,097,152 bytes: the disk-space test shows this raises no warning while 512 KiB,
    // 524,288 bytes, does.
    qint64 freeBytes = 2 * 1024 * 1024;
};

TEST_F(FrameShutdownTest, OfflineTheProgramEndsAfterTheCloseTimerWithoutAQuestion)
{
    connect(4, 3, false);
    close();
    ASSERT_TRUE(ends());
    // No question was asked on the way out, and no "Logout ..." entry follows.
    EXPECT_TRUE(newBoxes().isEmpty());
    EXPECT_TRUE(h().logContains(QStringLiteral("Normal termination.")));
    EXPECT_FALSE(h().logContains(QStringLiteral("Logout ...")));
}

TEST_F(FrameShutdownTest, TheWindowsCloseButtonTakesTheSameRoad)
{
    connect(4, 3, false);
    frame().close();
    // close() returns before the window is gone, because the shutdown stages still run from the
    // event loop.
    EXPECT_FALSE(frame().IsWindowClosed()) << "the stages run first";
    ASSERT_TRUE(ends());
    EXPECT_TRUE(h().logContains(QStringLiteral("Normal termination.")));
}

TEST_F(FrameShutdownTest, ABackupHoldingTheLinkRefusesTheClose)
{
    connect(0, 3);
    // Flags the link as busy, as a running backup does; the only box is the refusal, and the frame
    // stays open.
    frame().m_bLinkActivity = true;
    close();
    h().settle();
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Can not execute this command.")});
    staysOpen();
}

TEST_F(FrameShutdownTest, KeepingTheTrendRunningKeepsTheProgram)
{
    connect(0, 3);
    TrendingPageDouble &trending = page<TrendingPageDouble>(4);
    trending.running = true;
    // The tabs are locked first, so the check on tab 4 below shows that the refused close left it
    // enabled.
    frame().LockTabs(true, 4);
    h().answerBoxesWith(IDNO);
    close();
    h().settle();
    EXPECT_EQ(newBoxes().size(), 1);
    EXPECT_TRUE(trending.running);
    EXPECT_TRUE(frame().Sheet()->IsTabEnabled(4));
    staysOpen();
}

TEST_F(FrameShutdownTest, StoppingTheTrendLogsTheDeviceOutAndEnds)
{
    connect(0, 3);
    TrendingPageDouble &trending = page<TrendingPageDouble>(4);
    trending.running = true;
    h().answerBoxesWith(IDYES);
    close();
    // Waits for the logout flag rather than for the end, because the logout is a stage on the way
    // to the end.
    ASSERT_TRUE(h().waitFor([&] { return frame().m_bLogoutSent; }));
    // The recorded stop is the pair {false, true}, which the test's own message reads as a stop
    // without saving.
    EXPECT_EQ(trending.stops, (std::vector<std::pair<bool, bool>>{{false, true}})) << "stopped without saving";
    EXPECT_TRUE(h().logContains(QStringLiteral("Logout ...")));
    // No broker closes the frame again here: the forced end does.
    ASSERT_TRUE(ends());
    // The log entry for TIMERID_KILL shows that the forced-end timer, not a second close, ended
    // the program.
    EXPECT_TRUE(h().logContains(QStringLiteral("TIMERID_KILL")));
}

TEST_F(FrameShutdownTest, AQadUnitIsNotLoggedOut)
{
    connect(99, 0);
    close();
    ASSERT_TRUE(ends());
    // The close ends normally, yet no logout was ever sent for this unit.
    EXPECT_FALSE(frame().m_bLogoutSent);
    EXPECT_TRUE(h().logContains(QStringLiteral("Normal termination.")));
}

TEST_F(FrameShutdownTest, TheCouplingPageClosesItselfFirst)
{
    connect(0, 3);
    CouplingPageDouble &coupling = page<CouplingPageDouble>(2);
    coupling.closeDone = false;
    close();
    // Waits until the page got exactly one WM_CLOSEUPDATES. While closeDone stays false the frame
    // neither closes nor sets m_bClosing.
    ASSERT_TRUE(h().waitFor([&] { return coupling.count(WM_CLOSEUPDATES) == 1; }));
    EXPECT_FALSE(frame().IsWindowClosed());
    EXPECT_FALSE(frame().m_bClosing);
}

TEST_F(FrameShutdownTest, AnUnsavedCouplingPointKeptSelectsItsPage)
{
    connect(0, 3);
    CouplingPageDouble &coupling = page<CouplingPageDouble>(2);
    // Row 4 counts as unsaved. The tab is enabled before the close, and the test then expects the
    // kept point to make it the active page.
    coupling.changedRow = 4;
    frame().Sheet()->EnableTab(2, true);
    h().answerBoxesWith(IDNO);
    close();
    h().settle();
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("An unsaved Coupling point detected. Close anyway?")});
    EXPECT_EQ(frame().Sheet()->GetActiveIndex(), 2);
    // Keeping the point writes nothing to RAM.
    EXPECT_TRUE(coupling.savedToRam.empty());
    staysOpen();
}

TEST_F(FrameShutdownTest, AnUnsavedCouplingPointDroppedIsWrittenBackAndTheEndStaysBounded)
{
    connect(0, 3);
    CouplingPageDouble &coupling = page<CouplingPageDouble>(2);
    coupling.changedRow = 4;
    h().answerBoxesWith(IDYES);
    close();
    h().settle();
    // Dropping the point restores it once and saves to RAM with WM_CLOSEAPP as the recorded
    // message id.
    EXPECT_EQ(coupling.restored, 1);
    EXPECT_EQ(coupling.savedToRam, (std::vector<platform::MessageId>{WM_CLOSEAPP}));
    // The page never answers here: the forced end still comes.
    ASSERT_TRUE(ends());
}

TEST_F(FrameShutdownTest, AnUnsavedParameterKeptSelectsItsPage)
{
    connect(0, 3);
    // Row 0 counts as a changed row too, so a zero index does not mean "nothing changed".
    page<ChangeParameterPageDouble>(1).changedRow = 0;
    frame().Sheet()->EnableTab(1, true);
    h().answerBoxesWith(IDNO);
    close();
    h().settle();
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("An unsaved parameter detected! Close anyway?")});
    EXPECT_EQ(frame().Sheet()->GetActiveIndex(), 1);
    staysOpen();
}

TEST_F(FrameShutdownTest, WhileClosingTheBrokerIsToldSo)
{
    // The broker's question is answered 0 while the frame is not disconnecting, and 1 once
    // m_bDisconnecting is set.
    EXPECT_EQ(send(WM_ISCLOSEREQUEST), 0);
    frame().m_bDisconnecting = true;
    EXPECT_EQ(send(WM_ISCLOSEREQUEST), 1);
}

TEST_F(FrameShutdownTest, ShortDiskSpaceIsReportedOncePerShortage)
{
    TrendingPageDouble &trending = page<TrendingPageDouble>(4);
    trending.running = true;
    // Sets the free space, then sends the disk-space timer synchronously, so each tick's effects
    // are visible on return.
    const auto tick = [&](qint64 bytes) {
        freeBytes = bytes;
        send(WM_TIMER, CMainFrame::TIMERID_DISKSPACE);
    };
    const QString warning = QStringLiteral("Not enough disk space available. Logging and Trending will not be saved.");
    tick(2 * 1024 * 1024);
    EXPECT_TRUE(newBoxes().isEmpty());
    // Trace: 2 MiB shows no box. 512 KiB shows one warning and stops the trend with {true, true}.
    // A second 512 KiB leaves the count at one. After space recovers to 2 MiB, 512 KiB warns
    // again, for two in all.
    tick(512 * 1024);
    EXPECT_EQ(newBoxes(), QStringList{warning});
    EXPECT_EQ(trending.stops, (std::vector<std::pair<bool, bool>>{{true, true}})) << "boxes and files stay";
    tick(512 * 1024);
    EXPECT_EQ(newBoxes().size(), 1);
    tick(2 * 1024 * 1024);
    tick(512 * 1024);
    EXPECT_EQ(newBoxes(), (QStringList{warning, warning}));
}

TEST_F(FrameShutdownTest, TheUnlockTimerWithoutADeviceOnlyLogs)
{
    // With no device connected, the unlock timer writes its log entry and raises no box.
    send(WM_TIMER, CMainFrame::TIMERID_UNLOCK);
    EXPECT_TRUE(h().logContains(QStringLiteral("CMainFrame::OnTimer - TIMERID_UNLOCK")));
    EXPECT_TRUE(newBoxes().isEmpty());
}

// The window opens where it was closed: the close keeps the very rectangle that the start
// restores, however wide the frame around it.
class WindowPlacementTest : public app_testing::FrameFixture {
protected:
    // The four placement keys are written to the Common section before the frame starts, so the
    // start restores the window from them.
    void SetUp() override
    {
        startFrame({}, [](app_testing::AppHarness &h) {
            for (const auto &[name, value] : {std::pair{"PosX", 100}, {"PosY", 120}, {"PosW", 900}, {"PosH", 700}})
                h.sandbox().setSetting(QStringLiteral("Common"), QString::fromLatin1(name), value);
        });
    }
    int stored(const char *name)
    {
        const auto value = h().sandbox().setting(QStringLiteral("Common"), QString::fromLatin1(name));
        // An absent key reads as -1, so a value the close never wrote fails the rectangle
        // comparison.
        return value ? std::get<std::int32_t>(*value) : -1;
    }
};

TEST_F(WindowPlacementTest, TheCloseKeepsTheRectangleTheStartRestores)
{
    EXPECT_EQ(frame().geometry(), QRect(100, 120, 900, 700));
    // The outer frame must differ from the client rectangle, or storing the wrong one of the two
    // would go unnoticed.
    ASSERT_NE(frame().frameGeometry().topLeft(), frame().geometry().topLeft()) << "a frame with borders";
    connect(4, 3, false);
    const QRect moved(150, 160, 950, 720);
    frame().setGeometry(moved);
    // The move may be applied later by the platform, so the test waits until the new geometry is
    // in place.
    ASSERT_TRUE(h().waitFor([&] { return frame().geometry() == moved; }));
    platform::postMessage(frame().handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(h().waitFor([&] { return frame().IsWindowClosed(); }));
    EXPECT_EQ(QRect(stored("PosX"), stored("PosY"), stored("PosW"), stored("PosH")), moved);
}

} // namespace
