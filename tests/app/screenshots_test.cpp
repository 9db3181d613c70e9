// One run of the program that visits its login dialog, its main window in every page mode and
// its small dialogs: with TORVA_SCREENSHOTS set (tools/screenshots.sh) each is saved to look at.
// Without it the run still holds that each window opens with its controls.
#include "tests/app/harness/app_harness.h"

#include "app/about_dlg.h"
#include "app/ch_pwd_dlg.h"
#include "app/crc_info_dlg.h"
#include "app/dialog_sheet.h"
#include "app/dlg_caution.h"
#include "app/dlg_unlock1.h"
#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "app/pwd_keys_dlg.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "link/error_handler.h"

#include <QAbstractButton>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;

TEST(Screenshots, EveryWindowOfTheShellOpensWithItsControls)
{
    AppHarness::Options options;
    options.runName = QStringLiteral("shell");
    options.realLogin = true;
    AppHarness h(options);
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.waitFor([&] { return h.realLoginDialog() && h.realLoginDialog()->isVisible(); }));
    h.visit(h.realLoginDialog(), QStringLiteral("login"));
    EXPECT_TRUE(AppHarness::control(h.realLoginDialog(), IDOK));
    h.realLoginDialog()->hide();

    CMainFrame &frame = h.frame();
    for (int mode = 0; mode <= 7; ++mode) {
        frame.DialogSheet()->SetPageMode(mode);
        h.settle();
        h.visit(&frame, QStringLiteral("main-mode%1").arg(mode));
    }

    const auto look = [&](QDialog &dialog, const QString &name) {
        dialog.show();
        h.settle();
        h.visit(&dialog, name);
        EXPECT_FALSE(dialog.findChildren<QAbstractButton *>().isEmpty()) << name.toStdString();
        dialog.hide();
    };
    CPwdKeysDlg keys;
    look(keys, QStringLiteral("keypad"));
    CChPwdDlg changePassword(3);
    look(changePassword, QStringLiteral("change-password"));
    CCRCInfoDlg crc(frame.Configuration()->GetLanguageColumn());
    look(crc, QStringLiteral("crc-info"));
    CDlgCaution caution;
    look(caution, QStringLiteral("caution"));
    CAboutDlg about(frame.m_strVersion);
    look(about, QStringLiteral("about"));
    CDlgUnlock1::tServices services;
    services.broker = frame.ErrorHandler();
    CDlgUnlock1 unlock(std::move(services));
    look(unlock, QStringLiteral("unlock"));
}

} // namespace
