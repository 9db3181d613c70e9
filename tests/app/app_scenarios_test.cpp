// What a user does with a connected unit, through the whole program against the simulated units
// of each bus family: releasing and setting the parameter lock, changing the password, reading the
// unit's texts on the information page, losing the line and connecting again, and a unit that
// needs a newer program.
#include "tests/app/login_startup.h"

#include "app/ch_pwd_dlg.h"
#include "app/command_ids.h"
#include "app/dlg_unlock1.h"
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/automat.h"
#include "foundation/message_box_style.h"
#include "pages/params/page_info.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/list_ctrl_cb.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>

namespace {

using namespace std::chrono_literals;
using app_testing::AppHarness;
using app_testing::LoginStartup;
using app_testing::kStartUpTime;
using app_testing::unitPassword;

struct UnitCase {
    const char *family;
    sim::UnitModel (*unit)();
    int level;
    bool vut;
    const char *end;
};

const UnitCase kQen78{"Qen78", sim::qen78Unit, 2, false, "Startup process ended Ok."};
const UnitCase kQen{"Qen", sim::qenUnit, 3, false, "Startup process ended."};
const UnitCase kVut{"Vut", [] { return sim::vutUnit(); }, 2, true, "Startup process ended Ok."};

// The periodic password every second: a lost line shows at once.
void pingEverySecond(AppHarness &harness)
{
    harness.sandbox().setSetting(QStringLiteral("Ping"), QStringLiteral("Period"), 1000);
}

// Who logs in to change a password, and whose password changes to what.
struct PasswordCase {
    UnitCase unit;
    int level;
    const char *password; // as long as the unit's passwords of that level
};

const UnitCase &unitOf(const UnitCase &c)
{
    return c;
}
const UnitCase &unitOf(const PasswordCase &c)
{
    return c.unit;
}

// A Qen unit shows its lock in its phase: phases 0 and 1 are the locked ones, and the byte that
// the unlock exchange reads back is the phase. Here it runs in phase 6 once released.
struct LockCase {
    UnitCase unit;
    // The page that brings the phase with the periodic data, where the test makes it follow the
    // lock; 0 where the unit does so itself (Qen) or has no lock exchange (Vut).
    int phasePage;
    std::size_t phaseByte; // where the phase parameter sits in that page
    // A Vut unit has no lock exchange: its Lock button opens the access the direct way, and the
    // user is told that the unit could not be locked.
    bool locks;
};

const UnitCase &unitOf(const LockCase &c)
{
    return c.unit;
}

// A unit that needs a newer program than this one ends the program for a user below level 4; a
// Qen unit is never asked for the version it needs.
struct VersionCase {
    UnitCase unit;
    sim::Bytes required; // 5.0.0.0 in the family's byte order
    bool closes;
};

const UnitCase &unitOf(const VersionCase &c)
{
    return c.unit;
}

template<class Case>
void PrintTo(const Case &c, std::ostream *out)
    requires requires { unitOf(c); }
{
    *out << unitOf(c).family;
}

template<class Case>
std::string familyName(const ::testing::TestParamInfo<Case> &info)
{
    return unitOf(info.param).family;
}

// What the user types into the change-password dialog; an empty text leaves its field as it is
// shown, level 0 the level the dialog shows.
struct PasswordEntry {
    QString current;
    int level = 0;
    QString newPassword;
    QString confirmation;
};

// A run whose user is logged in at the case's level and whose start-up has ended.
template<class Param = UnitCase>
class Scenario : public ::testing::TestWithParam<Param> {
protected:
    const UnitCase &Unit() const { return unitOf(this->GetParam()); }

    void Online(const std::function<void(AppHarness &)> &beforeStart = {},
                const std::function<void(sim::UnitModel &)> &change = {})
    {
        sim::UnitModel model = Unit().unit();
        if (change)
            change(model);
        run = std::make_unique<LoginStartup>(std::move(model), AppHarness::Options(), beforeStart);
        ASSERT_TRUE(run->started) << run->h->logText().toStdString();
        run->Connect(Unit().level, unitPassword(Unit().level, Unit().vut));
        ASSERT_TRUE(run->Ended(Unit().end)) << run->h->logText().toStdString();
        ASSERT_TRUE(h().waitFor([&] { return frame().m_bDataReady && frame().m_nPageMode == 0; }));
    }

    // Acts for the user on the change-password dialog each time the program shows it: the entry
    // the function gives for that showing (counted from 0) is typed key by key and confirmed with
    // OK; no entry: the user cancels. Every other dialog is confirmed.
    void AnswerPasswordDialogs(std::function<std::optional<PasswordEntry>(CChPwdDlg &, int showing)> answer)
    {
        passwordDialogs = 0;
        run->onModal = [this, answer](CChildDialog &dialog) {
            auto *change = qobject_cast<CChPwdDlg *>(&dialog);
            if (!change)
                return IDOK;
            const std::optional<PasswordEntry> entry = answer(*change, passwordDialogs++);
            if (entry)
                Type(*change, *entry);
            h().visit(change, QStringLiteral("change-password"));
            EXPECT_TRUE(h().click(change, entry ? IDOK : IDCANCEL));
            return change->result();
        };
    }

    AppHarness &h() { return *run->h; }
    CMainFrame &frame() { return run->frame(); }
    sim::Simulator &unit() { return *run->h->simulator(); }
    bool CommandEnabled(platform::WParam id) const
    {
        const QAction *action = run->frame().CommandAction(id);
        return action && action->isEnabled();
    }

    std::unique_ptr<LoginStartup> run;
    int passwordDialogs = 0;

private:
    static void Type(CChPwdDlg &change, const PasswordEntry &entry)
    {
        const auto type = [&](int id, const QString &text) {
            if (!text.isEmpty())
                EXPECT_TRUE(AppHarness::enterPassword(&change, id, text)) << "field " << id;
        };
        type(CChPwdDlg::IDC_CURRENT, entry.current);
        if (entry.level != 0) {
            auto *users = static_cast<QComboBox *>(AppHarness::control(&change, CChPwdDlg::IDC_USER));
            const int index = users->findData(entry.level);
            users->setCurrentIndex(index);
            emit users->activated(index);
        }
        type(CChPwdDlg::IDC_NEW, entry.newPassword);
        type(CChPwdDlg::IDC_CONFIRM, entry.confirmation);
    }
};

// The user releases the lock through the unlock dialog and sets it again with the Lock button.
class UnlockAndLock : public Scenario<LockCase> {};

TEST_P(UnlockAndLock, TheDialogReleasesTheUnitsLockAndTheLockButtonSetsItAgain)
{
    int unlockResult = -1;
    Online({}, [this](sim::UnitModel &model) {
        if (GetParam().phasePage == 0)
            return;
        model.stateBytes.unlocked = 6;
        for (const std::size_t at : {std::size_t(sim::FastDataPosition), GetParam().phaseByte})
            model.bindings.push_back({GetParam().phasePage, at, sim::LiveByte::LockState});
    });
    run->onModal = [&](CChildDialog &dialog) {
        auto *unlock = qobject_cast<CDlgUnlock1 *>(&dialog);
        if (!unlock)
            return IDOK;
        h().visit(unlock, QStringLiteral("unlock"));
        EXPECT_TRUE(h().click(unlock, CDlgUnlock1::IDC_YES));
        // The device asks for the confirmation; the user gives it within its time.
        EXPECT_TRUE(h().waitFor([&] { return AppHarness::control(unlock, IDOK)->isEnabled(); }))
            << h().logText().toStdString();
        h().visit(unlock, QStringLiteral("unlock-confirm"));
        EXPECT_TRUE(h().click(unlock, IDOK));
        EXPECT_TRUE(h().waitFor([&] { return !unlock->isVisible(); })) << h().logText().toStdString();
        unlockResult = unlock->result();
        return unlockResult;
    };

    // The commands wait for the phase that the periodic data bring.
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::Unlock); })) << h().logText().toStdString();
    EXPECT_FALSE(CommandEnabled(cmd::Lock));
    ASSERT_TRUE(h().click(&frame(), cmd::Unlock));
    ASSERT_TRUE(h().waitFor([&] { return unlockResult != -1; })) << h().logText().toStdString();
    EXPECT_EQ(unlockResult, IDOK);
    EXPECT_FALSE(unit().unit().state.locked);
    EXPECT_EQ(run->modals.count(QStringLiteral("Unlock")), 1);
    EXPECT_TRUE(h().boxes().contains(QStringLiteral("The device is unlocked."))) << h().boxes().join(u'|').toStdString();

    // Lock asks first, then runs the exchange with the device.
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::Lock); })) << h().logText().toStdString();
    h().answerBoxesWith(IDYES);
    const int boxes = static_cast<int>(h().boxes().size());
    ASSERT_TRUE(h().click(&frame(), cmd::Lock));
    ASSERT_TRUE(h().waitFor([&] { return h().logContains(QStringLiteral("CMainFrame::OnLockDone")); }))
        << h().logText().toStdString();
    EXPECT_EQ(frame().m_nLockState, 0);
    EXPECT_FALSE(frame().m_bLocked) << "the tabs are free again";
    EXPECT_EQ(unit().unit().state.locked, GetParam().locks);
    const QStringList told = h().boxes().mid(boxes);
    EXPECT_EQ(told.size(), 2) << told.join(u'|').toStdString();
    EXPECT_EQ(told.last(), QString::fromLatin1(GetParam().locks ? "The device is locked." : "The device could not be locked."));
    if (GetParam().locks) {
        EXPECT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::Unlock); }));
    }
}

INSTANTIATE_TEST_SUITE_P(Scenario, UnlockAndLock,
                         ::testing::Values(LockCase{kQen78, 84, 19, true}, LockCase{kQen, 0, 0, true},
                                           LockCase{kVut, 0, 0, false}),
                         familyName<LockCase>);

// An OEM user changes a password: the unit takes it, and the next login at that level with the
// new password is accepted.
class ChangePassword : public Scenario<PasswordCase> {};

TEST_P(ChangePassword, TheUnitTakesTheNewPasswordAndTheNextLoginUsesIt)
{
    const int level = GetParam().level;
    const QString newPassword = QString::fromLatin1(GetParam().password);
    Online();
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::ChangePassword); }));
    AnswerPasswordDialogs([&](CChPwdDlg &, int) {
        return PasswordEntry{unitPassword(Unit().level, Unit().vut), level, newPassword, newPassword};
    });
    ASSERT_TRUE(h().click(&frame(), cmd::ChangePassword));
    ASSERT_TRUE(h().waitFor([&] { return h().boxes().contains(QStringLiteral("Password was successfully changed.")); }))
        << h().boxes().join(u'|').toStdString();
    const QByteArray bytes = newPassword.toLatin1();
    EXPECT_TRUE(unit().unit().passwordMatches(level, sim::Bytes(bytes.begin(), bytes.end())));
    EXPECT_FALSE(unit().unit().passwordMatches(level, sim::Bytes{'x'}));
    EXPECT_FALSE(h().logContains(newPassword)) << "passwords never reach the log";

    ASSERT_TRUE(h().click(&frame(), cmd::Login));
    ASSERT_TRUE(h().waitFor([&] { return run->dialog()->isVisible(); }));
    run->Connect(level, newPassword);
    ASSERT_TRUE(h().waitFor([&] { return h().logText().count(QString::fromLatin1(Unit().end)) == 2; }, kStartUpTime))
        << h().logText().toStdString();
    EXPECT_EQ(frame().CurrentAutomat()->m_Login.nUsr, level);
    EXPECT_FALSE(h().boxes().contains(QStringLiteral("Incorrect password.")));
}

const UnitCase kQen78Oem{"Qen78", sim::qen78Unit, 3, false, "Startup process ended Ok."};
const UnitCase kVutOem{"Vut", [] { return sim::vutUnit(); }, 3, true, "Startup process ended Ok."};

INSTANTIATE_TEST_SUITE_P(Scenario, ChangePassword,
                         // The OEM user changes the SO password; a Vut user his own. On a Qen unit the
                         // OEM user changes both, each of its parameter's length: four and five.
                         ::testing::Values(PasswordCase{kQen78Oem, 2, "Ab7Cd9EF"}, PasswordCase{kVutOem, 3, "Ab7Cd"},
                                           PasswordCase{kQen, 2, "Pd4S"}, PasswordCase{kQen, 3, "Ab7Cd"}),
                         [](const auto &info) {
                             return familyName(info) + "Level" + std::to_string(info.param.level);
                         });

// An OEM user picks the SO password and mistypes the confirmation: the dialog comes back still
// set to SO, and the retyped password changes the SO password, never his own.
class ChangePasswordAfterAMistypedConfirmation : public Scenario<> {};

TEST_P(ChangePasswordAfterAMistypedConfirmation, ChangesThePasswordOfTheLevelPickedFirst)
{
    Online();
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::ChangePassword); }));
    const QString current = unitPassword(Unit().level, Unit().vut);
    const QString newPassword = QStringLiteral("Ab7Cd9EF"); // as long as the SO password
    QString levelShownAgain;
    AnswerPasswordDialogs([&](CChPwdDlg &change, int showing) -> std::optional<PasswordEntry> {
        switch (showing) {
        case 0:
            return PasswordEntry{current, 2, newPassword, QStringLiteral("Ab7Cd9EE")};
        case 1:
            levelShownAgain = static_cast<QComboBox *>(AppHarness::control(&change, CChPwdDlg::IDC_USER))->currentText();
            return PasswordEntry{{}, 0, newPassword, newPassword};
        default: // refused again: the user gives up
            return std::nullopt;
        }
    });
    ASSERT_TRUE(h().click(&frame(), cmd::ChangePassword));
    ASSERT_TRUE(h().waitFor([&] {
        return passwordDialogs > 2 || h().boxes().contains(QStringLiteral("Password was successfully changed."));
    })) << h().boxes().join(u'|').toStdString();
    EXPECT_EQ(passwordDialogs, 2) << h().boxes().join(u'|').toStdString();
    EXPECT_TRUE(h().boxes().contains(QStringLiteral("Error2171: New and confirmed passwords are not equal!")));
    EXPECT_EQ(levelShownAgain, QStringLiteral("SO"));
    const QByteArray bytes = newPassword.toLatin1();
    EXPECT_TRUE(unit().unit().passwordMatches(2, sim::Bytes(bytes.begin(), bytes.end())));
    const QByteArray own = current.toLatin1();
    EXPECT_TRUE(unit().unit().passwordMatches(Unit().level, sim::Bytes(own.begin(), own.end())))
        << "the OEM password stays";
}

INSTANTIATE_TEST_SUITE_P(Scenario, ChangePasswordAfterAMistypedConfirmation, ::testing::Values(kQen78Oem),
                         familyName<UnitCase>);

// A new password of another length than its parameter's never reaches the unit: the program
// says why and asks again, with the current password kept and the new one to be entered anew.
class PasswordOfAnotherLength : public Scenario<> {};

TEST_P(PasswordOfAnotherLength, IsRefusedAndTheDialogAsksAgain)
{
    Online();
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::ChangePassword); }));
    const QString current = unitPassword(Unit().level, Unit().vut);
    const QString tooLong = QStringLiteral("Ab7Cd9EF"); // the SO password has four characters
    QStringList shownAgain;
    AnswerPasswordDialogs([&](CChPwdDlg &change, int showing) -> std::optional<PasswordEntry> {
        if (showing == 0)
            return PasswordEntry{current, 2, tooLong, tooLong};
        const auto text = [&](int id) { return static_cast<QLineEdit *>(AppHarness::control(&change, id))->text(); };
        shownAgain = {text(CChPwdDlg::IDC_CURRENT), text(CChPwdDlg::IDC_NEW), text(CChPwdDlg::IDC_CONFIRM)};
        return std::nullopt;
    });
    const std::size_t before = unit().calls().size();
    ASSERT_TRUE(h().click(&frame(), cmd::ChangePassword));
    ASSERT_TRUE(h().waitFor([&] { return passwordDialogs == 2; })) << h().logText().toStdString();
    EXPECT_TRUE(h().boxes().contains(QStringLiteral("Wrong new password length."))) << h().boxes().join(u'|').toStdString();
    EXPECT_EQ(shownAgain, (QStringList{current, QString(), QString()}));
    const std::vector<sim::Call> calls = unit().calls();
    for (std::size_t i = before; i < calls.size(); ++i)
        EXPECT_FALSE(calls[i].text().starts_with("write 41")) << calls[i].text();
    const QByteArray old = unitPassword(2, Unit().vut).toLatin1();
    EXPECT_TRUE(unit().unit().passwordMatches(2, sim::Bytes(old.begin(), old.end())));
}

INSTANTIATE_TEST_SUITE_P(Scenario, PasswordOfAnotherLength, ::testing::Values(kQen), familyName<UnitCase>);

// The information page shows the unit's identity as the unit gives it: its name and burner ID as
// the texts they are, its production date and its version.
class InformationPage : public Scenario<> {};

TEST_P(InformationPage, ShowsTheUnitsIdentity)
{
    Online();
    auto &info = *frame().DialogSheet()->PageAs<CPageInfo>(CPageInfo::PageIndex);
    const auto text = [&](int number) {
        for (const CParamPageInfo &row : info.Rows())
            if (row.nParNr == number)
                return info.ParamList()->GetItemText(row.row, 1).trimmed();
        return QString();
    };
    const std::map<int, QString> identity{{101, QString::fromStdString(unit().unit().name)},
                                          {102, QStringLiteral("23-11-02")},
                                          {103, QStringLiteral("86120")},
                                          {113, QStringLiteral("1234AbCd")}};
    EXPECT_TRUE(h().waitFor([&] {
        return std::all_of(identity.begin(), identity.end(), [&](const auto &row) { return !text(row.first).isEmpty(); });
    }, kStartUpTime)) << h().logText().toStdString();
    for (const auto &[number, shown] : identity)
        EXPECT_EQ(text(number), shown) << number;
}

INSTANTIATE_TEST_SUITE_P(Scenario, InformationPage, ::testing::Values(kQen), familyName<UnitCase>);

class NewerProgramRequired : public ::testing::TestWithParam<VersionCase> {};

TEST_P(NewerProgramRequired, EndsTheProgramBelowLevelFour)
{
    const UnitCase &c = GetParam().unit;
    sim::UnitModel model = c.unit();
    model.parameters.at(112).elements[0] = GetParam().required;
    LoginStartup run(std::move(model));
    ASSERT_TRUE(run.started);
    run.Connect(c.level, unitPassword(c.level, c.vut));
    const QString refused = QStringLiteral("Torva-Version not correct.");
    if (GetParam().closes) {
        ASSERT_TRUE(run.h->waitFor([&] { return run.frame().IsWindowClosed(); }, 20s)) << run.h->logText().toStdString();
        EXPECT_TRUE(run.h->boxes().contains(refused)) << run.h->boxes().join(u'|').toStdString();
        EXPECT_FALSE(run.h->logContains(QStringLiteral("Startup process ended")));
        EXPECT_FALSE(run.frame().m_bDataReady);
    } else {
        ASSERT_TRUE(run.Ended(c.end)) << run.h->logText().toStdString();
        EXPECT_TRUE(run.h->waitFor([&] { return run.frame().m_bDataReady && run.frame().m_nPageMode == 0; }));
        EXPECT_FALSE(run.h->boxes().contains(refused));
        EXPECT_FALSE(run.frame().IsWindowClosed());
    }
}

INSTANTIATE_TEST_SUITE_P(Scenario, NewerProgramRequired,
                         ::testing::Values(VersionCase{kQen78, {5, 0, 0, 0}, true}, VersionCase{kVut, {0, 0, 0, 5}, true},
                                           VersionCase{kQen, {5, 0, 0, 0}, false}),
                         familyName<VersionCase>);

// The line goes while the user works and comes back: the program finds the unit again and runs
// the start-up anew, back to the same page mode and title.
class LinkDropsAndReconnects : public Scenario<> {};

TEST_P(LinkDropsAndReconnects, TheStartUpRunsAgainWhenTheLineIsBack)
{
    Online(pingEverySecond);
    const QString title = frame().windowTitle();
    const auto ends = [&] { return h().logText().count(QString::fromLatin1(Unit().end)); };
    ASSERT_EQ(ends(), 1);

    unit().vanishPort();
    ASSERT_TRUE(h().waitFor([&] { return frame().IndicatorIcon(CMainFrame::ConnectionIndicator) != QStringLiteral("Conn_ok"); }))
        << h().logText().toStdString();
    unit().restorePort();
    ASSERT_TRUE(h().waitFor([&] { return ends() == 2; }, 40s)) << h().logText().toStdString();
    ASSERT_TRUE(h().waitFor([&] { return frame().m_bDataReady && frame().m_nPageMode == 0; }));
    EXPECT_EQ(frame().windowTitle(), title);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
    EXPECT_EQ(frame().CurrentAutomat()->m_Login.nUsr, Unit().level);
    EXPECT_FALSE(frame().m_bLocked);
    h().visit(&frame(), QStringLiteral("reconnected"));
}

INSTANTIATE_TEST_SUITE_P(Scenario, LinkDropsAndReconnects, ::testing::Values(kQen78, kQen, kVut),
                         familyName<UnitCase>);

// The user changes his own password, then the line goes and comes back: the start-up logs in
// again with the new password.
class OwnPasswordChangedThenLinkDrops : public Scenario<> {};

TEST_P(OwnPasswordChangedThenLinkDrops, TheReconnectLogsInWithTheNewPassword)
{
    Online(pingEverySecond);
    ASSERT_TRUE(h().waitFor([&] { return CommandEnabled(cmd::ChangePassword); }));
    const QString newPassword = QStringLiteral("Ab7Cd"); // as long as the unit's OEM password
    AnswerPasswordDialogs([&](CChPwdDlg &change, int) {
        EXPECT_EQ(static_cast<QComboBox *>(AppHarness::control(&change, CChPwdDlg::IDC_USER))->currentData(), Unit().level);
        return PasswordEntry{unitPassword(Unit().level, Unit().vut), 0, newPassword, newPassword};
    });
    ASSERT_TRUE(h().click(&frame(), cmd::ChangePassword));
    ASSERT_TRUE(h().waitFor([&] { return h().boxes().contains(QStringLiteral("Password was successfully changed.")); }))
        << h().boxes().join(u'|').toStdString();
    const QByteArray bytes = newPassword.toLatin1();
    ASSERT_TRUE(unit().unit().passwordMatches(Unit().level, sim::Bytes(bytes.begin(), bytes.end())));

    const auto ends = [&] { return h().logText().count(QString::fromLatin1(Unit().end)); };
    unit().vanishPort();
    ASSERT_TRUE(h().waitFor([&] { return frame().IndicatorIcon(CMainFrame::ConnectionIndicator) != QStringLiteral("Conn_ok"); }))
        << h().logText().toStdString();
    unit().restorePort();
    ASSERT_TRUE(h().waitFor([&] { return ends() == 2 || h().boxes().contains(QStringLiteral("Incorrect password.")); }, 40s))
        << h().logText().toStdString();
    EXPECT_FALSE(h().boxes().contains(QStringLiteral("Incorrect password."))) << h().boxes().join(u'|').toStdString();
    ASSERT_EQ(ends(), 2) << h().logText().toStdString();
    ASSERT_TRUE(h().waitFor([&] { return frame().m_bDataReady && frame().m_nPageMode == 0; }));
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_ok"));
    EXPECT_EQ(frame().CurrentAutomat()->m_Login.nUsr, Unit().level);
    EXPECT_FALSE(run->dialog()->isVisible());
    EXPECT_FALSE(h().logContains(newPassword)) << "passwords never reach the log";
}

INSTANTIATE_TEST_SUITE_P(Scenario, OwnPasswordChangedThenLinkDrops, ::testing::Values(kQen, kVutOem),
                         familyName<UnitCase>);

} // namespace
