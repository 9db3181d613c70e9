// Parameter values for the pages: from the image model, through the bus (single and summed
// reads) and what a read that fails or a value that breaks its checks delivers.
#include "tests/device/qen/qen_rig.h"

namespace {

using namespace qen_testing;

class Qen78Read : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); rig.sim.clearTranscript(); }
    QenRig<CAutomatQen78> rig{sim::qen78Unit()};
};

class QenRead : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(rig.Start()); rig.sim.clearTranscript(); }
    QenRig<CAutomatQen> rig{sim::qenUnit()};
};

CStringB Marker(CAutomatQenBase &device, int nParNr, int nIx)
{
    CParamInfo info;
    EXPECT_TRUE(device.GetParamInfo(nParNr, &info, nIx));
    std::int32_t marker = 0;
    EXPECT_TRUE(CAutomat::GetInvalidVal(info.cType, info.cEdit, marker));
    return CAutomat::EncodeValue(marker, info.cType);
}

TEST_F(Qen78Read, AValueTheImageHoldsNeedsNoBus)
{
    const auto value = rig.Read(978, 2);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->sValue, Bytes({3}));
    EXPECT_TRUE(value->IsConsistent());
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST_F(Qen78Read, APlainReadGoesOverTheBus)
{
    const auto value = rig.Read(281, 0);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->nParNr, 281);
    EXPECT_EQ(value->sValue, Bytes({0x07}));
    EXPECT_TRUE(value->IsConsistent());
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read 281[0]"});
}

TEST_F(Qen78Read, TypesSentHighByteFirstArriveLowByteFirst)
{
    // 280 is of type 6: the unit sends 01 2C, the page gets the value 300 low byte first.
    const auto value = rig.Read(280, 0);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->sValue, Bytes({0x2C, 0x01}));
}

// Every setting a simulated unit holds lies within the range its own description gives, as a
// unit's settings do: a page shows each value, and the start-up check lists none of them.
template<class Device>
void ExpectSettingsWithinTheirRanges(device_testing::BusRig<Device> &rig)
{
    int checked = 0;
    for (const auto &[number, parameter] : rig.sim.unit().parameters) {
        for (const auto &[index, bytes] : parameter.elements) {
            CParamInfo info;
            if (!rig.device->GetParamInfo(number, &info, index) || info.cEdit == 0 || info.cType == 11
                || CAutomat::IsPasswordParameter(number))
                continue;
            const auto value = rig.Read(number, index);
            ASSERT_TRUE(value.has_value()) << number << "[" << index << "]";
            std::int32_t v = 0, min = 0, max = 0;
            EXPECT_FALSE(rig.device->IsOutOfRange(number, index, value->sValue, v, min, max, false))
                << number << "[" << index << "]: " << v << " outside " << min << ".." << max;
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
}

TEST_F(Qen78Read, TheSimulatedUnitsSettingsLieWithinTheirRanges)
{
    ExpectSettingsWithinTheirRanges(rig);
}

TEST_F(QenRead, TheSimulatedUnitsSettingsLieWithinTheirRanges)
{
    ExpectSettingsWithinTheirRanges(rig);
}

TEST_F(Qen78Read, ASumIsReadElementByElementAndDeliveredAsItsTotal)
{
    const auto value = rig.Read(770, 0);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->nParIdx, 0);
    // 0x10 + 0x20 + 0x130, four bytes low first.
    EXPECT_EQ(value->sValue, Bytes({0x60, 0x01, 0x00, 0x00}));
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 770[1]", "read 770[2]", "read 770[3]"}));
    // An element asked for by its index is a plain read.
    EXPECT_EQ(rig.Read(770, 2)->sValue, Bytes({0x20, 0x00}));
}

TEST_F(QenRead, ASumIsReadFromTheLastElementDown)
{
    const auto value = rig.Read(770, 1);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->nParIdx, 1);
    EXPECT_EQ(value->sValue, Bytes({0x84, 0x03, 0x00, 0x00})); // 400 + 300 + 200
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 770[4]", "read 770[3]", "read 770[2]"}));
}

TEST_F(QenRead, ElementsTheDeviceNeverSendsAreAnsweredEmptyAtOnce)
{
    // Block 10 holds two history entries; 702 and later have none, 51 is never sent.
    for (const auto &[number, index] : std::vector<std::pair<int, int>>{{51, 0}, {701, 0}, {703, 0}, {702, 1}}) {
        const auto value = rig.Read(number, index);
        ASSERT_TRUE(value.has_value()) << number;
        EXPECT_TRUE(value->sValue.isEmpty()) << number;
    }
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
}

TEST_F(QenRead, ItsIndexCopiesAreCountedFromZero)
{
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(961, &info, 0));
    ASSERT_TRUE(rig.device->GetParamInfo(961, &info, 1));
    EXPECT_EQ(rig.Read(961, 0)->sValue, Bytes({0x01})) << "the phase of the locked unit";
}

struct FailedRead {
    const char *name;
    std::function<void(sim::Simulator &)> inject;
    friend void PrintTo(const FailedRead &c, std::ostream *os) { *os << c.name; }
};

class Qen78FailedRead : public Qen78Read, public ::testing::WithParamInterface<FailedRead> {};

// A read that brings no value reaches the page as "no value", never as a plausible 0.
TEST_P(Qen78FailedRead, DeliversTheTypesInvalidMarker)
{
    GetParam().inject(rig.sim);
    const auto value = rig.Read(280, 0);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->sValue, Marker(*rig.device, 280, 0));
    EXPECT_NE(value->sValue, Bytes({0, 0}));
    EXPECT_TRUE(value->IsConsistent());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Qen78FailedRead,
    ::testing::Values(
        FailedRead{"refused", [](sim::Simulator &s) { s.addFault(sim::namedFault("refused")->always()); }},
        FailedRead{"errorWords", [](sim::Simulator &s) { s.addFault(sim::namedFault("error-bits")->always()); }},
        FailedRead{"silence", [](sim::Simulator &s) { s.addFault(sim::namedFault("silence")->always()); }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qen78Read, AReadThatCannotStartIsRefusedAtOnce)
{
    rig.sim.vanishPort();
    rig.broker->ComClose();
    EXPECT_FALSE(rig.device->GetParamValue(rig.page.handle(), WM_PARAMVALUE, 281, ~281, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > 0; }));
    EXPECT_EQ(rig.parent.of(WM_ERROR)[0].wParam, 65126u);
}

TEST_F(Qen78Read, BrokenComplementsOfNumberOrIndexStartNothing)
{
    EXPECT_FALSE(rig.device->GetParamValue(rig.page.handle(), WM_PARAMVALUE, 281, 281, 0, ~0));
    EXPECT_FALSE(rig.device->GetParamValue(rig.page.handle(), WM_PARAMVALUE, 281, ~281, 0, 0));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) >= 2; }));
    EXPECT_EQ(rig.parent.of(WM_ERROR)[0].wParam, 268u);
    EXPECT_TRUE(rig.WireOnce().empty());
}

struct Arrival {
    const char *name;
    int nParNr;
    int nIx;
    CStringB value;
    bool breakComplement;
    int result;
    std::optional<CStringB> delivered; // none: refused, delivered as "no value"
    friend void PrintTo(const Arrival &c, std::ostream *os) { *os << c.name; }
};

class Qen78Arrival : public Qen78Read, public ::testing::WithParamInterface<Arrival> {};

// What the device object does with a value that arrives from its sequence. Every caller gets
// an answer (the parameter check waits for one): a value that fails its checks is reported
// and reaches the page as "no value", never as the bytes that came.
TEST_P(Qen78Arrival, IsCheckedBeforeItReachesThePage)
{
    const Arrival &a = GetParam();
    CStringB inverse = InvertBytes(a.value);
    if (a.breakComplement)
        inverse[inverse.size() - 1] = static_cast<char>(inverse.back() ^ 0x01);
    EXPECT_EQ(rig.device->OnValueReady(nullptr, WM_PARAMVALUE, 7, a.value, inverse, rig.page.handle(), a.nParNr, a.nIx),
              a.result);
    ASSERT_TRUE(testing_support::deliverPosted());
    const auto values = rig.page.of(WM_PARAMVALUE);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].value->sValue, a.delivered ? *a.delivered : rig.device->InvalidValue(a.nParNr, a.nIx).mid(1));
    if (!a.delivered) {
        EXPECT_NE(values[0].value->sValue, a.value.mid(1));
    }
    EXPECT_TRUE(values[0].value->IsConsistent());
    EXPECT_EQ(rig.parent.count(WM_ERROR), a.result == 0 ? 0u : 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Qen78Arrival,
    ::testing::Values(
        Arrival{"historyPadded", 705, 3, Bytes({3, 0x10, 0}), false, 0, Bytes({0x10, 0, 0, 0, 0})},
        Arrival{"plain", 750, 3, Bytes({3, 0x10, 0}), false, 0, Bytes({0x10, 0})},
        Arrival{"indexZeroNotChecked", 281, 0, Bytes({5, 1}), false, 0, Bytes({1})},
        Arrival{"otherElement", 281, 4, Bytes({5, 1}), false, -2, std::nullopt},
        Arrival{"brokenComplement", 281, 0, Bytes({0, 1}), true, -3, std::nullopt},
        Arrival{"empty", 281, 0, CStringB(), false, -1, CStringB()}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qen78Read, TheBurnerIdFollowsEveryReadOfIt)
{
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(113, 0, sim::textBytes("77AbCd  ")); });
    ASSERT_TRUE(rig.Read(113, 0).has_value());
    CStringB id;
    rig.device->GetBurnerID(&id);
    EXPECT_EQ(id, "77AbCd");
}

} // namespace
