#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "ui/dlg_conn_error.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class LanguageHost : public ITranslationHost {
public:
    tTableSources TableSources() const override
    {
        tTableSources sources;
        sources.languageFile = QStringLiteral(TORVA_TEST_WORKBOOKS "/language_good.xls");
        sources.languageSheet = QStringLiteral("Torva_LNG");
        sources.language = language;
        return sources;
    }
    void SetTableCrcOk(int, bool) override {}
    void SetHelpFile(const QString &) override {}
    void CloseProgram() override {}
    int language = 0;
};

} // namespace

TEST(DlgConnErrorTest, ShowsTheNoticeWhiteOnRedAndTheCaptionInTheCurrentLanguage)
{
    CDlgConnError dialog;
    EXPECT_EQ(dialog.Notice()->text(), QStringLiteral("Connection Error"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("reconnecting ..."));
    EXPECT_TRUE(dialog.Notice()->isReadOnly());
    EXPECT_EQ(dialog.Notice()->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(dialog.Notice()->palette().color(QPalette::Text), QColor(Qt::white));

    LanguageHost host;
    host.language = 1;
    SetTranslationHost(&host);
    LoadTranslationTable(kLanguageTable);
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(dialog.Notice()->text(), QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verbindung wird wiederhergestellt ..."));
    host.language = 0;
    LoadTranslationTable(kLanguageTable);
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("reconnecting ..."));
    SetTranslationHost(nullptr);
}

TEST(DlgConnErrorTest, AnyKeyOrCloseHidesItWithoutDestroyingIt)
{
    CDlgConnError dialog;
    const Qt::Key keys[] = {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return, Qt::Key_F5};
    for (Qt::Key key : keys) {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.focusWidget(), dialog.CloseButton()) << "the button has the focus when shown";
        QTest::keyClick(dialog.focusWidget(), key);
        EXPECT_FALSE(dialog.isVisible()) << key;
    }
    dialog.show();
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    dialog.show();
    EXPECT_TRUE(dialog.isVisible()) << "the same dialog shows again";
}
