// A Vut device object's periodic data and trend clients end to end through the link against
// the simulated unit.
#include "tests/device/vut/vut_rig.h"

#include "device/vut/trend_data_seq.h"

#include <algorithm>

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

struct PeriodicRig : VutRig {
    PeriodicRig()
    {
        EXPECT_TRUE(StartUp(2));
        // The trend list asks for the login once more when it is in the unit.
        sim.clearTranscript();
        KeepSendingLogin();
    }
    std::uint32_t Key(int number, int index) { return static_cast<std::uint32_t>(device->GetParamKey(number, index)); }
    // The trend list the unit holds, as (number, index), up to its end mark.
    std::vector<std::pair<int, int>> UnitTrendList()
    {
        std::vector<std::pair<int, int>> list;
        const sim::UnitModel unit = sim.unit();
        for (int i = 0;; ++i) {
            const sim::Bytes number = unit.value(924, i);
            if (number.size() < 2 || (number[0] == 0xFF && number[1] == 0xFF))
                break;
            list.emplace_back(number[0] | number[1] << 8, unit.value(925, i).at(0));
        }
        return list;
    }

    Recorder trend;
    Recorder trigger;
};

TEST(VutDevicePeriodic, PeriodicDataKeepsTheStatusStoreAndTellsTheCallerAndTheFrame)
{
    PeriodicRig rig;
    ASSERT_EQ(rig.device->StartPeriodicData(rig.page.handle(), WM_PERIODICDATA, 100), 0);
    const auto first = VutRig::WaitFor(rig.page, WM_PERIODICDATA);
    ASSERT_TRUE(first);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, 2)) << "it goes on";
    // Phase (945; 0 while the unit is locked), newest error (910), as the unit keeps them.
    EXPECT_EQ(first->wParam, 0u);
    EXPECT_EQ(rig.device->Status().GetValue(S::Phase), 0);
    EXPECT_EQ(rig.device->Status().GetValue(S::NewestError), 3);
    // The first packet always tells the frame the fuel, the next ones only when it changes.
    const auto fuelChanges = [&] {
        return std::count_if(rig.frame.received.begin(), rig.frame.received.end(),
                             [](const auto &r) { return r.id == WM_ACTFUELCHNG; });
    };
    EXPECT_EQ(fuelChanges(), 1);
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(926, 0, {1, 0}); });
    const std::size_t seen = rig.page.count(WM_PERIODICDATA);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, seen + 2));
    EXPECT_EQ(fuelChanges(), 2);
    EXPECT_EQ(rig.device->Status().GetValue(S::CurrentFuel), 1);
}

// A read of the fuel that fails carries no value: the burner still runs on the fuel last read,
// the frame hears of no change, and a point saved meanwhile goes into that fuel's curve.
TEST(VutDevicePeriodic, AFailedFuelReadIsNoFuelChange)
{
    PeriodicRig rig;
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::ReadParam).onParameter(926).after(1).always());
    ASSERT_EQ(rig.device->StartPeriodicData(rig.page.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA, 4));
    EXPECT_EQ(rig.device->Status().GetValue(S::CurrentFuel), 0);
    EXPECT_EQ(std::count_if(rig.frame.received.begin(), rig.frame.received.end(),
                            [](const auto &r) { return r.id == WM_ACTFUELCHNG; }),
              1)
        << "the first packet only";

    for (const int index : {S::FuelActive, S::AirActive, S::VsdActive})
        rig.device->Status().SetValue(index, 1, static_cast<std::uint16_t>(~1));
    rig.device->InitCouplingPoints();
    ASSERT_EQ(rig.device->SetCouplPoint(rig.page.handle(), WM_POINTSET, 2, 0, 0xFFFF, 0, 222,
                                        static_cast<std::uint16_t>(~222), 0xFFFF, 0, true, 0xFFFF),
              0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_POINTSET));
    EXPECT_EQ(rig.WireWith("write-ram 9"), std::vector<std::string>{"write-ram 966[5] DE 00"}) << "fuel 0's air column";
    EXPECT_EQ(rig.Value(966, 5), sim::lowFirst(222, 2));
}

TEST(VutDevicePeriodic, ANewStartReplacesTheRunningPeriodicRead)
{
    PeriodicRig rig;
    ASSERT_EQ(rig.device->StartPeriodicData(rig.page.handle(), WM_PERIODICDATA, 100), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA));
    Recorder other;
    ASSERT_EQ(rig.device->StartPeriodicData(other.handle(), WM_PERIODICDATA, 0), 0);
    ASSERT_TRUE(VutRig::WaitFor(other, WM_PERIODICDATA, 2));
    const std::size_t before = rig.page.count(WM_PERIODICDATA);
    ASSERT_TRUE(VutRig::WaitFor(other, WM_PERIODICDATA, 4));
    EXPECT_EQ(rig.page.count(WM_PERIODICDATA), before) << "the old read has stopped";
    EXPECT_EQ(rig.device->m_nPeriod, 100u) << "a period of 0 keeps the last one";
}

// A device object that goes while it writes the trend list leaves the link free: the periodic
// reads of the next device object on the same link run, and no writing exchange counts as
// running any more.
TEST(VutDeviceTrend, ADeviceThatGoesWhileItWritesTheListFreesTheLink)
{
    PeriodicRig rig;
    ASSERT_EQ(rig.device->StartParamData(rig.trend.handle(), WM_PARAMDATA, true, {rig.Key(953, 1), rig.Key(926, 0)}, 50),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.broker->IsTrendList(); }));
    rig.device.reset();
    EXPECT_FALSE(rig.broker->IsTrendList());

    rig.device = std::make_unique<VutDevice>();
    rig.device->Init(rig.parent.handle(), rig.frame.handle(), true, CStringB(), rig.broker.get());
    rig.LoadPages();
    EXPECT_FALSE(rig.frame.exclusive);
    ASSERT_EQ(rig.device->StartPeriodicData(rig.page.handle(), WM_PERIODICDATA, 100), 0);
    EXPECT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODICDATA)) << "the next device object gets periodic data";
}

TEST(VutDeviceTrend, BothClientsGetTheirOwnValuesFromOneMergedList)
{
    PeriodicRig rig;
    ASSERT_EQ(rig.device->StartParamData(rig.trend.handle(), WM_PARAMDATA, true, {rig.Key(953, 1), rig.Key(926, 0)}, 50),
              0);
    // The second client comes while the first list is still being written: that one ends early
    // and the merged list follows.
    ASSERT_EQ(rig.device->StartParamData(rig.trigger.handle(), WM_PARAMDATA, false, {rig.Key(926, 0), rig.Key(955, 1)},
                                         50),
              0);
    const std::vector<std::pair<int, int>> merged = {{953, 1}, {926, 0}, {955, 1}};
    ASSERT_TRUE(processEventsUntil([&] { return rig.UnitTrendList() == merged && !rig.broker->IsTrendList(); }));
    // Packets of the merged list's values for each client, once the list is in the unit.
    ASSERT_TRUE(processEventsUntil([&] {
        const auto a = rig.trend.of(WM_PARAMDATA);
        const auto b = rig.trigger.of(WM_PARAMDATA);
        return !a.empty() && a.back().lParam == 0 && a.back().packet->size() == 2 && !a.back().packet->at(0).sValue.isEmpty()
            && !b.empty() && b.back().lParam == 0 && !b.back().packet->at(1).sValue.isEmpty();
    }));
    // Its jobs' lines too, which the other exchanges log with their prefix.
    const auto traced = [&](const char *part) {
        return std::any_of(rig.frame.log.begin(), rig.frame.log.end(), [&](const auto &line) {
            return line.text.startsWith(part) && line.level == 105;
        });
    };
    EXPECT_TRUE(traced("Before SendData"));
    EXPECT_TRUE(traced("After SendData"));
    EXPECT_TRUE(traced("After ReqData"));
    for (const auto &line : rig.frame.log) {
        if (line.text.contains("Array WriteParIx") || line.text.contains("OnSeqLoop entered with Step=")) {
            EXPECT_EQ(line.level, 105) << line.text.constData() << ": the list's trace level";
        }
        EXPECT_FALSE(line.text.startsWith("[CTrendDataSeq")
                     && (line.text.contains("SendData") || line.text.contains("ReqData"))) << line.text.constData();
    }
    EXPECT_TRUE(rig.frame.logContains("Array WriteParIx P=953, I=1"));
    const std::vector<CParamData> a = *rig.trend.of(WM_PARAMDATA).back().packet;
    const std::vector<CParamData> b = *rig.trigger.of(WM_PARAMDATA).back().packet;
    EXPECT_EQ(a[0].nParNr, 953);
    EXPECT_EQ(a[0].sValue, ToBytes(rig.Value(953, 1)));
    EXPECT_EQ(a[1].sValue, ToBytes(rig.Value(926, 0)));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].nParNr, 926);
    EXPECT_EQ(b[1].sValue, ToBytes(rig.Value(955, 1))) << "a value of four bytes after one of two";
}

TEST(VutDeviceTrend, ListsTheUnitCannotTakeAreRefusedAndNothingIsWritten)
{
    PeriodicRig rig;
    std::vector<std::uint32_t> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(rig.Key(965, i % 13) + static_cast<std::uint32_t>(i / 13) * 255);
    EXPECT_EQ(rig.device->StartParamData(rig.trend.handle(), WM_PARAMDATA, true, twenty, 50), -7);
    EXPECT_EQ(rig.device->StartParamData(rig.trend.handle(), WM_PARAMDATA, true, {}, 50), -10);
    testing_support::deliverPosted();
    EXPECT_TRUE(rig.WireWith("write 924").empty());
    EXPECT_EQ(rig.device->StopParamData(rig.trend.handle(), WM_PARAMDATA, true), 0);
}

// Stopping the last client stops its timer, and a device object that goes stops its timers
// with it: no tick reaches a client, or a deleted object, afterwards.
TEST(VutDeviceTrend, NoPacketAfterTheLastClientStopsOrTheObjectGoes)
{
    for (const bool destroy : {false, true}) {
        SCOPED_TRACE(destroy ? "object destroyed" : "client stopped");
        PeriodicRig rig;
        ASSERT_EQ(rig.device->StartParamData(rig.trend.handle(), WM_PARAMDATA, true, {rig.Key(926, 0)}, 20), 0);
        ASSERT_TRUE(VutRig::WaitFor(rig.trend, WM_PARAMDATA, 2));
        if (destroy)
            rig.device.reset();
        else
            EXPECT_EQ(rig.device->StopParamData(rig.trend.handle(), WM_PARAMDATA, true), 0);
        testing_support::deliverPosted();
        const std::size_t packets = rig.trend.count(WM_PARAMDATA);
        // Three periods of a marker timer later, still nothing new.
        int ticks = 0;
        const platform::ThreadTimerId marker =
            platform::startThreadTimer(std::chrono::milliseconds(20), [&ticks] { ++ticks; });
        ASSERT_TRUE(processEventsUntil([&] { return ticks >= 3; }));
        platform::stopThreadTimer(marker);
        EXPECT_EQ(rig.trend.count(WM_PARAMDATA), packets);
    }
}

} // namespace
