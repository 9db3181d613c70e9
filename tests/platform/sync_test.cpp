/*
 * Tests the event, critical-section and thread wrappers. A manual event stays set and releases
 * every waiter until it is reset. An auto event releases one waiter per set and clears itself,
 * also when taken through waitAny, which answers the index of a set event or -1 on time-out. The
 * thread tests run work that watches either the stop token or the stop event. They check that
 * stop() ends both, that a stopped thread restarts with clear stop state, and that a refused
 * creation comes back as false.
 */
#include "platform/sync.h"
#include "platform/thread.h"
#include "tests/common/thread_creation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include <unistd.h>

using namespace platform;
using namespace std::chrono_literals;

TEST(EventTest, TimedWaitOnAClearEventTimesOut)
{
    Event manual(Event::Reset::Manual);
    EXPECT_FALSE(manual.wait(1ms));
    EXPECT_FALSE(manual.isSet());
}

TEST(EventTest, ManualEventStaysSetUntilReset)
{
    Event e(Event::Reset::Manual);
    e.set();
    e.set();
    EXPECT_TRUE(e.wait(0ms));
    EXPECT_TRUE(e.wait(0ms));
    e.reset();
    EXPECT_FALSE(e.wait(0ms));
}

TEST(EventTest, AutoEventReleasesExactlyOneWaiterPerSet)
{
    Event e(Event::Reset::Auto);
    std::atomic<int> woken{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i) {
        waiters.emplace_back([&] {
            while (!stop) {
                // Short 5 ms waits let each waiter see stop and leave once the test ends.
                if (e.wait(5ms))
                    ++woken;
            }
        });
    }
    for (int i = 0; i < 3; ++i) {
        // Waiting for the count to move before the next set keeps two sets from landing while the
        // event is still set, which would release only one waiter.
        const int before = woken;
        e.set();
        while (woken == before)
            std::this_thread::yield();
    }
    stop = true;
    for (auto &w : waiters)
        w.join();
    // Three sets give exactly three wake-ups, and nothing is left set.
    EXPECT_EQ(woken, 3);
    EXPECT_FALSE(e.isSet());
}

TEST(EventTest, ManualEventReleasesEveryWaiter)
{
    Event e(Event::Reset::Manual);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 4; ++i)
        waiters.emplace_back([&] {
            if (e.wait())
                ++woken;
        });
    e.set();
    for (auto &w : waiters)
        w.join();
    EXPECT_EQ(woken, 4);
}

TEST(EventTest, WaitAnyAnswersTheIndexOfTheSetEventOrMinusOne)
{
    Event a(Event::Reset::Auto), b(Event::Reset::Manual, true);
    Event *both[] = {&a, &b};
    // b is created set, so index 1 comes back even with zero wait.
    EXPECT_EQ(waitAny(both, 0ms), 1);
    b.reset();
    // -1 means the time ran out with neither event set.
    EXPECT_EQ(waitAny(both, 1ms), -1);
    std::thread setter([&] { a.set(); });
    EXPECT_EQ(waitAny(both), 0);
    setter.join();
    EXPECT_FALSE(a.isSet()) << "an auto event is consumed by waitAny";
}

TEST(CriticalSectionTest, TheOwnerTakesItAgainAndOthersWaitUntilItIsReleasedAsOftenAsTaken)
{
    CriticalSection cs;
    // Checks from a second thread whether the section is free to others; the thread is joined
    // before the result is used.
    auto anotherThreadGetsIt = [&] {
        bool got = false;
        std::thread other([&] {
            got = cs.try_lock();
            if (got)
                cs.unlock();
        });
        other.join();
        return got;
    };
    cs.lock();
    // The broker takes the link lock again in calls it makes itself.
    ASSERT_TRUE(cs.try_lock());
    cs.unlock();
    EXPECT_FALSE(anotherThreadGetsIt()) << "still held once";
    cs.unlock();
    EXPECT_TRUE(anotherThreadGetsIt());
}

TEST(EventTest, WaitingOnADescriptorThatIsNoEventIsAnError)
{
    // The write end of a pipe without a reader polls as an error; a closed descriptor as invalid.
    for (const bool closed : {false, true}) {
        // The event's descriptor is swapped under it, first for a pipe write end whose reader is
        // closed, then closed outright. Both must make waitAny throw system_error rather than wait
        // out the 200 ms.
        Event e(Event::Reset::Manual);
        // A duplicate kept aside lets the event's own descriptor be restored afterwards.
        const int kept = ::dup(e.fd());
        int pipeEnds[2];
        ASSERT_EQ(::pipe(pipeEnds), 0);
        ::close(pipeEnds[0]);
        if (closed)
            ::close(e.fd());
        else
            ::dup2(pipeEnds[1], e.fd());
        Event *events[] = {&e};
        EXPECT_THROW(waitAny(events, 200ms), std::system_error) << "closed " << closed;
        // The event's descriptor is its own again before it closes it.
        ::dup2(kept, e.fd());
        ::close(kept);
        ::close(pipeEnds[1]);
    }
}

TEST(ThreadTest, StopsCooperativelyThroughTokenAndEvent)
{
    Thread byToken("token"), byEvent("event");
    std::atomic<bool> tokenDone{false}, eventDone{false};
    ASSERT_TRUE(byToken.start([&](Thread &self) {
        while (!self.stopRequested())
            std::this_thread::yield();
        tokenDone = true;
    }));
    ASSERT_TRUE(byEvent.start([&](Thread &self) {
        self.stopEvent().wait();
        eventDone = true;
    }, Thread::Priority::AboveNormal));
    EXPECT_FALSE(byToken.start([](Thread &) {})) << "a running thread is not started twice";
    byToken.stop();
    byEvent.stop();
    EXPECT_TRUE(tokenDone);
    EXPECT_TRUE(eventDone);
    EXPECT_FALSE(byToken.isRunning());

    // A stopped thread can run again with a fresh stop state.
    std::atomic<bool> ranAgain{false};
    Event ran(Event::Reset::Manual);
    ASSERT_TRUE(byEvent.start([&](Thread &self) {
        // Both stop signals must read clear in the new run.
        ranAgain = !self.stopRequested() && !self.stopEvent().isSet();
        ran.set();
    }));
    ran.wait();
    byEvent.stop();
    EXPECT_TRUE(ranAgain);
}

TEST(ThreadTest, AThreadTheSystemCannotCreateIsReportedNotThrown)
{
    Thread t("refused");
    {
        // While this guard lives, thread creation fails. After it ends, the same object must start
        // normally.
        testing_support::ThreadCreationRefused refused;
        EXPECT_FALSE(t.start([](Thread &) {}));
    }
    EXPECT_FALSE(t.isRunning());
    EXPECT_TRUE(t.start([](Thread &) {}));
    t.stop();
}

TEST(ThreadTest, CurrentStopTokenBelongsToThePlatformThread)
{
    // The test's own thread is no platform Thread, so its token cannot be stopped.
    EXPECT_FALSE(Thread::currentStopToken().stop_possible());
    Thread t("tok");
    std::atomic<bool> possible{false};
    t.start([&](Thread &) { possible = Thread::currentStopToken().stop_possible(); });
    t.stop();
    EXPECT_TRUE(possible);
}

TEST(ThreadTest, LoweringThePriorityIsAllowed)
{
    // Runs on a plain std::thread, so only that thread's priority changes.
    std::thread t([] { EXPECT_TRUE(setCurrentThreadPriority(Thread::Priority::BelowNormal)); });
    t.join();
}
