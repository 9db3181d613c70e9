// The frame's answer to a device's error reports: what it shows, what it only logs, and what it
// undoes so that the user can go on.
#include "tests/app/frame_fixture.h"

#include "foundation/message_box_style.h"
#include "platform/settings_store.h"
#include "res/string_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

using app_testing::AutomatDouble;
using app_testing::ChangeParameterPageDouble;
using app_testing::CouplingPageDouble;

// key asks the AutomatDouble for the lParam that names a parameter number and index, the same way
// an error report on that parameter carries it.
class FrameErrorsTest : public app_testing::FrameFixture {
protected:
    int key(AutomatDouble &automat, int number, int index) { return automat.GetParamKey(number, index); }
};

TEST_F(FrameErrorsTest, NothingToReportChangesNothing)
{
    connect(4, 3);
    frame().EnableCommand(cmd::Login, false);
    frame().m_bNavLocked = true;
    // A wParam and lParam of 255 report nothing, so the greyed login, the navigation lock and the
    // box list must all stay as they were.
    send(WM_ERROR, 255, 255);
    EXPECT_FALSE(menuCommand(cmd::Login)->isEnabled());
    EXPECT_TRUE(frame().m_bNavLocked);
    EXPECT_TRUE(newBoxes().isEmpty());
}

// One row per error text: e1 goes into the AutomatDouble's first error word, textId is sent as
// wParam, and number picks the parameter whose key is sent as lParam.
struct ShownCase {
    const char *name;
    std::uint32_t e1;
    unsigned textId;
    int number; // 0: no parameter
    const char *shown; // empty: only logged
    const char *logged;
};

class FrameErrorTexts : public FrameErrorsTest, public ::testing::WithParamInterface<ShownCase> {};

TEST_P(FrameErrorTexts, MapsTheErrorWordsToTheUsersText)
{
    const ShownCase &c = GetParam();
    AutomatDouble &automat = connect(4, 3);
    automat.m_nE1 = c.e1;
    automat.m_nE2 = 0x2;
    automat.m_nE3 = 0x3;
    // E2 and E3 get fixed values so that the whole logged line can be compared, as the first row
    // does.
    send(WM_ERROR, c.textId, c.number ? key(automat, c.number, 0) : 0);
    const QStringList boxes = newBoxes();
    // An empty shown text means that no box may appear. Otherwise exactly one box must start with
    // that text, name the parameter when there is one, and leave the error words out.
    if (QString::fromLatin1(c.shown).isEmpty()) {
        EXPECT_TRUE(boxes.isEmpty()) << boxes.join(u'|').toStdString();
    } else {
        ASSERT_EQ(boxes.size(), 1);
        EXPECT_TRUE(boxes.first().startsWith(QString::fromLatin1(c.shown))) << boxes.first().toStdString();
        if (c.number) {
            EXPECT_TRUE(boxes.first().contains(QStringLiteral("ParameterNr.= %1").arg(c.number))) << boxes.first().toStdString();
        }
        EXPECT_FALSE(boxes.first().contains(QStringLiteral("E1="))) << "the error words are for the log only";
    }
    EXPECT_TRUE(h().logContains(QString::fromLatin1(c.logged))) << h().logText().toStdString();
}

// Rows: an access failure on a parameter is shown. Other error words without a parameter are only
// logged, and so is the no-permission word. Text 380 is shown as a timeout. Text 222 still gives
// the access-failed box with the parameter number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameErrorTexts,
    ::testing::Values(
        ShownCase{"AccessFailedOnAParameter", 0x400000, 65128, 961, "Data access failed!", "E1= 0x400000 E2= 0x2 E3= 0x3"},
        ShownCase{"OtherWordsWithoutParameter", 0x123, 65128, 0, "", "Error2144: ZilCom error!  E1= 0x123"},
        ShownCase{"NoPermissionIsOnlyLogged", 0xC00000, 65128, 961, "", "No premission for this parameter."},
        ShownCase{"TimeoutWithoutParameterIsShown", 0, 380, 0, "Timeout occured.", "Timeout occured."},
        ShownCase{"AnyOtherTextStays", 0, 222, 17, "Data access failed!", "ParameterNr.= 17"}),
    [](const ::testing::TestParamInfo<ShownCase> &info) { return std::string(info.param.name); });

TEST_F(FrameErrorsTest, AFailedWriteEndsTheSaveOfTheChangePage)
{
    AutomatDouble &automat = connect(4, 3);
    ChangeParameterPageDouble &changes = page<ChangeParameterPageDouble>(1);
    // Three writes outstanding and a lock waiting at state 1 let this one failed write show both
    // of them being undone.
    changes.pending = 3;
    frame().m_nLockState = 1;
    // wParam 0 carries no text, so the change page is told of parameter 961, index 2, and no box
    // appears.
    send(WM_ERROR, 0, key(automat, 961, 2));
    EXPECT_EQ(changes.failed, (std::vector<std::pair<int, int>>{{961, 2}}));
    EXPECT_EQ(changes.pending, 0);
    EXPECT_TRUE(changes.controlsEnabled);
    EXPECT_EQ(frame().m_nLockState, 0) << "the waiting parameter lock is abandoned";
    EXPECT_TRUE(newBoxes().isEmpty()) << "no text, no message";
}

TEST_F(FrameErrorsTest, TheCouplingPageHearsOfTheErrorAndOfATimeout)
{
    connect(0, 3);
    CouplingPageDouble &coupling = page<CouplingPageDouble>(2);
    // Text 380 reaches the coupling page twice, once as the error and once as a coupling error;
    // both arrive only after settle.
    send(WM_ERROR, 380, 0);
    h().settle();
    EXPECT_EQ(coupling.count(WM_ERROR), 1);
    EXPECT_EQ(coupling.count(WM_COUPLERROR), 1);
}

// The page that asked reads on from the device's answer without a value; the user is not
// stopped by a box for every parameter the level may not read.
TEST_F(FrameErrorsTest, APermissionErrorIsOnlyLogged)
{
    AutomatDouble &automat = connect(4, 3);
    automat.m_nE1 = 0xC00000;
    frame().Sheet()->EnableTab(3, true);
    frame().Sheet()->SetCurFocus(3);
    // The box count is taken before the error, so the comparison sees only boxes this error would
    // add.
    const qsizetype boxes = h().boxes().size();
    send(WM_ERROR, 65128, key(automat, 961, 0));
    h().settle();
    EXPECT_EQ(h().boxes().size(), boxes);
    // Only the first 20 characters of string 211 are looked for, so the check holds whatever
    // follows them in the log line.
    EXPECT_TRUE(h().logContains(res::stringText(211).left(20)));
}

TEST_F(FrameErrorsTest, AnErrorReleasesTheNavigationLock)
{
    connect(4, 3);
    frame().Sheet()->EnableTab(0, true);
    // Locking from tab 3 sets the navigation lock and greys tab 0; the error must undo both.
    frame().LockNavigation(true, 3);
    ASSERT_TRUE(frame().m_bNavLocked);
    ASSERT_FALSE(frame().Sheet()->IsTabEnabled(0));
    send(WM_ERROR, 222, 0);
    EXPECT_FALSE(frame().m_bNavLocked);
    EXPECT_FALSE(frame().m_bLocked);
    EXPECT_TRUE(frame().Sheet()->IsTabEnabled(0)) << "the tabs are back as they were";
}

TEST_F(FrameErrorsTest, ALostDeviceDuringWorkLogsOutAndIsShown)
{
    AutomatDouble &automat = connect(0, 3);
    // With the data ready and the navigation locked, this error word logs the user out and shows
    // the device-not-present text in a box.
    automat.m_nE1 = 0x200000;
    frame().LockNavigation(true, 3);
    send(WM_ERROR, 65129, 0);
    ASSERT_EQ(newBoxes().size(), 1);
    EXPECT_EQ(newBoxes().first(), QStringLiteral("Error2146: ZilCom: Timeout - device not present!"));
    EXPECT_FALSE(frame().m_bDetected) << "logged out locally";
}

TEST_F(FrameErrorsTest, ALostDeviceBeforeTheStartUpEndedIsOnlyLogged)
{
    AutomatDouble &automat = connect(0, 3);
    // The same error word arriving before the data are ready goes only to the log.
    frame().m_bDataReady = false;
    automat.m_nE1 = 0x200000;
    send(WM_ERROR, 65128, 0);
    EXPECT_TRUE(newBoxes().isEmpty());
    EXPECT_TRUE(h().logContains(QStringLiteral("Error2146: ZilCom: Timeout - device not present!")));
}

TEST_F(FrameErrorsTest, ABrokenComplementEndsTheProgramAfterTheMessage)
{
    connect(4, 3, false);
    send(WM_ERRORINVERS, 961, 0);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Error2200: Inverse check failed!")});
    ASSERT_TRUE(h().waitFor([&] { return frame().IsWindowClosed(); }));
    EXPECT_TRUE(h().logContains(QStringLiteral("Normal termination.")));
}

class DamagedSettingsTest : public app_testing::AppFixture {};

TEST_F(DamagedSettingsTest, ADamagedSettingsFileIsToldOnceTheWindowIsUp)
{
    app_testing::AppHarness::Options options = optionsForThisTest();
    // Only the page maker is replaced. The callback writes the settings file before start, and its
    // quoted password value has no closing quote, so it cannot be read.
    options.configure = [](tAppEnvironment &environment) { environment.frame.pageMaker = app_testing::MakePageDouble; };
    start(options, [](app_testing::AppHarness &h) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(h.sandbox().settingsFile()).path()));
        QFile file(h.sandbox().settingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[Automat\\Qen12KL-Qad]\nLoginPassword23=\"mine23__\n");
    });
    // told keeps the boxes that name the damaged key. The wait covers the window coming up, and
    // settle lets any repeated box arrive before the count of one is checked.
    const auto told = [&] { return h().boxes().filter(QStringLiteral("Automat\\Qen12KL-Qad\\LoginPassword23")); };
    ASSERT_TRUE(h().waitFor([&] { return !told().isEmpty(); }));
    h().settle();
    ASSERT_EQ(told().size(), 1);
    EXPECT_TRUE(told().first().contains(QStringLiteral("The login password LoginPassword23 could not be read")))
        << told().first().toStdString();
    // The box must not show the unreadable password, and afterwards the stored value is an empty
    // string.
    EXPECT_FALSE(told().first().contains(QStringLiteral("mine23")));
    EXPECT_TRUE(h().logText().contains(QStringLiteral("Automat\\Qen12KL-Qad\\LoginPassword23")));
    EXPECT_EQ(h().sandbox().setting(QStringLiteral("Automat\\Qen12KL-Qad"), QStringLiteral("LoginPassword23")),
              platform::SettingsStore::Value(QString()));
}

} // namespace
