// Logging in at a Qen78 and a Qen unit through the real link.
#include "tests/device/qen/qen_rig.h"

#include "device/device_state.h"

namespace {

using namespace qen_testing;

struct LevelCase {
    int level;
    const char *wire; // the level the password job names
    friend void PrintTo(const LevelCase &c, std::ostream *os) { *os << c.level; }
};

class Qen78LoginTest : public ::testing::TestWithParam<LevelCase> {};

TEST_P(Qen78LoginTest, TheRightPasswordLogsInAndSetsTheDeviceState)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    rig.frame.status = 0; // the register is the login's to set
    const int level = GetParam().level;
    const auto answer = rig.LogIn(level, rig.Password(level));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 2) << "two state bytes read";
    EXPECT_EQ(rig.parent.of(WM_PING).back().wParam, 4u);
    EXPECT_EQ(rig.Register(), 0x0402);
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{std::string(GetParam().wire) + rig.Password(level), "ping"}));
    EXPECT_EQ(rig.sim.unit().state.level, level);
    // The accepted password is now the one in effect.
    EXPECT_EQ(rig.device->m_Login.Pwd, rig.device->m_Login.NewPwd);
    EXPECT_FALSE(rig.SecretLogged());
    EXPECT_EQ(rig.parent.count(WM_ERROR), 0u);
}

INSTANTIATE_TEST_SUITE_P(Levels, Qen78LoginTest,
                         ::testing::Values(LevelCase{2, "login L2 "}, LevelCase{3, "login L3 "},
                                           LevelCase{4, "login L4 "}));

TEST(QenLoginTest, AWrongPasswordIsRefusedAndLeavesTheRegister)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    rig.frame.family = 4;
    rig.frame.status = 1;
    const auto answer = rig.LogIn(2, "wrong");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 0xAAAA);
    EXPECT_EQ(rig.Register(), 0x0401);
    // The refused password job (with the link's own repeats) is followed by its log-out
    // variant, which goes out as the same telegram; the state word is not read.
    const auto wire = rig.WireOnce();
    EXPECT_EQ(wire.size(), 6u);
    EXPECT_EQ(rig.CountOnWire("login L2 wrong"), wire.size());
    EXPECT_NE(rig.device->m_Login.Pwd, rig.device->m_Login.NewPwd);
}

TEST(QenLoginTest, LevelZeroLogsInAtLevelOne)
{
    QenRig<CAutomatQen> rig(sim::qenUnit());
    const auto answer = rig.LogIn(0, "any");
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, 2);
    EXPECT_EQ(rig.device->m_Login.nUsr, 1);
    EXPECT_EQ(rig.device->m_Login.nEbene, 0x0102u);
    EXPECT_EQ(rig.WireOnce().front(), "login L1 any");
    EXPECT_EQ(rig.Register(), 0x0102);
    // The Qen login logs its record without the password.
    EXPECT_TRUE(rig.frame.logContains("tLogin: nCom=0, nUsr=1, nPwLen=0, nLen=3, nEbene=258"));
}

TEST(QenLoginTest, OfflineLoginAnswersAtOnceWithTheFamilysStateWord)
{
    QenRig<CAutomatQen78> rig78(sim::qen78Unit());
    rig78.device->m_bModeOnline = false;
    EXPECT_EQ(rig78.LogIn(2, "x"), 0);
    EXPECT_EQ(rig78.Register(), 0x0403);
    EXPECT_TRUE(rig78.WireOnce().empty());

    QenRig<CAutomatQen> rig(sim::qenUnit());
    rig.device->m_bModeOnline = false;
    EXPECT_EQ(rig.LogIn(2, "x"), 0);
    EXPECT_EQ(rig.Register(), 0x0103);
}

struct FaultCase {
    const char *name;
    std::function<void(sim::Simulator &)> inject;
    friend void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.name; }
};

class LoginFaultTest : public ::testing::TestWithParam<FaultCase> {};

// A link that fails during the login ends in a report to the login dialog, not in a
// "wrong password" and never in silence.
TEST_P(LoginFaultTest, EndsInAReportedError)
{
    QenRig<CAutomatQen78> rig(sim::qen78Unit());
    GetParam().inject(rig.sim);
    rig.SetLogin(2, rig.Password(2));
    ASSERT_EQ(rig.device->Login(rig.parent.handle(), WM_PING), 0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) + rig.parent.count(WM_PING) > 0; }));
    EXPECT_EQ(rig.parent.count(WM_PING), 0u);
    EXPECT_GE(rig.parent.count(WM_ERROR), 1u);
    EXPECT_FALSE(rig.SecretLogged());
}

INSTANTIATE_TEST_SUITE_P(
    Faults, LoginFaultTest,
    ::testing::Values(FaultCase{"silence", [](sim::Simulator &s) { s.addFault(sim::namedFault("silence")->always()); }},
                      FaultCase{"vanished", [](sim::Simulator &s) { s.vanishPort(); }},
                      FaultCase{"silentPing",
                                [](sim::Simulator &s) {
                                    s.addFault(sim::namedFault("silence")->on(sim::code::Ping).always());
                                }}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
