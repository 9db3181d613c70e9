// The device search of the real frame against the simulator: from the first search that the
// start-up sends to the login request with which every road of the search ends.
#include "tests/app/harness/app_harness.h"

#include "app/torva_app.h"
#include "foundation/window_messages.h"
#include "link/ping_hul.h"
#include "tests/common/pty_pair.h"
#include "tests/sim/unit_fixtures.h"

#include <QTimer>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;

std::string testName()
{
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
}

AppHarness::Options withUnit(std::optional<sim::UnitModel> unit)
{
    AppHarness::Options options;
    options.unit = std::move(unit);
    options.runName = QString::fromStdString(testName());
    return options;
}

int configuredPort(AppHarness &h)
{
    const auto value = h.sandbox().setting(QStringLiteral("Common"), QStringLiteral("COMPortNumber"));
    return value ? std::get<std::int32_t>(*value) : -1;
}

bool loginShown(AppHarness &h)
{
    return h.loginDialog() && h.loginDialog()->shown > 0;
}

struct FamilyCase {
    const char *name;
    sim::UnitModel (*unit)();
    int family;
    const char *detected;
};

void PrintTo(const FamilyCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeviceSearchTest : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(DeviceSearchTest, FindsTheAdapterAndItsUnit)
{
    AppHarness h(withUnit(GetParam().unit()));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();

    // The adapter's port was found, numbered and kept before anything was asked on it.
    EXPECT_EQ(configuredPort(h), 1);
    EXPECT_EQ(h.frame().DeviceState().Family(), GetParam().family);
    EXPECT_EQ(h.frame().DeviceState().Status(), h.simulator()->unit().status);
    EXPECT_TRUE(h.frame().m_bDetected);
    EXPECT_TRUE(h.logContains(QStringLiteral("Hul device detected: ") + QLatin1String(GetParam().detected)));
    EXPECT_TRUE(h.logContains(QStringLiteral("Caller=12, Typ=2")));
    EXPECT_FALSE(h.frame().m_bDataReady);
    // One probe went out, to the adapter's node, and nothing else.
    const std::vector<sim::Call> calls = h.simulator()->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls.front().node, 3);
    EXPECT_EQ(calls.front().job.code, sim::code::Ping);
    // The probe is gone; the link stays open for the login.
    EXPECT_EQ(h.frame().PingHul(), nullptr);
    EXPECT_TRUE(h.frame().ErrorHandler()->IsComOpen());
}

INSTANTIATE_TEST_SUITE_P(Families, DeviceSearchTest,
                         ::testing::Values(FamilyCase{"Qen78", sim::qen78Unit, 4, "Qen7..8"},
                                           FamilyCase{"Qen", sim::qenUnit, 1, "Qen1..6"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(DeviceSearch, TakesAPseudoTerminalBoundByHandForTheAdaptersPort)
{
    // The unit's pseudo-terminal is bound to COM1 as a user binds it; no USB port is seen.
    AppHarness::Options options = withUnit(sim::qen78Unit());
    options.adapter = false;
    AppHarness h(std::move(options));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    EXPECT_TRUE(h.logContains(QStringLiteral("Hul device detected: Qen7..8"))) << h.logText().toStdString();
    EXPECT_TRUE(h.frame().m_bDetected);
    EXPECT_EQ(configuredPort(h), 1);
    EXPECT_TRUE(h.boxes().isEmpty()) << h.boxes().join(u'|').toStdString();
}

TEST(DeviceSearch, RecognisesAQadStream)
{
    AppHarness h(withUnit(sim::qadUnit()));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    EXPECT_EQ(h.frame().DeviceState().Family(), 99);
    EXPECT_EQ(h.frame().DeviceState().Status(), 0);
    EXPECT_EQ(h.frame().m_nQadPort, 1);
    EXPECT_TRUE(h.frame().m_bDetected);
    EXPECT_TRUE(h.logContains(QStringLiteral("Qad detected.")));
    EXPECT_TRUE(h.logContains(QStringLiteral("Caller=4, Typ=1")));
    // Nothing went to the bus.
    EXPECT_FALSE(h.frame().ErrorHandler()->IsComOpen());
}

TEST(DeviceSearch, ReportsNoDeviceWhenNoneAnswers)
{
    AppHarness h(withUnit(sim::qen78Unit()));
    ASSERT_TRUE(h.startSimulator());
    h.simulator()->addFault(sim::namedFault("silence")->always());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.logContains(QStringLiteral("Caller=14, Typ=1")); }))
        << h.logText().toStdString();
    EXPECT_TRUE(loginShown(h));
    EXPECT_FALSE(h.frame().m_bDetected);
    EXPECT_EQ(h.frame().DeviceState().Family(), 0xFF);
    EXPECT_TRUE(h.frame().m_bLinkError) << "the next probe result reopens the login dialog";
    // The link's error reaches the user.
    EXPECT_EQ(h.boxes().size(), 1) << h.boxes().join(u'|').toStdString();
}

TEST(DeviceSearch, WithoutAnyPortTheUserIsTold)
{
    AppHarness h(withUnit(std::nullopt));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); }));
    EXPECT_TRUE(h.boxes().contains(QStringLiteral("Error2172: Automat is not connected!")));
    EXPECT_TRUE(h.logContains(QStringLiteral("Caller=6, Typ=1")));
    EXPECT_EQ(configuredPort(h), 0);
}

TEST(DeviceSearch, AConfiguredPortThatIsNotTheAdapterGivesWayToTheAdapters)
{
    AppHarness h(withUnit(sim::qen78Unit()));
    h.sandbox().setSetting(QStringLiteral("Common"), QStringLiteral("COMPortNumber"), 5);
    h.sandbox().bindComPort(5, QStringLiteral("/dev/null"));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    EXPECT_TRUE(h.logContains(QStringLiteral("Device on COM5 not found. Trying to find new COM ...")));
    EXPECT_TRUE(h.frame().m_bDetected);
    EXPECT_EQ(configuredPort(h), 1);
}

TEST(DeviceSearch, ASearchWhileConnectedClosesTheLinkFirst)
{
    AppHarness h(withUnit(sim::qen78Unit()));
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); }));
    ASSERT_TRUE(h.frame().ErrorHandler()->IsComOpen());

    platform::postMessage(h.frame().handle(), WM_QUERYDEVICE, platform::toWParam(h.frame().handle()), WM_PINGHUL);
    ASSERT_TRUE(h.waitFor([&] { return h.simulator()->calls().size() == 2; })) << h.logText().toStdString();
    ASSERT_TRUE(h.waitFor([&] { return h.logText().count(QStringLiteral("Caller=12, Typ=2")) == 2; }));
    // The repeated search replaces the device object and starts the start-up at once.
    EXPECT_TRUE(h.waitFor([&] { return h.loginDialog()->startups == 1; }));
    EXPECT_TRUE(h.loginDialog()->deleteAutomat);
}

// Counts the turns of the event loop until a condition first fails: a timer of 0 ms fires once
// per turn, so a handler that holds the loop up leaves it at nothing.
class EventLoopProbe {
public:
    explicit EventLoopProbe(std::function<bool()> counting)
        : m_counting(std::move(counting))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_counting())
                ++ticks;
            else
                m_timer.stop();
        });
        m_timer.start(0);
    }

    int ticks = 0;

private:
    std::function<bool()> m_counting;
    QTimer m_timer;
};

// A turn of the loop would have to take 20 ms to miss all of these in the 200 ms that a search
// listens on a silent port; a search that holds the loop up lets none happen.
constexpr int kResponsiveTurns = 10;

// The search listens for a Qad unit's stream on the adapter's port before it probes the bus:
// the program answers its user all the while.
TEST(DeviceSearch, TheEventLoopRunsWhileTheSearchListensForAQadUnit)
{
    AppHarness h(withUnit(sim::vutUnit()));
    ASSERT_TRUE(h.start());
    EventLoopProbe listening([&] { return h.frame().PingHul() == nullptr && !loginShown(h); });
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    EXPECT_GE(listening.ticks, kResponsiveTurns);
    EXPECT_TRUE(h.logContains(QStringLiteral("Hul device detected: Vut27/37, Vut26/36"))) << h.logText().toStdString();
    EXPECT_FALSE(h.logContains(QStringLiteral("Qad detected.")));
    EXPECT_EQ(h.frame().DeviceState().Family(), 0);
}

// A pseudo-terminal with nothing on it, bound as COM1: the search listens on it in vain, then
// probes the bus behind it in vain, with the event loop running throughout.
TEST(DeviceSearch, TheEventLoopRunsWhileASearchFindsNoQadUnit)
{
    AppHarness h(withUnit(std::nullopt));
    testing_support::PtyPair silent;
    ASSERT_TRUE(h.sandbox().bindComPort(1, QString::fromStdString(silent.slavePath())));
    h.sandbox().setSetting(QStringLiteral("Common"), QStringLiteral("COMPortNumber"), 1);
    ASSERT_TRUE(h.start());
    EventLoopProbe searching([&] { return !h.frame().ErrorHandler()->IsComOpen() && !loginShown(h); });
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    EXPECT_GE(searching.ticks, kResponsiveTurns);
    EXPECT_TRUE(h.logContains(QStringLiteral("COM-port typ is USB; starting Hul recognition ...")))
        << h.logText().toStdString();
    EXPECT_TRUE(h.logContains(QStringLiteral("Caller=14, Typ=1"))) << "the silent bus is a link error";
    EXPECT_FALSE(h.logContains(QStringLiteral("Qad detected.")));
    EXPECT_FALSE(h.frame().m_bDetected);
}

// A search that comes while the last one still listens for a Qad unit takes its place: one
// search goes on to the bus, and the login dialog comes once.
TEST(DeviceSearch, ALaterSearchReplacesOneThatStillListensForAQadUnit)
{
    AppHarness h(withUnit(sim::vutUnit()));
    ASSERT_TRUE(h.start());
    ASSERT_FALSE(h.logContains(QStringLiteral("COM-port typ is USB"))) << "the first search still listens";
    platform::postMessage(h.frame().handle(), WM_QUERYDEVICE, platform::toWParam(h.frame().handle()), WM_PINGHUL);
    ASSERT_TRUE(h.waitFor([&] { return loginShown(h); })) << h.logText().toStdString();
    // The replaced query would have answered within moments of the other.
    EXPECT_FALSE(h.waitFor([&] { return h.simulator()->calls().size() > 1; }, std::chrono::milliseconds(500)));
    EXPECT_EQ(h.logText().count(QStringLiteral("Query Hul device ...")), 2);
    EXPECT_EQ(h.logText().count(QStringLiteral("COM-port typ is USB")), 1) << h.logText().toStdString();
    EXPECT_EQ(h.simulator()->calls().size(), 1u);
    EXPECT_EQ(h.loginDialog()->shown, 1);
    EXPECT_TRUE(h.boxes().isEmpty()) << h.boxes().join(u'|').toStdString();
}

// Closing the program while its first search listens for a Qad unit: the program goes, at once
// or at the end of its close, and the search goes no further, neither to the bus nor to the
// login dialog.
TEST(DeviceSearch, TheProgramClosesWhileItsSearchListensForAQadUnit)
{
    for (const bool waitForTheClose : {false, true}) {
        SCOPED_TRACE(waitForTheClose ? "gone at the end of the close" : "gone while the query listens");
        auto h = std::make_unique<AppHarness>(withUnit(sim::vutUnit()));
        ASSERT_TRUE(h->start());
        platform::postMessage(h->frame().handle(), WM_CLOSE, 0, 0);
        if (waitForTheClose) {
            // The close waits longer for the sequences than the query listens.
            ASSERT_TRUE(h->waitFor([&] { return h->frame().IsWindowClosed(); })) << h->logText().toStdString();
            EXPECT_TRUE(h->logContains(QStringLiteral("Normal termination.")));
            EXPECT_FALSE(loginShown(*h));
            EXPECT_TRUE(h->simulator()->calls().empty());
            EXPECT_FALSE(h->logContains(QStringLiteral("COM-port typ is USB"))) << h->logText().toStdString();
        }
        h.reset();
    }
}

struct ProbeCase {
    const char *name;
    platform::WParam family;
    platform::LParam status;
    const char *logged;
    const char *request;
};

void PrintTo(const ProbeCase &c, std::ostream *out)
{
    *out << c.name;
}

class ProbeAnswerTest : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeAnswerTest, NamesTheFamilyAndAsksForTheLogin)
{
    AppHarness h(withUnit(std::nullopt));
    ASSERT_TRUE(h.start());
    h.settle();
    platform::sendMessage(h.frame().handle(), WM_PINGHUL, GetParam().family, GetParam().status);
    h.settle();
    EXPECT_TRUE(h.logContains(QLatin1String(GetParam().logged))) << h.logText().toStdString();
    EXPECT_TRUE(h.logContains(QLatin1String(GetParam().request)));
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ProbeAnswerTest,
    ::testing::Values(ProbeCase{"Dyo", 2, 1, "Hul device detected: Dyo 2x", "Caller=12, Typ=2"},
                      ProbeCase{"Vut", 0, 1, "Hul device detected: Vut27/37, Vut26/36", "Caller=12, Typ=2"},
                      ProbeCase{"OtherFamily", 7, 1, "Other device", "Caller=12, Typ=2"},
                      ProbeCase{"NoDevice", 0xFF, 0xFF, "Ping Hul Device=255, Status=255", "Caller=13, Typ=1"},
                      ProbeCase{"TimedOut", 0xFF, 0xFE, "Timeout occured from PingHul.", "Caller=12, Typ=2"}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
