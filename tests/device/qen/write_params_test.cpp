// Writing a list of values into a Qen78 unit in one exchange.
#include "tests/device/qen/write_fixture.h"

namespace {

using namespace qen_testing;

// Adds two helpers to the writing fixture: one builds a list element with all its complements, and
// one writes a whole list and waits for one answer per element.
class Qen78ListWrite : public WriteTest<CAutomatQen78> {
protected:
    // MakeInverse fills the complements of number, index and value that the device checks, so an
    // element is valid as built. The broken-element cases then spoil exactly one of them.
    CParamData Element(int nParNr, int nIx, const CStringB &value)
    {
        CParamData d;
        d.nParNr = nParNr;
        d.nParIdx = nIx;
        d.sValue = value;
        d.MakeInverse();
        return d;
    }
    bool WriteList(const std::vector<CParamData> &list)
    {
        // Counts are taken before the call so that Settle(list.size()) waits for one new
        // WM_PARAMUPDATE per element, or for a new error. Because of the &&, a call the device
        // refuses returns at once without waiting.
        updates = rig.page.count(WM_PARAMUPDATE);
        errors = rig.parent.count(WM_ERROR);
        return rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, list) && Settle(list.size());
    }
};

// The keys open and close once around all values, the password goes out once, and then each value
// is read back.
TEST_F(Qen78ListWrite, OneKeyPairOnePasswordAndAReadBackPerValue)
{
    ASSERT_TRUE(WriteList({Element(280, 0, Bytes({0xF4, 0x01})), Element(281, 0, Bytes({0x05}))}));
    // 280 goes out in the unit's order, high byte first, and comes back as it was written.
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {"write 280[0] 01 F4", "write 281[0] 05"}, ClosingKey,
                                  {"login L2 Er42bd", "read 280[0]", "read 281[0]"}}));
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();
    const auto answers = rig.page.of(WM_PARAMUPDATE);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].value->nParNr, 280);
    EXPECT_EQ(answers[0].value->sValue, Bytes({0xF4, 0x01}));
    EXPECT_EQ(rig.sim.unit().value(280, 0), (sim::Bytes{0x01, 0xF4}));
    EXPECT_EQ(answers[1].value->nParNr, 281);
    EXPECT_EQ(answers[1].value->sValue, Bytes({0x05}));
    EXPECT_EQ(rig.sim.unit().value(281, 0), (sim::Bytes{0x05}));
    // Exclusive mode is held once for the whole list, not once per element.
    EXPECT_EQ(rig.frame.exclusiveStops, 1);
    EXPECT_FALSE(rig.frame.exclusive);
}

// The first element (281) is valid, yet nothing is sent: every element is checked before the
// opening key. 0x0259 is the value that the single-write refusal case also calls above the
// maximum.
TEST_F(Qen78ListWrite, OneElementOutOfRangeStopsTheWholeListBeforeTheKeys)
{
    ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE,
                                          {Element(281, 0, Bytes({0x05})), Element(280, 0, Bytes({0x59, 0x02}))}));
    // Settle is not used because no answer ever comes. The wait is for the error and for exclusive
    // mode being off.
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors && !rig.frame.exclusive; }));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{65308});
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.page.count(WM_PARAMUPDATE), 0u);
}

struct BrokenElement {
    const char *name;
    std::function<void(CParamData &)> breakIt;
    friend void PrintTo(const BrokenElement &c, std::ostream *os) { *os << c.name; }
};

class Qen78BrokenElement : public Qen78ListWrite, public ::testing::WithParamInterface<BrokenElement> {};

// A broken complement anywhere in the list stops it before the opening key: no element is
// written.
TEST_P(Qen78BrokenElement, StopsTheListBeforeAnythingIsSent)
{
    CParamData broken = Element(281, 0, Bytes({0x05}));
    GetParam().breakIt(broken);
    ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE,
                                          {Element(280, 0, Bytes({0xF4, 0x01})), broken}));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors && !rig.frame.exclusive; }));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{268});
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.page.count(WM_PARAMUPDATE), 0u);
    // 280 still holds 01 2C, so the valid first element was never written either.
    EXPECT_EQ(rig.sim.unit().value(280, 0), (sim::Bytes{0x01, 0x2C}));
}

// There are four ways to break an element. The number's complement is set equal to the number, or
// the index's complement equal to the index, or the value's complement equal to the value. In the
// last case the value's complement is one byte longer than the value.
INSTANTIATE_TEST_SUITE_P(
    Complements, Qen78BrokenElement,
    ::testing::Values(BrokenElement{"number", [](CParamData &d) { d.nParNrInv = d.nParNr; }},
                      BrokenElement{"index", [](CParamData &d) { d.nParIdxInv = d.nParIdx; }},
                      BrokenElement{"value", [](CParamData &d) { d.sValueInv = d.sValue; }},
                      BrokenElement{"valueLength", [](CParamData &d) { d.sValueInv += '\xFF'; }}),
    [](const auto &info) { return std::string(info.param.name); });

// An empty list is refused by the call itself, which returns false. WriteList would then have
// nothing to wait for.
TEST_F(Qen78ListWrite, AnEmptyListWritesNothing)
{
    EXPECT_FALSE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, std::vector<CParamData>{}));
    EXPECT_TRUE(rig.WireOnce().empty());
}

// The wire is the same as for the single write of 280.
TEST_F(Qen78ListWrite, OneElementGoesOutLikeASingleWrite)
{
    ASSERT_TRUE(WriteList({Element(280, 0, Bytes({0xF4, 0x01}))}));
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {"write 280[0] 01 F4"}, ClosingKey, {"login L2 Er42bd", "read 280[0]"}}));
}

} // namespace
