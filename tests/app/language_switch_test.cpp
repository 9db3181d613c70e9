// A change of language through the whole program: the menu, the tabs and a dialog that is open
// at the time take the new language's texts, and take the first language's again on the way back.
#include "tests/app/harness/app_harness.h"

#include "app/dialog_sheet.h"
#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "foundation/configuration.h"
#include "foundation/string_ids.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/child_property_sheet.h"
#include "ui/tab_ctrl_disable.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;

struct Texts {
    QString file;
    QString help;
    QString infoTab;
    QString parametersTab;
    QString user;
    bool operator==(const Texts &) const = default;
};

std::ostream &operator<<(std::ostream &out, const Texts &t)
{
    return out << QStringList{t.file, t.help, t.infoTab, t.parametersTab, t.user}.join(u'|').toStdString();
}

class LanguageSwitch {
public:
    LanguageSwitch()
    {
        AppHarness::Options options;
        options.realLogin = true;
        options.runName = QStringLiteral("language");
        h = std::make_unique<AppHarness>(std::move(options));
        h->sandbox().setSetting(res::stringText(ids::LanguageSection), res::stringText(ids::FileValue),
                                QStringLiteral(TORVA_TEST_WORKBOOKS "/language_app.xls"));
        // Without a device the tables are the Vut unit's; both must hold the second language.
        h->sandbox().setSetting(res::stringText(ids::AutomatVut2X3X), res::stringText(ids::ParaInfoValue),
                                QStringLiteral(TORVA_TEST_WORKBOOKS "/parameters_texts.xls"));
        started = h->start() && h->waitFor([&] { return h->realLoginDialog() && h->realLoginDialog()->isVisible(); });
    }

    // What the user sees now.
    Texts Shown() const
    {
        Texts t;
        const QList<QAction *> menus = h->frame().menuBar()->actions();
        t.file = menus.value(0) ? menus.value(0)->text() : QString();
        t.help = menus.isEmpty() ? QString() : menus.back()->text();
        CTabCtrlDisable &tabs = h->frame().DialogSheet()->Sheet()->TabCtrl();
        t.infoTab = tabs.tabText(0).trimmed();
        t.parametersTab = tabs.tabText(1).trimmed();
        if (auto *label = h->realLoginDialog()->findChild<QLabel *>(QStringLiteral("1171")))
            t.user = label->text();
        return t;
    }
    // The language page's apply: the stored language changes, the frame is told.
    void Choose(short language)
    {
        h->frame().Configuration()->SetLanguage(language);
        platform::sendMessage(h->frame().handle(), WM_LANGUAGE, 0, 0);
        h->settle();
    }

    std::unique_ptr<AppHarness> h;
    bool started = false;
};

TEST(LanguageSwitchTest, TheMenuTheTabsAndTheOpenDialogFollowTheLanguage)
{
    LanguageSwitch run;
    ASSERT_TRUE(run.started) << run.h->logText().toStdString();
    const Texts english{QStringLiteral("&File"), QStringLiteral("&Help"), QStringLiteral("Info / Service"),
                        QStringLiteral("Parameters"), QStringLiteral("User:")};
    const Texts german{QStringLiteral("&Datei"), QStringLiteral("&Hilfe"), QStringLiteral("Info / Kundendienst"),
                       QStringLiteral("Parameterliste"), QStringLiteral("Benutzer:")};
    EXPECT_EQ(run.Shown(), english);

    const qsizetype boxes = run.h->boxes().size();
    run.Choose(1);
    EXPECT_EQ(run.Shown(), german) << run.h->logText().toStdString();
    EXPECT_EQ(run.h->boxes().size(), boxes) << "both tables hold the language: no error";
    run.h->visit(&run.h->frame(), QStringLiteral("german-main"));
    run.h->visit(run.h->realLoginDialog(), QStringLiteral("german-login"));

    // Back: every window had kept its own untranslated text.
    run.Choose(0);
    EXPECT_EQ(run.Shown(), english);
}

} // namespace
