// Releasing and setting the parameter lock of a Qen78 and a Qen unit, driven as the main
// frame drives it with the unlock types.
#include "tests/device/qen/write_fixture.h"

namespace {

using namespace qen_testing;

// The three writes that release the lock, in the order they go out: type 10 sends only the first,
// and type 20 sends the other two.
const std::vector<std::string> UnlockCode{"write 51[0] 17", "write 51[0] 4B", "write 51[0] 82"};
// The writes that set the lock; a lock request sends all three in one run, with a single report.
const std::vector<std::string> LockCode{"write 51[1] 28", "write 51[1] 71", "write 51[1] D4"};

template<class Device>
class UnlockTest : public WriteTest<Device> {
protected:
    void SetUp() override
    {
        WriteTest<Device>::SetUp();
        // The password the broker repeats is the one held in the device's login, so the later
        // "login" entries carry it.
        tLogin &login = this->rig.device->m_Login;
        // As the login dialog does: the broker keeps the device's password for its own sends.
        this->rig.broker->StartPeriodicPwd(this->rig.parent.handle(), 600000, login.Pwd.data(), login.PwdInv.data(),
                                           login.nLen, static_cast<int>(login.nEbene));
        // Starting the periodic password puts one exchange on the wire; clearing the transcript
        // after it leaves each test only its own exchange to check.
        ASSERT_TRUE(processEventsUntil([&] { return this->rig.WireOnce().size() == 1; }));
        this->rig.sim.clearTranscript();
    }
    int Unlock(bool unlock, int type)
    {
        // Both the flags and the type go with their complements; the tests that break one of the
        // pairs get -3 or -2 back and start nothing.
        return this->rig.device->Unlock(unlock, !unlock, type, ~type, this->rig.page.handle(), WM_LOCKDONE);
    }
    bool Reports(std::size_t n)
    {
        // The wait also ends on a new error beyond the fixture's error count, but the result is
        // true only if n reports arrived, so an error fails the check instead of hanging.
        return processEventsUntil([&] {
            return this->rig.page.count(WM_LOCKDONE) >= n || this->rig.parent.count(WM_ERROR) > this->errors;
        }) && this->rig.page.count(WM_LOCKDONE) >= n;
    }
    std::pair<platform::WParam, platform::LParam> Report(std::size_t i) const
    {
        const auto all = this->rig.page.of(WM_LOCKDONE);
        return {all.at(i).wParam, all.at(i).lParam};
    }
};

using Qen78Unlock = UnlockTest<CAutomatQen78>;
using QenUnlock = UnlockTest<CAutomatQen>;

TEST_F(Qen78Unlock, ReleasesTheLockInTwoSteps)
{
    // Type 10 sends the first code byte, reports lParam 20 and keeps exclusive mode while the
    // exchange waits for type 20 or 30.
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    EXPECT_EQ(Report(0), (std::pair<platform::WParam, platform::LParam>{0, 20}));
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{UnlockCode[0]}));
    EXPECT_TRUE(rig.frame.exclusive);

    ASSERT_EQ(Unlock(true, 20), 0);
    ASSERT_TRUE(Reports(2));
    EXPECT_EQ(Report(1), (std::pair<platform::WParam, platform::LParam>{0, 33})) << "the lock-state byte: unlocked";
    // The second step sends the rest of the code, the closing key, then the login and a node read,
    // which yield the lock-state byte in the report.
    EXPECT_EQ(rig.WireOnce(), Concat({UnlockCode, ClosingKey, {"login L2 Er42bd", "read-node 80/1 +0 30"}}));
    EXPECT_FALSE(rig.sim.unit().state.locked);
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
    EXPECT_FALSE(rig.frame.logContains("Data'17"));
}

TEST_F(Qen78Unlock, TypeThirtySkipsTheRestOfTheCode)
{
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    ASSERT_EQ(Unlock(true, 30), 0);
    ASSERT_TRUE(Reports(2));
    // Type 30 sends no more code bytes, so the unit stays locked and the report carries state 1.
    EXPECT_EQ(Report(1), (std::pair<platform::WParam, platform::LParam>{1, 33})) << "still locked";
    EXPECT_EQ(rig.WireOnce(), Concat({{UnlockCode[0]}, ClosingKey, {"login L2 Er42bd", "read-node 80/1 +0 30"}}));
    EXPECT_TRUE(rig.sim.unit().state.locked);
}

TEST_F(Qen78Unlock, LockingRunsThroughWithOneReport)
{
    // The unit starts unlocked, so the lock run has a state to change.
    rig.sim.withUnit([](sim::UnitModel &u) { u.state.locked = false; });
    ASSERT_EQ(Unlock(false, 10), 0);
    ASSERT_TRUE(Reports(1));
    EXPECT_EQ(Report(0), (std::pair<platform::WParam, platform::LParam>{1, 33}));
    EXPECT_EQ(rig.WireOnce(), Concat({LockCode, ClosingKey, {"login L2 Er42bd", "read-node 80/1 +0 30"}}));
    EXPECT_TRUE(rig.sim.unit().state.locked);
    EXPECT_EQ(rig.page.count(WM_LOCKDONE), 1u);
}

TEST_F(Qen78Unlock, ALockStateByteAboveSeventyFAIsSignExtended)
{
    rig.sim.withUnit([](sim::UnitModel &u) { u.stateBytes.locked = 0x90; });
    ASSERT_EQ(Unlock(false, 10), 0);
    ASSERT_TRUE(Reports(1));
    // 0x90 read as a signed byte is -112, which appears in the 16-bit wParam as 0xFF90.
    EXPECT_EQ(Report(0).first, 0xFF90u);
}

TEST_F(Qen78Unlock, CallsOutOfOrderAreRefused)
{
    // A broken flag complement gives -3 and a broken type complement -2, and both raise error 268;
    // type 20 with no exchange running gives -1, while 33 returns 0 and sends nothing.
    EXPECT_EQ(rig.device->Unlock(true, true, 10, ~10, rig.page.handle(), WM_LOCKDONE), -3);
    EXPECT_EQ(rig.device->Unlock(true, false, 10, 10, rig.page.handle(), WM_LOCKDONE), -2);
    EXPECT_EQ(Unlock(true, 20), -1) << "no unlock runs";
    EXPECT_EQ(Unlock(true, 33), 0);
    EXPECT_FALSE(rig.frame.exclusive);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) >= 2; }));
    EXPECT_EQ(rig.parent.of(WM_ERROR)[0].wParam, 268u);
    EXPECT_TRUE(rig.WireOnce().empty());

    // Type 20 while the exchange waits for it at another step fails and forgets the exchange.
    errors = rig.parent.count(WM_ERROR);
    // The error count was reset just above, so Reports waits only for errors raised from here on.
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    ASSERT_EQ(Unlock(true, 20), 0);
    // Waiting for two wire entries makes sure the second step has started before the repeated type
    // 20 arrives.
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= 2; }));
    EXPECT_EQ(Unlock(true, 20), -1);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors && !rig.frame.exclusive; }));
    EXPECT_EQ(Unlock(true, 30), -1) << "the failed exchange is forgotten";
}

// The unlock code bytes are closed with the closing key whatever ends the exchange after the
// first of them: the caller's stop while it waits, or a failure.
TEST_F(Qen78Unlock, StoppedWhileItWaitsItClosesWithTheKey)
{
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    ASSERT_EQ(Unlock(true, 33), 0);
    // The exchange has ended only once the closing key is on the wire and the broker holds no
    // pending keys.
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= 4 && rig.broker->PendingKeys().empty(); }));
    EXPECT_EQ(rig.WireOnce(), Concat({{UnlockCode[0]}, ClosingKey}));
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_EQ(Unlock(true, 20), -1) << "the stopped exchange is forgotten";
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
}

TEST_F(Qen78Unlock, AFailureAfterTheFirstCodeByteClosesWithTheKey)
{
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    // Type 10 again while the exchange waits for 20 or 30.
    EXPECT_EQ(Unlock(true, 10), -1);
    ASSERT_TRUE(processEventsUntil([&] { return rig.WireOnce().size() >= 4 && rig.broker->PendingKeys().empty(); }));
    EXPECT_EQ(rig.WireOnce(), Concat({{UnlockCode[0]}, ClosingKey}));
    EXPECT_EQ(rig.parent.of(WM_ERROR).at(0).wParam, 268u);
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST_F(QenUnlock, TheQenUnitGetsThePasswordFromTheExchange)
{
    ASSERT_EQ(Unlock(true, 10), 0);
    ASSERT_TRUE(Reports(1));
    ASSERT_EQ(Unlock(true, 20), 0);
    ASSERT_TRUE(Reports(2));
    EXPECT_EQ(Report(1).second, 33);
    // Unlike on the Qen78, a login follows the code bytes before the closing key.
    EXPECT_EQ(rig.WireOnce(),
              Concat({UnlockCode, {"login L2 Er42bd"}, ClosingKey, {"login L2 Er42bd", "read-node 80/1 +0 30"}}));
    EXPECT_FALSE(rig.sim.unit().state.locked);
    EXPECT_FALSE(rig.frame.exclusive);
}

} // namespace
