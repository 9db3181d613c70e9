// The request broker against an in-memory link: requests, completions, errors, the periodic
// password with its reconnection, log-out and the closing program.
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/ping_hul.h"
#include "link/seq_log.h"
#include "tests/common/wait.h"
#include "tests/link/fake_zil_com.h"
#include "tests/link/window_doubles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace link_testing;
using testing_support::processEventsUntil;
using namespace std::chrono_literals;

namespace {

// A window that counts WM_NEXTSTEP messages; passed as the password notify target to see how often
// a successful login is announced.
class NotifyDouble : public platform::MessageWindow {
public:
    int nextSteps = 0;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == WM_NEXTSTEP)
            ++nextSteps;
        return 0;
    }
};

// Timers of a few tens of milliseconds let second tries, reconnections and the logout close happen
// within the tests' waits.
hul::LinkSettings fastSettings()
{
    hul::LinkSettings t;
    t.requestTimeout = 60000; // not in the way unless a test asks for it
    t.requestTimeoutReset = 40;
    t.reconnect = 20;
    t.secondPasswordTry = 20;
    t.logoutClose = 20;
    return t;
}

// Eight password bytes followed by a terminating zero; startPassword passes a length of 8, and the
// tests check that the text never reaches the log.
const std::uint8_t Password[] = {'S', 'e', 'c', 'r', '3', 't', '_', '_', 0};

class BrokerTest : public ::testing::Test {
protected:
    void SetUp() override { makeBroker(fastSettings()); }

    // The caller is reset before the broker because it is built on the broker. A fresh shared
    // state means every link object the factory makes, reopened ones included, reports into the
    // same state the test reads.
    void makeBroker(hul::LinkSettings settings)
    {
        caller.reset();
        broker.reset();
        state = std::make_shared<FakeZilCom::State>();
        broker = std::make_unique<CErrorHandler>([s = state] { return std::make_unique<FakeZilCom>(s); }, settings);
        // Binds the broker to the frame and port 7; a later ComInit with no window handle reuses
        // this frame.
        ASSERT_TRUE(broker->ComInit(frame.handle(), 7));
        caller = std::make_unique<CallerDouble>(*broker);
    }

    // Pre-fills the key so a test can see the broker overwrite it, and asks for parameter 0x113
    // with the reply going to who.
    std::uint32_t readParameter(CallerDouble &who, int nr = 0x113)
    {
        std::uint32_t key = 0xDEAD;
        EXPECT_EQ(broker->ReqData(RCV_PARA, &key, nr, 0, who.handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1), 0);
        return key;
    }

    // Sends the bitwise complement of every password byte as the check copy. The default period of
    // 60000 ms means only the first send happens within a test.
    void startPassword(platform::WindowHandle notify = platform::WindowHandle::None, int period = 60000)
    {
        std::uint8_t inv[9];
        for (int i = 0; i < 9; ++i)
            inv[i] = static_cast<std::uint8_t>(~Password[i]);
        ASSERT_EQ(broker->StartPeriodicPwd(notify, period, Password, inv, 8, 0x0402), 0);
    }

    // Ends every password job still open with the refusal of a wrong password until the
    // condition holds.
    template<class Condition>
    bool failPasswordsUntil(Condition condition)
    {
        // Every pass finishes each still-open password job with the refusal words, so retries the
        // broker starts while the loop waits are refused as well.
        return processEventsUntil([&] {
            for (std::size_t i = 0; i < state->order.size(); ++i) {
                // order and kinds run in parallel: kinds[i] is the job kind of order[i].
                const auto *job = state->find(state->order[i]);
                if (state->kinds[i] == TRM_PASSWORT && job && !job->done)
                    state->finish(state->order[i], {}, 0x400000, 0x0001);
            }
            return condition();
        });
    }

    bool passwordLogged() const
    {
        for (const QByteArray &line : frame.log)
            if (line.contains("Secr3t"))
                return true;
        return false;
    }

    // Declared first so it is destroyed last: the members are destroyed in reverse order, caller
    // first, then broker and state, then frame.
    FrameDouble frame;
    std::shared_ptr<FakeZilCom::State> state;
    std::unique_ptr<CErrorHandler> broker;
    std::unique_ptr<CallerDouble> caller;
};

TEST_F(BrokerTest, ReadReachesItsCallerWithDataAndComplements)
{
    const std::uint32_t key = readParameter(*caller);
    ASSERT_NE(state->find(key), nullptr);
    // The link job answers to the broker's own window, not to the caller; the broker relays the
    // result.
    EXPECT_EQ(state->find(key)->wnd, broker->handle());
    EXPECT_EQ(state->find(key)->msg, WM_EH_REQDATA);
    EXPECT_EQ(broker->PendingKeys(), std::vector<std::uint32_t>{key});
    // Connection state (1, 0) after a read; a write gives (1, 1).
    EXPECT_EQ(frame.connStates.back(), std::make_pair(1, 0));

    state->finish(key, {0x00, 0x12, 0x34});
    ASSERT_TRUE(processEventsUntil([&] { return !caller->answers.empty(); }));
    EXPECT_EQ(caller->answers[0].key, key);
    // The result is the number of data bytes delivered, three here.
    EXPECT_EQ(caller->answers[0].result, 3);
    EXPECT_EQ(caller->answers[0].data, (std::vector<std::uint8_t>{0x00, 0x12, 0x34}));
    EXPECT_TRUE(caller->answers[0].complementsGood);
    EXPECT_TRUE(broker->PendingKeys().empty());
    // Once delivered, the job is freed from the link as well.
    EXPECT_EQ(state->find(key), nullptr);
    EXPECT_TRUE(frame.logged("CallStack is empty."));
}

TEST_F(BrokerTest, WriteCarriesTheNodeInTheConnectionState)
{
    const std::uint8_t value[] = {0x5A};
    const std::uint8_t inv[] = {0xA5};
    std::uint32_t key = 0;
    ASSERT_EQ(broker->SendData(TRM_PARA, value, inv, 1, &key, 0, 0x83, 0, caller->handle(), CallerDouble::Reply, 1,
                               0, 1, 0),
              0);
    EXPECT_EQ(frame.connStates.back(), std::make_pair(1, 1));
    EXPECT_EQ(state->find(key)->msg, WM_EH_SENDDATA);
    EXPECT_EQ(state->find(key)->sent, std::vector<std::uint8_t>{0x5A});
}

TEST_F(BrokerTest, WhileClosingNothingIsQueuedAndNoStaleKeyIsHandedOut)
{
    frame.closing = true;
    // The key must be cleared so that the caller does not take the old job for this one.
    std::uint32_t key = 77; // what a caller's member might still hold from an earlier job
    EXPECT_EQ(broker->ReqData(RCV_PARA, &key, 1, 0, caller->handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1), 0);
    EXPECT_EQ(key, 0u);
    key = 78;
    const std::uint8_t b[] = {1}, bi[] = {0xFE};
    EXPECT_EQ(broker->SendData(TRM_PARA, b, bi, 1, &key, 0, 1, 0, caller->handle(), CallerDouble::Reply, 1, 0, 1, 0),
              0);
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(state->order.empty());
    EXPECT_TRUE(frame.logged("ReqData: OnTimer not executed due CloseRequest."));
    EXPECT_TRUE(frame.logged("SendData: OnTimer not executed due CloseRequest."));

    std::uint8_t data[4], inv[4];
    // GetData and CheckSendQuit both return 0 while closing.
    EXPECT_EQ(broker->GetData(14, data, inv, 4, 5, 1, 1), 0);
    EXPECT_EQ(broker->CheckSendQuit(TRM_PARA, 5), 0);
}

TEST_F(BrokerTest, CompletionWhileClosingIsDroppedWithItsJob)
{
    const std::uint32_t key = readParameter(*caller);
    frame.closing = true;
    state->finish(key, {1});
    ASSERT_TRUE(processEventsUntil([&] { return frame.logged("OnReqData: Not executed due CloseRequest."); }));
    EXPECT_TRUE(caller->answers.empty());
    EXPECT_EQ(state->find(key), nullptr);
}

TEST_F(BrokerTest, CallerThatIsNoWindowIsRefused)
{
    std::uint32_t key = 5;
    EXPECT_EQ(broker->ReqData(RCV_PARA, &key, 1, 0, platform::WindowHandle::None, CallerDouble::Reply, 0, 0, 1, 0,
                              240, 1),
              -1);
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(state->order.empty());
    EXPECT_TRUE(frame.logged("ERROR: Invalid Caller!"));
}

TEST_F(BrokerTest, RefusedRequestIsNotKept)
{
    state->refuse = true;
    std::uint32_t key = 5;
    EXPECT_EQ(broker->ReqData(RCV_PARA, &key, 1, 2, caller->handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1), -9);
    EXPECT_EQ(key, 0u);
    EXPECT_TRUE(broker->PendingKeys().empty());
    EXPECT_EQ(frame.connStates.back(), std::make_pair(0, 0));
    EXPECT_TRUE(broker->HasLinkError());
    EXPECT_TRUE(frame.logged("ERROR: CallStack: AddCall invalid return"));
}

TEST_F(BrokerTest, CompletionOfAnUnknownJobReachesNobody)
{
    // Marks the shared link open for the second FakeZilCom that submits the job directly below.
    state->open = true;
    std::uint32_t key = 0;
    FakeZilCom link(state);
    // A job the broker never registered, finished as the worker would.
    ASSERT_EQ(link.ReqDataJob(RCV_PARA, &key, 1, 0, broker->handle(), WM_EH_REQDATA, 0, 0, 1, 0, 0, 1, nullptr), 0);
    state->finish(key, {1, 2});
    ASSERT_TRUE(processEventsUntil([&] { return state->find(key) == nullptr; }));
    EXPECT_TRUE(caller->answers.empty());
    // The stray completion is logged and ignored, and its job is still freed.
    EXPECT_TRUE(frame.logged(hul::Format("ERROR:  OnReqData: Current Task %u not found in Stack -> Ignored.", key)));
}

TEST_F(BrokerTest, UncriticalErrorStillAnswersTheCallerAndGetDataFails)
{
    const std::uint32_t key = readParameter(*caller);
    // Error word 0x800000 maps to error 5, which is uncritical: the caller gets a result of -1,
    // but nobody is aborted and no link error is reported to the frame.
    state->finish(key, {}, 0x800000);
    ASSERT_TRUE(processEventsUntil([&] { return !caller->answers.empty(); }));
    EXPECT_EQ(caller->answers[0].result, -1);
    EXPECT_EQ(caller->aborts, 0);
    EXPECT_TRUE(frame.hulErrors.empty());
    EXPECT_TRUE(broker->HasLinkError());
    EXPECT_EQ(broker->GetLastError().m_nE1, 0x800000u);
    EXPECT_EQ(broker->GetLastError().m_sText, QStringLiteral("Transfer_Error_5"));
    EXPECT_TRUE(frame.logged("IsCriticalHulError: uncritical error 5"));
    EXPECT_TRUE(broker->PendingKeys().empty());
}

TEST_F(BrokerTest, NoAnswerAbortsEveryWaitingCallerAndReportsTheLinkError)
{
    CallerDouble other(*broker);
    const std::uint32_t failing = readParameter(*caller);
    readParameter(other);
    // Error word 0x200000 maps to error 4, which is critical: every waiting caller is aborted, not
    // just the failing one.
    state->finish(failing, {}, 0x200000);

    ASSERT_TRUE(processEventsUntil([&] { return caller->aborts > 0 && other.aborts > 0; }));
    EXPECT_TRUE(caller->answers.empty());
    ASSERT_EQ(frame.hulErrors.size(), 1u);
    EXPECT_EQ(frame.hulErrors[0].first, QStringLiteral("Transfer_Error_4"));
    EXPECT_EQ(frame.connStates.back(), std::make_pair(0, 0));
    // The link closed its port with the time-out; the other request went with it.
    EXPECT_FALSE(state->open);
    EXPECT_TRUE(broker->PendingKeys().empty());
    EXPECT_TRUE(frame.logged("ExitRegisterError: Caller=2, Err=Transfer_Error_4"));
}

TEST_F(BrokerTest, CriticalErrorFoundByGetDataEndsTheRequestOnce)
{
    const std::uint32_t key = readParameter(*caller);
    // The link reports the job done with a critical error; the caller asks before the broker
    // has handled the completion.
    state->finish(key, {}, 0x4000000);
    std::uint8_t data[8], inv[8];
    // GetData meets the critical error before the completion is handled, returns -1, reports the
    // error once and drops the request.
    EXPECT_EQ(broker->GetData(14, data, inv, 8, key, 1, 1), -1);
    EXPECT_EQ(frame.hulErrors.size(), 1u);
    EXPECT_TRUE(broker->PendingKeys().empty());

    // The completion that follows finds no request any more and is not delivered.
    ASSERT_TRUE(processEventsUntil([&] {
        return frame.logged(hul::Format("ERROR:  OnReqData: Current Task %u not found in Stack -> Ignored.", key));
    }));
    EXPECT_TRUE(caller->answers.empty());
    EXPECT_EQ(frame.hulErrors.size(), 1u);
}

TEST_F(BrokerTest, ComInitTellsWaitingCallersThatTheirRequestsAreGone)
{
    readParameter(*caller);
    // Reopening with no window handle keeps the earlier frame; pending requests are dropped and
    // their callers aborted.
    ASSERT_TRUE(broker->ComInit(platform::WindowHandle::None, 7));
    EXPECT_TRUE(broker->PendingKeys().empty());
    EXPECT_TRUE(frame.logged("ComInit: Removed Stack Items: "));
    ASSERT_TRUE(processEventsUntil([&] { return caller->aborts == 1; }));
    // The old port is closed once and port 7 is opened again.
    EXPECT_EQ(state->closes, 1);
    EXPECT_EQ(state->port, 7);
}

// A trend list whose write never finished must not hold the periodic reads for good: every way
// the link goes away or comes back clears the flag.
TEST_F(BrokerTest, TrendListFlagIsClearedWhenThePortOpensClosesOrALinkErrorEndsARequest)
{
    // Each entry ends the link in a different way; a fresh broker per entry keeps the cases apart.
    const std::vector<std::pair<const char *, std::function<void()>>> ends = {
        {"port reopened", [&] { ASSERT_TRUE(broker->ComInit(platform::WindowHandle::None, 7)); }},
        {"port closed", [&] { broker->ComClose(); }},
        {"link error", [&] {
             state->finish(readParameter(*caller), {}, 0x200000);
             ASSERT_TRUE(processEventsUntil([&] { return caller->aborts > 0; }));
         }},
    };
    for (const auto &[name, end] : ends) {
        SCOPED_TRACE(name);
        makeBroker(fastSettings());
        broker->SetTrendList(true);
        ASSERT_TRUE(broker->IsTrendList());
        end();
        EXPECT_FALSE(broker->IsTrendList());
    }
}

TEST_F(BrokerTest, ComInitWithoutAnyFrameFails)
{
    CErrorHandler lone([s = state] { return std::make_unique<FakeZilCom>(s); }, fastSettings());
    // This broker has never been given a frame, so ComInit without one fails.
    EXPECT_FALSE(lone.ComInit(platform::WindowHandle::None, 3));
}

TEST_F(BrokerTest, ComInitReportsAPortThatDoesNotOpen)
{
    state->failOpen = true;
    EXPECT_FALSE(broker->ComInit(platform::WindowHandle::None, 9));
    EXPECT_TRUE(frame.logged("Failed to initialize ZilCom. COM Port=9"));
    EXPECT_FALSE(broker->IsComOpen());
}

TEST_F(BrokerTest, ErrorNumbersSplitIntoCriticalAndUncritical)
{
    // Numbers 0 to 10 are uncritical except 3 and 4; 11 to 13 and -1 are critical.
    for (short n : {0, 1, 2, 5, 6, 7, 8, 9, 10})
        EXPECT_FALSE(broker->IsCriticalHulError(n)) << n;
    for (short n : {3, 4, 11, 12, 13, -1})
        EXPECT_TRUE(broker->IsCriticalHulError(n)) << n;
}

TEST_F(BrokerTest, RequestTimerReportsTheConnectionLostButTheJobStillCompletes)
{
    hul::LinkSettings t = fastSettings();
    // A 10 ms request timeout fires long before the test finishes the job.
    t.requestTimeout = 10;
    makeBroker(t);
    const std::uint32_t key = readParameter(*caller);
    ASSERT_TRUE(processEventsUntil([&] { return frame.lastConnState() == 0; }));
    EXPECT_TRUE(broker->HasLinkError());
    state->finish(key, {7});
    ASSERT_TRUE(processEventsUntil([&] { return !caller->answers.empty(); }));
    // The late completion still answers with one byte and sets the connection state back to 1.
    EXPECT_EQ(caller->answers[0].result, 1);
    EXPECT_EQ(frame.lastConnState(), 1);
}

TEST_F(BrokerTest, LongerRequestTimeoutFallsBack)
{
    // The longer timeout holds only until the requestTimeoutReset delay of 40 ms passes, then
    // returns to the configured 60000.
    broker->SetRequestTimeout(15000);
    EXPECT_EQ(broker->GetRequestTimeout(), 15000);
    ASSERT_TRUE(processEventsUntil([&] { return broker->GetRequestTimeout() == 60000; }));
    EXPECT_TRUE(frame.logged("ResetRequestTimeout: Timeout set to 60000."));
}

// ---------------------------------------------------------------------------------------------
// Password

TEST_F(BrokerTest, PeriodicPasswordLogsInAndNotifiesOnce)
{
    NotifyDouble notify;
    // A period of 30 ms makes the password go out again soon after the first success.
    startPassword(notify.handle(), 30);
    const std::uint32_t first = state->lastOfKind(TRM_PASSWORT);
    ASSERT_NE(first, 0u);
    const auto &job = *state->find(first);
    // para1 carries the password level; para2 is 0 for a login and 1 for a logout.
    EXPECT_EQ(job.para1, 0x0402);
    EXPECT_EQ(job.para2, 0);
    EXPECT_EQ(job.msg, WM_EH_PERPWD);
    EXPECT_EQ(job.sent, std::vector<std::uint8_t>(Password, Password + 8));
    EXPECT_EQ(frame.periodicPwd, std::vector<int>{3});

    state->finish(first, {});
    ASSERT_TRUE(processEventsUntil([&] { return notify.nextSteps == 1; }));
    EXPECT_TRUE(broker->IsConnected());
    EXPECT_TRUE(frame.logged("Connection ok."));

    // The period sends it again; the notification is not repeated.
    ASSERT_TRUE(processEventsUntil([&] { return state->lastOfKind(TRM_PASSWORT) != first; }));
    state->finish(state->lastOfKind(TRM_PASSWORT), {});
    ASSERT_TRUE(processEventsUntil([&] { return frame.periodicPwd.size() >= 4; }));
    EXPECT_EQ(notify.nextSteps, 1);
    EXPECT_FALSE(passwordLogged());
}

TEST_F(BrokerTest, LogoutSendsTheLogoutLevelAndClosesTheFrameAfterAMoment)
{
    startPassword();
    state->finish(state->lastOfKind(TRM_PASSWORT), {});
    ASSERT_TRUE(processEventsUntil([&] { return broker->IsConnected(); }));

    // The logout sends the logout level word with para2 set to 1 and stops timers 1 to 5.
    broker->SendPassword(true);
    const std::uint32_t logout = state->lastOfKind(TRM_PASSWORT);
    EXPECT_EQ(state->find(logout)->para1, CErrorHandler::LogoutLevelWord);
    EXPECT_EQ(state->find(logout)->para2, 1);
    for (std::uintptr_t id = 1; id <= 5; ++id)
        EXPECT_FALSE(broker->IsTimerRunning(id)) << id;
    EXPECT_EQ(frame.closes, 0); // the UI thread is not held for the wait
    EXPECT_FALSE(broker->IsLogoutCompleted());

    // The frame closes only once the logoutClose delay has passed in the event loop.
    ASSERT_TRUE(processEventsUntil([&] { return frame.closes == 1; }));
    EXPECT_TRUE(broker->IsLogoutCompleted());
    std::uint32_t key = 9;
    EXPECT_EQ(broker->ReqData(RCV_PARA, &key, 1, 0, caller->handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1), 0);
    // After logout, requests are accepted with a return of 0 but get key 0 and no job.
    EXPECT_EQ(key, 0u);
    EXPECT_EQ(broker->GetPasswordLevel(), 0x0402);
}

TEST_F(BrokerTest, LoweredLevelIsSentOnceAndRestoredBeforeTheNextWrite)
{
    startPassword();
    const std::size_t before = state->order.size();
    EXPECT_EQ(broker->GetPwdCounter(), 0);
    // The second call with the same value sends nothing more: one password at level 0x0401.
    broker->SetPwdCounter(1);
    broker->SetPwdCounter(1);
    ASSERT_EQ(state->order.size(), before + 1);
    EXPECT_EQ(state->find(state->lastOfKind(TRM_PASSWORT))->para1, 0x0401);
    EXPECT_EQ(broker->GetPwdCounter(), 1);

    const std::uint8_t b[] = {1}, bi[] = {0xFE};
    std::uint32_t key = 0;
    // The write first restores the starting level 0x0402 with its own password job, so two jobs
    // follow, and it resets the counter to 0.
    ASSERT_EQ(broker->SendData(TRM_PARA, b, bi, 1, &key, 0, 1, 0, caller->handle(), CallerDouble::Reply, 1, 0, 1, 0),
              0);
    // The password at the start level went out first, then the write.
    ASSERT_EQ(state->order.size(), before + 3);
    EXPECT_EQ(state->find(state->order[before + 1])->typ, TRM_PASSWORT);
    EXPECT_EQ(state->find(state->order[before + 1])->para1, 0x0402);
    EXPECT_EQ(state->order[before + 2], key);
    EXPECT_EQ(broker->GetPwdCounter(), 0);
}

TEST_F(BrokerTest, RefusedPasswordIsTriedOnceMoreThenReconnectsAndAsksForADeviceSearch)
{
    startPassword();
    // First failure: a second try after a while.
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0001);
    ASSERT_TRUE(processEventsUntil([&] { return state->countOfKind(TRM_PASSWORT) == 2; }));
    EXPECT_TRUE(frame.logged("Try to send PWD after a while"));

    // The second try fails too: a retry through the reconnection timer.
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0001);
    ASSERT_TRUE(processEventsUntil([&] { return frame.logged("Retry to connect nr.0..."); }));
    EXPECT_FALSE(broker->IsConnected());
    EXPECT_EQ(frame.lastConnState(), 0);

    // The retries fail as well: the link is opened again and the frame asked to search.
    const int opens = state->opens;
    // Every retry is refused until the frame is asked to search. By then the link has been
    // reopened once, and the request carries the frame handle and WM_PINGHUL.
    ASSERT_TRUE(failPasswordsUntil([&] { return frame.queryDevice == 1; }));
    EXPECT_EQ(state->opens, opens + 1);
    EXPECT_EQ(frame.queryWParam, platform::toWParam(frame.handle()));
    EXPECT_EQ(frame.queryLParam, static_cast<platform::LParam>(WM_PINGHUL));
    EXPECT_TRUE(frame.logged("COnPerPwd: omInit ok -> reinitialization in progress ..."));
    // No link error reaches the frame while the reconnection is still trying.
    EXPECT_TRUE(frame.hulErrors.empty());
    EXPECT_FALSE(passwordLogged());

    // The next good password after the search ends the reconnection.
    startPassword();
    state->finish(state->lastOfKind(TRM_PASSWORT), {});
    ASSERT_TRUE(processEventsUntil([&] { return broker->IsConnected(); }));
    EXPECT_EQ(frame.lastConnState(), 1);
}

TEST_F(BrokerTest, ACriticalPasswordFailureReopensTheLinkAtOnceAndIsKept)
{
    startPassword();
    // The first failure is tried once more after a while.
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0004);
    ASSERT_TRUE(processEventsUntil([&] { return state->countOfKind(TRM_PASSWORT) == 2; }));
    // The second try fails with words the device gives for a critical fault (number 13).
    const int opens = state->opens;
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0004);
    ASSERT_TRUE(processEventsUntil([&] { return frame.logged("overflow or critical error"); }));
    EXPECT_TRUE(frame.logged("IsCriticalHulError: critical error 13"));
    EXPECT_FALSE(frame.logged("Retry to connect")) << "no slow retries after a critical failure";
    // A critical password failure reopens the link at once and keeps the error as the last one.
    EXPECT_EQ(state->opens, opens + 1);
    EXPECT_EQ(broker->GetLastError().m_nE1, 0x400000u);
    EXPECT_EQ(broker->GetLastError().m_nE2, 0x0004);
    EXPECT_EQ(broker->GetLastError().m_sText, QStringLiteral("Transfer_Error_13"));
}

TEST_F(BrokerTest, ReopenThatFailsHandsOverToTheLogin)
{
    startPassword();
    readParameter(*caller);
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0001);
    ASSERT_TRUE(processEventsUntil([&] { return state->countOfKind(TRM_PASSWORT) == 2; }));
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x400000, 0x0001);
    ASSERT_TRUE(processEventsUntil([&] { return frame.logged("Retry to connect nr.0..."); }));

    // From here on the link cannot be reopened, so the reconnection has to give up.
    state->failOpen = true;
    ASSERT_TRUE(failPasswordsUntil([&] { return !frame.hulErrors.empty(); }));
    // The reason is reported to the frame together with the value 1.
    EXPECT_EQ(frame.hulErrors.back(), std::make_pair(QStringLiteral("Transfer_Error_10"), 1));
    EXPECT_TRUE(frame.logged("SetUpForNewLogin: ComInit failed or does not helped -> Login"));
    EXPECT_TRUE(processEventsUntil([&] { return caller->aborts >= 1; }));
    // Giving up aborts the pending read, stops the reconnect timer and asks for no device search.
    EXPECT_FALSE(broker->IsTimerRunning(CErrorHandler::TimerReconnect));
    EXPECT_EQ(frame.queryDevice, 0);
}

TEST_F(BrokerTest, ClosedLinkIsReopenedByThePeriodWhenThePortComesBack)
{
    startPassword(platform::WindowHandle::None, 30);
    const std::uint32_t key = readParameter(*caller);
    state->failOpen = true;
    // The time-out closes the link with its jobs; the waiting caller hears of it.
    state->finish(state->lastOfKind(TRM_PASSWORT), {}, 0x200000);
    ASSERT_TRUE(processEventsUntil([&] { return caller->aborts >= 1; }));
    EXPECT_EQ(state->find(key), nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return frame.logged("(TRM_PASSWORT) failed"); }));
    EXPECT_EQ(frame.lastConnState(), 0);
    // While the port cannot be reopened the connection state stays 0, and no error is reported to
    // the frame.
    EXPECT_TRUE(frame.hulErrors.empty());

    state->failOpen = false;
    // Once the port opens again, the next period reopens the link and asks the frame for a device
    // search.
    ASSERT_TRUE(processEventsUntil([&] { return frame.queryDevice == 1; }));
    EXPECT_TRUE(state->open);
    EXPECT_FALSE(passwordLogged());
}

TEST_F(BrokerTest, ProbeAnswersTheFamilyOnlyFromAReplyItCouldFetch)
{
    struct Case {
        const char *what;
        std::vector<std::uint8_t> reply;
        std::uint32_t e1;
        std::pair<int, int> answer;
        QString error;
    };
    // Only a reply of exactly two bytes is read as family and state; any other reply, or a
    // refusal, answers (255, 254).
    const Case cases[] = {
        {"family and state", {4, 2}, 0, {4, 2}, {}},
        {"too long for the probe", std::vector<std::uint8_t>(40, 4), 0, {255, 254}, {}},
        {"one byte only", {4}, 0, {255, 254}, {}},
        {"refused", {}, 0x400000, {255, 254}, QStringLiteral("Incorrect password.")},
    };
    for (const Case &c : cases) {
        ProbeTarget target;
        // CPingHul sends a LINK_PING through the broker and answers the target window with the
        // family and state it read.
        CPingHul probe;
        ASSERT_EQ(probe.Start(broker.get(), 1, target.handle(), WM_PINGHUL), 0) << c.what;
        state->finish(state->lastOfKind(LINK_PING), c.reply, c.e1);
        ASSERT_TRUE(processEventsUntil([&] { return !target.answers.empty(); })) << c.what;
        // Delivers the messages still posted so that every report has reached the target before
        // the comparison.
        ASSERT_TRUE(testing_support::deliverPosted());
        EXPECT_EQ(target.answers, (std::vector<std::pair<int, int>>{c.answer})) << c.what;
        if (c.error.isEmpty())
            EXPECT_TRUE(target.hulErrors.empty()) << c.what;
        else
            EXPECT_EQ(target.hulErrors, (std::vector<std::pair<QString, int>>{{c.error, 255}})) << c.what;
    }
}

TEST_F(BrokerTest, PasswordRecordsThatDoNotFitAreRefused)
{
    std::uint8_t longer[10] = {}, inv[10] = {};
    // A password length of 10 is refused with -1, and no job is queued.
    EXPECT_EQ(broker->StartPeriodicPwd(platform::WindowHandle::None, 1000, longer, inv, 10, 0x0402), -1);
    EXPECT_TRUE(state->order.empty());
}

} // namespace
