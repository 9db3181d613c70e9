// The Vut curve sequences that read and write points and the using mode, end to end through
// the link against the simulated unit.

#include "device/tag_file.h"
#include "device/vut/read_curve_point_seq.h"
#include "device/vut/using_mode_seq.h"
#include "device/vut/write_curve_point_seq.h"
#include "foundation/ansi_text.h"

#include "tests/device/vut/vut_rig.h"

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

using namespace vut_testing;

// End-to-end checks of the Vut curve sequences against the simulated unit. Each sequence is
// created with new, started towards rig.page with Reply, and judged by the requests on the wire,
// the unit's stored values, the device's points list, and whether the frame is still exclusive.
// CurveRig prepares the device the same way for each test and supplies Confirmation, the expected
// confirming write of 911 built from the unit's token. Writes run as: read 911, the column or mode
// writes, that confirmation, then a read back. A broken complement, a value out of limits or an
// out-of-range point stops a sequence before anything is sent.
constexpr platform::MessageId Reply = WM_CURVEDATA;

struct CurveRig : VutRig {
    // Pages are loaded and LogInAt(2) runs first; clearing the transcript afterwards keeps their
    // requests out of each test's wire.
    CurveRig()
    {
        LoadPages();
        LogInAt(2);
        sim.clearTranscript();
    }
    std::vector<std::string> Sorted() const
    {
        auto wire = WireOnce();
        std::sort(wire.begin(), wire.end());
        return wire;
    }
    std::string Confirmation() const
    {
        // Three characters hold two hex digits and the NUL. The token plus the fixture's
        // confirmation offset is cut to one byte, so a sum of 0x123 prints "23".
        char text[3];
        std::snprintf(text, sizeof text, "%02X",
                      unsigned(sim.unit().state.token + sim::fixtureSecrets().confirmOffset) & 0xFF);
        return std::string("write 911[0] ") + text;
    }
};

// ---------------------------------------------------------------------------------------------
// Using mode

struct ModeCase {
    int fuel;
    // These are the parameter numbers the mode is written to and read back from for this fuel.
    int written, readBack;
    // These are the status items expected to hold the written mode and the byte read back.
    int statusOfMode, statusOfReadBack;
};

class VutUsingMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(VutUsingMode, WritesTheModeOfTheFuelAndReadsItBack)
{
    const ModeCase c = GetParam();
    CurveRig rig;
    // As the status reads leave the store: the current fuel.
    ASSERT_TRUE(rig.device->Status().SetValue(CAutomatStatus::CurrentFuel, std::uint16_t(c.fuel), std::uint16_t(~c.fuel)));
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CUpdateUsingModeSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, std::uint16_t(c.fuel), std::uint16_t(~c.fuel), 2, std::uint8_t(~2)),
              0);
    const auto done = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(done);
    // A mode write reads 911, writes the mode byte, sends the confirming write of 911, and reads
    // the mode's parameter back.
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 911[0]", "write " + std::to_string(c.written) + "[0] 02",
                                                     confirmation, "read " + std::to_string(c.readBack) + "[0]"}));
    EXPECT_EQ(rig.device->Status().GetValue(c.statusOfMode), 2);
    EXPECT_EQ(rig.device->Status().GetValue(c.statusOfReadBack), 2) << "the byte the unit reports";
    // The frame is no longer exclusive once the reply has come.
    EXPECT_FALSE(rig.frame.exclusive);
}

// Fuel 0 writes 932 and reads 957; fuel 1 writes 933 and reads 958.
INSTANTIATE_TEST_SUITE_P(Fuels, VutUsingMode,
                         ::testing::Values(ModeCase{0, 932, 957, CAutomatStatus::CurveStatusFuel0,
                                                    CAutomatStatus::CurveTypeFuel0},
                                           ModeCase{1, 933, 958, CAutomatStatus::CurveStatusFuel1,
                                                    CAutomatStatus::CurveTypeFuel1}));

TEST(VutUsingModeRefused, ABrokenModeOrOneOutsideItsLimitsSendsNothing)
{
    struct Case {
        std::uint8_t mode, modeInv;
        int code;
    };
    // 0x0D is not the complement of 2 and yields 268. A 5 with a true complement is refused as out
    // of limits with 65308. Neither sends a request or starts exclusive use.
    for (const Case c : {Case{2, 0x0D, 268}, Case{5, std::uint8_t(~5), 65308}}) {
        CurveRig rig;
        auto *seq = new CUpdateUsingModeSeq(rig.device.get());
        ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 0, 0xFFFF, c.mode, c.modeInv), 0);
        const auto error = VutRig::WaitFor(rig.page, WM_ERROR);
        ASSERT_TRUE(error) << "the caller hears of it";
        EXPECT_EQ(error->wParam, platform::WParam(c.code));
        EXPECT_TRUE(rig.WireOnce().empty());
        EXPECT_EQ(rig.frame.exclusiveStarts, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Reading a point

struct ReadCase {
    const char *what;
    int fuel, point;
    std::uint16_t fuelActive, airActive, vsdActive;
    std::vector<std::string> wire;                     // sorted
    std::uint16_t fuelValue, airValue, vsdValue;        // 0xFFFF: unset
};

// Names the case in the test list.
void PrintTo(const ReadCase &c, std::ostream *os) { *os << c.what; }

class VutReadCurvePoint : public ::testing::TestWithParam<ReadCase> {};

TEST_P(VutReadCurvePoint, ReadsTheActiveColumns)
{
    const ReadCase c = GetParam();
    CurveRig rig;
    auto *seq = new CRCurvePointSeq(rig.device.get());
    // The last flag true sends the reads over the link; the offline tests pass false and read from
    // a tag file instead.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, std::uint16_t(c.fuel), c.fuelActive, c.airActive, c.vsdActive,
                         c.point, ~c.point, false, false, true, rig.device->m_pUnloadFile),
              0);
    // The reads finish through posted messages, so the test pumps events until the device holds a
    // point.
    ASSERT_TRUE(processEventsUntil([&] { return !rig.device->points.empty(); })) << c.what;
    const VutDevice::CouplPoint &p = rig.device->points.front();
    EXPECT_EQ(p.point, c.point);
    EXPECT_EQ(p.fuel, c.fuelValue) << c.what;
    EXPECT_EQ(p.air, c.airValue) << c.what;
    EXPECT_EQ(p.vsd, c.vsdValue) << c.what;
    // Every column, unset ones included, holds a value and its complement: 0xFFFF pairs with 0.
    for (const auto &[v, inv] : {std::pair{p.fuel, p.fuelInv}, std::pair{p.air, p.airInv}, std::pair{p.vsd, p.vsdInv}})
        EXPECT_EQ(std::uint16_t(v ^ inv), 0xFFFF) << c.what;
    // The wire is sorted because the order of the column reads is not part of the check.
    EXPECT_EQ(rig.Sorted(), c.wire) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Columns, VutReadCurvePoint,
    ::testing::Values(ReadCase{"all active", 0, 4, 1, 1, 1, {"read 965[7]", "read 966[7]", "read 967[7]"}, 40, 140, 240},
                      ReadCase{"air only", 0, 4, 0, 1, 0, {"read 966[7]"}, 0xFFFF, 140, 0xFFFF},
                      ReadCase{"second fuel, last point", 1, 9, 1, 1, 1, {"read 968[12]", "read 969[12]", "read 970[12]"},
                               390, 490, 590}));

TEST(VutReadCurvePointFailure, AColumnThatFailsIsUnsetNotZero)
{
    CurveRig rig;
    // Only reads of 966 are refused, so fuel still reads, while air stays unset with a zero
    // complement and error 65129 follows.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::ReadParam).onParameter(966).always());
    auto *seq = new CRCurvePointSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 0, 1, 1, 1, 4, ~4, false, false, true, rig.device->m_pUnloadFile),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return !rig.device->points.empty(); }));
    const VutDevice::CouplPoint &p = rig.device->points.front();
    EXPECT_EQ(p.fuel, 40);
    EXPECT_EQ(p.air, 0xFFFF);
    EXPECT_EQ(p.airInv, 0);
    EXPECT_TRUE(processEventsUntil([&] { return rig.HasError(65129); }));
}

TEST(VutReadCurvePointOffline, TakesTheColumnsFromTheUnloadFile)
{
    CurveRig rig;
    const QString path = QString::fromStdString(rig.folder) + "/curve.unl";
    {
        CTagFile file(path);
        ASSERT_TRUE(file.SetValue("<ParameterNumber965Index7>", Word(0x190)));
        // An empty 966 item and a 967 item never written cover both ways a column can lack a
        // value.
        ASSERT_TRUE(file.SetValue("<ParameterNumber966Index7>", CStringB()));
        ASSERT_TRUE(file.Save());
    }
    CTagFile unload(path);
    auto *seq = new CRCurvePointSeq(rig.device.get());
    // With the last flag false, the columns come from the tag file at once: the point is there
    // without pumping events.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 0, 1, 1, 1, 4, ~4, true, true, false, &unload), 0);
    ASSERT_EQ(rig.device->points.size(), 1u);
    const VutDevice::CouplPoint &p = rig.device->points.front();
    EXPECT_EQ(p.fuel, 0x190);
    EXPECT_EQ(p.air, 0xFFFF) << "an empty item is no value";
    EXPECT_EQ(p.vsd, 0xFFFF) << "nor is a missing one";
    EXPECT_TRUE(rig.WireOnce().empty());
}

// Offline the points keep the marks of the offline curve: the device object gets both flags set,
// whatever the caller asked for.
TEST(VutReadCurvePointOffline, LeavesThePointsMarksAsTheyAre)
{
    CurveRig rig;
    // An empty tag file is enough, since only the marks are checked. Each Start appends a point,
    // so back() is the one just read.
    CTagFile unload;
    for (const auto &[readOnly, noDrive] : {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
        auto *seq = new CRCurvePointSeq(rig.device.get());
        ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 0, 1, 1, 1, 4, ~4, readOnly, noDrive, false, &unload), 0);
        ASSERT_FALSE(rig.device->points.empty());
        EXPECT_TRUE(rig.device->points.back().readOnly) << readOnly << noDrive;
        EXPECT_TRUE(rig.device->points.back().noDrive) << readOnly << noDrive;
    }
}

TEST(VutReadCurvePointRefused, APointBeyondTheCurveReadsNothing)
{
    CurveRig rig;
    auto *seq = new CRCurvePointSeq(rig.device.get());
    // Point 10 lies past the last point, 9, so Start itself refuses with -1.
    EXPECT_EQ(seq->Start(rig.page.handle(), Reply, 0, 1, 1, 1, 10, ~10, false, false, true, rig.device->m_pUnloadFile),
              -1);
    // Posted messages are delivered before checking, so late requests would appear on the wire.
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_TRUE(rig.device->points.empty());
}

TEST(VutReadCurvePointRefused, APointFailingItsComplementReadsNothing)
{
    CurveRig rig;
    auto *seq = new CRCurvePointSeq(rig.device.get());
    // Flipping bit 0x10 breaks the complement; Start refuses and posts 268, the same code as the
    // broken mode complement above.
    EXPECT_EQ(seq->Start(rig.page.handle(), Reply, 0, 1, 1, 1, 4, ~4 ^ 0x10, false, false, true, rig.device->m_pUnloadFile),
              -1);
    ASSERT_TRUE(rig.HasError(268));
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_TRUE(rig.device->points.empty());
}

// ---------------------------------------------------------------------------------------------
// Writing a point

CWCurvePointSeq::Point PointOf(int fuel, std::array<int, 3> active, std::array<int, 3> values)
{
    auto inv = [](int v) { return static_cast<std::uint16_t>(~v); };
    auto u = [](int v) { return static_cast<std::uint16_t>(v); };
    // Point's fields run in this order: fuel, the three active flags, then the three values, each
    // followed by its complement.
    return {u(fuel),      inv(fuel),      u(active[0]), inv(active[0]), u(active[1]), inv(active[1]), u(active[2]),
            inv(active[2]), u(values[0]), inv(values[0]), u(values[1]), inv(values[1]), u(values[2]), inv(values[2])};
}

// Empty when Start refuses the point; otherwise the Reply message the page got, if any.
std::optional<Recorder::Got> WritePoint(CurveRig &rig, const CWCurvePointSeq::Point &point, int number)
{
    auto *seq = new CWCurvePointSeq(rig.device.get());
    if (seq->Start(rig.page.handle(), Reply, point, number, 0, false) != 0)
        return std::nullopt;
    return VutRig::WaitFor(rig.page, Reply);
}

TEST(VutWriteCurvePoint, WritesTheGivenColumnsConfirmsAndReadsThemBack)
{
    CurveRig rig;
    const std::string confirmation = rig.Confirmation();
    // Values go low byte first, so 111 is 6F 00 and 222 is DE 00. The 0xFFFF VSD column is
    // skipped, and 967 keeps 240.
    const auto got = WritePoint(rig, PointOf(0, {1, 1, 1}, {111, 222, 0xFFFF}), 4);
    ASSERT_TRUE(got && got->value);
    // A successful write replies with a value whose parameter is 911.
    EXPECT_EQ(got->value->nParNr, 911);
    const auto wire = rig.WireOnce();
    ASSERT_EQ(wire.size(), 6u);
    EXPECT_EQ(wire[0], "read 911[0]");
    EXPECT_EQ((std::vector<std::string>{wire[1], wire[2]}),
              (std::vector<std::string>{"write 965[7] 6F 00", "write 966[7] DE 00"}))
        << "a column of 0xFFFF is left alone";
    EXPECT_EQ(wire[3], confirmation);
    EXPECT_EQ((std::vector<std::string>{wire[4], wire[5]}), (std::vector<std::string>{"read 965[7]", "read 966[7]"}));
    EXPECT_EQ(rig.Value(965, 7), (sim::Bytes{111, 0}));
    EXPECT_EQ(rig.Value(967, 7), (sim::Bytes{240, 0}));
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutWriteCurvePoint, TheSecondFuelsColumnsAtTheLastPoint)
{
    CurveRig rig;
    // Only the air flag is set, so fuel 1's point 9 writes 969 at index 12 alone, with 6 sent as
    // 06 00.
    ASSERT_TRUE(WritePoint(rig, PointOf(1, {0, 1, 0}, {5, 6, 7}), 9));
    EXPECT_EQ(rig.WireWith("write 969"), std::vector<std::string>{"write 969[12] 06 00"});
    EXPECT_TRUE(rig.WireWith("write 968").empty()) << "an inactive column is not written";
    EXPECT_EQ(rig.Value(969, 12), (sim::Bytes{6, 0}));
}

TEST(VutWriteCurvePointRefused, BeforeAnythingIsSent)
{
    struct Case {
        const char *what;
        CWCurvePointSeq::Point point;
        int number;
        bool started;
    };
    // Flipping one bit of the air value's complement, or zeroing the fuel complement, breaks a
    // pair.
    CWCurvePointSeq::Point brokenValue = PointOf(0, {1, 1, 1}, {10, 20, 30});
    brokenValue.airValueInv ^= 0x0100;
    CWCurvePointSeq::Point brokenFuel = PointOf(0, {1, 1, 1}, {10, 20, 30});
    brokenFuel.fuelInv = 0;
    // started tells whether Start accepts the point. The value checks fail after a start and
    // answer with a reply that has no value, while points 10 and -1 are refused by Start itself.
    const Case cases[] = {
        {"above its maximum", PointOf(0, {1, 1, 1}, {10, 1001, 30}), 4, true},
        {"value complement", brokenValue, 4, true},
        {"fuel complement", brokenFuel, 4, true},
        {"point 10", PointOf(0, {1, 1, 1}, {10, 20, 30}), 10, false},
        {"point -1", PointOf(0, {1, 1, 1}, {10, 20, 30}), -1, false},
    };
    for (const Case &c : cases) {
        CurveRig rig;
        const auto got = WritePoint(rig, c.point, c.number);
        EXPECT_EQ(got.has_value(), c.started) << c.what;
        if (got) {
            EXPECT_FALSE(got->value) << c.what;
        }
        ASSERT_TRUE(testing_support::deliverPosted());
        EXPECT_TRUE(rig.WireOnce().empty()) << c.what;
        // 966 at index 7 still holds 140 in every case, so nothing reached the unit.
        EXPECT_EQ(rig.Value(966, 7), (sim::Bytes{140, 0})) << c.what;
    }
}

TEST(VutWriteCurvePoint, AColumnTheUnitRefusesIsNeverConfirmed)
{
    CurveRig rig;
    // With 966's write refused, the confirming write of 911 is never sent, and 965 reads 40, not
    // the 111 sent.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(966).always());
    const auto got = WritePoint(rig, PointOf(0, {1, 1, 1}, {111, 222, 333}), 4);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value);
    EXPECT_TRUE(rig.HasError(65130));
    EXPECT_TRUE(rig.WireWith("write 911").empty());
    EXPECT_EQ(rig.Value(965, 7), (sim::Bytes{40, 0}));
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutWriteCurvePoint, AColumnThatReadsBackOtherwiseFailsTheWrite)
{
    CurveRig rig;
    // Holding 966 at index 7 makes the unit keep its old value, so the read back differs from the
    // 222 written.
    rig.sim.withUnit([](sim::UnitModel &u) { u.vut.held.insert({966, 7}); });
    const auto got = WritePoint(rig, PointOf(0, {1, 1, 0}, {111, 222, 0}), 4);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value) << "the unit does not hold the point written";
    EXPECT_TRUE(rig.HasError(65130));
    // 966 is read back once, and the mismatch fails the write with 65130.
    EXPECT_EQ(rig.WireWith("read 966"), std::vector<std::string>{"read 966[7]"});
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutWriteCurvePoint, NothingToWriteStillConfirmsAndAnswers)
{
    CurveRig rig;
    // All columns are 0xFFFF, so no column is written, yet the reply still carries a value.
    const auto got = WritePoint(rig, PointOf(0, {1, 1, 1}, {0xFFFF, 0xFFFF, 0xFFFF}), 4);
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(rig.WireOnce().size(), 2u) << "the confirmation read and write only";
}

} // namespace
