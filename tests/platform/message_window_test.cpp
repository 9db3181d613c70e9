/*
 * Exercises the platform message-window layer: handles, posted and sent messages with owned or
 * borrowed payloads, parent and child windows, window and thread timers, nested and held message
 * loops, and error reporting from handlers. ScriptedWindow records every message with the thread
 * it ran on and hands it to a per-test lambda. Record counts live instances, so the fixture's
 * TearDown catches a payload that is leaked or freed twice. Posted messages run only when the test
 * thread processes events, so most tests post or send and then spin processEventsUntil.
 */
#include "platform/message_window.h"
#include "platform/thread.h"
#include "tests/common/wait.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::deliverPosted;
using testing_support::processEventsUntil;

namespace {

// Test message ids start above msg::UserBase; Throw makes the handler in the error test raise an
// exception.
constexpr MessageId Ping = msg::UserBase + 1;
constexpr MessageId Nested = msg::UserBase + 2;
constexpr MessageId Throw = msg::UserBase + 3;

// Waits for a condition that other threads bring about while this thread's events stay queued.
template<class Condition>
bool waitWithoutEvents(Condition condition, std::chrono::milliseconds deadline = 10s)
{
    // Sleeps instead of processing events, so messages queued for this thread stay queued. A false
    // return means the deadline passed with the condition still false.
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// Counts live records so that a leak or a double delete shows.
struct Record {
    // Reset by the fixture's SetUp and checked in TearDown; PayloadTest resets it itself because
    // it does not use the fixture.
    static inline std::atomic<int> alive{0};
    explicit Record(int v)
        : value(v)
    {
        ++alive;
    }
    ~Record() { --alive; }
    int value;
};

// A window whose handler is whatever the test says; it records every message it sees.
class ScriptedWindow : public MessageWindow {
public:
    using Handler = std::function<LResult(ScriptedWindow &, Message &)>;

    explicit ScriptedWindow(WindowHandle parent = WindowHandle::None, Handler handler = {})
        : MessageWindow(parent)
        , handler(std::move(handler))
    {
    }

    // One received message with the thread it was handled on, so tests can check both order and
    // the handling thread.
    struct Seen {
        MessageId id;
        WParam wParam;
        LParam lParam;
        std::thread::id thread;
    };

    std::vector<Seen> seen;
    Handler handler;

protected:
    // Records the message before calling the handler, so it counts as seen even when the handler
    // throws; with no handler the result is 0.
    LResult windowProc(Message &m) override
    {
        seen.push_back({m.id, m.wParam, m.lParam, std::this_thread::get_id()});
        return handler ? handler(*this, m) : 0;
    }
};

class MessageWindowTest : public ::testing::Test {
protected:
    void SetUp() override { Record::alive = 0; }
    void TearDown() override
    {
        // Runs what is still queued before the count is checked, so payloads of pending messages
        // get their chance to be freed.
        QCoreApplication::processEvents();
        EXPECT_EQ(Record::alive, 0) << "a record leaked";
    }
};

} // namespace

TEST_F(MessageWindowTest, PostsFromManyThreadsArriveInPostingOrderPerThread)
{
    ScriptedWindow window;
    constexpr int threads = 8;
    constexpr int perThread = 2000;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&, t] {
            for (int i = 0; i < perThread; ++i)
                ASSERT_TRUE(postMessage(window.handle(), Ping, static_cast<WParam>(t), i));
        });
    }
    for (auto &p : posters)
        p.join();
    // Each thread posts its index as wParam and a counter from 0 as lParam, so next[t] is the
    // lParam expected next from thread t. Order between threads is not checked.
    ASSERT_TRUE(processEventsUntil([&] { return window.seen.size() == threads * perThread; }));

    std::vector<LParam> next(threads, 0);
    for (const auto &s : window.seen) {
        ASSERT_EQ(s.lParam, next[s.wParam]) << "thread " << s.wParam << " out of order";
        ++next[s.wParam];
        EXPECT_EQ(s.thread, std::this_thread::get_id());
    }
}

TEST_F(MessageWindowTest, PostsToWindowsOfOneThreadKeepOneOrder)
{
    std::vector<int> order;
    auto record = [&](ScriptedWindow &, Message &m) {
        order.push_back(static_cast<int>(m.lParam));
        return LResult{0};
    };
    ScriptedWindow a(WindowHandle::None, record), b(WindowHandle::None, record);
    // Multiples of 3 go to b and the rest to a; reading 0 to 99 back in order shows that the posts
    // to both windows run in posting order.
    for (int i = 0; i < 100; ++i)
        postMessage((i % 3 ? a : b).handle(), Ping, 0, i);
    ASSERT_TRUE(processEventsUntil([&] { return order.size() == 100; }));
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(MessageWindowTest, PostToDestroyedWindowFailsAndFreesThePayload)
{
    WindowHandle stale;
    {
        ScriptedWindow window;
        stale = window.handle();
    }
    EXPECT_FALSE(isWindow(stale));
    // The owned Record is freed even though the post fails, so a caller never cleans up after a
    // failed post.
    EXPECT_FALSE(postMessage(stale, Ping, 0, 0, Payload::owned(std::make_unique<Record>(1))));
    EXPECT_EQ(Record::alive, 0);
    EXPECT_FALSE(postMessage(WindowHandle::None, Ping));
}

TEST_F(MessageWindowTest, MessageQueuedForAWindowDestroyedMeanwhileIsDroppedAndFreed)
{
    auto window = std::make_unique<ScriptedWindow>();
    ASSERT_TRUE(postMessage(window->handle(), Ping, 0, 0, Payload::owned(std::make_unique<Record>(1))));
    EXPECT_EQ(Record::alive, 1);
    window.reset();
    // The sentinel's post is queued after the dropped one, so once the sentinel has seen it, the
    // dropped message has been handled and its Record freed.
    ScriptedWindow sentinel;
    postMessage(sentinel.handle(), Ping);
    ASSERT_TRUE(processEventsUntil([&] { return !sentinel.seen.empty(); }));
    EXPECT_EQ(Record::alive, 0);
}

TEST_F(MessageWindowTest, ReceiverTakesOverAnOwnedRecordAndAnUntakenOneIsFreed)
{
    std::unique_ptr<Record> kept;
    ScriptedWindow window(WindowHandle::None, [&](ScriptedWindow &, Message &m) {
        // Only the first message's Record is taken. The second stays in the payload and is freed
        // after the handler returns, which leaves alive at 1.
        if (m.wParam == 1)
            kept = m.payload.take<Record>();
        return LResult{0};
    });
    postMessage(window.handle(), Ping, 1, 0, Payload::owned(std::make_unique<Record>(7)));
    postMessage(window.handle(), Ping, 2, 0, Payload::owned(std::make_unique<Record>(8)));
    ASSERT_TRUE(processEventsUntil([&] { return window.seen.size() == 2; }));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->value, 7);
    EXPECT_EQ(Record::alive, 1);
    kept.reset();
}

TEST(PayloadTest, TypeAndOwnershipAreChecked)
{
    Record::alive = 0;
    Record local(3);
    Payload borrowed = Payload::borrowed(&local);
    EXPECT_EQ(borrowed.get<Record>(), &local);
    EXPECT_EQ(borrowed.get<int>(), nullptr);
    // take hands over ownership only for an owned payload of the right type; a borrowed one, or a
    // wrong type as with take<int> below, yields nullptr.
    EXPECT_EQ(borrowed.take<Record>(), nullptr) << "a borrowed record is never taken over";

    const Record constant(5);
    Payload readOnly = Payload::borrowed(&constant);
    EXPECT_EQ(readOnly.get<Record>(), nullptr) << "a record lent as const is never writable";
    EXPECT_EQ(readOnly.get<const Record>(), &constant);
    EXPECT_EQ(borrowed.get<const Record>(), &local);

    Payload owned = Payload::owned(std::make_unique<Record>(4));
    EXPECT_EQ(owned.get<const Record>()->value, 4);
    EXPECT_EQ(owned.take<int>(), nullptr);
    Payload moved = std::move(owned);
    EXPECT_TRUE(owned.isEmpty());
    EXPECT_EQ(moved.get<Record>()->value, 4);
    moved = Payload();
    // local and constant are still alive; the owned Record went when moved was assigned an empty
    // Payload.
    EXPECT_EQ(Record::alive, 2);
}

TEST_F(MessageWindowTest, SendNestsOnTheWindowsOwnThread)
{
    ScriptedWindow leaf(WindowHandle::None, [](ScriptedWindow &, Message &m) { return LResult(m.lParam * 2); });
    ScriptedWindow inner(WindowHandle::None, [&](ScriptedWindow &self, Message &m) -> LResult {
        if (m.id == Nested)
            return sendMessage(self.handle(), Ping, 0, m.lParam) + 1;
        return sendMessage(leaf.handle(), Ping, 0, m.lParam);
    });
    // Nested with 20 makes inner send Ping 20 to itself, and that handler sends Ping 20 to leaf.
    // leaf returns 40, the inner Ping passes it back, and the outer handler adds 1, giving 41.
    // Only inner's two messages are counted.
    EXPECT_EQ(sendMessage(inner.handle(), Nested, 0, 20), 41);
    ASSERT_EQ(inner.seen.size(), 2u);
    EXPECT_EQ(inner.seen[0].id, Nested);
    EXPECT_EQ(inner.seen[1].id, Ping);
}

TEST_F(MessageWindowTest, SendWithABorrowedRecordLeavesItToTheSender)
{
    Record local(5);
    ScriptedWindow window(WindowHandle::None, [](ScriptedWindow &, Message &m) {
        return LResult(m.payload.get<Record>()->value);
    });
    EXPECT_EQ(sendMessage(window.handle(), Ping, 0, 0, Payload::borrowed(&local)), 5);
    EXPECT_EQ(Record::alive, 1);
}

TEST_F(MessageWindowTest, SendFromAnotherThreadRunsOnTheWindowsThreadAndReturnsItsResult)
{
    ScriptedWindow window(WindowHandle::None, [](ScriptedWindow &, Message &m) { return LResult(m.lParam + 1); });
    std::atomic<LResult> result{-1};
    std::thread worker([&] { result = sendMessage(window.handle(), Ping, 0, 41); });
    // The worker's send is handled on this thread, so this thread has to process events before the
    // worker can return.
    ASSERT_TRUE(processEventsUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 42);
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].thread, std::this_thread::get_id());
}

TEST_F(MessageWindowTest, CrossThreadSendToAWindowDestroyedBeforeHandlingAnswersZero)
{
    auto window = std::make_unique<ScriptedWindow>(WindowHandle::None, [](ScriptedWindow &, Message &) { return LResult(9); });
    std::atomic<bool> sent{false};
    std::atomic<LResult> result{-1};
    std::thread worker([&, h = window->handle()] {
        sent = true;
        result = sendMessage(h, Ping);
    });
    // Busy-waits until the worker has started. The window is then destroyed before this thread
    // processes any event, so the handler returning 9 never runs.
    while (!sent)
        std::this_thread::yield();
    // The send may or may not be queued yet; either way it must come back with 0.
    window.reset();
    ASSERT_TRUE(processEventsUntil([&] { return result != -1; }));
    worker.join();
    EXPECT_EQ(result, 0);
}

TEST_F(MessageWindowTest, StoppingAThreadAbandonsTheSendItHasQueued)
{
    ScriptedWindow window(WindowHandle::None,
                          [](ScriptedWindow &, Message &m) { return LResult(m.payload.get<const Record>()->value); });
    std::atomic<LResult> result{-1};
    Thread worker("sender");
    worker.start([&](Thread &) {
        const Record lent(5);
        result = sendMessage(window.handle(), Ping, 0, 0, Payload::borrowed(&lent));
    });
    // This thread handles no events meanwhile, so the send stays in the window's queue.
    ASSERT_TRUE(waitWithoutEvents([&] { return queuedMessages(window.handle()) == 1; }));
    // Without the release this would dead-lock.
    worker.stop();
    // stop released the blocked send with 0, and the queued message is never handled afterwards.
    EXPECT_EQ(result, 0);
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(window.seen.empty()) << "the record the abandoned send lent is gone with the sender";
    EXPECT_EQ(queuedMessages(window.handle()), 0);
}

TEST_F(MessageWindowTest, StoppingAThreadWaitsForTheHandlerOfItsSend)
{
    Thread worker("sender");
    std::thread stopper;
    std::atomic<bool> returned{false};
    std::atomic<LResult> result{-1};
    int lentValue = 0;
    ScriptedWindow window(WindowHandle::None, [&](ScriptedWindow &, Message &m) {
        // stop runs on another thread because it waits for this handler. The handler first sees
        // the stop requested, then checks for 100 ms that the sender has not returned while its
        // borrowed Record is still read.
        stopper = std::thread([&] { worker.stop(); });
        EXPECT_TRUE(waitWithoutEvents([&] { return worker.stopRequested(); }));
        // A sender released now would free the record while this handler still reads it.
        EXPECT_FALSE(waitWithoutEvents([&] { return returned.load(); }, 100ms));
        lentValue = m.payload.get<const Record>()->value;
        return LResult(7);
    });
    worker.start([&](Thread &) {
        auto lent = std::make_unique<Record>(5);
        // std::as_const makes the pointer const, so the Record is lent read-only and the handler
        // reads it through get<const Record>.
        result = sendMessage(window.handle(), Ping, 0, 0, Payload::borrowed(std::as_const(lent).get()));
        lent.reset();
        returned = true;
    });
    ASSERT_TRUE(processEventsUntil([&] { return !window.seen.empty(); }));
    stopper.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(lentValue, 5);
}

TEST_F(MessageWindowTest, AHandlerThatStopsTheSenderReleasesItsSend)
{
    // Both the plain stop and a stop that follows an earlier request.
    for (const bool requestFirst : {false, true}) {
        Thread worker("sender");
        std::atomic<LResult> result{-1};
        ScriptedWindow window(WindowHandle::None, [&](ScriptedWindow &, Message &) {
            if (requestFirst) {
                worker.requestStop();
                // With only a stop requested, the send is not released: result stays -1 for 50 ms
                // until stop itself is called.
                EXPECT_FALSE(waitWithoutEvents([&] { return result != -1; }, 50ms));
            }
            worker.stop();
            return LResult(7);
        });
        worker.start([&](Thread &) { result = sendMessage(window.handle(), Ping); });
        ASSERT_TRUE(processEventsUntil([&] { return !window.seen.empty(); }));
        // The sender got 0, not the handler's 7, because stopping released its send before the
        // handler returned.
        EXPECT_EQ(result, 0) << requestFirst;
        EXPECT_FALSE(worker.isRunning());
    }
}

TEST_F(MessageWindowTest, ChildrenAndDescendantsReceiveInCreationOrder)
{
    std::vector<std::string> order;
    auto named = [&](std::string name) {
        return [&order, name](ScriptedWindow &, Message &) {
            order.push_back(name);
            return LResult{0};
        };
    };
    ScriptedWindow root(WindowHandle::None, named("root"));
    ScriptedWindow a(root.handle(), named("a"));
    ScriptedWindow a1(a.handle(), named("a1"));
    ScriptedWindow b(root.handle(), named("b"));
    ScriptedWindow a2(a.handle(), named("a2"));
    ScriptedWindow other(WindowHandle::None, named("other"));

    sendToChildren(root.handle(), Ping);
    // Only the direct children of root, in creation order.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
    order.clear();
    sendToDescendants(root.handle(), Ping);
    // Descendants come depth first: a's children a1 and a2 come before b, although a2 was created
    // after b. other has no parent and is not reached.
    EXPECT_EQ(order, (std::vector<std::string>{"a", "a1", "a2", "b"}));
    EXPECT_EQ(parentOf(a1.handle()), a.handle());
}

TEST_F(MessageWindowTest, HandlesAreNeverReused)
{
    WindowHandle first;
    {
        ScriptedWindow w;
        first = w.handle();
    }
    ScriptedWindow second;
    // A handle freed by destruction is not handed out to the next window.
    EXPECT_NE(second.handle(), first);
    EXPECT_FALSE(isWindow(first));
    EXPECT_TRUE(isWindow(second.handle()));
}

TEST_F(MessageWindowTest, AnExceptionInAHandlerIsReportedAndTheLoopGoesOn)
{
    std::vector<std::string> reports;
    setDispatchErrorReporter([&](const std::string &text) { reports.push_back(text); });
    ScriptedWindow window(WindowHandle::None, [](ScriptedWindow &, Message &m) -> LResult {
        if (m.id == Throw)
            throw std::runtime_error("boom");
        return 3;
    });
    postMessage(window.handle(), Throw);
    postMessage(window.handle(), Ping);
    ASSERT_TRUE(processEventsUntil([&] { return window.seen.size() == 2; }));
    // A send whose handler throws answers 0; the earlier post and this send give the two reports.
    EXPECT_EQ(sendMessage(window.handle(), Throw), 0);
    EXPECT_EQ(sendMessage(window.handle(), Ping), 3);
    setDispatchErrorReporter({});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("boom"), std::string::npos);
}

TEST_F(MessageWindowTest, MessagesAreHandledInsideANestedLoop)
{
    ScriptedWindow window;
    ScriptedWindow modal(WindowHandle::None, [&](ScriptedWindow &, Message &) {
        // Stands for a modal dialog: its own loop runs until the window got its message.
        QEventLoop loop;
        postMessage(window.handle(), Ping);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!window.seen.empty())
                loop.quit();
        });
        poll.start(1);
        loop.exec();
        return LResult(1);
    });
    EXPECT_EQ(sendMessage(modal.handle(), Nested), 1);
    EXPECT_EQ(window.seen.size(), 1u);
}

// A chain of posts that ends the wait, and a wait that nothing ends but its bound.
TEST_F(MessageWindowTest, RunningMessagesUntilDoneHandlesPostsAndTimersAndKeepsItsBound)
{
    ScriptedWindow window(WindowHandle::None, [](ScriptedWindow &w, Message &m) {
        // Each Ping with wParam below 3 posts the next one, so the chain 0, 1, 2, 3 makes four
        // messages, all handled within one runMessagesUntil call.
        if (m.wParam < 3)
            postMessage(w.handle(), Ping, m.wParam + 1);
        return LResult(0);
    });
    postMessage(window.handle(), Ping, 0);
    EXPECT_TRUE(runMessagesUntil([&] { return window.seen.size() == 4; }, 10s));

    bool ticked = false;
    const ThreadTimerId timer = startThreadTimer(1ms, [&] { ticked = true; });
    EXPECT_TRUE(runMessagesUntil([&] { return ticked; }, 10s));
    stopThreadTimer(timer);

    const auto start = std::chrono::steady_clock::now();
    // Nothing ends this wait, so it returns false only after the full 30 ms.
    EXPECT_FALSE(runMessagesUntil([] { return false; }, 30ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 30ms);
}

TEST_F(MessageWindowTest, WindowTimerTicksUntilKilledAndReArmsWithTheNewPeriod)
{
    ScriptedWindow window;
    // Armed first with a period no test would wait for: ticks prove the re-arm took effect.
    ASSERT_TRUE(setWindowTimer(window.handle(), 7, std::chrono::hours(1)));
    ASSERT_TRUE(setWindowTimer(window.handle(), 7, 1ms));
    ASSERT_TRUE(processEventsUntil([&] { return window.seen.size() >= 3; }));
    for (const auto &s : window.seen) {
        // Timer ticks arrive as msg::Timer with the timer's id in wParam.
        EXPECT_EQ(s.id, msg::Timer);
        EXPECT_EQ(s.wParam, 7u);
    }
    EXPECT_TRUE(killWindowTimer(window.handle(), 7));
    // Killing a timer that is already killed reports false.
    EXPECT_FALSE(killWindowTimer(window.handle(), 7));

    // A second timer running a few ticks shows that the killed one stays quiet.
    const auto ticksAtKill = window.seen.size();
    ScriptedWindow sentinel;
    ASSERT_TRUE(setWindowTimer(sentinel.handle(), 1, 1ms));
    ASSERT_TRUE(processEventsUntil([&] { return sentinel.seen.size() >= 5; }));
    EXPECT_EQ(window.seen.size(), ticksAtKill);
}

TEST_F(MessageWindowTest, TimerKilledInsideItsOwnTickAndTimersOfADestroyedWindowStop)
{
    ScriptedWindow window(WindowHandle::None, [](ScriptedWindow &self, Message &m) {
        // The first tick kills its own timer, so the window sees exactly one message, as checked
        // after the sentinel has ticked three times.
        EXPECT_TRUE(killWindowTimer(self.handle(), m.wParam));
        return LResult{0};
    });
    ASSERT_TRUE(setWindowTimer(window.handle(), 1, 1ms));
    ASSERT_TRUE(processEventsUntil([&] { return !window.seen.empty(); }));

    WindowHandle gone;
    {
        ScriptedWindow shortLived;
        gone = shortLived.handle();
        ASSERT_TRUE(setWindowTimer(gone, 2, 1ms));
    }
    // Destroying the window stopped its timer; both kill and set on the stale handle fail.
    EXPECT_FALSE(killWindowTimer(gone, 2));
    EXPECT_FALSE(setWindowTimer(gone, 2, 1ms));
    ScriptedWindow sentinel;
    setWindowTimer(sentinel.handle(), 1, 1ms);
    ASSERT_TRUE(processEventsUntil([&] { return sentinel.seen.size() >= 3; }));
    EXPECT_EQ(window.seen.size(), 1u);
}

TEST_F(MessageWindowTest, TimersCanOnlyBeSetOnTheWindowsThread)
{
    ScriptedWindow window;
    bool set = true;
    // The window was made on the test thread, so setting its timer from another thread fails.
    std::thread other([&] { set = setWindowTimer(window.handle(), 1, 1ms); });
    other.join();
    EXPECT_FALSE(set);
}

TEST_F(MessageWindowTest, ThreadTimerCallsBackOnTheCallingThreadUntilStopped)
{
    int ticks = 0;
    std::thread::id where;
    ThreadTimerId id = startThreadTimer(1ms, [&] {
        ++ticks;
        where = std::this_thread::get_id();
    });
    // A started timer gets a nonzero id, and the timer started after a stop gets a different id.
    EXPECT_NE(id, 0u);
    ASSERT_TRUE(processEventsUntil([&] { return ticks >= 3; }));
    EXPECT_EQ(where, std::this_thread::get_id());
    EXPECT_TRUE(stopThreadTimer(id));
    EXPECT_FALSE(stopThreadTimer(id));
    const int atStop = ticks;
    ScriptedWindow sentinel;
    setWindowTimer(sentinel.handle(), 1, 1ms);
    ASSERT_TRUE(processEventsUntil([&] { return sentinel.seen.size() >= 3; }));
    // The sentinel's three ticks give the stopped thread timer time to fire, had it still been
    // running.
    EXPECT_EQ(ticks, atStop);
    const ThreadTimerId next = startThreadTimer(1ms, [] {});
    EXPECT_NE(next, id);
    stopThreadTimer(next);
}

// A wait under a hold runs what it waits for (an admitted window, a window made meanwhile, a
// send from another thread) and nothing else of the thread's; the rest comes after it, each
// window's messages in their order, a due timer once.
TEST_F(MessageWindowTest, HoldRunsOnlyWhatItAdmitsAndTheRestAfterItInOrder)
{
    bool holding = false;
    std::vector<WParam> posts;
    int timerTicks = 0;
    int threadTicks = 0;
    bool ranInHold = false;
    bool sendInHold = false;
    ScriptedWindow other(WindowHandle::None, [&](ScriptedWindow &, Message &m) {
        if (m.id == Nested) {
            sendInHold = holding;
            return LResult(7);
        }
        ranInHold = ranInHold || holding;
        if (m.id == msg::Timer)
            ++timerTicks;
        else
            posts.push_back(m.wParam);
        return LResult(0);
    });
    ScriptedWindow admitted;
    const ThreadTimerId threadTimer = startThreadTimer(1ms, [&] {
        ranInHold = ranInHold || holding;
        ++threadTicks;
    });
    postMessage(other.handle(), Ping, 1);
    ASSERT_TRUE(setWindowTimer(other.handle(), 1, 1ms));
    {
        // While the hold lives, only the admitted window, a window made inside the hold and the
        // other thread's send run. The posts to other, its timer and the thread timer wait until
        // the hold ends.
        MessageHold hold({admitted.handle()});
        holding = true;
        postMessage(other.handle(), Ping, 2);
        ScriptedWindow made;
        postMessage(made.handle(), Ping);
        std::atomic<LResult> sent{0};
        std::thread sender([&] { sent = sendMessage(other.handle(), Nested); });
        // The admitted window's own timer shows that time passes: the held timers come due.
        ASSERT_TRUE(setWindowTimer(admitted.handle(), 1, 1ms));
        ASSERT_TRUE(processEventsUntil([&] { return admitted.seen.size() >= 5 && sent == 7; }));
        sender.join();
        killWindowTimer(admitted.handle(), 1);
        EXPECT_EQ(made.seen.size(), 1u);
        EXPECT_TRUE(sendInHold) << "a send from another thread is never held";
        holding = false;
    }
    // ranInHold would be set by any held post, window timer tick or thread timer tick that ran
    // while holding was true.
    EXPECT_FALSE(ranInHold);
    postMessage(other.handle(), Ping, 3);
    ASSERT_TRUE(processEventsUntil([&] { return posts.size() == 3 && timerTicks > 0 && threadTicks > 0; }));
    stopThreadTimer(threadTimer);
    killWindowTimer(other.handle(), 1);
    // Post 1 from before the hold, post 2 from inside it and post 3 from after it arrive in that
    // order. The timers are only checked to have fired after the hold.
    EXPECT_EQ(posts, (std::vector<WParam>{1, 2, 3})) << "held messages keep their order, before later ones";
}

TEST(RegisteredMessageTest, OneIdPerNameAboveTheFixedIds)
{
    // Registering the same name twice gives the same id, and a different name gets another id; the
    // id is at or above msg::RegisteredBase.
    const MessageId a = registerMessage("OnLogoClick");
    EXPECT_GE(a, msg::RegisteredBase);
    EXPECT_EQ(registerMessage("OnLogoClick"), a);
    EXPECT_NE(registerMessage("Another"), a);
}
