// A Vut device object's device functions and parameter-access release, end to end through the
// link against the simulated unit.
#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;

// Exercises StartFunction and Unlock on a device the rig has started at level 2 and keeps logged
// in. StartFunction is checked for unlock, lock and curve delete, each closed by an operating-mode
// reset, and for an offline device that answers alone. Unlock runs an exchange steered by its
// type: 10 starts it, 20 confirms a waiting one, and 33 ends it. The tests follow its answers on
// the page, the sim's lock state and the frame's exclusive flag.
constexpr platform::MessageId Step = WM_UNLOCKSTEP;

struct FunctionRig : VutRig {
    FunctionRig()
    {
        EXPECT_TRUE(StartUp(2));
        device->Status().SetValue(CAutomatStatus::CurrentFuel, 0, 0xFFFF);
        // The start-up's own login is on the wire already: the transcript starts after the
        // first login the broker sends.
        sim.clearTranscript();
        KeepSendingLogin();
    }
    bool Locked() { return sim.unit().state.locked; }
    // Passes the flag with !flag and the type with ~type, so both complement checks pass and only
    // the flag and type choose the path.
    int Unlock(bool flag, int type) { return device->Unlock(flag, !flag, type, ~type, page.handle(), Step); }
};

TEST(VutDeviceFunction, EachFunctionWritesItsCodesAndEndsWithTheOperatingModeReset)
{
    struct Case {
        platform::MessageId msg;
        const char *codes;
        bool lockedAfter;
    };
    // Unlock and lock both write code 921[1] and differ only in the lock state left behind; curve
    // delete uses 930[0] and leaves the unit locked.
    const std::vector<Case> cases = {
        {WM_UNLOCK, "921[1]", false},
        {WM_LOCK, "921[1]", true},
        {WM_DELCURVE, "930[0]", true},
    };
    FunctionRig rig;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.codes);
        rig.sim.clearTranscript();
        // The page keeps messages from earlier passes, so each pass waits for one more than it
        // counted.
        const std::size_t before = rig.page.count(c.msg);
        ASSERT_TRUE(rig.device->StartFunction(rig.page.handle(), c.msg));
        const auto answer = VutRig::WaitFor(rig.page, c.msg, before + 1);
        ASSERT_TRUE(answer && answer->value) << "the read-back of the mode reset";
        // Exactly two wire lines name the function's code, and FF is written to 932[0] before the
        // answer.
        EXPECT_EQ(rig.WireWith(c.codes).size(), 2u);
        EXPECT_FALSE(rig.WireWith("write 932[0] FF").empty());
        EXPECT_EQ(rig.Locked(), c.lockedAfter);
    }
    // A message that is not a device function is refused.
    EXPECT_FALSE(rig.device->StartFunction(rig.page.handle(), WM_PARAMVALUE));
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(VutDeviceFunction, OfflineAFunctionIsAnsweredAtOnceWithoutTheUnit)
{
    FunctionRig rig;
    CAutomatVut offline;
    offline.Init(rig.parent.handle(), rig.frame.handle(), false, CStringB(), nullptr);
    ASSERT_TRUE(offline.StartFunction(rig.page.handle(), WM_LOCK));
    const auto answer = VutRig::WaitFor(rig.page, WM_LOCK);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::make_pair(answer->wParam, answer->lParam), std::make_pair(platform::WParam{0}, platform::LParam{0}));
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceUnlock, TheDirectWayAnswersOnceAtTheEndAndReleasesTheUnit)
{
    FunctionRig rig;
    // Without the flag there is a single answer, with lParam 33, once the unit is unlocked and
    // exclusive mode is released.
    ASSERT_EQ(rig.Unlock(false, 10), 0);
    const auto end = VutRig::WaitFor(rig.page, Step);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33);
    EXPECT_FALSE(rig.Locked());
    EXPECT_FALSE(rig.frame.exclusive);
    // The exchange is over: a confirmation finds none.
    EXPECT_EQ(rig.Unlock(false, 20), -1);
}

TEST(VutDeviceUnlock, TheConfirmedWayGoesOnWithTheUsersConfirmation)
{
    FunctionRig rig;
    ASSERT_EQ(rig.Unlock(true, 10), 0);
    const auto waiting = VutRig::WaitFor(rig.page, Step);
    ASSERT_TRUE(waiting);
    // With the flag, the first answer is 20 and exclusive mode stays on until a second call with
    // type 20 carries the exchange to 33.
    EXPECT_EQ(waiting->lParam, 20);
    EXPECT_TRUE(rig.frame.exclusive);
    ASSERT_EQ(rig.Unlock(true, 20), 0);
    const auto end = VutRig::WaitFor(rig.page, Step, 2);
    ASSERT_TRUE(end);
    EXPECT_EQ(end->lParam, 33);
    EXPECT_FALSE(rig.Locked());
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutDeviceUnlock, EndingTheExchangeStopsItAndExclusiveMode)
{
    FunctionRig rig;
    ASSERT_EQ(rig.Unlock(true, 10), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Step));
    // Type 33 ends the waiting exchange early: the unit stays locked and a later confirmation has
    // nothing to act on.
    ASSERT_EQ(rig.Unlock(true, 33), 0);
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_EQ(rig.Unlock(true, 20), -1) << "no exchange left to confirm";
    EXPECT_TRUE(rig.Locked());
    // Without an exchange the end only ends exclusive mode.
    rig.frame.exclusive = true;
    EXPECT_EQ(rig.Unlock(true, 33), 0);
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutDeviceUnlock, BrokenArgumentsAreRefusedAndReported)
{
    FunctionRig rig;
    // Right flags with a wrong type complement give -2, two false flags give -3, and an unknown
    // type 15 gives -1. Only two errors are reported, one of them 268.
    EXPECT_EQ(rig.device->Unlock(false, true, 10, 10, rig.page.handle(), Step), -2);
    EXPECT_EQ(rig.device->Unlock(false, false, 10, ~10, rig.page.handle(), Step), -3);
    EXPECT_EQ(rig.Unlock(false, 15), -1);
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(rig.Errors().size(), 2u);
    EXPECT_TRUE(rig.HasError(268));
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_FALSE(rig.frame.exclusive);
}

// An exchange whose first job never gets through ends, and with it exclusive mode: the polls
// are not held off for good.
TEST(VutDeviceUnlock, AnExchangeThatFailsAtItsStartEndsExclusiveMode)
{
    FunctionRig rig;
    // Every job on 911 is refused, so the exchange's first write fails, yet its answer still
    // reaches the page.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onParameter(911).always());
    ASSERT_EQ(rig.Unlock(false, 10), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Step));
    ASSERT_TRUE(processEventsUntil([&] { return !rig.frame.exclusive; }));
    EXPECT_TRUE(rig.Locked());
    EXPECT_EQ(rig.Unlock(false, 20), -1) << "the failed exchange is forgotten";
}

} // namespace
