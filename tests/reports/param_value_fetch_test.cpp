/*
 * Tests how a fetch object reads one parameter value, keyed by number and index, by asking a
 * device through a request callback and waiting a bounded time for the answer message posted to
 * its own window. ScriptedDevice posts answers the test queued, before the request returns.
 * SlowDevice posts each answer from a timer after a delay and counts the reads still unanswered.
 * The tests check that an answer fills a value only when its key and complement match. They also
 * check that stale answers are counted as dropped, and that read ahead asks each key once and
 * limits the reads in flight. The last test checks that other windows' messages wait until a fetch
 * ends.
 */
#include "reports/param_value_fetch.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

// MakeInverse fills the complement that travels with the value; flipping a bit of sValueInv
// afterwards, as one test does, makes the answer fail the fetch's check.
std::unique_ptr<CParamData> Answer(int number, int index, const QByteArray &value)
{
    auto data = std::make_unique<CParamData>();
    data->nParNr = number;
    data->nParIdx = index;
    data->sValue = value;
    data->MakeInverse();
    return data;
}

void Post(platform::WindowHandle to, std::unique_ptr<CParamData> data)
{
    // The answer travels as an owned payload, so the message, not the caller, holds it once
    // posted.
    platform::postMessage(to, WM_PARAMVALUE, 0, 4, platform::Payload::owned(std::move(data)));
}

// A device whose answers the test decides: each read queues what the test put ready for it.
struct ScriptedDevice {
    struct Read {
        platform::WindowHandle receiver;
        int number;
        int index;
    };

    CParamValueFetch::Request request()
    {
        // Every read is recorded, even one that does not start; returning false tells the fetch
        // the read never began. The queued answers are posted before returning, so they already
        // wait in the queue when the fetch starts waiting.
        return [this](platform::WindowHandle receiver, platform::MessageId reply, int number, int index) {
            EXPECT_EQ(reply, WM_PARAMVALUE);
            reads.push_back({receiver, number, index});
            if (!starts)
                return false;
            // All queued answers go out in the order the test queued them, whatever parameter they
            // belong to; the late-answer test relies on the stale answer arriving ahead of the
            // awaited one.
            for (auto &answer : ready)
                Post(receiver, std::move(answer));
            ready.clear();
            return true;
        };
    }

    // Set to false to make every request fail to start.
    bool starts = true;
    std::vector<std::unique_ptr<CParamData>> ready;
    std::vector<Read> reads;
};

TEST(ParamValueFetch, AnswerOfTheParameterAskedForFillsTheValue)
{
    ScriptedDevice device;
    // The answer is already queued when the read returns, so the ten-second bound is never
    // reached.
    CParamValueFetch fetch(device.request(), 10s);
    device.ready.push_back(Answer(101, 0, "QEN-SIM"));
    const CParamData value = fetch.Fetch(101, 0);
    EXPECT_EQ(value.sValue, QByteArray("QEN-SIM"));
    EXPECT_EQ(value.nParNr, 101);
    ASSERT_EQ(device.reads.size(), 1u);
    // The fetch names its own window as the receiver of the answer.
    EXPECT_EQ(device.reads[0].receiver, fetch.handle());
}

TEST(ParamValueFetch, LateAnswerNeverFillsTheNextParametersPlace)
{
    ScriptedDevice device;
    // Nothing is queued for the first read, so it waits out the 100 ms bound and gives an empty
    // value.
    CParamValueFetch fetch(device.request(), 100ms);

    // The burner ID is read but its answer comes only after the wait.
    EXPECT_TRUE(fetch.Fetch(113, 0).sValue.isEmpty()) << "no value in time is no value";

    // It arrives while the next parameter is awaited, just before that one's own answer.
    device.ready.push_back(Answer(113, 0, "BURNER-7"));
    device.ready.push_back(Answer(922, 1, "42"));
    const CParamData load = fetch.Fetch(922, 1);
    EXPECT_EQ(load.nParNr, 922);
    EXPECT_EQ(load.nParIdx, 1);
    EXPECT_EQ(load.sValue, QByteArray("42"));
    // Only the late answer for 113 is counted; the answer for 922 is taken.
    EXPECT_EQ(fetch.DroppedAnswers(), 1);
}

TEST(ParamValueFetch, AnswersForAnotherIndexOrWithBrokenComplementsAreDropped)
{
    ScriptedDevice device;
    // Neither queued answer may be taken: one has index 2 instead of 1, the other has a damaged
    // complement. After the 30 ms bound the value is empty and both count as dropped.
    CParamValueFetch fetch(device.request(), 30ms);
    device.ready.push_back(Answer(701, 2, "E12"));
    auto broken = Answer(701, 1, "E99");
    broken->sValueInv[0] = static_cast<char>(broken->sValueInv[0] ^ 1);
    device.ready.push_back(std::move(broken));
    EXPECT_TRUE(fetch.Fetch(701, 1).sValue.isEmpty());
    EXPECT_EQ(fetch.DroppedAnswers(), 2);
}

TEST(ParamValueFetch, AnswerAfterTheWaitIsDroppedWhenItComes)
{
    ScriptedDevice device;
    CParamValueFetch fetch(device.request(), 1ms);
    // With a 1 ms bound the fetch gives up at once. The answer posted afterwards is still counted
    // as dropped when the event loop delivers it between fetches.
    EXPECT_TRUE(fetch.Fetch(961, 0).sValue.isEmpty());
    Post(fetch.handle(), Answer(961, 0, "3"));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return fetch.DroppedAnswers() == 1; }));

    device.ready.push_back(Answer(961, 0, "4"));
    EXPECT_EQ(fetch.Fetch(961, 0).sValue, QByteArray("4")) << "a new read gets its own answer";
}

TEST(ParamValueFetch, ReadThatDoesNotStartGivesNoValueAtOnce)
{
    ScriptedDevice device;
    // A read that does not start ends the fetch at once despite the ten-second bound, and the
    // single recorded read shows it is not retried.
    device.starts = false;
    CParamValueFetch fetch(device.request(), 10s);
    EXPECT_TRUE(fetch.Fetch(101, 0).sValue.isEmpty());
    EXPECT_EQ(device.reads.size(), 1u);
}

// A device on a slow line: each read is answered a while after it was asked for, as the link
// delivers it, far beyond a single fetch's short wait.
struct SlowDevice {
    CParamValueFetch::Request request()
    {
        // Each answer's value is number * 10 + index as text, e.g. 922 and 1 give "9221". Keys in
        // silent stay outstanding forever, because only the timer decrements the count.
        return [this](platform::WindowHandle receiver, platform::MessageId, int number, int index) {
            ++asked;
            ++outstanding;
            mostOutstanding = std::max(mostOutstanding, outstanding);
            if (silent.count({number, index}))
                return true;
            QTimer::singleShot(delay, [this, receiver, number, index] {
                --outstanding;
                Post(receiver, Answer(number, index, QByteArray::number(number * 10 + index)));
            });
            return true;
        };
    }

    // Time from a read to its answer.
    std::chrono::milliseconds delay{60};
    // Keys whose reads start but are never answered.
    std::set<std::pair<int, int>> silent;
    int asked = 0;
    int outstanding = 0;
    // Highest number of reads unanswered at the same moment.
    int mostOutstanding = 0;
};

TEST(ParamValueFetch, ValuesReadAheadAreTakenAsTheyCameWithoutAnotherRead)
{
    SlowDevice device;
    CParamValueFetch fetch(device.request(), 5ms);
    // The repeated key 101/0 is read only once, so the device sees three reads.
    fetch.FetchAhead({{101, 0}, {922, 1}, {101, 0}, {545, 3}});
    EXPECT_EQ(device.asked, 3) << "each value is read once";
    EXPECT_EQ(fetch.Fetch(922, 1).sValue, QByteArray("9221"));
    EXPECT_EQ(fetch.Fetch(545, 3).sValue, QByteArray("5453"));
    EXPECT_EQ(fetch.Fetch(101, 0).sValue, QByteArray("1010"));
    // A value fetched twice is served both times from what the read ahead took, with no fourth
    // read.
    EXPECT_EQ(fetch.Fetch(101, 0).sValue, QByteArray("1010")) << "a value printed twice";
    EXPECT_EQ(device.asked, 3);
    EXPECT_EQ(fetch.DroppedAnswers(), 0);
}

TEST(ParamValueFetch, ReadAheadKeepsOnlyAFewDozenReadsWaitingAtOnce)
{
    SlowDevice device;
    device.delay = 5ms;
    CParamValueFetch fetch(device.request(), 5ms);
    std::vector<CParamValueFetch::Key> values;
    // Three times as many keys as AheadReads, numbers 300 upwards, index 0; key 300 expects
    // "3000".
    for (int number = 300; number < 300 + 3 * static_cast<int>(CParamValueFetch::AheadReads); ++number)
        values.emplace_back(number, 0);
    fetch.FetchAhead(values);
    EXPECT_EQ(device.asked, static_cast<int>(values.size()));
    // The read ahead waits for answers before asking for more, so no more than AheadReads reads
    // are ever unanswered at once.
    EXPECT_LE(device.mostOutstanding, static_cast<int>(CParamValueFetch::AheadReads));
    for (const auto &[number, index] : values)
        EXPECT_EQ(fetch.Fetch(number, index).sValue, QByteArray::number(number * 10)) << number;
}

TEST(ParamValueFetch, ValueThatNeverComesIsNoValueAndItsLateAnswerTakesNoPlace)
{
    SlowDevice device;
    device.silent = {{113, 0}};
    CParamValueFetch fetch(device.request(), 5ms);
    // The second argument bounds how long the read ahead waits; 113/0 is silent, so it ends by
    // that bound.
    fetch.FetchAhead({{113, 0}, {101, 0}}, 100ms);
    EXPECT_EQ(fetch.Fetch(101, 0).sValue, QByteArray("1010"));
    EXPECT_TRUE(fetch.Fetch(113, 0).sValue.isEmpty()) << "no value once the bound has passed";

    // The answer that never came in time turns up during the next report's read ahead.
    Post(fetch.handle(), Answer(113, 0, "BURNER-7"));
    device.silent.clear();
    fetch.FetchAhead({{101, 0}});
    EXPECT_EQ(fetch.DroppedAnswers(), 1);
    const CParamData again = fetch.Fetch(113, 0);
    // Now that 113/0 is no longer silent, a fresh read may answer "1130" or not in time; either
    // way the old "BURNER-7" must not appear.
    EXPECT_TRUE(again.sValue.isEmpty() || again.sValue == QByteArray("1130"))
        << "never the late answer of the report before";
}

// Another window of the program, busy with its own messages while a report is fetched.
class BusyWindow : public platform::MessageWindow {
public:
    bool fetching = false;
    int handled = 0;
    int handledWhileFetching = 0;

protected:
    // Counts every message, and separately those handled while the test marks a fetch as running.
    platform::LResult windowProc(platform::Message &) override
    {
        ++handled;
        handledWhileFetching += fetching ? 1 : 0;
        return 0;
    }
};

// While a fetch waits for the line, only its answers and the messages of the reads' carriers
// run: another window's messages and timer, posted before or during the wait, come after it.
TEST(ParamValueFetch, OtherWindowsMessagesWaitUntilTheFetchIsOver)
{
    BusyWindow other;
    BusyWindow broker;
    SlowDevice device;
    CParamValueFetch::Request slowRead = device.request();
    // Each read first posts one message to each window, then reads through the slow device. The
    // third argument names broker as a window whose messages may still run during the waits.
    CParamValueFetch fetch(
        [&](platform::WindowHandle receiver, platform::MessageId reply, int number, int index) {
            platform::postMessage(other.handle(), WM_USER + 1);
            platform::postMessage(broker.handle(), WM_USER + 1);
            return slowRead(receiver, reply, number, index);
        },
        200ms, [&] { return std::vector{broker.handle()}; });
    // One message and a 1 ms timer are queued before any fetch starts.
    platform::postMessage(other.handle(), WM_USER + 1);
    ASSERT_TRUE(platform::setWindowTimer(other.handle(), 1, 1ms));

    other.fetching = broker.fetching = true;
    fetch.FetchAhead({{101, 0}, {922, 1}});
    // 545/3 was not read ahead, so this fetch starts its own read.
    EXPECT_EQ(fetch.Fetch(545, 3).sValue, QByteArray("5453")) << "read now, past the read ahead";
    other.fetching = broker.fetching = false;
    EXPECT_EQ(fetch.Fetch(922, 1).sValue, QByteArray("9221"));
    EXPECT_EQ(other.handledWhileFetching, 0);
    // Three reads post three messages to broker: 101/0, 922/1 and 545/3. The second fetch of 922/1
    // is served from the read ahead without a read.
    EXPECT_EQ(broker.handled, 3) << "the carrier's messages run during the waits";

    // other receives the message posted at the start plus three posted by the reads, four in all,
    // so reaching five also needs at least one timer tick.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return other.handled >= 5; }))
        << "the held messages and a tick come after the fetch";
    platform::killWindowTimer(other.handle(), 1);
}

} // namespace
