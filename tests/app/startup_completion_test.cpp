// The end of a connection's start-up in the real frame: the tables' check, the title, the page
// mode, the device's software version, the automatic backup and the parameter tree.
#include "tests/app/automat_double.h"
#include "tests/app/app_fixture.h"
#include "tests/app/page_doubles.h"

#include "app/dialog_sheet.h"
#include "device/device_state.h"
#include "device/param_info.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;
using app_testing::AutomatDouble;

// Starts the real program for each test with recording page doubles in place of the real pages,
// and a minimum software version of 0x0101 under the "Automat\\Qen7_8" key.
class StartupCompletionTest : public app_testing::AppFixture {
protected:
    void SetUp() override
    {
        AppHarness::Options options = optionsForThisTest();
        options.configure = [](tAppEnvironment &environment) { environment.frame.pageMaker = app_testing::MakePageDouble; };
        start(options, [](AppHarness &h) {
            // Written before the start, so the configuration reads it while starting.
            // AnEmptyMinimumAcceptsEveryDevice has to re-read it after changing it.
            h.sandbox().setSetting(QStringLiteral("Automat\\Qen7_8"), QStringLiteral("MinSWVersion"), QStringLiteral("0x0101"));
        });
    }

    template<class T>
    T &page(int tab)
    {
        // Dereferences without a check: the tab must hold a page of type T.
        return *frame().DialogSheet()->PageAs<T>(tab);
    }
    // Hands a device double to the frame, sets the device family both in the configuration and
    // through WM_DEVICESTATE, and marks the login as online at the given level. The default number
    // 0x0102 is just above the 0x0101 minimum.
    AutomatDouble &connect(std::uint8_t family, int level, const char *number = "0x0102")
    {
        auto automat = std::make_unique<AutomatDouble>(family, number);
        // The reference is taken before the move, which leaves the unique_ptr empty. The frame
        // owns the double from then on.
        AutomatDouble &raw = *automat;
        frame().SetAutomat(std::move(automat));
        frame().Configuration()->SetDeviceType(family);
        platform::sendMessage(frame().handle(), WM_DEVICESTATE, family, device_state::SetFamily);
        h().loginDialog()->online = true;
        h().loginDialog()->level = level;
        return raw;
    }
    // Sent, not posted, so the handler has run when this returns. The tests read 1 as the start
    // going on and -1 as the program ending.
    platform::LResult dataReady(platform::WParam mode)
    {
        return platform::sendMessage(frame().handle(), WM_DATAREADY, mode, 0);
    }
};

TEST_F(StartupCompletionTest, TakesTheDeviceNameIntoTheTitleAndAsksForTheTree)
{
    AutomatDouble &automat = connect(4, 3);
    EXPECT_EQ(dataReady(0), 1);
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Torva - Unit SIM"));
    EXPECT_TRUE(frame().m_bDataReady);
    EXPECT_EQ(frame().m_nPageMode, 0);
    // "0x0102" becomes the word 0x0102, which is 258 in decimal, the SW-Version in the log line
    // below.
    EXPECT_EQ(automat.m_Ident.nAutomatNumber, 0x0102) << "the device number is its software version word";
    EXPECT_EQ(automat.treeRequests, 1);
    EXPECT_EQ(page<app_testing::RecordingPage>(0).count(WM_SHOWINFOMODE), 1);
    EXPECT_EQ(page<app_testing::TrendingPageDouble>(4).listsCleared, 1);
    EXPECT_EQ(page<app_testing::CouplingPageDouble>(2).combosCleared, 1);
    EXPECT_TRUE(h().logContains(QStringLiteral("Caller=0, AutomatName=Unit SIM, SW-Version=258")));
    // This entry is logged later, from the posted tree request, hence the wait.
    ASSERT_TRUE(h().waitFor([&] { return h().logContains(QStringLiteral("Entry, lenBuf=4")); }));
    EXPECT_TRUE(newBoxes().isEmpty()) << newBoxes().join(u'|').toStdString();
    h().visit(&frame(), QStringLiteral("mode0"));
}

TEST_F(StartupCompletionTest, WithoutANameTheTitleKeepsOnlyTheProgram)
{
    connect(4, 3).name.clear();
    dataReady(0);
    // Without a name the separator stays and nothing follows it.
    EXPECT_EQ(frame().windowTitle(), QStringLiteral("Torva - "));
    EXPECT_TRUE(h().logContains(QStringLiteral("No Automat name")));
}

TEST_F(StartupCompletionTest, ATableWithABrokenCheckValueEndsTheProgram)
{
    connect(4, 3);
    // Set after the connect, so the handler sees a parameter table whose check value failed.
    frame().m_bParaInfoCrcOk = false;
    EXPECT_EQ(dataReady(0), -1);
    EXPECT_TRUE(frame().m_bClosing);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("CRC not correct.")});
    EXPECT_TRUE(h().logContains(QStringLiteral("Parameter file has incorrect CRC!")));
    EXPECT_FALSE(frame().m_bDataReady);
}

struct VersionCase {
    const char *name;
    std::uint8_t family;
    const char *number;
    bool compatible;
};

// Makes gtest print a case by its name in failure messages.
void PrintTo(const VersionCase &c, std::ostream *out)
{
    *out << c.name;
}

class DeviceVersionTest : public StartupCompletionTest, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(DeviceVersionTest, ComparesTheDeviceNumberWithTheMinimum)
{
    connect(GetParam().family, 3, GetParam().number);
    EXPECT_EQ(frame().IsCompatibleVersion(), GetParam().compatible);
}

// Against the minimum 0x0101: 0x0102 passes, 0x0101 passes as equal, and 0x0100 fails. A family-1
// device passes even with 0x0000.
INSTANTIATE_TEST_SUITE_P(Table, DeviceVersionTest,
                         ::testing::Values(VersionCase{"Newer", 4, "0x0102", true},
                                           VersionCase{"Equal", 4, "0x0101", true},
                                           VersionCase{"Older", 4, "0x0100", false},
                                           VersionCase{"QenWhateverItsNumber", 1, "0x0000", true}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupCompletionTest, AnEmptyMinimumAcceptsEveryDevice)
{
    h().sandbox().setSetting(QStringLiteral("Automat\\Qen7_8"), QStringLiteral("MinSWVersion"), QString());
    // The configuration read the minimum at start, so it has to read the emptied setting again.
    frame().Configuration()->ReadRegistry();
    connect(4, 3, "0x0000");
    EXPECT_TRUE(frame().IsCompatibleVersion());
}

TEST_F(StartupCompletionTest, AnOlderDeviceEndsTheProgramBelowLevelFour)
{
    connect(4, 3, "0x0100");
    EXPECT_EQ(dataReady(0), -1);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Automat software version not assigned.")});
    // The closing comes after the handler returns, hence the wait instead of a direct check.
    ASSERT_TRUE(h().waitFor([&] { return frame().m_bClosing; }));
}

TEST_F(StartupCompletionTest, LevelFourGoesOnWithAnOlderDevice)
{
    connect(4, 4, "0x0100");
    EXPECT_EQ(dataReady(0), 1);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Automat software version not assigned.")});
    // Lets the posted steps run, so the check below would catch a closing that came late.
    h().settle();
    EXPECT_FALSE(frame().m_bClosing);
}

TEST_F(StartupCompletionTest, TheAutomaticBackupStartsWhereTheBackupTabIsOpen)
{
    connect(4, 3);
    h().loginDialog()->autoBackup = true;
    dataReady(0);
    EXPECT_EQ(frame().Sheet()->GetActiveIndex(), 5);
    // The flag is consumed, so a later completion does not start another backup.
    EXPECT_FALSE(h().loginDialog()->autoBackup);
    ASSERT_TRUE(h().waitFor([&] { return page<app_testing::RecordingPage>(5).count(WM_STARTAUTOMATICBACKUP) == 1; }));
}

TEST_F(StartupCompletionTest, TheAutomaticBackupIsRefusedWithoutTheRight)
{
    // A Qen1..6 user at level 2 has no backup right.
    connect(1, 2);
    h().loginDialog()->autoBackup = true;
    EXPECT_EQ(dataReady(0), 1);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Automatic backup is not permitted for logined user level.")});
    h().settle();
    EXPECT_EQ(page<app_testing::RecordingPage>(5).count(WM_STARTAUTOMATICBACKUP), 0);
}

TEST_F(StartupCompletionTest, TheParameterCheckDecidesThePageModeAndItsListReachesTheParameterPage)
{
    connect(4, 3);
    auto one = std::make_unique<std::vector<CParamInfo>>(1);
    // Two parameter checks arrive, with lParam 1 and 2, each owning a list of that many entries.
    // Their next steps come to the login as 0 and then 6.
    platform::postMessage(frame().handle(), WM_FIRSTINIT, 0, 1, platform::Payload::owned(std::move(one)));
    auto two = std::make_unique<std::vector<CParamInfo>>(2);
    platform::postMessage(frame().handle(), WM_FIRSTINIT, 0, 2, platform::Payload::owned(std::move(two)));
    ASSERT_TRUE(h().waitFor([&] { return h().loginDialog()->nextSteps.size() == 2; }));
    EXPECT_EQ(h().loginDialog()->nextSteps, (std::vector<platform::WParam>{0, 6}));

    dataReady(6);
    auto &parameters = page<app_testing::RecordingPage>(1);
    ASSERT_TRUE(h().waitFor([&] { return parameters.count(WM_FIRSTINIT) == 1; }));
    // lParam 2: the page gets the list from the later check.
    EXPECT_EQ(parameters.received.back().lParam, 2);
    EXPECT_EQ(frame().Sheet()->GetActiveIndex(), 1);
}

TEST_F(StartupCompletionTest, SetupModeIsAnnouncedOncePerRun)
{
    // The same announcement is sent twice and must show a single box.
    platform::sendMessage(frame().handle(), WM_FIRSTINITSHOW, 100, 0);
    platform::sendMessage(frame().handle(), WM_FIRSTINITSHOW, 100, 0);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Setup mode activated")});
}

TEST_F(StartupCompletionTest, ProgramVersion)
{
    EXPECT_EQ(frame().GetProgramVersion(), 0x04000000u);
    EXPECT_EQ(CMainFrame::VersionToString(frame().GetProgramVersion()), QStringLiteral("4.0.0.0"));
    EXPECT_EQ(CMainFrame::VersionToString(0x0A0B0C0D), QStringLiteral("10.11.12.13"));
    EXPECT_TRUE(frame().IsVersionAtLeast(0x03000000));
    EXPECT_TRUE(frame().IsVersionAtLeast(0x04000000));
    EXPECT_FALSE(frame().IsVersionAtLeast(0x04000001));
}

} // namespace
