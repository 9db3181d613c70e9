/*
 * Tests how CChildDialog handles language changes and its place under the main window. A
 * WM_LANGUAGE message with lParam 1 and then one with lParam 0 bracket each table load, and the
 * dialog answers by restoring and translating its caption and its children's texts. The caption
 * text is kept at the first change and translated from then on, and the message is passed on to
 * direct children only.
 */
#include "ui/child_dialog.h"

#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/butt.h"
#include "ui/main_window.h"
#include "ui/stat.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {
using Recorder = ui_testing::MessageRecorder;
} // namespace

TEST(ChildDialogTest, CaptionIsTranslatedFromTheTextKeptAtTheFirstLanguageChange)
{
    CChildDialog dialog(100);
    dialog.setWindowTitle(QStringLiteral("Template caption"));
    // Code changed the caption before the first change: that text is kept.
    dialog.setWindowTitle(QStringLiteral("Caption set by code  "));
    // The first call translates the kept text with its trailing spaces, while the later messages
    // below give the translation of the text without them.
    EXPECT_EQ(dialog.OnLanguage(0, 0), 0);
    EXPECT_EQ(dialog.windowTitle(), TranslateString(QStringLiteral("Caption set by code  ")));

    // Whatever the caption shows now, the next changes translate the kept text.
    dialog.setWindowTitle(QStringLiteral("shown translation"));
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 1);
    EXPECT_EQ(dialog.windowTitle(), TranslateString(QStringLiteral("Caption set by code")));
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(dialog.windowTitle(), TranslateString(QStringLiteral("Caption set by code")));
}

TEST(ChildDialogTest, LanguageChangeGoesToTheDirectChildrenOnly)
{
    CChildDialog dialog(100);
    Recorder child(dialog.handle());
    Recorder grandchild(child.handle());
    // wParam 7 reaches the child as 0 while lParam 1 passes through; the grandchild, a child of
    // the child, hears nothing.
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 7, 1);
    ASSERT_EQ(child.seen.size(), 1u);
    EXPECT_EQ(child.seen[0].id, WM_LANGUAGE);
    EXPECT_EQ(child.seen[0].wParam, 0u);
    EXPECT_EQ(child.seen[0].lParam, 1);
    EXPECT_TRUE(grandchild.seen.empty());
}

TEST(ChildDialogTest, ACaptionThatIsNoKeyStaysAsItIs)
{
    CChildDialog dialog(100);
    // The trailing spaces survive as well, and an empty caption stays empty.
    dialog.setWindowTitle(QStringLiteral("No such key  "));
    dialog.TranslateWindowText();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("No such key  "));
    dialog.setWindowTitle(QString());
    dialog.TranslateWindowText();
    EXPECT_EQ(dialog.windowTitle(), QString());
}

TEST(ChildDialogTest, DialogsBelongToTheMainWindowAndF1AsksItForHelp)
{
    QWidget mainWidget;
    Recorder mainWindow;
    // Registers the widget that dialogs get as parent and the handle that receives help commands;
    // the reset at the end keeps later tests from seeing it.
    SetMainWindow(&mainWidget, mainWindow.handle());
    {
        QWidget other;
        // The parent passed in is replaced by the registered main widget.
        CChildDialog dialog(100, &other);
        EXPECT_EQ(dialog.parentWidget(), &mainWidget);
        QTest::keyClick(&dialog, Qt::Key_F1);
        ASSERT_EQ(mainWindow.seen.size(), 1u);
        EXPECT_EQ(mainWindow.seen[0].id, WM_COMMAND);
        EXPECT_EQ(mainWindow.seen[0].wParam, ID_HELP);
    }
    SetMainWindow(nullptr, platform::WindowHandle::None);
}

TEST(ChildDialogTest, ALanguageChangeAndBackRestoresEveryOriginalText)
{
    ui_testing::TestLog log;
    // Loads language table 0 for the test, so Load(1) switches to the German texts checked below.
    ui_testing::TestLanguage language(0);
    CChildDialog dialog(100);
    dialog.setWindowTitle(QStringLiteral("Connection Error"));
    auto *label = new CStat(&dialog, dialog.handle(), 1001, QStringLiteral("reconnecting ..."));
    auto *button = new CButt(&dialog, dialog.handle(), 1002, QStringLiteral("Ready"));
    // Has no German entry, so it reads the same in both lists.
    auto *untranslated = new CStat(&dialog, dialog.handle(), 1003, QStringLiteral("Only English"));
    const auto texts = [&] {
        return QStringList{dialog.windowTitle(), label->text(), button->text(), untranslated->text()};
    };
    const QStringList english = {QStringLiteral("Connection Error"), QStringLiteral("reconnecting ..."),
                                 QStringLiteral("Ready"), QStringLiteral("Only English")};
    const QStringList german = {QStringLiteral("Verbindungsfehler"),
                                QStringLiteral("Verbindung wird wiederhergestellt ..."), QStringLiteral("Bereit"),
                                QStringLiteral("Only English")};
    // As the main frame changes the language: every window restores its texts while the old
    // table is loaded, then translates them with the new one.
    const auto change = [&](int to) {
        platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 1);
        language.Load(to);
        platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    };

    // A first translation with table 0 leaves the English texts as they are.
    dialog.OnLanguage(0, 0);
    EXPECT_EQ(texts(), english) << "opened in English";
    change(1);
    EXPECT_EQ(texts(), german);
    change(0);
    EXPECT_EQ(texts(), english) << "back to the original texts";
    change(1);
    // Changing to the language already loaded restores and retranslates with the same table, so
    // the German texts stay.
    change(1);
    EXPECT_EQ(texts(), german) << "the same language twice";
    change(0);
    EXPECT_EQ(texts(), english);
}
