// The three reads of a Vut unit's curve state, end to end through the link against the
// simulated unit, and offline from an unload file.

#include "device/tag_file.h"
#include "device/vut/curve_status_seq.h"

#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

// Runs each of the three curve-status sequences (static, periodic and focus) against a rig that
// has loaded its pages and logged in at level 2. Each test then checks two things: the exact reads
// that reach the wire, and the words those reads leave in the device's status store. The periodic
// cases differ in access level, and the focus cases differ in focus state, seeded static word 21
// and the fuel the unit reports. Each test starts its sequence with the page window and Reply,
// waits for that message, and only then compares. The last test feeds the periodic read from a tag
// file and expects nothing on the wire.
constexpr platform::MessageId Reply = WM_CURVEDATA;

// Loading pages, logging in and clearing the transcript in the constructor means WireOnce holds
// only the reads of the sequence under test.
struct StatusRig : VutRig {
    explicit StatusRig(sim::UnitModel unit = sim::vutUnit())
        : VutRig(std::move(unit))
    {
        LoadPages();
        LogInAt(2);
        sim.clearTranscript();
    }
    std::uint16_t Status(int index) { return device->Status().GetValue(index); }
    // True once the page has received one Reply, which is how each sequence reports its end.
    bool Done() { return WaitFor(page, Reply).has_value(); }
};

TEST(VutCurveStatus, TheStaticReadTakesItsListAndTheBurnerId)
{
    StatusRig rig;
    auto *seq = new CCouplStatusStatSeq(rig.device.get());
    // Start returns 0 once the sequence is under way. The true flag before the unload file asks
    // for reads over the link; the offline test below passes false instead.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, true, rig.device->m_pUnloadFile), 0);
    ASSERT_TRUE(rig.Done());
    // The reads must come in exactly this order and each only once, so a reordered or repeated
    // read fails here.
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 906[0]", "read 926[0]", "read 934[0]", "read 934[1]",
                                                     "read 934[2]", "read 910[0]", "read 951[0]", "read 952[0]",
                                                     "read 953[2]", "read 955[0]", "read 955[1]", "read 905[0]"}));
    EXPECT_EQ(rig.Status(S::Configuration), 0x0001);
    EXPECT_EQ(rig.Status(S::CurrentFuel), 0);
    EXPECT_EQ(rig.Status(S::FuelActive), 1);
    EXPECT_EQ(rig.Status(S::NewestError), 3);
    EXPECT_EQ(rig.Status(S::StaticWord21), 0x0310);
    EXPECT_EQ(rig.Status(22), 0x0001) << "R(53) index 0, first word";
    EXPECT_EQ(rig.Status(23), 0x0002) << "its second word";
    // The burner id lands in the device's identity, not in the status store.
    EXPECT_EQ(rig.device->m_Ident.nBurnerID, 12345678u);
}

TEST(VutCurveStatus, AnOlderUnitHasItsMissingValuesMadeNotRead)
{
    sim::UnitModel unit = sim::vutUnit();
    // With these bytes at 951 index 0, the sequence leaves 955 unread and fills in the words that
    // 955 would have given.
    unit.setValue(951, 0, {0x8F, 0x02});
    StatusRig rig(unit);
    auto *seq = new CCouplStatusStatSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, true, rig.device->m_pUnloadFile), 0);
    ASSERT_TRUE(rig.Done());
    EXPECT_TRUE(rig.WireWith("read 955").empty());
    // 0x01FF in words 22 and 24 and 0 in word 23 are what the sequence stores for values it never
    // read.
    EXPECT_EQ(rig.Status(22), 0x01FF);
    EXPECT_EQ(rig.Status(23), 0);
    EXPECT_EQ(rig.Status(24), 0x01FF);
}

struct PeriodicCase {
    const char *what;
    bool levelZero;
    std::vector<std::string> wire;
    std::uint16_t curveStatus;
};

class VutCurveStatusPeriodic : public ::testing::TestWithParam<PeriodicCase> {};

TEST_P(VutCurveStatusPeriodic, ReadsTheCurveWordsOfTheCurrentFuel)
{
    const PeriodicCase c = GetParam();
    StatusRig rig;
    auto *seq = new CCouplStatusPerSeq(rig.device.get());
    // The third argument is the level-zero flag. With it set, the 931 read is skipped, which is
    // why that case expects using mode 0 rather than 110.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, c.levelZero, true, rig.device->m_pUnloadFile), 0);
    ASSERT_TRUE(rig.Done());
    EXPECT_EQ(rig.WireOnce(), c.wire) << c.what;
    EXPECT_EQ(rig.Status(S::UsingMode), c.curveStatus) << c.what;
    // These words and the phase come from reads made in both cases, so they do not depend on the
    // level.
    EXPECT_EQ(rig.Status(S::CurveStatusWord3), 0x0101);
    EXPECT_EQ(rig.Status(S::CurveStatusWord2), 0x0202);
    EXPECT_EQ(rig.Status(S::CurveStatusWord6), 0x0303);
    EXPECT_EQ(rig.Status(S::Phase), 0) << "the unit is locked";
    EXPECT_EQ(rig.Status(S::CurveStatusWord30), 0x0054);
}

INSTANTIATE_TEST_SUITE_P(
    Users, VutCurveStatusPeriodic,
    ::testing::Values(PeriodicCase{"with access level", false,
                                   {"read 926[0]", "read 931[0]", "read 941[0]", "read 941[1]", "read 942[0]",
                                    "read 929[0]", "read 945[0]", "read 954[0]"},
                                   110},
                      PeriodicCase{"level zero", true,
                                   {"read 926[0]", "read 941[0]", "read 941[1]", "read 942[0]", "read 929[0]",
                                    "read 945[0]", "read 954[0]"},
                                   0}));

TEST(VutCurveStatus, AValueThatCouldNotBeReadGoesOverAsNoValue)
{
    StatusRig rig;
    // Every read of 929 is refused with an error bit, so the load word never gets a reply.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::ReadParam).onParameter(929).always());
    auto *seq = new CCouplStatusPerSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, false, true, rig.device->m_pUnloadFile), 0);
    ASSERT_TRUE(rig.Done());
    EXPECT_EQ(rig.Status(S::LoadPosition), 0xFFFF) << "never a load of 0 it did not get";
    EXPECT_EQ(rig.Status(S::CurveStatusWord6), 0x0303) << "the others go on";
}

// Fields: the focus state given to Start, the word 21 seeded beforehand, the fuel the unit reports
// in 926, the reads from index 9 on, and the total read count.
struct FocusCase {
    const char *what;
    unsigned focus;
    std::uint16_t status21;
    int fuel;
    std::vector<std::string> tail; // the reads after R(34)
    std::size_t reads;
};

class VutCurveStatusFocus : public ::testing::TestWithParam<FocusCase> {};

TEST_P(VutCurveStatusFocus, ReadsByFocusStateAndFuel)
{
    const FocusCase c = GetParam();
    sim::UnitModel unit = sim::vutUnit();
    // The fuel is the low byte of 926 index 0; the 931 read at wire[5] below uses it as its index.
    unit.setValue(926, 0, {std::uint8_t(c.fuel), 0});
    StatusRig rig(unit);
    // Word 21 is seeded directly with its complement, as the static read would have left it. In
    // the cases, 0x0300 leads to the 960 group of reads and 0x02FF to the fixed-number group.
    ASSERT_TRUE(rig.device->Status().SetValue(S::StaticWord21, c.status21, std::uint16_t(~c.status21)));
    auto *seq = new CCouplStatusFocusSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, true, rig.device->m_pUnloadFile, c.focus), 0);
    ASSERT_TRUE(rig.Done());
    const auto wire = rig.WireOnce();
    ASSERT_EQ(wire.size(), c.reads) << c.what;
    EXPECT_EQ((std::vector<std::string>{wire[0], wire[1], wire[2]}),
              (std::vector<std::string>{"read 926[0]", "read 957[0]", "read 958[0]"}));
    // Focus 3 stops after the three read-backs. For focus 0 only index 5 and indexes 9 onward are
    // checked; indexes 3 to 8 are left free.
    if (c.reads > 3) {
        EXPECT_EQ(wire[5], "read 931[" + std::to_string(c.fuel) + "]") << c.what;
        EXPECT_EQ(std::vector<std::string>(wire.begin() + 9, wire.end()), c.tail) << c.what;
    }
    EXPECT_EQ(rig.Status(S::CurrentFuel), c.fuel);
}

// On the fixed-number path, fuel 0 and fuel 1 differ only in the first pair of reads: 545 and 546
// against 565 and 566.
INSTANTIATE_TEST_SUITE_P(
    Cases, VutCurveStatusFocus,
    ::testing::Values(FocusCase{"read-backs only", 3, 0x0310, 0, {}, 3},
                      FocusCase{"table, first fuel", 0, 0x0300, 0,
                                {"read 960[0]", "read 962[0]", "read 959[0]", "read 959[1]", "read 956[0]",
                                 "read 929[0]"},
                                15},
                      FocusCase{"fixed numbers, first fuel", 0, 0x02FF, 0,
                                {"read 545[0]", "read 546[0]", "read 642[0]", "read 642[1]", "read 542[0]",
                                 "read 929[0]"},
                                15},
                      FocusCase{"fixed numbers, second fuel", 0, 0x02FF, 1,
                                {"read 565[0]", "read 566[0]", "read 642[0]", "read 642[1]", "read 542[0]",
                                 "read 929[0]"},
                                15}));

TEST(VutCurveStatusOffline, TakesItsValuesFromTheUnloadFile)
{
    StatusRig rig;
    const QString path = QString::fromStdString(rig.folder) + "/state.unl";
    {
        CTagFile file(path);
        ASSERT_TRUE(file.SetValue("<ParameterNumber926Index0>", Word(1)));
        ASSERT_TRUE(file.SetValue("<ParameterNumber941Index0>", Word(0x0190)));
        ASSERT_TRUE(file.SetValue("<ParameterNumber942Index0>", CStringB(1, '\x07')));
        ASSERT_TRUE(file.Save());
    }
    CTagFile unload(path);
    auto *seq = new CCouplStatusPerSeq(rig.device.get());
    // Not level zero and not over the link, so every value comes from the file; 929, which the
    // file lacks, stays 0xFFFF.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, false, false, &unload), 0);
    ASSERT_TRUE(rig.Done());
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.Status(S::CurveStatusWord3), 0x0190);
    EXPECT_EQ(rig.Status(S::CurveStatusWord6), 7);
    EXPECT_EQ(rig.Status(S::LoadPosition), 0xFFFF) << "a value the file does not hold";
}

} // namespace
