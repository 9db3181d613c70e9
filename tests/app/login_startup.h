#pragma once

// The program with its own login dialog against a simulated unit, as a user drives it: the
// caution notice confirmed, then a level and a password entered and Connect pressed.

#include "tests/app/harness/app_harness.h"

#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "foundation/message_box_style.h"
#include "tests/sim/device_secrets.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace app_testing {

// A whole start-up reads every page of the unit: under the sanitizers on a loaded machine it takes
// longer than the harness's usual deadline.
inline constexpr std::chrono::seconds kStartUpTime{40};

class LoginStartup {
public:
    // beforeStart changes the sandbox's settings before the program starts.
    explicit LoginStartup(std::optional<sim::UnitModel> unit, AppHarness::Options options = {},
                          const std::function<void(AppHarness &)> &beforeStart = {})
    {
        options.unit = std::move(unit);
        options.realLogin = true;
        options.modal = [this](CChildDialog &dialog) {
            modals << dialog.windowTitle();
            return onModal ? onModal(dialog) : IDOK;
        };
        QString name = QString::fromStdString(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.runName = name.replace(u'/', u'-');
        h = std::make_unique<AppHarness>(std::move(options));
        if (beforeStart)
            beforeStart(*h);
        started = h->start() && h->waitFor([&] { return dialog() && dialog()->isVisible(); });
    }

    CLoginDlg *dialog() const { return h->realLoginDialog(); }
    CMainFrame &frame() { return h->frame(); }

    // The user picks the level and types the password, then presses Connect.
    void Connect(int level, const QString &password)
    {
        auto *users = dialog()->findChild<QComboBox *>(QString::number(CLoginDlg::IDC_USER));
        const int index = users->findData(level);
        users->setCurrentIndex(index);
        emit users->activated(index);
        EXPECT_TRUE(AppHarness::enterPassword(dialog(), CLoginDlg::IDC_PASSWORD, password));
        h->visit(dialog(), QStringLiteral("login"));
        h->click(dialog(), IDOK);
    }
    bool Ended(const char *line)
    {
        return h->waitFor([&] { return h->logContains(QString::fromLatin1(line)); }, kStartUpTime);
    }

    std::unique_ptr<AppHarness> h;
    QStringList modals;
    // Acts for the user on the program's modal dialogs after the first; IDOK without it.
    std::function<int(CChildDialog &)> onModal;
    bool started = false;
};

// The fixture unit's password of the level; a Vut unit has passwords of its own.
inline QString unitPassword(int level, bool vut = false)
{
    const sim::DeviceSecrets &secrets = sim::fixtureSecrets();
    return QString::fromStdString((vut ? secrets.vutPasswords : secrets.passwords).at(level));
}

} // namespace app_testing
