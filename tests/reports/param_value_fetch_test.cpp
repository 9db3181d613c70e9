#include "reports/param_value_fetch.h"

#include "foundation/window_messages.h"
#include "tests/common/wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace std::chrono_literals;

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
        return [this](platform::WindowHandle receiver, platform::MessageId reply, int number, int index) {
            EXPECT_EQ(reply, WM_PARAMVALUE);
            reads.push_back({receiver, number, index});
            if (!starts)
                return false;
            for (auto &answer : ready)
                Post(receiver, std::move(answer));
            ready.clear();
            return true;
        };
    }

    bool starts = true;
    std::vector<std::unique_ptr<CParamData>> ready;
    std::vector<Read> reads;
};

TEST(ParamValueFetch, AnswerOfTheParameterAskedForFillsTheValue)
{
    ScriptedDevice device;
    CParamValueFetch fetch(device.request(), 10s);
    device.ready.push_back(Answer(101, 0, "QEN-SIM"));
    const CParamData value = fetch.Fetch(101, 0);
    EXPECT_EQ(value.sValue, QByteArray("QEN-SIM"));
    EXPECT_EQ(value.nParNr, 101);
    ASSERT_EQ(device.reads.size(), 1u);
    EXPECT_EQ(device.reads[0].receiver, fetch.handle());
}

TEST(ParamValueFetch, LateAnswerNeverFillsTheNextParametersPlace)
{
    ScriptedDevice device;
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
    EXPECT_EQ(fetch.DroppedAnswers(), 1);
}

TEST(ParamValueFetch, AnswersForAnotherIndexOrWithBrokenComplementsAreDropped)
{
    ScriptedDevice device;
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
    EXPECT_TRUE(fetch.Fetch(961, 0).sValue.isEmpty());
    Post(fetch.handle(), Answer(961, 0, "3"));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return fetch.DroppedAnswers() == 1; }));

    device.ready.push_back(Answer(961, 0, "4"));
    EXPECT_EQ(fetch.Fetch(961, 0).sValue, QByteArray("4")) << "a new read gets its own answer";
}

TEST(ParamValueFetch, ReadThatDoesNotStartGivesNoValueAtOnce)
{
    ScriptedDevice device;
    device.starts = false;
    CParamValueFetch fetch(device.request(), 10s);
    EXPECT_TRUE(fetch.Fetch(101, 0).sValue.isEmpty());
    EXPECT_EQ(device.reads.size(), 1u);
}

} // namespace
