// The program module of a Qen78 unit: its three actions and the poll of its pages.
#include "tests/device/qen/write_fixture.h"

#include "device/sequence.h"

namespace {

using namespace qen_testing;

// Drives the module's actions and page poll through the write fixture's rig, with shortened timing
// and a helper that waits for an action to end.
class Qen78Module : public WriteTest<CAutomatQen78> {
protected:
    // The module's pauses (seconds) pass in milliseconds here.
    void SetUp() override
    {
        // With a divisor of 50, a poll period of 5000 runs as 100 and 25000 as 500, so these tests
        // finish quickly; TearDown puts the divisor back to 1 for later tests.
        SetSequenceTimeDivisor(50);
        WriteTest<CAutomatQen78>::SetUp();
    }
    void TearDown() override { SetSequenceTimeDivisor(1); }

    // An action is a one-byte value written to index 0, 1 or 2 of parameter 60.
    CParamData Action(int index, std::uint8_t value)
    {
        CParamData d;
        d.nParNr = 60;
        d.nParIdx = index;
        d.sValue = Bytes({value});
        d.MakeInverse();
        return d;
    }
    bool Run(CParamData action)
    {
        // The error count before the action is kept in errors, so a test can tell a new WM_ERROR
        // from earlier ones.
        errors = rig.parent.count(WM_ERROR);
        // True only if StartPMAction accepted the action and, before the wait ran out, the page
        // got WM_ACTIONCOMPLETED or a new WM_ERROR came, and also exclusive mode was off and the
        // unit had no write open, so the whole guarded write is over.
        return rig.device->StartPMAction(rig.page.handle(), WM_ACTIONCOMPLETED, action)
            && processEventsUntil([&] {
                   return (rig.page.count(WM_ACTIONCOMPLETED) > 0 || rig.parent.count(WM_ERROR) > errors)
                       && !rig.frame.exclusive && !rig.sim.unit().state.writeOpen;
               });
    }
};

struct ModuleAction {
    const char *name;
    int index;
    std::uint8_t value;
    // For example, backup writes 1 to index 1 and then reads 0x3B back.
    std::uint8_t result; // what the module reads after the action
};

class Qen78ModuleAction : public Qen78Module, public ::testing::WithParamInterface<ModuleAction> {};

// Each of the three actions is checked for its telegrams on the wire, for the one action the
// simulated unit recorded, and for what the page was told.
TEST_P(Qen78ModuleAction, IsAGuardedWriteOfParameterSixty)
{
    const ModuleAction &a = GetParam();
    ASSERT_TRUE(Run(Action(a.index, a.value)));
    const std::string write = "write 60[" + std::to_string(a.index) + "] " + sim::hex(sim::Bytes{a.value});
    const std::string read = "read 60[" + std::to_string(a.index) + "]";
    // The write of parameter 60 sits between OpeningKey and ClosingKey; then comes the password
    // job at level 2, and the read-back of the same index comes last.
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {write}, ClosingKey, {"login L2 Er42bd", read}}));
    const auto actions = rig.sim.unit().state.actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].index, a.index);
    EXPECT_EQ(actions[0].value, sim::Bytes{a.value});
    // The password's outcome, then the action's result code: what parameter 60 reads, never
    // compared with the command written.
    ASSERT_EQ(rig.page.count(WM_PWD), 1u);
    // A wParam of 0 here comes with an accepted password; the failed password job further down
    // gives 1.
    EXPECT_EQ(rig.page.of(WM_PWD)[0].wParam, 0u);
    const auto done = rig.page.of(WM_ACTIONCOMPLETED);
    ASSERT_EQ(done.size(), 1u);
    // The completion carries the read-back value, which differs from the value written (1 written,
    // 0x3B read for backup).
    EXPECT_EQ(done[0].value->sValue, Bytes({a.result}));
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
    EXPECT_FALSE(rig.frame.exclusive);
}

INSTANTIATE_TEST_SUITE_P(Actions, Qen78ModuleAction,
                         ::testing::Values(ModuleAction{"backup", 1, 1, 0x3B}, ModuleAction{"oemBackup", 2, 85, 0x53},
                                           ModuleAction{"restore", 0, 1, 0x29}),
                         [](const auto &info) { return std::string(info.param.name); });

// A failed action is the module's answer, for the dialog to show: the exchange itself succeeded.
TEST_F(Qen78Module, AFailureCodeOfTheModuleReachesTheCallerAsItIs)
{
    // The unit is made to read 0x3F after action 1, and the page gets that byte with no error
    // reported.
    rig.sim.withUnit([](sim::UnitModel &u) { u.moduleResults[1] = 0x3F; });
    ASSERT_TRUE(Run(Action(1, 1)));
    const auto done = rig.page.of(WM_ACTIONCOMPLETED);
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done[0].value->sValue, Bytes({0x3F}));
    EXPECT_EQ(rig.parent.count(WM_ERROR), errors);
}

TEST_F(Qen78Module, AFailedPasswordJobIsToldAndTheReadBackFollows)
{
    // The fault answers three password jobs with error bits: the page hears 1 for the password,
    // yet the action still ends in a completion.
    rig.sim.addFault(sim::namedFault("error-bits")->on(sim::code::Password).times(3));
    ASSERT_TRUE(Run(Action(1, 1)));
    ASSERT_EQ(rig.page.count(WM_PWD), 1u);
    EXPECT_EQ(rig.page.of(WM_PWD)[0].wParam, 1u);
    EXPECT_EQ(rig.page.count(WM_ACTIONCOMPLETED), 1u);
}

TEST_F(Qen78Module, OfflineTheActionIsAnsweredEmptyAtOnce)
{
    rig.device->m_bModeOnline = false;
    CParamData action = Action(1, 1);
    // Offline the call returns false but still posts a completion, with wParam and lParam both 0,
    // and nothing goes out on the wire.
    EXPECT_FALSE(rig.device->StartPMAction(rig.page.handle(), WM_ACTIONCOMPLETED, action));
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_ACTIONCOMPLETED) > 0; }));
    EXPECT_EQ(rig.page.of(WM_ACTIONCOMPLETED)[0].wParam, 0u);
    EXPECT_EQ(rig.page.of(WM_ACTIONCOMPLETED)[0].lParam, 0);
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST_F(Qen78Module, TheQenFamilyHasNoModule)
{
    // A Qen object is built here with no link at all; it refuses both the action and the page
    // poll.
    CAutomatQen qen;
    CParamData action = Action(1, 1);
    EXPECT_FALSE(qen.StartPMAction(rig.page.handle(), WM_ACTIONCOMPLETED, action));
    EXPECT_FALSE(qen.StartPmUpdate(rig.page.handle(), 100));
}

TEST_F(Qen78Module, ThePagesArePolledOneAfterTheOther)
{
    ASSERT_TRUE(rig.device->StartPmUpdate(rig.page.handle(), 5000));
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PMPAGE) >= 4; }));
    const auto pages = rig.page.of(WM_PMPAGE);
    // The poll alternates between pages 86 and 88. A page of 58 bytes comes back for a request of
    // 56.
    EXPECT_EQ(pages[0].lParam, 86);
    EXPECT_EQ(pages[1].lParam, 88);
    EXPECT_EQ(pages[2].lParam, 86);
    ASSERT_TRUE(pages[0].bytes.has_value());
    EXPECT_EQ(pages[0].bytes->size(), 58);
    // Identity from byte 4 and ASN from byte 17 of the reply.
    EXPECT_EQ(pages[0].bytes->mid(4, 5), Bytes({12, 34, 56, 78, 255}));
    EXPECT_EQ(pages[0].bytes->mid(17, 16), "ASN-GG-PM-0815  ");
    EXPECT_EQ(pages[1].bytes->mid(17, 11), "ASN-PM-4711");
    EXPECT_EQ(rig.WireOnce()[0], "read-node 86/1 +0 56");

    rig.device->StopPmUpdate();
    const std::size_t calls = rig.WireOnce().size();
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    // After the stop at most one more telegram may follow, the request that was already under way.
    EXPECT_LE(rig.WireOnce().size(), calls + 1) << "at most the request under way";
}

TEST_F(Qen78Module, NoPageIsReadWhileExclusiveModeIsOn)
{
    rig.frame.exclusive = true;
    ASSERT_TRUE(rig.device->StartPmUpdate(rig.page.handle(), 5000));
    processEventsUntil([] { return false; }, std::chrono::milliseconds(300));
    EXPECT_TRUE(rig.WireOnce().empty());
    rig.frame.exclusive = false;
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PMPAGE) >= 2; }));
    rig.device->StopPmUpdate();
}

// An action is never cut off by another: the second is refused and the first goes on to its end.
TEST_F(Qen78Module, ASecondActionWhileOneRunsIsRefused)
{
    errors = rig.parent.count(WM_ERROR);
    CParamData first = Action(1, 1);
    CParamData second = Action(0, 1);
    ASSERT_TRUE(rig.device->StartPMAction(rig.page.handle(), WM_ACTIONCOMPLETED, first));
    // The second action is tried only once the first has put its write of 83 on the wire, so it
    // meets an action that is running.
    ASSERT_TRUE(processEventsUntil([&] { return rig.CountOnWire("write 83") > 0; }));
    EXPECT_FALSE(rig.device->StartPMAction(rig.page.handle(), WM_ACTIONCOMPLETED, second));
    ASSERT_TRUE(processEventsUntil([&] {
        return rig.page.count(WM_ACTIONCOMPLETED) > 0 && !rig.frame.exclusive && !rig.sim.unit().state.writeOpen;
    }));
    const auto actions = rig.sim.unit().state.actions;
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0].index, 1);
    EXPECT_EQ(rig.parent.count(WM_ERROR), errors);
}

// Exclusive mode that comes and goes between two ticks drops the cycle it met, and only that
// one: the next tick starts a new cycle.
TEST_F(Qen78Module, AShortExclusiveEpisodeDropsOneCycleOnly)
{
    ASSERT_TRUE(rig.device->StartPmUpdate(rig.page.handle(), 25000));
    rig.frame.exclusive = true;
    ASSERT_TRUE(testing_support::deliverPosted());
    rig.frame.exclusive = false;
    // No page request went out during the episode, and a later tick then starts a cycle of its
    // own.
    EXPECT_TRUE(rig.WireOnce().empty());
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PMPAGE) >= 2; }));
    rig.device->StopPmUpdate();
}

TEST_F(Qen78Module, TheDeviceNotReadyRestsThePollUntilItIsBack)
{
    rig.frame.status = 0;
    // With status 0 the poll is not started at all; with status 2 it is.
    EXPECT_FALSE(rig.device->StartPmUpdate(rig.page.handle(), 5000)) << "not ready: no poll";
    rig.frame.status = 2;
    ASSERT_TRUE(rig.device->StartPmUpdate(rig.page.handle(), 5000));
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PMPAGE) >= 2; }));
    rig.frame.status = 0;
    ASSERT_TRUE(processEventsUntil([&] { return rig.frame.logContains("Warning: COM-Port initialized."); }));
    const std::size_t resting = rig.page.count(WM_PMPAGE);
    processEventsUntil([] { return false; }, std::chrono::milliseconds(500));
    // While the device is not ready the count may grow by at most two, from the cycle that was
    // under way; once status is back to 2, pages come again.
    EXPECT_LE(rig.page.count(WM_PMPAGE), resting + 2) << "at most the cycle under way ends";
    rig.frame.status = 2;
    ASSERT_TRUE(processEventsUntil([&] { return rig.page.count(WM_PMPAGE) > resting; }));
    rig.device->StopPmUpdate();
}

} // namespace
