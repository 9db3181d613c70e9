/*
 * Tests the translating controls on a child dialog. A language change is sent as WM_LANGUAGE with
 * last parameter 1 for the restore pass, then the language tables are reloaded, then WM_LANGUAGE
 * is sent with last parameter 0 for the translate pass. Each control that is translated adds a
 * record to the global IdVector, and the restore pass takes the first record of its id to show the
 * untranslated text again. The file also checks the button click log and its masking of secret
 * texts, F1 handling, and how a status static attaches to the status bar pane named after its id.
 */
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/butt.h"
#include "ui/child_dialog.h"
#include "ui/control_text.h"
#include "ui/stat.h"
#include "ui/status_static.h"

#include <QLabel>
#include <QLineEdit>
#include <QStatusBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using ui_testing::TestLanguage;
using ui_testing::TestLog;

// A dialog with the controls of the test workbook's texts: translated in German, with an empty
// German translation, missing from the table, and empty.
class TextControls : public ::testing::Test {
protected:
    // Dialog 100 holds five controls, ids 1001 to 1005, one for each kind of text. The log and the
    // language are declared before the dialog, so they exist while the controls are built and are
    // destroyed after the dialog.
    TextControls()
        : dialog(100)
        , ready(new CButt(&dialog, dialog.handle(), 1001, QStringLiteral("Ready")))
        , notice(new CStat(&dialog, dialog.handle(), 1002, QStringLiteral("Connection Error")))
        , english(new CButt(&dialog, dialog.handle(), 1003, QStringLiteral("Only English")))
        , missing(new CStat(&dialog, dialog.handle(), 1004, QStringLiteral("No such text")))
        , empty(new CButt(&dialog, dialog.handle(), 1005))
    {
        // The caption shows up in every click log line checked below.
        dialog.setWindowTitle(QStringLiteral("Settings"));
    }

    // The frame's language change: restore, reload the tables, translate.
    void ChangeLanguage(int to)
    {
        platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 1);
        // The test tables give German as language 1 and English as language 0.
        language.Load(to);
        platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    }

    // Counts the entries for an id across all dialogs; two controls in different dialogs can each
    // add a record for the same id.
    int RecordsOf(unsigned id) const
    {
        int n = 0;
        for (const tIdVectorEntry &entry : IdVector())
            n += entry.id == id ? 1 : 0;
        return n;
    }

    TestLog log;
    TestLanguage language;
    CChildDialog dialog;
    CButt *ready;
    CStat *notice;
    CButt *english;
    CStat *missing;
    CButt *empty;
};

} // namespace

TEST_F(TextControls, LanguageChangesTranslateFromTheUntranslatedTextAndRecordWhatTheyTranslated)
{
    // Controls 1001 and 1002 translate, 1003 has an empty German entry, and 1004 is not in the
    // table at all.
    ChangeLanguage(1);
    EXPECT_EQ(ready->text(), QStringLiteral("Bereit"));
    EXPECT_EQ(notice->text(), QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(english->text(), QStringLiteral("Only English")) << "an empty translation leaves the text";
    EXPECT_EQ(missing->text(), QStringLiteral("No such text"));
    EXPECT_EQ(RecordsOf(1001), 1);
    EXPECT_EQ(RecordsOf(1002), 1);
    EXPECT_EQ(RecordsOf(1003), 0) << "an empty translation is not recorded";

    // The button's only OnLanguage log line is the warning about 1003; button 1001 translated
    // without logging anything.
    EXPECT_EQ(log.linesWith("CButt::OnLanguage(").size(), 1);
    EXPECT_TRUE(log.contains(" W  CButt::OnLanguage(")) << "the empty translation, as a warning";
    EXPECT_TRUE(log.contains("Failed to create idVector   001003 Only English "));
    // A static with no table entry logs at level S, with its id as six digits followed by its
    // text.
    EXPECT_TRUE(log.contains(" S  CStat::OnLanguage("));
    EXPECT_TRUE(log.contains("CStat ERROR 001004 No such text"));
    EXPECT_FALSE(log.contains("Only English") && log.contains("CStat ERROR 001003")) << "a static logs no empty translation";

    // Back to English: the restore pass shows the untranslated texts again before the tables
    // change, so nothing of German is left over.
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 1);
    EXPECT_EQ(ready->text(), QStringLiteral("Ready"));
    EXPECT_EQ(notice->text(), QStringLiteral("Connection Error"));
    // With English loaded, the translate pass keeps the English texts that the restore pass
    // brought back.
    language.Load(0);
    platform::sendMessage(dialog.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(ready->text(), QStringLiteral("Ready"));
    EXPECT_EQ(notice->text(), QStringLiteral("Connection Error"));
    // The empty button stays empty after both passes.
    EXPECT_EQ(empty->text(), QString());
}

TEST_F(TextControls, TheSameLanguageTwiceGivesTheSameTextsAndOneRecordPerControl)
{
    ChangeLanguage(1);
    // A second change to the same language starts again from the untranslated text, so the result
    // stays the same and no second record is added.
    ChangeLanguage(1);
    EXPECT_EQ(ready->text(), QStringLiteral("Bereit"));
    EXPECT_EQ(notice->text(), QStringLiteral("Verbindungsfehler"));
    EXPECT_EQ(RecordsOf(1001), 1);
    EXPECT_EQ(RecordsOf(1002), 1);
}

TEST_F(TextControls, AnEmptyControlIsNeitherLookedUpNorLoggedNorRecorded)
{
    ChangeLanguage(1);
    EXPECT_EQ(RecordsOf(1005), 0);
    // The id is logged as six digits, so the absence of "001005" means no line mentions this
    // control.
    EXPECT_TRUE(log.linesWith("001005").isEmpty());
}

TEST_F(TextControls, TheFirstLanguageChangeKeepsATextCodeSetBeforeIt)
{
    // A control made without text takes what it shows at the first change as its own.
    auto *late = new CStat(&dialog, dialog.handle(), 1006);
    // This text is set after construction; the first change takes it as the control's untranslated
    // text.
    late->setText(QStringLiteral("Ready"));
    ChangeLanguage(1);
    EXPECT_EQ(late->text(), QStringLiteral("Bereit"));
    // Once the first change has happened, later text is not taken as the source, so switching back
    // to English shows "Ready" again.
    late->setText(QStringLiteral("something else"));
    ChangeLanguage(0);
    EXPECT_EQ(late->text(), QStringLiteral("Ready"));
}

TEST_F(TextControls, TheRestorePassTakesTheFirstRecordOfTheIdEvenFromAnotherDialog)
{
    // Dialog 101 holds a static with the same id as the button "Ready", but with other text.
    CChildDialog other(101);
    auto *twin = new CStat(&other, other.handle(), 1001, QStringLiteral("Connection Error"));
    ChangeLanguage(1);
    // The tables are already German, so only the translate pass is needed for the other dialog.
    platform::sendMessage(other.handle(), WM_LANGUAGE, 0, 0);
    ASSERT_EQ(twin->text(), QStringLiteral("Verbindungsfehler"));

    // Both records of id 1001 are there; the first is the button's.
    platform::sendMessage(other.handle(), WM_LANGUAGE, 0, 1);
    // The restore pass found the button's record for 1001 before the static's own.
    EXPECT_EQ(twin->text(), QStringLiteral("Ready")) << "between the passes it shows the other control's text";
    language.Load(0);
    platform::sendMessage(other.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(twin->text(), QStringLiteral("Connection Error")) << "the translate pass sets its own text";
}

// Only mouse presses of the left button are logged, each ending with the dialog's caption and the
// button's text.
TEST_F(TextControls, EveryMousePressOnAButtonIsLoggedWithTheDialogsCaption)
{
    dialog.show();
    QTest::mouseClick(ready, Qt::LeftButton);
    QTest::mouseDClick(ready, Qt::LeftButton);
    QTest::mouseClick(ready, Qt::RightButton);
    QTest::keyClick(ready, Qt::Key_Space);
    const auto lines = log.linesWith("CButt::Clicked(");
    // The click, then press and double click of the double click; not the right button, not keys.
    ASSERT_EQ(lines.size(), 3);
    for (const QByteArray &line : lines) {
        EXPECT_TRUE(line.contains(" I  CButt::Clicked(")) << line.constData();
        // Both the caption and the button text appear in the line, so the line says where the
        // press happened.
        EXPECT_TRUE(line.endsWith("DialogBox ( Settings ); Button ( Ready )")) << line.constData();
    }
}

TEST_F(TextControls, TheClickLogNeverWritesASecretText)
{
    // A key of the password keypad, and a button on a dialog whose caption shows a secret.
    auto *key = new CButt(&dialog, dialog.handle(), 1219, QStringLiteral("7"));
    // Once marked, the button's text is written as *** in the log, while the caption stays
    // readable.
    MarkTextSecret(key);
    CChildDialog secretCaption(102);
    secretCaption.setWindowTitle(QStringLiteral("Password Er42bd"));
    // Marking the dialog masks its caption in the log but leaves the button text readable.
    MarkTextSecret(&secretCaption);
    auto *ok = new CButt(&secretCaption, secretCaption.handle(), 1, QStringLiteral("&OK"));

    // Clicked is called directly, so the log line is written without any mouse event.
    key->Clicked();
    ok->Clicked();
    EXPECT_TRUE(log.contains("DialogBox ( Settings ); Button ( *** )"));
    EXPECT_TRUE(log.contains("DialogBox ( *** ); Button ( &OK )"));
    EXPECT_FALSE(log.contains("Er42bd"));

    QLineEdit password;
    password.setEchoMode(QLineEdit::Password);
    EXPECT_TRUE(IsTextSecret(&password)) << "a field that hides its text needs no mark";
    password.setEchoMode(QLineEdit::Normal);
    // With normal echo mode and no mark, the field is not treated as secret.
    EXPECT_FALSE(IsTextSecret(&password));
}

TEST_F(TextControls, F1OnAButtonAsksForNoHelp)
{
    // Counts the WM_COMMAND messages that reach the registered main window.
    struct Main : platform::MessageWindow {
        int commands = 0;
        platform::LResult windowProc(platform::Message &m) override
        {
            commands += m.id == WM_COMMAND ? 1 : 0;
            return 0;
        }
    } main;
    QWidget mainWidget;
    // F1 requests are sent to the window registered here.
    SetMainWindow(&mainWidget, main.handle());
    QTest::keyClick(ready, Qt::Key_F1);
    EXPECT_EQ(main.commands, 0);
    QTest::keyClick(&dialog, Qt::Key_F1);
    EXPECT_EQ(main.commands, 1) << "the dialog itself still asks";
    // Unregisters the main window, because main and mainWidget are local and are destroyed when
    // the test ends.
    SetMainWindow(nullptr, platform::WindowHandle::None);
}

TEST(StatusStaticTest, SitsOverItsPaneAndItsTipFollowsTheLanguage)
{
    TestLanguage language;
    // The bar has to be a message window, so the status static has a parent handle.
    struct Bar : QStatusBar, platform::MessageWindow {} bar;
    auto *pane = new QLabel(QStringLiteral("pane text"));
    // The object name equals the status static's id, and that is how the static finds its pane.
    pane->setObjectName(QStringLiteral("57345"));
    bar.addWidget(pane);

    CStatusStatic stat(&bar, bar.handle(), 57345);
    EXPECT_EQ(stat.ControlId(), 57345);
    EXPECT_EQ(platform::parentOf(stat.handle()), bar.handle());
    EXPECT_EQ(stat.parentWidget(), pane);
    // Once the static sits over the pane, the pane's own label text is emptied.
    EXPECT_EQ(pane->text(), QString()) << "the pane's own text is emptied";
    EXPECT_EQ(stat.font(), bar.font());

    stat.setText(QStringLiteral("owner's text"));
    // The tooltip comes from the text table by id, so it follows the language, unlike the text set
    // by the owner.
    stat.SetTipText(57345);
    EXPECT_EQ(stat.toolTip(), QStringLiteral("Ready"));
    language.Load(1);
    // The restore pass goes to the bar and the translate pass to the static's own handle.
    platform::sendMessage(bar.handle(), WM_LANGUAGE, 0, 1);
    platform::sendMessage(stat.handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(stat.toolTip(), QStringLiteral("Bereit"));
    EXPECT_EQ(stat.text(), QStringLiteral("owner's text")) << "the owner's text is not translated";
}

TEST(StatusStaticTest, WithoutAPaneItExistsOutsideTheBar)
{
    struct Bar : QStatusBar, platform::MessageWindow {} bar;
    bar.resize(400, 20);
    CStatusStatic stat(&bar, bar.handle(), 4711);
    EXPECT_EQ(stat.parentWidget(), &bar);
    // With no pane named 4711, the static stays a child of the bar but is placed beyond its right
    // edge.
    EXPECT_GT(stat.geometry().left(), bar.width()) << "not seen";
}
