// The login dialog and its start-up in the real program against the simulated units: from the
// first search's login request to the end of the start-up, by family, online and refused.
#include "tests/app/login_startup.h"

#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "app/pwd_keys_dlg.h"
#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "ui/edi.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/fault.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>
#include <QTimer>
#include <QFile>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;
using app_testing::LoginStartup;

// The program checks a Qad unit's login against its own settings: as delivered, a user types
// them into the same field (the program pads what was typed with "_").
QString deliveredQadPassword(const CConfiguration &configuration, int level)
{
    QString password = level == 4 ? configuration.GetQadPassword4() : configuration.GetQadPassword23();
    while (password.endsWith(u'_'))
        password.chop(1);
    return password;
}

QString password(int level)
{
    return app_testing::unitPassword(level);
}

struct FamilyCase {
    const char *family;
    sim::UnitModel (*unit)();
    int level;
    const char *end;
    const char *name;
};

class LoginStartupByFamily : public ::testing::TestWithParam<FamilyCase> {};

TEST_P(LoginStartupByFamily, ALoginReachesPageModeZeroWithTheDevicesName)
{
    const FamilyCase &c = GetParam();
    LoginStartup run(c.unit());
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    EXPECT_EQ(run.modals, QStringList{QStringLiteral("Caution")}) << "the caution notice comes once, first";
    run.Connect(c.level, c.level >= 2 ? password(c.level) : QString());
    ASSERT_TRUE(run.Ended(c.end)) << run.h->logText().toStdString();
    ASSERT_TRUE(run.h->waitFor([&] { return run.frame().m_bDataReady; }));
    EXPECT_EQ(run.frame().m_nPageMode, 0);
    // The name field's padding blanks are not the name.
    EXPECT_EQ(run.frame().windowTitle().trimmed(), QStringLiteral("Torva - ") + QLatin1String(c.name));
    EXPECT_TRUE(run.dialog()->IsLoginAccepted());
    EXPECT_FALSE(run.dialog()->isVisible());
    EXPECT_FALSE(run.frame().m_bLocked);
    const CAutomatHolder::Ptr automat = run.frame().CurrentAutomat();
    ASSERT_TRUE(automat);
    EXPECT_EQ(automat->m_Login.nUsr, c.level);
    EXPECT_EQ(run.frame().Configuration()->GetUser(), c.level) << "the level is the user's for the next start";
    // Neither the password nor its text is anywhere in the log.
    if (c.level >= 2) {
        EXPECT_FALSE(run.h->logContains(password(c.level)));
    }
    EXPECT_TRUE(run.dialog()->findChild<QLineEdit *>(QString::number(CLoginDlg::IDC_PASSWORD))->text().isEmpty());
    // A unit at a normal start reports no fault: its first periodic data sets the normal mode.
    const auto errorMode = [&] { return run.frame().IndicatorIcon(CMainFrame::ErrorModeIndicator); };
    ASSERT_TRUE(run.h->waitFor([&] { return !errorMode().isEmpty(); })) << run.h->logText().toStdString();
    EXPECT_EQ(errorMode(), QStringLiteral("Error_Ok"));
    for (const QString &box : run.h->boxes())
        EXPECT_FALSE(box.startsWith(QStringLiteral("Automat Error encountered"))) << box.toStdString();
    run.h->visit(&run.frame(), QStringLiteral("mode0"));
}

INSTANTIATE_TEST_SUITE_P(
    Families, LoginStartupByFamily,
    ::testing::Values(FamilyCase{"Qen78", sim::qen78Unit, 2, "Startup process ended Ok.", "Qen78 SIM"},
                      // A Qen unit's start-up reads no name: it comes with the unit's image.
                      FamilyCase{"Qen", sim::qenUnit, 3, "Startup process ended.", "Qen 3 SIM"},
                      // The open level "IS": no password at all.
                      FamilyCase{"Vut", [] { return sim::vutUnit(); }, 0, "Startup process ended Ok.", "Vut 27 SIM"}),
    [](const auto &info) { return std::string(info.param.family); });

// A Vut unit gets the keys of the settings as the other families do: one that shares another
// confirmation offset with the program takes its writes.
TEST(LoginStartupTest, AVutUnitWritesWithTheConfirmationOffsetOfTheSettings)
{
    static constexpr int Offset = 0x31;
    sim::UnitModel unit = sim::vutUnit();
    unit.confirmOffset = Offset;
    LoginStartup run(unit, {}, [](AppHarness &h) {
        h.sandbox().setSetting(QStringLiteral("Common"), QStringLiteral("ConfirmOffset"), Offset);
    });
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    run.Connect(2, app_testing::unitPassword(2, true));
    ASSERT_TRUE(run.Ended("Startup process ended Ok.")) << run.h->logText().toStdString();
    const CAutomatHolder::Ptr automat = run.frame().CurrentAutomat();
    ASSERT_TRUE(automat);
    const CStringB value("\xC2\x01", 2); // 450
    CStringB valueInv = value;
    for (char &c : valueInv)
        c = static_cast<char>(~c);
    ASSERT_TRUE(automat->SetParamValue(run.dialog()->handle(), WM_USER + 999, value, valueInv, 902, ~902, 0, -1, 0, 0));
    EXPECT_TRUE(run.h->waitFor([&] { return run.h->simulator()->unit().value(902, 0) == sim::lowFirst(450, 2); }))
        << run.h->logText().toStdString();
}

TEST(LoginStartupTest, AWrongPasswordIsRefusedAndTheDialogComesBack)
{
    LoginStartup run(sim::qen78Unit());
    ASSERT_TRUE(run.started);
    run.Connect(2, QStringLiteral("Jun1Pr"));
    ASSERT_TRUE(run.h->waitFor([&] { return run.h->boxes().contains(QStringLiteral("Incorrect password.")); }))
        << run.h->logText().toStdString();
    ASSERT_TRUE(run.h->waitFor([&] { return run.dialog()->isVisible(); }));
    EXPECT_FALSE(run.dialog()->IsLoginAccepted());
    EXPECT_FALSE(run.h->logContains(QStringLiteral("Startup process ended")));
    EXPECT_NE(run.frame().m_nPageMode, 0);
    EXPECT_FALSE(run.h->logContains(QStringLiteral("Wrong1")));
}

TEST(LoginStartupTest, AReconnectWithTheSameChoicesKeepsTheDeviceObject)
{
    LoginStartup run(sim::qen78Unit());
    ASSERT_TRUE(run.started);
    run.Connect(2, password(2));
    ASSERT_TRUE(run.Ended("Startup process ended Ok."));
    const CAutomat *first = run.frame().CurrentAutomat().get();

    // The frame's road after a link error: a start-up that keeps the device object.
    platform::postMessage(run.frame().handle(), WM_LOGINDLG, 3, 11);
    ASSERT_TRUE(run.h->waitFor([&] {
        return run.h->logText().count(QStringLiteral("Startup process ended Ok.")) == 2;
    })) << run.h->logText().toStdString();
    EXPECT_EQ(run.frame().CurrentAutomat().get(), first);
    EXPECT_EQ(run.h->logText().count(QStringLiteral("disconnecting automat")), 1);
}

TEST(LoginStartupTest, ClosingOnlineLogsOutAndEndsInTime)
{
    LoginStartup run(sim::qen78Unit());
    ASSERT_TRUE(run.started);
    run.Connect(2, password(2));
    ASSERT_TRUE(run.Ended("Startup process ended Ok."));
    const auto start = std::chrono::steady_clock::now();
    platform::postMessage(run.frame().handle(), WM_CLOSE, 0, 0);
    ASSERT_TRUE(run.h->waitFor([&] { return run.frame().IsWindowClosed(); }, std::chrono::seconds(10)))
        << run.h->logText().toStdString();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8)) << "within the forced end's time";
    EXPECT_TRUE(run.h->logContains(QStringLiteral("Logout ...")));
    // The broker's close after the log-out, not the forced end, ended it.
    EXPECT_TRUE(run.h->logContains(QStringLiteral("Normal termination.")));
    EXPECT_FALSE(run.h->logContains(QStringLiteral("TIMERID_KILL\n"))) << run.h->logText().toStdString();
}

TEST(LoginStartupTest, AQadUnitIsOpenedAtOnceAndCompletesWithItsData)
{
    AppHarness::Options options;
    options.adapter = false;
    LoginStartup run(sim::qadUnit(), options);
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    run.Connect(0, QString());
    ASSERT_TRUE(run.Ended("Qad device connected")) << run.h->logText().toStdString();
    ASSERT_TRUE(run.Ended("CMainFrame::OnDataReady")) << run.h->logText().toStdString();
    ASSERT_TRUE(run.h->waitFor([&] { return run.frame().m_nPageMode == 0 && run.frame().m_bDataReady; }));
    const CAutomatHolder::Ptr automat = run.frame().CurrentAutomat();
    ASSERT_TRUE(automat);
    EXPECT_EQ(automat->m_Ident.cAutomatType, 99);
}

// A Qad unit that falls silent between its search and its start-up: the start-up listens for its
// frames for a second with the event loop running, then tells the user that it is not
// connected and shows the dialog again.
TEST(LoginStartupTest, AQadUnitThatSendsNothingIsListenedForWithoutHoldingUpTheProgram)
{
    AppHarness::Options options;
    options.adapter = false;
    LoginStartup run(sim::qadUnit(), options);
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    ASSERT_EQ(run.frame().DeviceState().Family(), 99);
    // Its line anew, without the frames that waited on the old one, and silent.
    run.h->simulator()->addFault(sim::namedFault("silence")->always());
    run.h->simulator()->vanishPort();
    run.h->simulator()->restorePort();
    // What the frame's login request does: the start-up with the dialog's settings, no new search.
    platform::postMessage(run.dialog()->Handle(), WM_STARTUP, 0, 0);
    const QString notConnected = QStringLiteral("Error2172: Automat is not connected!");
    int turns = 0;
    QTimer turn;
    // Counted while the start-up listens: the connection state is on from just before it.
    QObject::connect(&turn, &QTimer::timeout, [&] {
        if (run.h->boxes().contains(notConnected))
            turn.stop();
        else if (run.frame().DeviceState().Status() == 1)
            ++turns;
    });
    turn.start(0);
    ASSERT_TRUE(run.h->waitFor([&] { return run.h->boxes().contains(notConnected); }, app_testing::kStartUpTime))
        << run.h->logText().toStdString();
    EXPECT_TRUE(run.h->logContains(QStringLiteral("Qad device connected")));
    // A second of listening: a turn of the loop would have to take a tenth of it to miss these.
    EXPECT_GE(turns, 10);
    EXPECT_TRUE(run.dialog()->isVisible());
    EXPECT_FALSE(run.frame().m_bDataReady);
    EXPECT_EQ(run.frame().DeviceState().Status() & 3, 0) << "not connected";
}

TEST(LoginStartupTest, AQadUnitTakesTheDeliveredPasswordOfTheLevelTypedIn)
{
    AppHarness::Options options;
    options.adapter = false;
    LoginStartup run(sim::qadUnit(), options);
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    run.Connect(3, deliveredQadPassword(*run.frame().Configuration(), 3));
    ASSERT_TRUE(run.Ended("CMainFrame::OnDataReady")) << run.h->logText().toStdString();
    ASSERT_TRUE(run.h->waitFor([&] { return run.frame().m_nPageMode == 0 && run.frame().m_bDataReady; }));
    EXPECT_FALSE(run.h->boxes().contains(QStringLiteral("Incorrect password.")));
    EXPECT_TRUE(run.h->waitFor([&] { return run.frame().Configuration()->GetUser() == 3; }))
        << run.frame().Configuration()->GetUser();
}

} // namespace

namespace {

QAbstractButton *Button(CLoginDlg &dialog, int id)
{
    return dialog.findChild<QAbstractButton *>(QString::number(id));
}
QWidget *Field(CLoginDlg &dialog, int id)
{
    return dialog.findChild<QWidget *>(QString::number(id));
}

TEST(LoginDialogTest, TheLevelAndTheModeChooseWhatCanBeEntered)
{
    LoginStartup run(std::nullopt);
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    CLoginDlg &dialog = *run.dialog();
    // No device was found: the dialog opens offline.
    EXPECT_TRUE(Button(dialog, CLoginDlg::IDC_OFFLINE)->isChecked());
    EXPECT_EQ(Button(dialog, IDOK)->text(), QStringLiteral("OK"));
    EXPECT_FALSE(Field(dialog, CLoginDlg::IDC_USER)->isEnabled());
    EXPECT_TRUE(Button(dialog, CLoginDlg::IDC_TRENDING)->isEnabled());

    Button(dialog, CLoginDlg::IDC_ONLINE)->click();
    EXPECT_EQ(Button(dialog, IDOK)->text(), QStringLiteral("&Connect"));
    EXPECT_FALSE(Button(dialog, CLoginDlg::IDC_TRENDING)->isEnabled());
    auto *users = static_cast<QComboBox *>(Field(dialog, CLoginDlg::IDC_USER));
    auto *password = static_cast<QLineEdit *>(Field(dialog, CLoginDlg::IDC_PASSWORD));
    struct {
        int level;
        bool password;
    } const cases[] = {{2, true}, {0, false}, {3, true}};
    for (const auto &c : cases) {
        password->setText(QStringLiteral("12"));
        const int index = users->findData(c.level);
        users->setCurrentIndex(index);
        emit users->activated(index);
        EXPECT_EQ(password->isEnabled(), c.password) << c.level;
        EXPECT_EQ(Button(dialog, CLoginDlg::IDC_KEYS)->isEnabled(), c.password) << c.level;
        EXPECT_EQ(password->text().isEmpty(), !c.password) << c.level;
        // Without a device no level has the right to a backup.
        EXPECT_FALSE(Button(dialog, CLoginDlg::IDC_AUTO_BACKUP)->isEnabled());
    }
    password->clear();
    QTest::keyClicks(password, QStringLiteral("BaAb7v"));
    EXPECT_EQ(password->text(), QStringLiteral("Ab7")) << "only the keypad's characters";
    run.h->visit(&dialog, QStringLiteral("login-online"));
}

// The simulated units' passwords (the README gives them to the user) are made of the keypad's
// characters, so the login field takes every one of them from the keyboard.
// What the login field holds after the text is typed into it key by key.
QString typedIntoTheLoginField(const QString &text)
{
    CEdi field(nullptr, platform::WindowHandle::None, CLoginDlg::IDC_PASSWORD);
    field.SetFilter(CPwdKeysDlg::AllowedCharacters(), 0);
    QTest::keyClicks(&field, text);
    return field.text();
}

TEST(LoginDialogTest, EverySimulatedUnitsPasswordCanBeTyped)
{
    const sim::DeviceSecrets &secrets = sim::fixtureSecrets();
    for (const auto *passwords : {&secrets.passwords, &secrets.vutPasswords}) {
        for (const auto &[level, text] : *passwords) {
            const QString typed = QString::fromStdString(text);
            EXPECT_EQ(typedIntoTheLoginField(typed), typed) << "level " << level;
        }
    }
}

TEST(LoginDialogTest, TheDeliveredQadPasswordsCanBeTyped)
{
    const CConfiguration delivered;
    for (const int level : {2, 4}) {
        const QString typed = deliveredQadPassword(delivered, level);
        EXPECT_FALSE(typed.isEmpty()) << "level " << level;
        EXPECT_EQ(typedIntoTheLoginField(typed), typed) << "level " << level;
    }
}

TEST(LoginDialogTest, OkOfflineWaitsForTheDataFileOfTheChosenRegime)
{
    LoginStartup run(std::nullopt);
    ASSERT_TRUE(run.started);
    CLoginDlg &dialog = *run.dialog();
    Button(dialog, CLoginDlg::IDC_TRENDING)->click();
    run.h->click(&dialog, IDOK);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(run.frame().m_nPageMode, 5);
    EXPECT_TRUE(run.h->logContains(QStringLiteral("Regime Trending started")));
    EXPECT_FALSE(run.frame().CurrentAutomat());
}

// An offline file's header gives the family and the level: no user means the maker's level 4.
// That level is the file's; going online asks for a login at the level the user picks.
TEST(LoginDialogTest, AnOfflineFilesLevelNeverCarriesOverToOnlineWork)
{
    LoginStartup run(sim::qen78Unit());
    ASSERT_TRUE(run.started);
    CLoginDlg &dialog = *run.dialog();
    const QString file = run.h->sandbox().workDir() + QStringLiteral("/unit.unl");
    QFile unload(file);
    ASSERT_TRUE(unload.open(QIODevice::WriteOnly));
    unload.write("<AutomatID>4</AutomatID>\r\n<AutomatName>Stored</AutomatName>\r\n");
    unload.close();

    Button(dialog, CLoginDlg::IDC_OFFLINE)->click();
    Button(dialog, CLoginDlg::IDC_BACKUP_RESTORE)->click();
    run.h->click(&dialog, IDOK);
    dialog.SetDataFile(file);
    platform::postMessage(dialog.Handle(), WM_NEXTSTEP, 0, 0xFFFF);
    ASSERT_TRUE(run.h->waitFor([&] { return run.frame().CurrentAutomat() && dialog.Step() >= 2; }))
        << run.h->logText().toStdString();
    EXPECT_EQ(run.frame().CurrentAutomat()->m_Login.nUsr, 4);
    EXPECT_EQ(dialog.GetLevel(), 4);
    EXPECT_NE(run.frame().Configuration()->GetUser(), 4) << "the file's level is not the user's";
    EXPECT_TRUE(run.frame().IsOfflineStart());

    run.frame().EnableLoginMenu(true);
    dialog.ShowDialog();
    Button(dialog, CLoginDlg::IDC_ONLINE)->click();
    run.Connect(2, password(2));
    ASSERT_TRUE(run.Ended("Startup process ended Ok.")) << run.h->logText().toStdString();
    EXPECT_EQ(run.frame().CurrentAutomat()->m_Login.nUsr, 2);
    EXPECT_EQ(dialog.GetLevel(), 2);
    EXPECT_EQ(run.frame().Configuration()->GetUser(), 2);
    EXPECT_FALSE(run.frame().IsOfflineStart());
}

} // namespace
