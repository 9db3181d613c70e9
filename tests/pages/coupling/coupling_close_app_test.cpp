// Closing the program with the coupling page in the whole program: the page takes back only what
// it holds, warns only of a unit that does not confirm, once, and the log-out is the last thing
// the unit hears.
#include "tests/pages/coupling/coupling_app_fixture.h"

#include "tests/app/harness/qen78_online.h"

#include <algorithm>

namespace {

using namespace coupling_testing;

const QString kUnconfirmed = QStringLiteral("may still be under program stop");

int BoxesWith(const app_testing::AppHarness &h, const QString &text)
{
    int n = 0;
    for (const QString &box : h.boxes())
        n += box.contains(text) ? 1 : 0;
    return n;
}

bool Close(app_testing::AppHarness &h)
{
    platform::postMessage(h.frame().handle(), WM_CLOSE, 0, 0);
    return h.waitFor([&] { return h.frame().IsWindowClosed(); }, 20s);
}

TEST_F(CouplingApp, ClosingWhereThePageHoldsNothingWritesNothingAndSaysNothing)
{
    ASSERT_TRUE(Connect());
    Sim().clearTranscript();
    ASSERT_TRUE(Close(*m_h)) << PageLog();
    EXPECT_EQ(BoxesWith(*m_h, kUnconfirmed), 0) << PageLog();
    EXPECT_TRUE(Jobs("write", kTarget).empty());
    EXPECT_TRUE(Jobs("write", kProgramStop).empty());
}

TEST(CouplingQen78, ClosingAUnitWithoutCouplingCurvesSaysNothingOfTheCoupling)
{
    const QString name = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    app_testing::AppHarness h(app_testing::Qen78OnlineOptions(name));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.loginDialog() != nullptr; }));
    app_testing::ReplyCounter parent;
    ASSERT_TRUE(app_testing::ConnectQen78(h, parent));
    ASSERT_TRUE(Close(h)) << h.logText().toStdString();
    EXPECT_EQ(BoxesWith(h, kUnconfirmed), 0) << h.logText().toStdString();
}

// The unit hears nothing after it was logged out: the page's periodic reads and its curve
// status end before. Its timers may still tick while the log-out is on its way and the frame
// not yet closing, as over a busy bus: a periodic status due then and a focus change reach the
// page in that time.
TEST_F(CouplingApp, TheLogOutIsTheLastExchangeWithTheUnit)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->IsPeriodicTimerRunning());
    // The unit takes its time with the log-out.
    sim::Fault late = *sim::namedFault("late-reply");
    Sim().addFault(late.on(0x04).lasting(1500ms));
    Sim().clearTranscript();
    platform::postMessage(m_h->frame().handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->logContains(QStringLiteral("Logout ...")); })) << PageLog();
    ASSERT_FALSE(m_h->frame().m_bClosing) << "the log-out is still on its way";
    platform::sendMessage(page->handle(), WM_TIMER, CPageCoupling::TimerPeriodic, 0);
    platform::sendMessage(page->handle(), WM_FOCUSCHANGED, 0, 0);
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->frame().IsWindowClosed(); }, 20s)) << PageLog();
    m_h->settle();
    const std::vector<std::string> calls = Sim().callLogOnce();
    const auto logout = std::find(calls.begin(), calls.end(), "logout");
    ASSERT_NE(logout, calls.end()) << PageLog();
    EXPECT_EQ(logout + 1, calls.end()) << "after the log-out: " << *(logout + 1) << " and "
                                       << (calls.end() - logout - 1) << " in all";
    EXPECT_FALSE(page->IsPeriodicTimerRunning());
}

TEST_F(CouplingDrive, ClosingAfterAnUnsavedPointWasDroppedDoesNotWriteItAgain)
{
    ASSERT_TRUE(Connect());
    CPageCoupling *page = Show();
    ASSERT_TRUE(page);
    ASSERT_TRUE(StandAt(2));
    const int air = page->ColumnAir();
    page->SelectCell(5, air);
    page->SetSliderValue(19.0);
    ASSERT_EQ(page->FindChangedRow(), 5);
    m_h->answerBoxesWith(IDYES);
    Sim().clearTranscript();
    ASSERT_TRUE(Close(*m_h)) << PageLog();
    m_h->settle();
    EXPECT_EQ(BoxesWith(*m_h, QStringLiteral("An unsaved Coupling point detected. Close anyway?")), 1);
    EXPECT_EQ(BoxesWith(*m_h, QStringLiteral("Error2181")), 0) << PageLog();
    // The dropped point went back to the unit's working memory as it was, once.
    EXPECT_EQ(Jobs("write-ram", kAirPoints, 8), (std::vector<std::string>{"write-ram 966[8] 96 00"}));
    EXPECT_EQ(Value(kAirPoints, 8), Word(150));
}

TEST_F(CouplingDrive, AUnitFallingSilentMidDriveStartsOneLeaveAndOneWarning)
{
    CPageCoupling *page = RunningAt(2);
    ASSERT_TRUE(page);
    page->SelectCell(6, page->ColumnAir());
    page->OnBnClickedBtnMDrive();
    ASSERT_TRUE(m_h->waitFor([&] { return page->DrivingState() == 2; })) << PageLog();
    sim::Fault silence = *sim::namedFault("silence");
    Sim().addFault(silence.always());
    ASSERT_TRUE(m_h->waitFor([&] { return BoxesWith(*m_h, kUnconfirmed) > 0; }, 30s)) << PageLog();
    // Every exchange that was under way fails in turn; the page's errors come with them.
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->logText().count(QStringLiteral("OnError: Err=")) >= 2; }, 30s))
        << PageLog();
    ASSERT_TRUE(Settled(30s));
    m_h->settle();
    EXPECT_EQ(BoxesWith(*m_h, kUnconfirmed), 1) << m_h->boxes().join(u'\n').toStdString();
}

} // namespace
