// The periodic password against the simulated unit, and the inactivity log-out it checks for.
#include "tests/app/harness/app_harness.h"

#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using app_testing::AppHarness;

// Serves both as the login level and as the key of the fixture password that is sent, so the call
// text and the level check agree.
constexpr int kLevel = 2;

int passwordsSent(sim::Simulator &simulator)
{
    // An exact match on the full login call text is needed, so other calls never count. Each
    // period that sends the password adds one.
    const std::string login = "login L2 " + sim::fixtureSecrets().passwords.at(kLevel);
    int count = 0;
    for (const std::string &call : simulator.callLog())
        count += call == login;
    return count;
}

class PeriodicPasswordTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppHarness::Options options;
        options.unit = sim::qen78Unit();
        // Each test's run is named after the test.
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // As the start-up does after the login: the password goes out at the configured period.
        options.login = [this](app_testing::LoginDlgDouble &login) {
            login.online = true;
            login.level = kLevel;
            login.deleteAutomat = true;
            login.onStartup = [this, &login] {
                const QByteArray password = QByteArray::fromStdString(sim::fixtureSecrets().passwords.at(kLevel));
                // Nine-byte buffers hold the password bytes and their bitwise inverses, so they
                // fit passwords of up to nine bytes. Padding is 0 in pwd and 0xFF in inverse, so
                // every position stays a complementary pair.
                std::array<std::uint8_t, 9> pwd{};
                std::array<std::uint8_t, 9> inverse{};
                inverse.fill(0xFF);
                for (int i = 0; i < password.size(); ++i) {
                    pwd[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(password[i]);
                    inverse[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~password[i]);
                }
                CMainFrame &frame = m_h->frame();
                // The period comes from the configuration, which is why Ping/Period is set before
                // start. The length passed is the password's own length, not 9.
                frame.ErrorHandler()->StartPeriodicPwd(login.Handle(), frame.Configuration()->GetPingPeriod(), pwd.data(),
                                                       inverse.data(), static_cast<int>(password.size()), kLevel * 256 + 2);
            };
        };
        m_h = std::make_unique<AppHarness>(options);
        // 1000 is set before start() so the configuration is read with it. The test comments treat
        // it as a one-second period.
        m_h->sandbox().setSetting(QStringLiteral("Ping"), QStringLiteral("Period"), 1000);
        ASSERT_TRUE(m_h->start());
        // One startup shows onStartup ran and the periodic password began before any test body.
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() && m_h->loginDialog()->startups == 1; }))
            << m_h->logText().toStdString();
    }

    std::unique_ptr<AppHarness> m_h;
};

TEST_F(PeriodicPasswordTest, KeepsTheSessionAlive)
{
    sim::Simulator &simulator = *m_h->simulator();
    // At least two sends show the password repeats, not just a single first login.
    ASSERT_TRUE(m_h->waitFor([&] { return passwordsSent(simulator) >= 2; }));
    CMainFrame &frame = m_h->frame();
    EXPECT_EQ(frame.IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
    EXPECT_EQ(m_h->loginDialog()->nextSteps, std::vector<platform::WParam>{0}) << "the start-up went on once";
    EXPECT_EQ(simulator.withUnit([](sim::UnitModel &unit) { return unit.state.level; }), kLevel);

    // The unit forgets its login (its own time-out); the next period logs in again.
    simulator.withUnit([](sim::UnitModel &unit) { unit.state.level = 0; });
    // The count is taken after the level reset, so the wait needs a send that happens after the
    // unit lost its login.
    const int before = passwordsSent(simulator);
    ASSERT_TRUE(m_h->waitFor([&] { return passwordsSent(simulator) > before; }));
    ASSERT_TRUE(m_h->waitFor([&] { return simulator.withUnit([](sim::UnitModel &unit) { return unit.state.level; }) == kLevel; }));
    // Only passwords went out besides the probe.
    for (const sim::Call &call : simulator.calls())
        EXPECT_TRUE(call.job.code == sim::code::Password || call.job.code == sim::code::Ping) << call.text();
}

TEST_F(PeriodicPasswordTest, InactivityLocksTheProgramAndAsksForTheLogin)
{
    sim::Simulator &simulator = *m_h->simulator();
    ASSERT_TRUE(m_h->waitFor([&] { return passwordsSent(simulator) >= 1; }));
    CMainFrame &frame = m_h->frame();
    EXPECT_FALSE(frame.m_bTimeout);
    // The show count is saved first, so the wait below needs exactly one more showing of the login
    // dialog.
    const int shown = m_h->loginDialog()->shown;

    // Defaults: 36 periods; here of 1 s.
    m_h->clock().advance(36s);
    // waitFor polls, so the flag may be set some time after the clock jump returns.
    ASSERT_TRUE(m_h->waitFor([&] { return frame.m_bTimeout; }));
    EXPECT_TRUE(frame.m_bNavLocked);
    // Page mode 1 leaves every tab disabled, the same mode a log-out sets.
    EXPECT_EQ(frame.m_nPageMode, 1);
    ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog()->shown == shown + 1; }));
    EXPECT_TRUE(m_h->logContains(QStringLiteral("Caller=2, Typ=1")));
    m_h->visit(&frame, QStringLiteral("timed-out"));
}

} // namespace
