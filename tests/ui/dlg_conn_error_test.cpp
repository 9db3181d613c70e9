/*
 * Tests CDlgConnError. One test checks the notice text, window title, read-only notice and its
 * red-and-white palette, then that a WM_LANGUAGE message sent to the dialog's handle re-reads both
 * texts in the language that ui_testing::TestLanguage has loaded. The other checks that any key or
 * a click on the close button only hides the dialog, so the same object can be shown again.
 */
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/dlg_conn_error.h"

#include "tests/ui/ui_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

TEST(DlgConnErrorTest, ShowsTheNoticeWhiteOnRedAndTheCaptionInTheCurrentLanguage)
{
    CDlgConnError dialog;
    EXPECT_EQ(dialog.Notice()->text(), QStringLiteral("Connection Error"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("reconnecting ..."));
    EXPECT_TRUE(dialog.Notice()->isReadOnly());
    EXPECT_EQ(dialog.Notice()->palette().color(QPalette::Base), QColor(255, 0, 0));
    EXPECT_EQ(dialog.Notice()->palette().color(QPalette::Text), QColor(Qt::white));

    // Language 1 is loaded for the test, and the texts are checked only after WM_LANGUAGE tells
    // the dialog to refresh.
    ui_testing::TestLanguage language(1);
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(dialog.Notice()->text(), QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Verbindung wird wiederhergestellt ..."));
    // Loading language 0 again and refreshing proves the refresh works in both directions, not
    // only away from the first language.
    language.Load(0);
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("reconnecting ..."));
}

TEST(DlgConnErrorTest, AnyKeyOrCloseHidesItWithoutDestroyingIt)
{
    CDlgConnError dialog;
    // Printable keys, Escape, Return and a function key must all hide the dialog.
    const Qt::Key keys[] = {Qt::Key_A, Qt::Key_Space, Qt::Key_Escape, Qt::Key_Return, Qt::Key_F5};
    for (Qt::Key key : keys) {
        // Shown again on each pass because the previous key hid it.
        dialog.show();
        // Waits until the window is exposed so focus and the key event reach a mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_EQ(dialog.focusWidget(), dialog.CloseButton()) << "the button has the focus when shown";
        // The key goes to the focused widget, which the line above checks is the close button.
        QTest::keyClick(dialog.focusWidget(), key);
        EXPECT_FALSE(dialog.isVisible()) << key;
    }
    dialog.show();
    QTest::mouseClick(dialog.CloseButton(), Qt::LeftButton);
    EXPECT_FALSE(dialog.isVisible());
    // The dialog is a local object, so showing it again after a hide proves the hide did not
    // destroy it.
    dialog.show();
    EXPECT_TRUE(dialog.isVisible()) << "the same dialog shows again";
}
