// The polls of a Qen device (fast-data page, periodic blocks) and the trend cycle, through the
// real link.
#include "tests/device/qen/qen_rig.h"

#include "device/qen/page_seq.h"
#include "device/qen/period_pages_seq.h"
#include "device/sequence.h"

#include <QDeadlineTimer>

namespace {

using namespace qen_testing;
using namespace std::chrono_literals;

// Lets the event loop run for a while: only where a test asserts that nothing happens.
void Idle(std::chrono::milliseconds time)
{
    processEventsUntil([] { return false; }, time);
}

std::vector<Recorder::Got> Packets(const Recorder &window)
{
    std::vector<Recorder::Got> out;
    for (const auto &g : window.of(WM_PARAMDATA))
        if (g.packet)
            out.push_back(g);
    return out;
}

template<class Device>
class Polls : public ::testing::Test {
protected:
    Polls() : rig(std::is_same_v<Device, CAutomatQen78> ? sim::qen78Unit() : sim::qenUnit()) {}
    void SetUp() override
    {
        // The poll's 500 ms and the 2000 ms retry run ten times faster.
        SetSequenceTimeDivisor(10);
        ASSERT_TRUE(rig.Start());
        rig.device->FastData(fastData.handle(), WM_PARAMDATA);
        rig.sim.clearTranscript();
    }
    void TearDown() override { SetSequenceTimeDivisor(1); }
    std::size_t FastPackets() const
    {
        std::size_t n = 0;
        for (const auto &g : fastData.of(WM_PARAMDATA))
            n += g.bytes ? 1 : 0;
        return n;
    }

    // No exchange of the polls or the trend cycle is under way and no request is out.
    bool Quiet() const
    {
        const CPgSeq *fast = rig.device ? rig.device->FastDataSeq() : nullptr;
        const CPeriodPagesSeq *pages = rig.device ? rig.device->PeriodPagesSeq() : nullptr;
        return (!fast || !fast->IsBusy()) && (!pages || pages->Status() != CPeriodPagesSeq::Running)
               && (!rig.device || !rig.device->IsTrendCycleRunning()) && rig.broker->PendingKeys().empty();
    }
    // Waits until it is quiet and stays so once everything posted meanwhile has been handled:
    // what was under way has ended, and a test may then assert that nothing more happens.
    bool Settle()
    {
        const QDeadlineTimer deadline(std::chrono::seconds(30));
        while (!deadline.hasExpired()) {
            if (processEventsUntil([&] { return Quiet(); }) && testing_support::deliverPosted() && Quiet())
                return true;
        }
        return false;
    }

    QenRig<Device> rig;
    Recorder fastData;
    Recorder periodic;
};

using Qen78Polls = Polls<CAutomatQen78>;
using QenPolls = Polls<CAutomatQen>;

TEST_F(Qen78Polls, FastDataAndPeriodicBlocksArriveAtTheirPeriods)
{
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return FastPackets() >= 3 && periodic.count(WM_PERIODICDATA) >= 3; }));
    const auto packet = *fastData.of(WM_PARAMDATA)[0].bytes;
    EXPECT_EQ(packet.size(), 32);
    EXPECT_EQ(packet.left(2), Bytes({0, 0}));
    // The main frame hears the phase and state of every packet.
    bool frameTold = false;
    for (const auto &r : rig.frame.received)
        frameTold = frameTold || r.id == WM_PERIODICDATA;
    EXPECT_TRUE(frameTold);
    // The three block pointers are read once; later cycles read the blocks where they are.
    EXPECT_EQ(rig.CountOnWire("read-eeprom 176 2"), 1u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 186 2"), 1u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 188 2"), 1u);
    EXPECT_GE(rig.CountOnWire("read-node 84/1 +0 30"), 3u);
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
    // Starting again replaces both polls.
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    EXPECT_NE(rig.device->FastDataSeq(), nullptr);
    EXPECT_NE(rig.device->PeriodPagesSeq(), nullptr);
}

TEST_F(QenPolls, TheQenPollsReadPage80AndItsOwnBlocks)
{
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return FastPackets() >= 2 && periodic.count(WM_PERIODICDATA) >= 2; }));
    EXPECT_EQ(rig.CountOnWire("read-eeprom 48 2"), 1u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 58 2"), 1u);
    EXPECT_EQ(rig.CountOnWire("read-eeprom 60 2"), 1u);
    EXPECT_GE(rig.CountOnWire("read-node 80/1 +0 30"), 2u);
}

TEST_F(Qen78Polls, ExclusiveModeHoldsBothPolls)
{
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return periodic.count(WM_PERIODICDATA) >= 1; }));
    rig.frame.exclusive = true;
    ASSERT_TRUE(Settle());
    rig.sim.clearTranscript();
    Idle(300ms);
    EXPECT_TRUE(rig.WireOnce().empty());
    rig.frame.exclusive = false;
    const std::size_t before = periodic.count(WM_PERIODICDATA);
    ASSERT_TRUE(processEventsUntil([&] { return periodic.count(WM_PERIODICDATA) > before + 1; }));
}

// Exclusive mode that comes and goes between two ticks drops the cycle it met, and only that
// one: the next tick starts a new cycle.
TEST_F(Qen78Polls, AShortExclusiveEpisodeDropsOneCycleOnly)
{
    // A poll of its own at a period long beside the episode.
    auto *poll = new CPgSeq(rig.device.get());
    ASSERT_EQ(poll->Start(true, nullptr, 84, 5000), 0);
    ASSERT_TRUE(poll->IsBusy()) << "the first cycle starts at once";
    rig.frame.exclusive = true;
    ASSERT_TRUE(testing_support::deliverPosted());
    rig.frame.exclusive = false;
    ASSERT_TRUE(processEventsUntil([&] { return !poll->IsBusy(); }));
    ASSERT_TRUE(processEventsUntil([&] { return rig.CountOnWire("read-node 84/1 +0 30") >= 1; }));
    poll->DestroyWindow();
}

// Exclusive mode that begins between the tick that starts a cycle and the cycle's first step
// holds that cycle; the first tick after it starts the cycle.
TEST_F(Qen78Polls, ExclusiveModeBeforeTheFirstStepOfACycleHoldsItOnly)
{
    auto *poll = new CPeriodPagesSeq(rig.device.get());
    ASSERT_EQ(poll->Start(periodic.handle(), WM_PERIODICDATA, true, nullptr, 100), 0);
    rig.frame.exclusive = true;
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(poll->Status(), CPeriodPagesSeq::Interrupted);
    rig.frame.exclusive = false;
    EXPECT_TRUE(processEventsUntil([&] { return periodic.count(WM_PERIODICDATA) >= 1; }));
    poll->DestroyWindow();
}

TEST_F(Qen78Polls, AShortPageEndsItsCycleAndThePollGoesOn)
{
    rig.sim.withUnit([](sim::UnitModel &u) { u.pages[84].resize(10); });
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.CountOnWire("read-node 84/1 +0 30") >= 3; }));
    EXPECT_EQ(FastPackets(), 0u);
    EXPECT_TRUE(rig.frame.logContains("Unexpected string length: 10,(expected is >14) canceling."));
}

// A link that fails while the polls run: they rest, report, and come back once the link is
// there again, instead of stopping for good.
TEST_F(Qen78Polls, ALinkThatFailsLetsThePollsRestAndComeBack)
{
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return FastPackets() >= 1; }));
    rig.sim.addFault(sim::namedFault("silence")->always());
    ASSERT_TRUE(processEventsUntil([&] { return !rig.broker->IsComOpen(); }));
    ASSERT_TRUE(processEventsUntil([&] { return rig.frame.logContains("COM-Port changed!"); }));
    EXPECT_NE(rig.device->FastDataSeq(), nullptr);
    EXPECT_NE(rig.device->PeriodPagesSeq(), nullptr);

    rig.sim.clearFaults();
    ASSERT_TRUE(rig.broker->ComInit(rig.frame.handle(), rig.Port));
    const std::size_t packets = FastPackets();
    const std::size_t cycles = periodic.count(WM_PERIODICDATA);
    ASSERT_TRUE(processEventsUntil(
        [&] { return FastPackets() > packets + 1 && periodic.count(WM_PERIODICDATA) > cycles + 1; }));
}

TEST_F(Qen78Polls, TheStopFlagEndsThePolls)
{
    ASSERT_EQ(rig.device->StartPeriodicData(periodic.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(processEventsUntil([&] { return FastPackets() >= 1; }));
    rig.device->m_bStop = true;
    ASSERT_TRUE(processEventsUntil(
        [&] { return !rig.device->FastDataSeq()->IsPolling() && !rig.device->PeriodPagesSeq()->IsPolling(); }));
    EXPECT_TRUE(rig.frame.logContains("Stopping sequence"));
    // A cycle under way when the flag came ends first.
    ASSERT_TRUE(Settle());
    rig.sim.clearTranscript();
    Idle(200ms);
    EXPECT_TRUE(rig.WireOnce().empty());
}

int Key(int nParNr, int nIx)
{
    return nParNr * 255 + nIx;
}

TEST_F(Qen78Polls, TrendAndTriggerShareOneCycleAndEachKeyIsReadOnce)
{
    Recorder trend;
    Recorder trigger;
    const std::vector<std::uint32_t> trendKeys{std::uint32_t(Key(961, 0)), std::uint32_t(Key(281, 0)),
                                               std::uint32_t(Key(280, 0))};
    const std::vector<std::uint32_t> triggerKeys{std::uint32_t(Key(280, 0)), std::uint32_t(Key(113, 0))};
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, trendKeys, 20), 0);
    ASSERT_EQ(rig.device->StartParamData(trigger.handle(), 0, false, triggerKeys, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 2 && Packets(trigger).size() >= 2; }));

    const auto first = *Packets(trend)[1].packet;
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].nParNr, 961);
    EXPECT_EQ(first[1].nParNr, 281);
    EXPECT_EQ(first[1].sValue, Bytes({0x07}));
    EXPECT_EQ(first[2].nParNr, 280);
    // The unit keeps 280 high byte first (01 2C); the trend gets it as every page does.
    EXPECT_EQ(first[2].sValue, Bytes({0x2C, 0x01}));
    EXPECT_EQ(Packets(trend)[1].lParam, 0) << "the link is up";
    const auto triggered = *Packets(trigger)[1].packet;
    ASSERT_EQ(triggered.size(), 2u);
    EXPECT_EQ(triggered[0].nParNr, 280);
    EXPECT_EQ(triggered[1].nParNr, 113);

    // One read per key and cycle, in the order of the merged keys; 961 comes from the image.
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(rig.CountOnWire("read 961"), 0u);
    for (std::size_t i = 0; i + 2 < wire.size(); i += 3)
        EXPECT_EQ(std::vector<std::string>(wire.begin() + static_cast<long>(i), wire.begin() + static_cast<long>(i) + 3),
                  (std::vector<std::string>{"read 281[0]", "read 280[0]", "read 113[0]"}));

    EXPECT_EQ(rig.device->StopParamData(platform::WindowHandle::None, 0, true), 0);
    const std::size_t triggers = Packets(trigger).size();
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trigger).size() > triggers + 1; }));
    EXPECT_EQ(rig.device->StopParamData(platform::WindowHandle::None, 0, false), 0);
    ASSERT_TRUE(Settle());
    rig.sim.clearTranscript();
    Idle(150ms);
    EXPECT_TRUE(rig.WireOnce().empty());
}

// Ticks keep coming while the last read of a cycle is on the line: the cycle is still running,
// and none of them may start the next one into its packets.
TEST_F(Qen78Polls, ACycleWhoseLastReadIsLateStaysOneCycle)
{
    Recorder trend;
    Recorder trigger;
    // Late, yet within the link's response time-out: the read is answered, not repeated.
    rig.sim.addFault(sim::namedFault("late-reply")->onParameter(113).lasting(100ms).times(2));
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, {std::uint32_t(Key(281, 0))}, 20), 0);
    ASSERT_EQ(rig.device->StartParamData(trigger.handle(), 0, false, {std::uint32_t(Key(113, 0))}, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 3 && Packets(trigger).size() >= 3; }));
    EXPECT_EQ(rig.device->StopParamData(platform::WindowHandle::None, 0, true), 0);
    EXPECT_EQ(rig.device->StopParamData(platform::WindowHandle::None, 0, false), 0);
    for (const auto &p : Packets(trend)) {
        ASSERT_EQ(p.packet->size(), 1u);
        EXPECT_EQ((*p.packet)[0].nParNr, 281);
    }
    for (const auto &p : Packets(trigger)) {
        ASSERT_EQ(p.packet->size(), 1u);
        EXPECT_EQ((*p.packet)[0].nParNr, 113);
    }
}

TEST_F(Qen78Polls, AFailedTrendReadIsNoValueAndTheCycleGoesOn)
{
    Recorder trend;
    rig.sim.addFault(sim::namedFault("refused")->onParameter(281).always());
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, {std::uint32_t(Key(281, 0))}, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 3; }));
    const auto packet = *Packets(trend)[0].packet;
    ASSERT_EQ(packet.size(), 1u);
    EXPECT_EQ(packet[0].sValue, rig.device->InvalidValue(281, 0).mid(1));
    EXPECT_NE(packet[0].sValue, Bytes({0x00}));
    rig.device->StopParamData(platform::WindowHandle::None, 0, true);
}

TEST_F(Qen78Polls, WithTheDeviceGoneTheCycleIsDroppedAndComesBack)
{
    Recorder trend;
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true,
                                         {std::uint32_t(Key(961, 0)), std::uint32_t(Key(281, 0))}, 20),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 1; }));
    rig.frame.status = 0;
    Idle(60ms);
    const std::size_t packets = Packets(trend).size();
    Idle(100ms);
    EXPECT_LE(Packets(trend).size(), packets + 1);
    rig.frame.status = 2;
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() > packets + 2; }));
    rig.device->StopParamData(platform::WindowHandle::None, 0, true);
}

TEST_F(Qen78Polls, ExclusiveModeDropsTheTrendCycle)
{
    Recorder trend;
    rig.frame.exclusive = true;
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, {std::uint32_t(Key(281, 0))}, 20), 0);
    Idle(150ms);
    EXPECT_TRUE(Packets(trend).empty());
    EXPECT_TRUE(rig.WireOnce().empty());
    rig.frame.exclusive = false;
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 1; }));
    rig.device->StopParamData(platform::WindowHandle::None, 0, true);
}

// The frame keeps a replaced device object until the next replacement: each object has its own
// trend timer, and what the old one is told (a stop, its stop flag) leaves the new one's alone.
TEST_F(Qen78Polls, TwoDeviceObjectsHaveATrendTimerEach)
{
    CAutomatQen78 successor;
    successor.Init(rig.parent.handle(), rig.frame.handle(), true, CStringB(), rig.broker.get());
    Recorder oldTrend;
    Recorder newTrend;
    const std::vector<std::uint32_t> keys{std::uint32_t(Key(281, 0))};
    ASSERT_EQ(rig.device->StartParamData(oldTrend.handle(), 0, true, keys, 20), 0);
    ASSERT_EQ(successor.StartParamData(newTrend.handle(), 0, true, keys, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(oldTrend).size() >= 1 && Packets(newTrend).size() >= 1; }));

    EXPECT_EQ(rig.device->StopParamData(platform::WindowHandle::None, 0, true), 0);
    rig.device->m_bStop = true;
    const std::size_t before = Packets(newTrend).size();
    ASSERT_TRUE(processEventsUntil([&] { return Packets(newTrend).size() >= before + 2; }));
    EXPECT_EQ(successor.StopParamData(platform::WindowHandle::None, 0, true), 0);
    ASSERT_TRUE(Settle());
}

// A device object taken out of service reads no more trend values, though nobody stopped them.
TEST_F(Qen78Polls, ADeviceObjectOutOfServiceStopsItsTrend)
{
    Recorder trend;
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, {std::uint32_t(Key(281, 0))}, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 1; }));
    rig.device->m_bStop = true;
    ASSERT_TRUE(Settle());
    rig.sim.clearTranscript();
    Idle(100ms);
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST_F(Qen78Polls, ADeviceObjectThatGoesTakesItsTrendTimerAlong)
{
    Recorder trend;
    ASSERT_EQ(rig.device->StartParamData(trend.handle(), 0, true, {std::uint32_t(Key(281, 0))}, 20), 0);
    ASSERT_TRUE(processEventsUntil([&] { return Packets(trend).size() >= 1; }));
    rig.device.reset();
    ASSERT_TRUE(Settle());
    rig.sim.clearTranscript();
    Idle(100ms);
    EXPECT_TRUE(rig.WireOnce().empty());
}

} // namespace
