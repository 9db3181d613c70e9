// The Vut device functions and the release of the parameters, end to end through the link
// against the simulated unit.

#include "device/vut/function_seq.h"
#include "device/vut/unlock_seq_vut.h"

#include "tests/device/vut/vut_rig.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace {

using namespace vut_testing;

// Runs CFunctionSeq and CUnLockSeqVut against a simulated unit that is logged in at level 2. Each
// run's wire transcript is compared with the expected order: confirmation read, code writes, then
// the confirmation write. A release also adds a login and a phase read. A function writes two
// codes to one parameter with a timed pause between them, inside exclusive mode. A release writes
// its key bytes to 921, either straight through or, on the confirmed way, pausing after the first
// code until NextStep answers. The failure cases check refused codes, broken complements and
// out-of-turn steps, and the last test reads the link's trace file to see which written bytes are
// masked.
constexpr platform::MessageId Step = WM_UNLOCKSTEP;

// Prints two upper-case hex digits of the low byte. Masking with 0xFF turns a negative char from a
// QByteArray into its byte, so -1 prints FF and 0x1C2 prints C2.
std::string Hex(int b)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", unsigned(b) & 0xFF);
    return text;
}

struct UnitRig : VutRig {
    explicit UnitRig(const hul::LinkSettings &settings = link_testing::QuickLinkSettings())
        : VutRig(sim::vutUnit(), settings)
    {
        LoadPages();
        LogInAt(2);
        KeepSendingLogin();
    }
    bool Locked() { return sim.unit().state.locked; }
    // The confirmation line: the unit's current token plus the fixture's confirmation offset,
    // written to 911[0] as the low byte in hex.
    std::string Confirmation() const
    {
        return "write 911[0] " + Hex(sim.unit().state.token + sim::fixtureSecrets().confirmOffset);
    }
};

// ---------------------------------------------------------------------------------------------
// Device functions

struct FunctionCase {
    // One row per function: the parameter, its index, its two codes, and the lock state before and
    // after.
    const char *what;
    int number, index, code1, code2;
    bool lockedBefore, lockedAfter;
};

class VutFunction : public ::testing::TestWithParam<FunctionCase> {};

TEST_P(VutFunction, WritesTwoCodesASecondApartInsideTheConfirmation)
{
    const FunctionCase c = GetParam();
    UnitRig rig;
    // The lock state is set before the sequence starts, so each case begins from its own
    // condition.
    rig.sim.withUnit([&](sim::UnitModel &u) { u.state.locked = c.lockedBefore; });
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CFunctionSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_LOCK, c.number, ~c.number, c.index, ~c.index,
                         static_cast<std::uint8_t>(c.code1), static_cast<std::uint8_t>(c.code2)),
              0);
    const std::string ix = "[" + std::to_string(c.index) + "] ";
    const std::vector<std::string> expected{"read 911[0]", "write " + std::to_string(c.number) + ix + Hex(c.code1),
                                            "write " + std::to_string(c.number) + ix + Hex(c.code2), confirmation};
    // Waits for four wire lines and then for exclusive mode to end. Only the first four lines are
    // compared, because more may follow them.
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= expected.size(); })) << c.what;
    ASSERT_TRUE(processEventsUntil([&] { return !rig.frame.exclusive; }));
    const auto wire = rig.WireOnce();
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 4), expected) << c.what;
    EXPECT_EQ(rig.Locked(), c.lockedAfter) << c.what;
    EXPECT_TRUE(rig.Errors().empty());
    EXPECT_GE(rig.frame.exclusiveStarts, 1);
    // Each function run ends with exactly one operating-mode reset by the device.
    EXPECT_EQ(rig.device->opModeResets, 1) << "the device resets the operating mode and answers";
}

// Unlock writes codes 7 and 8 to the same 921[1] that lock writes 1 and 2 to. Deleting curves on
// 930[0] leaves a locked unit locked.
INSTANTIATE_TEST_SUITE_P(Functions, VutFunction,
                         ::testing::Values(FunctionCase{"lock", 921, 1, 1, 2, false, true},
                                           FunctionCase{"unlock", 921, 1, 7, 8, true, false},
                                           FunctionCase{"delete curves", 930, 0, 1, 2, true, true}));

TEST(VutFunctionTiming, TheSecondCodeWaitsASecondOfTheUnitsTime)
{
    UnitRig rig;
    auto *seq = new CFunctionSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_LOCK, 921, ~921, 1, ~1, 1, 2), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= 3; }));
    const auto ex = rig.sim.transcript();
    // Paused by the sequence's timer (1000 ms run twenty times faster), never by a sleep.
    ASSERT_GE(ex.size(), 3u);
    // Entries 1 and 2 are the two code writes. 1000 ms run twenty times faster is 50 ms, checked
    // here with a margin as at least 40 ms.
    EXPECT_GE(ex[2].at - ex[1].at, std::chrono::milliseconds(40));
}

TEST(VutFunctionFailure, ASecondCodeTheUnitRefusesIsNeverConfirmed)
{
    UnitRig rig;
    rig.sim.withUnit([](sim::UnitModel &u) { u.state.locked = false; });
    // The fault lets the first write to 921 through and refuses every later one, so only the
    // second code is refused.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(921).after(1).always());
    auto *seq = new CFunctionSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_LOCK, 921, ~921, 1, ~1, 1, 2), 0);
    const auto answer = VutRig::WaitFor(rig.page, WM_LOCK);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->wParam, 0u);
    // A refused second code ends the function with wParam 0 and error 65130 before any
    // confirmation. The unit stays unlocked and exclusive mode is left.
    EXPECT_TRUE(rig.HasError(65130));
    EXPECT_TRUE(rig.WireWith("write 911").empty());
    EXPECT_FALSE(rig.Locked());
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutFunctionFailure, ABrokenParameterComplementStartsNothing)
{
    UnitRig rig;
    auto *seq = new CFunctionSeq(rig.device.get());
    // ~921 ^ 2 flips one bit of the complement, so Start returns -1 and error 268 follows without
    // a single wire line.
    EXPECT_EQ(seq->Start(rig.page.handle(), WM_LOCK, 921, ~921 ^ 2, 1, ~1, 1, 2), -1);
    ASSERT_TRUE(processEventsUntil([&] { return rig.HasError(268); }));
    EXPECT_TRUE(rig.WireOnce().empty());
}

// ---------------------------------------------------------------------------------------------
// Release of the parameters

std::vector<std::string> ReleaseOnTheWire(const UnitRig &rig, bool confirmedWay, int codes,
                                          const std::string &confirmation)
{
    // The confirmed way writes the releaseConfirmed bytes to 921[0], and the direct way writes the
    // releaseDirect bytes to 921[1]. The codes argument is how many are written before the level 2
    // login, the confirmation and the phase read of 945.
    const QByteArray &bytes = confirmedWay ? tDeviceKeys().releaseConfirmed : tDeviceKeys().releaseDirect;
    std::vector<std::string> wire{"read 911[0]"};
    for (int i = 0; i < codes; ++i)
        wire.push_back(std::string("write 921[") + (confirmedWay ? "0" : "1") + "] " + Hex(bytes[i]));
    wire.push_back("login L2 " + rig.Password(2));
    wire.push_back(confirmation);
    wire.push_back("read 945[0]");
    return wire;
}

TEST(VutUnlock, TheDirectWayRunsThroughAndReportsTheAccessStateOnce)
{
    UnitRig rig;
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CUnLockSeqVut(rig.device.get());
    // (false, true) selects the direct way; the two flags are a value and its negation.
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, false, true), 0);
    const auto end = VutRig::WaitFor(rig.parent, Step);
    ASSERT_TRUE(end);
    // The end message has lParam 33 and the phase in wParam, which is 12 after a release.
    EXPECT_EQ(end->lParam, 33);
    EXPECT_EQ(end->wParam, 12u) << "the phase: released";
    EXPECT_EQ(rig.WireOnce(), ReleaseOnTheWire(rig, false, 3, confirmation));
    ASSERT_TRUE(testing_support::deliverPosted());
    // After every posted message has been delivered there is still exactly one step message.
    EXPECT_EQ(rig.parent.count(Step), 1u);
    EXPECT_FALSE(rig.Locked());
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(VutUnlock, TheConfirmedWayWaitsForTheUserAfterTheFirstCode)
{
    UnitRig rig;
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CUnLockSeqVut(rig.device.get());
    // (true, false) selects the confirmed way. It stops after the confirmation read and the first
    // code and posts lParam 20, keeping exclusive mode.
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, true, false), 0);
    const auto waiting = VutRig::WaitFor(rig.parent, Step);
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->lParam, 20);
    EXPECT_EQ(rig.WireOnce().size(), 2u) << "the confirmation read and the first code";
    EXPECT_TRUE(rig.frame.exclusive) << "held while the user confirms";

    // NextStep names the step it answers, 20 with its complement, and false continues with the
    // remaining codes.
    EXPECT_EQ(seq->NextStep(20, ~20, false), 0);
    const auto end = VutRig::WaitFor(rig.parent, Step, 2);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33);
    EXPECT_EQ(end->wParam, 12u);
    EXPECT_EQ(rig.WireOnce(), ReleaseOnTheWire(rig, true, 3, confirmation));
    EXPECT_FALSE(rig.Locked());
}

TEST(VutUnlock, CancellingSkipsTheOtherCodesAndTheUnitStaysLocked)
{
    UnitRig rig;
    const std::string confirmation = rig.Confirmation();
    auto *seq = new CUnLockSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, true, false), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, Step));
    // With cancel true, step 30 is accepted and no further codes are written. The login,
    // confirmation and phase read still follow, the end carries wParam 0, and the unit stays
    // locked.
    EXPECT_EQ(seq->NextStep(30, ~30, true), 0);
    const auto end = VutRig::WaitFor(rig.parent, Step, 2);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33);
    EXPECT_EQ(end->wParam, 0u);
    EXPECT_EQ(rig.WireOnce(), ReleaseOnTheWire(rig, true, 1, confirmation));
    EXPECT_TRUE(rig.Locked());
}

TEST(VutUnlock, AStepAskedForOutOfTurnIsRefused)
{
    UnitRig rig;
    auto *seq = new CUnLockSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, true, false), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, Step));
    // Without cancel, step 30 does not fit the waiting step 20, so NextStep gives -1. Error 268 is
    // raised, the caller still gets an end with wParam 0, and no confirmation is written.
    EXPECT_EQ(seq->NextStep(30, ~30, false), -1);
    const auto end = VutRig::WaitFor(rig.parent, Step, 2);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33) << "the caller hears the end";
    EXPECT_EQ(end->wParam, 0u);
    EXPECT_TRUE(rig.HasError(268));
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_TRUE(rig.WireWith("write 911").empty());
}

TEST(VutUnlock, APathFlagEqualToItsNegationIsRefusedBeforeExclusiveMode)
{
    UnitRig rig;
    auto *seq = new CUnLockSeqVut(rig.device.get());
    // Two equal flags fail the complement check: error 268 is raised without entering exclusive
    // mode or touching the wire, even though Start itself returns 0.
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, true, true), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.HasError(268); }));
    EXPECT_EQ(rig.frame.exclusiveStarts, 0);
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutUnlock, ACodeTheUnitRefusesIsNeverConfirmedAndTheCallerHearsTheEnd)
{
    UnitRig rig;
    // The same fault as for the functions refuses the second release code. No confirmation
    // follows, the unit stays locked, and the end reports wParam 0.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(921).after(1).always());
    auto *seq = new CUnLockSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), Step, false, true), 0);
    const auto end = VutRig::WaitFor(rig.parent, Step);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33);
    EXPECT_EQ(end->wParam, 0u) << "no access state of a release that failed";
    EXPECT_TRUE(rig.HasError(65130));
    EXPECT_TRUE(rig.WireWith("write 911").empty());
    EXPECT_TRUE(rig.Locked());
    EXPECT_FALSE(rig.frame.exclusive);
}

// ---------------------------------------------------------------------------------------------
// The link's request trace (developer builds)

// The data bytes of the writes to number[index] in the trace's frames, in the order they went
// out: a sub-telegram of a write is its code, length and tag, the number low byte first, the
// index, then the data.
std::string TracedWrites(const std::string &trace, int number, int index)
{
    std::string data;
    // The bound keeps trace[i + 6] inside the string, and each match takes one data byte. For 921
    // the number bytes at offsets 3 and 4 are 0x99 and 0x03.
    for (std::size_t i = 0; i + 6 < trace.size(); ++i) {
        const auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(trace[i + k]); };
        // Either write code, 0x32 or 0x34, counts; the length and tag bytes at offsets 1 and 2 are
        // not compared.
        if ((at(0) == 0x32 || at(0) == 0x34) && at(3) == (number & 0xFF) && at(4) == (number >> 8)
            && at(5) == index)
            data += trace[i + 6];
    }
    return data;
}

TEST(VutTrace, MasksTheReleaseCodesAndTheConfirmationButNotAFunctionCode)
{
    QTemporaryDir dir;
    hul::LinkSettings settings = link_testing::QuickLinkSettings();
    // The trace goes into a temporary directory, which QTemporaryDir removes at the end of the
    // test.
    settings.traceFile = (dir.path() + "/test.hex").toStdString();
    UnitRig rig(settings);
    // Reads the whole trace each time it is called, so later calls also see what the lock function
    // added.
    const auto trace = [&] {
        std::ifstream in(settings.traceFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    auto *unlock = new CUnLockSeqVut(rig.device.get());
    ASSERT_EQ(unlock->Start(rig.parent.handle(), Step, false, true), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, Step));
    ASSERT_FALSE(rig.Locked());
    const std::string codes = TracedWrites(trace(), 921, 1);
    EXPECT_GE(codes.size(), 3u);
    // Every traced release code and confirmation byte appears as '*'.
    EXPECT_EQ(codes, std::string(codes.size(), '*')) << "the direct way's three release codes";
    const std::string confirmations = TracedWrites(trace(), 911, 0);
    EXPECT_FALSE(confirmations.empty());
    EXPECT_EQ(confirmations, std::string(confirmations.size(), '*'));

    // The lock function writes its codes to the same parameter: plain commands, traced as they are.
    auto *lock = new CFunctionSeq(rig.device.get());
    ASSERT_EQ(lock->Start(rig.page.handle(), WM_LOCK, 921, ~921, 1, ~1, 1, 2), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_LOCK));
    ASSERT_TRUE(rig.Locked());
    // The release codes come first in the trace, so skipping their count leaves the lock
    // function's codes 1 and 2, which are traced unmasked.
    const std::string functionCodes = TracedWrites(trace(), 921, 1).substr(codes.size());
    EXPECT_NE(functionCodes.find('\x01'), std::string::npos);
    EXPECT_NE(functionCodes.find('\x02'), std::string::npos);
    EXPECT_EQ(functionCodes.find('*'), std::string::npos);
    const std::string allConfirmations = TracedWrites(trace(), 911, 0);
    EXPECT_EQ(allConfirmations, std::string(allConfirmations.size(), '*'));
    // The lock function's own confirmation adds more masked bytes to 911.
    EXPECT_GT(allConfirmations.size(), confirmations.size());
}

} // namespace
