// The Vut exchanges in which the unit works on its own while the program polls: curve
// calculation, drive to a point, backup and restore. End to end through the link against the
// simulated unit.

#include "device/vut/backup_restore_seq_vut.h"
#include "device/vut/calc_seq.h"
#include "device/vut/drive_seq.h"
#include "foundation/ansi_text.h"

#include "tests/device/vut/vut_rig.h"

#include <QFile>

#include <algorithm>
#include <cstdio>
#include <ostream>

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

// Runs the calculation, drive, backup and restore sequences against the rig, which has loaded its
// pages and logged in at level 2. Each test starts a sequence and waits for its end message or
// WM_ERROR. It then checks the order of writes and that a confirmation to 911 follows only a
// series the unit took. It also checks the outcome in lParam and that exclusive mode is released.
// Sim faults make replies late, refused or silent, and the late-reply tests check that each reply
// counts only for the read it answers.
constexpr platform::MessageId End = WM_COUPLDONE;
constexpr platform::MessageId Progress = WM_DRIVEPROGRESS;

// Formats the low byte of b as two upper-case hex digits, so 0x1FE gives FE. The buffer holds the
// two digits plus the terminator.
std::string Hex(unsigned b)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", b & 0xFF);
    return text;
}

struct JobRig : VutRig {
    explicit JobRig(sim::UnitModel unit = sim::vutUnit())
        : VutRig(std::move(unit))
    {
        LoadPages();
        LogInAt(2);
        sim.clearTranscript();
    }
    // Builds the line the sequence should write to 911: the sim's current token, plus tokensLater
    // for a confirmation that many tokens on, plus the fixture offset, as one hex byte. Tests
    // compute it before starting the sequence, while the token is still unused.
    std::string Confirmation(int tokensLater = 0) const
    {
        return "write 911[0] " + Hex(sim.unit().state.token + tokensLater + sim::fixtureSecrets().confirmOffset);
    }
    // The curve of the current fuel as the status reads leave it: its status and its shape.
    void Curve(std::uint16_t shape)
    {
        // Seeds fuel 0 as current, with curve status 110 and the given shape, each with its
        // complement. It then rebuilds the point table so the drive sequence finds the points of
        // that shape.
        CAutomatStatus &store = device->Status();
        ASSERT_TRUE(store.SetValue(S::CurrentFuel, 0, 0xFFFF));
        ASSERT_TRUE(store.SetValue(S::CurveStatusFuel0, 110, std::uint16_t(~110)));
        ASSERT_TRUE(store.SetValue(S::CurveTypeFuel0, shape, std::uint16_t(~shape)));
        device->InitCouplingPoints();
    }
};

// ---------------------------------------------------------------------------------------------
// Calculation

struct CalcCase {
    const char *what;
    // The values the sim returns for successive reads of 944[0], one poll each.
    std::vector<std::uint8_t> progress;
    // Makes the sim change the curve state during the calculation, which leads the sequence into
    // its longer closing series.
    bool switchesFuel;
    platform::LParam outcome;
    std::vector<std::string> after; // the second series, after the polls
};

// Names the case in the test list.
void PrintTo(const CalcCase &c, std::ostream *os) { *os << c.what; }

class VutCalculation : public ::testing::TestWithParam<CalcCase> {};

TEST_P(VutCalculation, WritesPointAndDirectionPollsAndWritesTheCurveStatus)
{
    const CalcCase c = GetParam();
    JobRig rig;
    // Set before Start, so the very first poll already gets the case's first progress value.
    rig.sim.withUnit([&](sim::UnitModel &u) {
        u.vut.calculation.reads = c.progress;
        u.vut.calculationSwitchesFuel = c.switchesFuel;
    });
    const std::string first = rig.Confirmation();
    // The closing series is confirmed one token after the opening series, hence tokensLater 1.
    const std::string second = rig.Confirmation(1);
    auto *seq = new CCalcSeq(rig.device.get());
    // Point 4 and its complement, the plus flag and its complement, and the expected state 0 with
    // complement 0xFFFF.
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, true, false, 0, 0xFFFF), 0);
    const auto done = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(done) << c.what;
    EXPECT_EQ(done->wParam, 0u);
    EXPECT_EQ(done->lParam, c.outcome) << c.what;
    auto wire = rig.WireOnce();
    // Read 911 and 926, write 4 to 944[1] and 02 to 944[0], then confirm.
    const std::vector<std::string> series{"read 911[0]", "read 926[0]", "write 944[1] 04", "write 944[0] 02", first};
    ASSERT_GE(wire.size(), series.size() + c.progress.size());
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 5), series) << c.what;
    EXPECT_EQ(std::count(wire.begin(), wire.end(), std::string("read 944[0]")), long(c.progress.size()))
        << c.what << ": one poll per progress reading";
    // Whatever follows the opening series and the polls is the closing series. A failed
    // calculation has none, so no second confirmation is expected then.
    std::vector<std::string> tail(wire.begin() + 5 + long(c.progress.size()), wire.end());
    std::vector<std::string> expected = c.after;
    if (!expected.empty())
        expected.push_back(second);
    EXPECT_EQ(tail, expected) << c.what;
    EXPECT_FALSE(rig.frame.exclusive);
}

// Progress 3, 2, 0 ends with 02 written to 931[0] and outcome 0. When the state switches, both 931
// indexes are read and set to 01, giving outcome 1. A final 0xFF gives outcome 255 and no closing
// series.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, VutCalculation,
    ::testing::Values(CalcCase{"state unchanged", {3, 2, 0}, false, 0, {"read 911[0]", "read 926[0]", "write 931[0] 02"}},
                      CalcCase{"state changed", {1, 0}, true, 1,
                               {"read 911[0]", "read 926[0]", "read 931[0]", "read 931[1]", "write 931[0] 01",
                                "write 931[1] 01"}},
                      CalcCase{"calculation failed", {2, 0xFF}, false, 255, {}}));

TEST(VutCalculationRefused, AUnitInAnotherStateGetsNothingWritten)
{
    JobRig rig;
    auto *seq = new CCalcSeq(rig.device.get());
    // Expected state 1 with complement 0xFFFE does not match the unit, so error 524 is reported
    // before anything is written.
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, true, false, 1, 0xFFFE), 0);
    const auto error = VutRig::WaitFor(rig.page, WM_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wParam, 524u);
    EXPECT_TRUE(rig.WireWith("write").empty());
    EXPECT_FALSE(rig.frame.exclusive);
}

// A write the unit does not take ends the calculation before the series that holds it is
// confirmed: the caller hears the failure and the link is free again.
TEST(VutCalculationFailure, AWriteTheUnitRefusesIsNeverConfirmed)
{
    struct Case {
        const char *what;
        int parameter;
        std::size_t confirmations; // of the series before the refused write
    };
    // Refusing 944 stops the opening series before its confirmation. Refusing 931 lets the opening
    // series be confirmed once and stops the closing one.
    for (const Case c : {Case{"the point", 944, 0}, Case{"the curve status", 931, 1}}) {
        JobRig rig;
        // A single progress value 0 ends the polling after one read, so the closing series follows
        // at once.
        rig.sim.withUnit([](sim::UnitModel &u) { u.vut.calculation.reads = {0}; });
        rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(c.parameter).always());
        auto *seq = new CCalcSeq(rig.device.get());
        ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, true, false, 0, 0xFFFF), 0);
        const auto error = VutRig::WaitFor(rig.page, WM_ERROR);
        ASSERT_TRUE(error) << c.what;
        EXPECT_EQ(error->wParam, 65130u) << c.what;
        EXPECT_TRUE(rig.HasError(65130)) << c.what;
        ASSERT_TRUE(testing_support::deliverPosted());
        // Posted messages are delivered first, so an End sent late would still be counted here.
        EXPECT_EQ(rig.page.count(End), 0u) << c.what << ": no outcome of a calculation that failed";
        EXPECT_EQ(rig.WireWith("write 911").size(), c.confirmations) << c.what;
        EXPECT_FALSE(rig.frame.exclusive) << c.what;
    }
}

// Progress replies slower than the polls come: one poll is out at a time, and a reply counts
// only for the read it answers, so the second confirmation carries the byte of its own read.
TEST(VutCalculationLatePolls, OnePollAtATimeAndEachReplyForItsOwnRead)
{
    JobRig rig;
    rig.sim.addFault(*sim::namedFault("late-poll-reply"));
    const std::string first = rig.Confirmation();
    const std::string second = rig.Confirmation(1);
    auto *seq = new CCalcSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, true, false, 0, 0xFFFF), 0);
    const auto done = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->lParam, 0);
    EXPECT_TRUE(rig.Errors().empty());
    const auto wire = rig.WireOnce();
    EXPECT_EQ(std::count(wire.begin(), wire.end(), std::string("read 944[0]")), 3) << "3, 2, 0: three polls";
    // Exactly two confirmations, each carrying its own token.
    EXPECT_EQ(rig.WireWith("write 911"), (std::vector<std::string>{first, second}));
    EXPECT_EQ(rig.Value(931, 0), sim::Bytes{2}) << "the curve status the unit took";
}

// A confirmation the unit refuses ends the calculation in its error path, whatever replies
// of its polls come late.
TEST(VutCalculationLatePolls, ARefusedConfirmationIsAnErrorNotADone)
{
    JobRig rig;
    rig.sim.addFault(*sim::namedFault("late-poll-reply"));
    // Only the second write to 911 is refused, so the opening series is confirmed and the closing
    // one is not.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(911).after(1).always());
    auto *seq = new CCalcSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, true, false, 0, 0xFFFF), 0);
    const auto error = VutRig::WaitFor(rig.page, WM_ERROR);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->wParam, 65130u);
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(rig.page.count(End), 0u) << "no outcome of a calculation whose status was never confirmed";
    // 931 index 0 keeps its earlier 110, because the closing series was never confirmed.
    EXPECT_EQ(rig.Value(931, 0), sim::Bytes{110});
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutCalculationRefused, BrokenArgumentsStartNothing)
{
    JobRig rig;
    struct Case {
        int point, pointInv;
        bool plus, plusInv;
        std::uint16_t expected, expectedInv;
        int result;
    };
    // Each case breaks one pair: a wrong expected-state complement gives -1, a plus flag equal to
    // its complement gives -2, and a wrong point complement gives -3.
    for (const Case c : {Case{4, ~4, true, false, 0, 0x00FF, -1}, Case{4, ~4, true, true, 0, 0xFFFF, -2},
                         Case{4, 5, true, false, 0, 0xFFFF, -3}}) {
        auto *seq = new CCalcSeq(rig.device.get());
        EXPECT_EQ(seq->Start(rig.page.handle(), End, c.point, c.pointInv, c.plus, c.plusInv, c.expected, c.expectedInv),
                  c.result);
    }
    ASSERT_TRUE(rig.HasError(268));
    EXPECT_TRUE(rig.WireOnce().empty());
}

// ---------------------------------------------------------------------------------------------
// Drive to a point

struct DriveCase {
    const char *what;
    std::uint16_t shape;
    // The point to drive to; -1 and -2 are the off and zero positions.
    int point;
    // The target bytes written to 927, low byte first.
    std::string written;
    // The value the last drive record must end with.
    int target;
};

// Names the case in the test list.
void PrintTo(const DriveCase &c, std::ostream *os) { *os << c.what; }

class VutDrive : public ::testing::TestWithParam<DriveCase> {};

TEST_P(VutDrive, WritesTheTargetAndPollsTheLoadUntilItIsThere)
{
    const DriveCase c = GetParam();
    JobRig rig;
    rig.Curve(c.shape);
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CDriveSeq(rig.device.get());
    // The last argument is true for the stage curve (shape 3) and false for the modulating one
    // (shape 0).
    ASSERT_EQ(seq->Start(rig.page.handle(), End, c.point, ~c.point, Progress, c.shape != 0), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end) << c.what;
    EXPECT_EQ(end->lParam, 0) << c.what << ": arrived";
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 4u);
    // The drive reads 911, writes the target, then confirms. Its last job is the 929 load read
    // that saw arrival.
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3),
              (std::vector<std::string>{"read 911[0]", "write 927[0] " + c.written, confirmation}))
        << c.what;
    EXPECT_EQ(wire.back(), "read 929[0]");
    ASSERT_FALSE(rig.device->drives.empty());
    EXPECT_TRUE(rig.device->drives.back().done);
    EXPECT_EQ(rig.device->drives.back().value, c.target);
    // Drive records before the last that are not done are progress reports. They are expected only
    // on the modulating curve with a target above 250.
    const bool progress = std::any_of(rig.device->drives.begin(), rig.device->drives.end() - 1,
                                      [](const VutDevice::Drive &d) { return !d.done; });
    EXPECT_EQ(progress, c.shape == 0 && c.target > 250) << c.what << ": a stage curve reports no progress";
    EXPECT_FALSE(rig.frame.exclusive);
}

// 88 13 is 5000 low byte first, and 15 27 is 10005. Off is written as FF 7F, yet its last record
// ends at 0.
INSTANTIATE_TEST_SUITE_P(Points, VutDrive,
                         ::testing::Values(DriveCase{"modulating point 4", 0, 4, "88 13", 5000},
                                           DriveCase{"stage point 4", 3, 4, "15 27", 10005},
                                           DriveCase{"off", 0, -1, "FF 7F", 0},
                                           DriveCase{"zero", 3, -2, "00 00", 0}));

// Load readings slower than the polls come: the drive ends once, its polls stop at arrival, and
// a reading that comes late never counts for the drive that follows.
TEST(VutDriveLatePolls, OneEndPerDriveAndNoPollAfterArrival)
{
    JobRig rig;
    rig.Curve(0);
    rig.sim.addFault(*sim::namedFault("late-poll-reply"));
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 0, ~0, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 0);
    // Counted at arrival; any later poll would raise this count.
    const std::size_t polls = rig.WireWith("read 929").size();
    // Several poll periods (50 ms here) pass.
    EXPECT_FALSE(processEventsUntil([&] { return rig.page.count(End) > 1; }, std::chrono::milliseconds(400)));
    EXPECT_EQ(rig.WireWith("read 929").size(), polls) << "polling stopped at arrival";
    EXPECT_EQ(std::count_if(rig.device->drives.begin(), rig.device->drives.end(),
                            [](const VutDevice::Drive &d) { return d.done; }),
              1);

    // Computed after the first drive ended, so it holds the token the second drive must confirm
    // with.
    const std::string confirmation = rig.Confirmation();
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 1, ~1, Progress, false), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, End, 2));
    EXPECT_EQ(rig.WireWith("write 911").back(), confirmation);
    EXPECT_EQ(rig.device->drives.back().value, 2000);
    EXPECT_FALSE(processEventsUntil([&] { return rig.page.count(End) > 2; }, std::chrono::milliseconds(200)));
    seq->DestroyWindow();
}

TEST(VutDriveLatePolls, ANewDriveWhileAPollIsOutTakesOnlyItsOwnReplies)
{
    JobRig rig;
    rig.Curve(0);
    // Load steps of 50 keep the first drive polling long enough for the second Start to arrive
    // while a poll is still out.
    rig.sim.withUnit([](sim::UnitModel &u) { u.vut.loadStep = 50; });
    rig.sim.addFault(*sim::namedFault("late-poll-reply"));
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !rig.WireWith("read 929").empty(); })) << "the first drive polls";
    const std::string confirmation = rig.Confirmation();
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 0, ~0, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 0);
    EXPECT_EQ(rig.WireWith("write 911").back(), confirmation) << "the second drive's own confirmation byte";
    // Both targets are written in order, 5000 then 1000 (E8 03), and the sim ends holding 1000.
    EXPECT_EQ(rig.WireWith("write 927"), (std::vector<std::string>{"write 927[0] 88 13", "write 927[0] E8 03"}));
    EXPECT_EQ(rig.Value(927, 0), sim::lowFirst(1000, 2));
    EXPECT_TRUE(rig.Errors().empty());
    // No late End from the first drive turns up afterwards.
    EXPECT_FALSE(processEventsUntil([&] { return rig.page.count(End) > 1; }, std::chrono::milliseconds(300)));
    seq->DestroyWindow();
}

TEST(VutDriveRefused, APointOutsideTheCurveIsNeverSent)
{
    JobRig rig;
    rig.Curve(3); // three stages: points 0 to 7
    // -3 lies outside the special points -1 and -2, and 8, 10 and 99 lie past 7. Each is refused
    // with -1 before exclusive mode starts.
    for (const int point : {-3, 8, 10, 99}) {
        auto *seq = new CDriveSeq(rig.device.get());
        EXPECT_EQ(seq->Start(rig.page.handle(), End, point, ~point, Progress, true), -1) << point;
        seq->DestroyWindow();
    }
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.frame.exclusiveStarts, 0);
}

TEST(VutDriveRefused, APointFailingItsComplementIsNeverSent)
{
    JobRig rig;
    rig.Curve(0);
    auto *seq = new CDriveSeq(rig.device.get());
    // Flipping bit 8 of the complement is enough for a -1 and error 268.
    EXPECT_EQ(seq->Start(rig.page.handle(), End, 4, ~4 ^ 0x100, Progress, false), -1);
    ASSERT_TRUE(rig.HasError(268));
    seq->DestroyWindow();
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.frame.exclusiveStarts, 0);
}

TEST(VutDriveStuck, TheWatchdogEndsTheDriveWithAReport)
{
    sim::UnitModel unit = sim::vutUnit();
    // A load step of 0 keeps the simulated load from moving, so the drive can only end through its
    // watchdog.
    unit.vut.loadStep = 0;
    JobRig rig(unit);
    SetSequenceTimeDivisor(200);
    rig.Curve(0);
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 380) << "never taken for arrived";
    EXPECT_TRUE(rig.HasError(380));
    EXPECT_TRUE(rig.device->drives.back().done);
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutDriveRestart, ANewDriveWhileTheFirstWritesWaitsForItsWrites)
{
    JobRig rig;
    rig.Curve(0);
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    // Started straight after the first drive, before its writes are done. The two target writes
    // still come out in order: 5000, then 3000 (B8 0B).
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 2, ~2, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    const auto targets = rig.WireWith("write 927");
    ASSERT_EQ(targets.size(), 2u) << "both drives' writes, one after the other";
    EXPECT_EQ(targets[0], "write 927[0] 88 13");
    EXPECT_EQ(targets[1], "write 927[0] B8 0B");
    EXPECT_EQ(rig.device->drives.back().value, 3000);
}

TEST(VutDriveRestart, ANewDriveWhileTheFirstPollsReplacesItAtOnce)
{
    sim::UnitModel unit = sim::vutUnit();
    unit.vut.loadStep = 100; // the first drive takes fifty polls
    JobRig rig(unit);
    rig.Curve(0);
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    // A second drive record means the first drive is already polling.
    ASSERT_TRUE(processEventsUntil([&] { return rig.device->drives.size() >= 2; })) << "the first drive polls";
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 0, ~0, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 0);
    EXPECT_EQ(rig.WireWith("write 927"), (std::vector<std::string>{"write 927[0] 88 13", "write 927[0] E8 03"}));
    EXPECT_EQ(rig.device->drives.back().value, 1000);
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(rig.page.count(End), 1u) << "one end, the second drive's";
    seq->DestroyWindow();
}

// Every other road of a drive ends as well: the caller gets its end message with the failure,
// and the next drive is not held up behind the one that failed.
TEST(VutDriveFailure, ARefusedTargetEndsTheDriveUnconfirmedAndTheNextDriveRuns)
{
    JobRig rig;
    rig.Curve(0);
    // Every write of 927 is refused, so the target write fails before any confirmation.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(927).always());
    auto *first = new CDriveSeq(rig.device.get());
    // The handle is kept so the test can watch the sequence's window disappear once the device
    // drops the failed drive.
    const platform::WindowHandle window = first->handle();
    ASSERT_EQ(first->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    const auto failed = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->lParam, 65130);
    EXPECT_TRUE(rig.HasError(65130));
    EXPECT_TRUE(rig.WireWith("write 911").empty());
    EXPECT_FALSE(rig.frame.exclusive);
    ASSERT_TRUE(processEventsUntil([&] { return !platform::isWindow(window); })) << "the device forgets it";

    // With the faults cleared, the next drive must run normally despite the failed one.
    rig.sim.clearFaults();

    auto *next = new CDriveSeq(rig.device.get());
    ASSERT_EQ(next->Start(rig.page.handle(), End, 2, ~2, Progress, false), 0);
    const auto arrived = VutRig::WaitFor(rig.page, End, 2);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->lParam, 0);
    EXPECT_EQ(rig.device->drives.back().value, 3000);
    next->DestroyWindow();
}

TEST(VutDriveFailure, ALoadThatNoLongerComesEndsTheDriveWithAReport)
{
    JobRig rig;
    rig.Curve(0);
    // Every read of 929 goes unanswered, so the drive never hears the load.
    rig.sim.addFault(sim::namedFault("silence")->on(sim::code::ReadParam).onParameter(929).always());
    auto *seq = new CDriveSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), End, 4, ~4, Progress, false), 0);
    const auto end = VutRig::WaitFor(rig.page, End);
    ASSERT_TRUE(end);
    EXPECT_NE(end->lParam, 0) << "never taken for arrived";
    // The end's lParam is the same code the device reports as an error.
    ASSERT_TRUE(rig.HasError(static_cast<int>(end->lParam)));
    EXPECT_FALSE(rig.frame.exclusive);
}

// ---------------------------------------------------------------------------------------------
// Backup and restore

struct ImageRig : JobRig {
    explicit ImageRig(sim::UnitModel unit = sim::vutUnit())
        : JobRig(std::move(unit))
    {
        KeepSendingLogin();
    }
    // Starts a backup or restore with the file name and its byte-inverted copy, then waits for one
    // WM_BACKUPOK beyond those already on the page. Returns nothing when Start refuses.
    std::optional<Recorder::Got> Run(bool backup, const QString &file)
    {
        const CStringB name = WideToAnsi(file);
        const std::size_t before = page.count(WM_BACKUPOK);
        auto *seq = new CBkpRstSeqVut(device.get());
        if (seq->Start(page.handle(), WM_BACKUPOK, backup, !backup, name, InvertBytes(name)) != 0)
            return std::nullopt;
        return WaitFor(page, WM_BACKUPOK, before + 1);
    }
    QString File(const char *name) const { return QString::fromStdString(folder) + "/" + name; }
};

TEST(VutBackupRestore, TheUnitsImageGoesIntoAFileAndIntoASecondUnit)
{
    ImageRig source;
    const QString file = source.File("unit.bkp");
    const auto backup = source.Run(true, file);
    ASSERT_TRUE(backup);
    EXPECT_EQ(backup->wParam, 3u);
    EXPECT_EQ(backup->lParam, 0);
    const auto wire = source.WireOnce();
    ASSERT_GE(wire.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(wire.begin() + 1, wire.begin() + 4),
              (std::vector<std::string>{"read 911[0]", "write 920[0] 01", "write 920[0] 02"}))
        << "after the password the command, inside the confirmation";
    // The first line is the login, which is why the series check above starts at index 1.
    EXPECT_EQ(wire[0].rfind("login", 0), 0u);
    EXPECT_EQ(source.WireWith("read 920[0]").size(), 3u) << "polled until the unit reports the end";
    EXPECT_TRUE(QFile::exists(file));
    EXPECT_FALSE(source.frame.exclusive);

    sim::UnitModel other = sim::vutUnit("Vut 27 TWO");
    // Filling the second unit's memory with 0x5A means the final equality holds only if the
    // restore wrote it.
    std::fill(other.eeprom.begin(), other.eeprom.end(), 0x5A);
    ImageRig target(other);
    const auto restore = target.Run(false, file);
    ASSERT_TRUE(restore);
    EXPECT_EQ(restore->lParam, 0);
    EXPECT_EQ(target.WireWith("write 920[1]").size(), 2u);
    EXPECT_EQ(target.sim.unit().eeprom, source.sim.unit().eeprom);
}

TEST(VutBackupRestore, TheUnitsLastWordDecidesTheOutcome)
{
    struct Case {
        std::uint8_t last;
        platform::LParam outcome;
    };
    for (const Case c : {Case{0x9D, 0}, Case{0xFF, 255}}) {
        sim::UnitModel unit = sim::vutUnit();
        // The restore's state reads give 1 and then the case's last value: 0x9D ends with outcome
        // 0, and 0xFF with 255.
        unit.vut.restore.reads = {1, c.last};
        ImageRig rig(unit);
        const QString file = rig.File("in.bkp");
        // A backup runs first so the restore has a file to read.
        ASSERT_TRUE(rig.Run(true, file));
        const auto restore = rig.Run(false, file);
        ASSERT_TRUE(restore);
        EXPECT_EQ(restore->lParam, c.outcome) << int(c.last);
    }
}

TEST(VutBackupRestore, NothingStartsWhileAnotherExchangeHoldsExclusiveMode)
{
    ImageRig rig;
    // Exclusive mode is already held, so Start returns non-zero and Run gives nothing.
    rig.device->SetExclusive(true);
    EXPECT_FALSE(rig.Run(true, rig.File("x.bkp")));
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutBackupRestore, AFileNameThatFailsItsComplementIsRefusedBeforeAnythingIsSent)
{
    ImageRig rig;
    const CStringB name = WideToAnsi(rig.File("y.bkp"));
    CStringB nameInv = InvertBytes(name);
    // One bit of the third complement byte is flipped. Start still returns 0, but the answer is
    // 255 with error 268 and nothing is sent.
    nameInv[2] = static_cast<char>(nameInv[2] ^ 0x04);
    auto *seq = new CBkpRstSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_BACKUPOK, true, false, name, nameInv), 0);
    const auto result = VutRig::WaitFor(rig.page, WM_BACKUPOK);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lParam, 255);
    EXPECT_TRUE(rig.HasError(268));
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutBackupRestore, ACommandTheUnitRefusesIsNeverConfirmedAndTheCallerHearsTheFailure)
{
    ImageRig rig;
    // Every write of 920 is refused: the command fails unconfirmed, the outcome is 255, and no
    // backup file is left.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(920).always());
    const auto result = rig.Run(true, rig.File("z.bkp"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lParam, 255);
    EXPECT_TRUE(rig.HasError(65130));
    EXPECT_TRUE(rig.WireWith("write 911").empty());
    EXPECT_FALSE(QFile::exists(rig.File("z.bkp")));
    EXPECT_FALSE(rig.frame.exclusive);
}

// The state polls come back late, and a reply of a job the exchange is not waiting for reaches
// it: only the reply of its own read counts, and the backup ends once with the unit's outcome.
TEST(VutBackupRestoreLatePolls, EachReplyCountsOnlyForItsOwnRead)
{
    ImageRig rig;
    rig.sim.addFault(*sim::namedFault("late-poll-reply"));
    const CStringB name = WideToAnsi(rig.File("late.bkp"));
    auto *seq = new CBkpRstSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_BACKUPOK, true, false, name, InvertBytes(name)), 0);
    // Posts a WM_DATAREADY with wParam 0xBAD straight to the sequence's window, which none of its
    // own reads answers to.
    platform::postMessage(seq->handle(), WM_DATAREADY, 0xBAD, 0);
    const auto result = VutRig::WaitFor(rig.page, WM_BACKUPOK);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->lParam, 0);
    EXPECT_TRUE(rig.Errors().empty());
    EXPECT_EQ(rig.WireWith("read 920[0]").size(), 3u) << "polled until the unit reports the end";
    // Posted messages are delivered before counting, so a second WM_BACKUPOK would show.
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(rig.page.count(WM_BACKUPOK), 1u);
    EXPECT_FALSE(rig.frame.exclusive);
}

} // namespace
