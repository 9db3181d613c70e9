// The Vut periodic data and trend list, end to end through the link against the simulated
// unit.

#include "device/vut/periodic_data_seq.h"
#include "device/vut/trend_data_seq.h"

#include "tests/device/vut/vut_rig.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

// Loads the pages and logs in at level 2 before each test. It then clears the transcript, so the
// wire shows only what the sequence under test sends.
struct PollRig : VutRig {
    PollRig()
    {
        LoadPages();
        LogInAt(2);
        sim.clearTranscript();
    }
    // Counts exact matches of one wire line, not prefixes.
    std::size_t CountOnWire(const std::string &call) const
    {
        const auto wire = WireOnce();
        return static_cast<std::size_t>(std::count(wire.begin(), wire.end(), call));
    }
};

// ---------------------------------------------------------------------------------------------
// Periodic data

CPeriodicDataSeq *StartPeriodic(PollRig &rig)
{
    // Starts polling toward the page window with WM_PERIODICDATA. Start returns 0 on success. Each
    // test ends the sequence with DestroyWindow.
    auto *seq = new CPeriodicDataSeq(rig.device.get());
    EXPECT_EQ(seq->Start(rig.page.handle(), WM_PERIODICDATA, true, rig.device->m_pUnloadFile, 1000), 0);
    return seq;
}

// One cycle reads 926, 945, 910 and 946 in that order. The reply packs the newest error entry and
// the status word as error + 100 * status: 3 + 100 * 0x46 = 7003. Both values are also stored in
// the status.
TEST(VutPeriodicData, EachTickReadsFourValuesAndTheCallerHearsThem)
{
    PollRig rig;
    CPeriodicDataSeq *seq = StartPeriodic(rig);
    const auto second = VutRig::WaitFor(rig.page, WM_PERIODICDATA, 2);
    ASSERT_TRUE(second) << "the timer starts the next cycle";
    const auto wire = rig.WireOnce();
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 4),
              (std::vector<std::string>{"read 926[0]", "read 945[0]", "read 910[0]", "read 946[0]"}));
    EXPECT_EQ(second->wParam, 0u) << "the phase (the unit is locked)";
    EXPECT_EQ(second->lParam, 3 + 100 * 0x46) << "newest error entry and status word";
    EXPECT_EQ(rig.device->Status().GetValue(S::NewestError), 3);
    EXPECT_EQ(rig.device->Status().GetValue(S::PeriodicStatus), 0x46);
    seq->DestroyWindow();
}

// Reads of 926 succeed once and fail from then on. CurrentFuel keeps 1 after the unit switches to
// fuel 0, so a failed read leaves the stored fuel alone. Polling still reaches a third message.
TEST(VutPeriodicData, AReadThatFailsLeavesTheKnownFuelAndTheCyclesGoOn)
{
    PollRig rig;
    rig.sim.withUnit([](sim::UnitModel &u) { u.switchFuel(1); });
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::ReadParam).onParameter(926).after(1).always());
    CPeriodicDataSeq *seq = StartPeriodic(rig);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA));
    EXPECT_EQ(rig.device->Status().GetValue(S::CurrentFuel), 1);
    rig.sim.withUnit([](sim::UnitModel &u) { u.switchFuel(0); });
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, 3)) << "never stopped for good";
    EXPECT_EQ(rig.device->Status().GetValue(S::CurrentFuel), 1) << "the fuel last read, not the marker of a failed read";
    EXPECT_EQ(rig.device->Status().GetValue(S::NewestError), 3);
    seq->DestroyWindow();
}

// While the broker's trend-list flag is set, no job reaches the wire for 300 ms. Clearing the flag
// lets the next tick poll and report.
TEST(VutPeriodicData, HoldsOffWhileATrendListIsWritten)
{
    PollRig rig;
    rig.broker->SetTrendList(true);
    CPeriodicDataSeq *seq = StartPeriodic(rig);
    // Several ticks of 50 ms pass.
    ASSERT_FALSE(processEventsUntil([&] { return !rig.WireOnce().empty(); }, std::chrono::milliseconds(300)));
    rig.broker->SetTrendList(false);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA));
    seq->DestroyWindow();
}

// Closing the port is logged as a changed COM port. After ComInit reopens it, one more
// WM_PERIODICDATA must arrive beyond the count seen before.
TEST(VutPeriodicData, RestsWhileTheUnitIsNotThereAndGoesOnWhenItIsBack)
{
    PollRig rig;
    CPeriodicDataSeq *seq = StartPeriodic(rig);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA));
    rig.broker->ComClose();
    ASSERT_TRUE(processEventsUntil([&] { return rig.frame.logContains("Error: COM-Port changed!"); }));
    ASSERT_TRUE(rig.broker->ComInit(rig.frame.handle(), VutRig::Port));
    const std::size_t before = rig.page.count(WM_PERIODICDATA);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, before + 1)) << "the poll came back with the link";
    seq->DestroyWindow();
}

// The 60 ms delay per read exceeds the tick, so ticks arrive mid-cycle. The wire must still repeat
// the four reads strictly in order, and the log shows the not-ready warning for the skipped tick.
TEST(VutPeriodicData, AUnitSlowerThanTheTickStartsNoSecondCycle)
{
    PollRig rig;
    // Each read takes longer than a tick (50 ms here), within the link's time for an answer.
    rig.sim.addFault(sim::namedFault("late-reply")->on(sim::code::ReadParam).lasting(std::chrono::milliseconds(60)).always());
    CPeriodicDataSeq *seq = StartPeriodic(rig);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, 2));
    seq->DestroyWindow();
    // Delivers the messages still posted after DestroyWindow, so the transcript is complete before
    // it is checked.
    ASSERT_TRUE(testing_support::deliverPosted());
    const std::vector<std::string> cycle{"read 926[0]", "read 945[0]", "read 910[0]", "read 946[0]"};
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 8u);
    for (std::size_t i = 0; i < wire.size(); ++i)
        EXPECT_EQ(wire[i], cycle[i % cycle.size()]) << i << ": one cycle at a time, in order";
    EXPECT_TRUE(rig.frame.logContains("Warning: Not ready in Step="));
}

// ---------------------------------------------------------------------------------------------
// Trend list

struct TrendRig : PollRig {
    TrendRig()
    {
        KeepSendingLogin();
    }
    // The sequence is made with the rig's device and reused by every Write of a test.
    CTrendDataSeq *seq = new CTrendDataSeq(device.get());
    // The keys as the trend clients give them, and the same as the device object merges them.
    std::vector<std::uint32_t> keys;

    // Turns each number/index pair into the device's key and puts the keys into an active trend
    // request aimed at the page window. It rebuilds the device's list, then starts the sequence
    // with the same keys.
    void Write(std::vector<std::pair<int, int>> parameters)
    {
        keys.clear();
        for (const auto &[number, index] : parameters)
            keys.push_back(static_cast<std::uint32_t>(device->GetParamKey(number, index)));
        device->m_TrendRequest.bActive = true;
        device->m_TrendRequest.hTarget = page.handle();
        device->m_TrendRequest.Keys = keys;
        device->RebuildTrendList();
        EXPECT_EQ(seq->Start(page.handle(), WM_PARAMDATA, keys), 0);
    }
    // Waits until the sequence reports IsReady, which follows the confirmation or an early end.
    bool Written() { return processEventsUntil([&] { return seq->IsReady(); }); }
};

TEST(VutTrendList, WritesNumberAndIndexEntriesWithTheEndMarkInsideTheConfirmation)
{
    TrendRig rig;
    // The confirmation byte is the unit's token plus the fixture's offset, kept to eight bits and
    // written as two uppercase hex digits after "write 911[0] ".
    const std::string confirmation = [&] {
        char text[3];
        std::snprintf(text, sizeof text, "%02X",
                      unsigned(rig.sim.unit().state.token + sim::fixtureSecrets().confirmOffset) & 0xFF);
        return std::string("write 911[0] ") + text;
    }();
    // Each entry becomes a 924 write of the number, low byte first, and a 925 write of the index.
    // 953 = 0x03B9 gives "B9 03" with "01", 926 gives "9E 03" and 945 gives "B1 03". The end mark
    // FF FF / FF follows at index 3, before the confirmation.
    rig.Write({{953, 1}, {926, 0}, {945, 0}});
    EXPECT_TRUE(rig.broker->IsTrendList()) << "the periodic reads hold off";
    // ReadParamData refuses with -1 while the list is still being written.
    EXPECT_EQ(rig.seq->ReadParamData(), -1) << "no page read while the list goes in";
    ASSERT_TRUE(rig.Written());
    EXPECT_FALSE(rig.broker->IsTrendList());
    // The list took the line for a while: one more periodic password follows it.
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= 11; }));
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 911[0]", "write 924[0] B9 03", "write 925[0] 01",
                                                     "write 924[1] 9E 03", "write 925[1] 00", "write 924[2] B1 03",
                                                     "write 925[2] 00", "write 924[3] FF FF", "write 925[3] FF",
                                                     confirmation, "login L2 " + rig.Password(2)}));

    // Then the trend page, in the list's order, as one packet for the client.
    ASSERT_EQ(rig.seq->ReadParamData(), 0);
    // A second read while the first is running is refused with -1.
    EXPECT_EQ(rig.seq->ReadParamData(), -1) << "one read at a time";
    const auto packet = VutRig::WaitFor(rig.page, WM_PARAMDATA);
    ASSERT_TRUE(packet && packet->packet);
    ASSERT_EQ(packet->packet->size(), 3u);
    EXPECT_EQ((*packet->packet)[0].sValue, Word(20));
    EXPECT_EQ(packet->lParam, 0) << "the page was read";
    // The trend values come from a single 236-byte read of page node 10.
    EXPECT_EQ(rig.WireWith("read-node 10/"), std::vector<std::string>{"read-node 10/1 +0 236"});
}

// Twelve entries are more than one confirmation covers. The sequence reads a fresh 911 byte and
// confirms a second time, yet every entry and the end mark at index 12 reach the unit.
TEST(VutTrendList, AListLongerThanTheUnitKeepsItsConfirmationOpenIsConfirmedTwice)
{
    TrendRig rig;
    std::vector<std::pair<int, int>> parameters;
    for (int i = 0; i < 12; ++i)
        parameters.emplace_back(953, i % 3);
    rig.Write(parameters);
    ASSERT_TRUE(rig.Written());
    EXPECT_EQ(rig.CountOnWire("read 911[0]"), 2u) << "a new confirmation byte for the rest";
    EXPECT_EQ(rig.WireWith("write 911").size(), 2u);
    // Every entry reached the unit all the same.
    const sim::UnitModel unit = rig.sim.unit();
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(unit.value(924, i), (sim::Bytes{0xB9, 0x03})) << i;
    EXPECT_EQ(unit.value(924, 12), (sim::Bytes{0xFF, 0xFF}));
}

// EndList after the first entry's index write puts the end mark into the very next slot, index 1,
// and confirms once. Entries 2 to 4 never go out.
TEST(VutTrendList, EndedEarlyTheEndMarkTakesTheNextEntryAndTheListIsConfirmed)
{
    TrendRig rig;
    rig.Write({{953, 0}, {953, 1}, {953, 2}, {926, 0}});
    ASSERT_TRUE(processEventsUntil([&] { return !rig.WireWith("write 925[0]").empty(); }));
    rig.seq->EndList();
    ASSERT_TRUE(rig.Written());
    EXPECT_FALSE(rig.broker->IsTrendList());
    EXPECT_EQ(rig.WireWith("write 92"), (std::vector<std::string>{"write 924[0] B9 03", "write 925[0] 00",
                                                                   "write 924[1] FF FF", "write 925[1] FF"}));
    EXPECT_EQ(rig.WireWith("write 911").size(), 1u);
    EXPECT_EQ(rig.sim.unit().value(924, 1), (sim::Bytes{0xFF, 0xFF}));
    EXPECT_TRUE(rig.seq->IsReady()) << "ready for the next list";
}

// A refused 925 write reports error 65130 and clears the trend-list flag. No confirmation is
// written.
TEST(VutTrendList, ARefusedEntryClearsTheTrendListFlagAndEndsTheSequence)
{
    TrendRig rig;
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(925).always());
    rig.Write({{953, 1}});
    ASSERT_TRUE(rig.HasError(65130));
    EXPECT_FALSE(rig.broker->IsTrendList()) << "the periodic reads are not held off for ever";
    EXPECT_TRUE(rig.WireWith("write 911").empty());
}

} // namespace
