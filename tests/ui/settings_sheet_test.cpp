/*
 * Drives the settings sheet the way a user does and checks what reaches the settings file, the
 * main window counters, the message boxes and the log. The fixture fills a fake serial tree with
 * one USB and one UART port and opens the sheet over the shared configuration. Its helpers find
 * each control by its numeric object name, type over field contents, switch tabs in code or by a
 * mouse click, and press OK or Cancel. Fields are checked when their page is left and again when
 * OK is pressed. Cancel must leave the settings file byte for byte as it was.
 */
#include "ui/settings_sheet.h"

#include "tests/common/fake_serial_tree.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/settings_fixture.h"
#include "ui/child_property_sheet.h"
#include "ui/combo_box_icon.h"
#include "ui/common_settings.h"
#include "ui/email_settings.h"
#include "ui/oem_settings.h"
#include "ui/settings_page.h"
#include "ui/storage_settings.h"

#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using settings_testing::storeSetting;
using testing_support::FakeSerialTree;

// The sheet open over a store with two serial ports.
class SettingsSheetTest : public settings_testing::SettingsTest {
protected:
    // The ports must be described before OpenSheet, because the sheet receives them in its
    // constructor.
    SettingsSheetTest()
    {
        // Points the port lookup at the fake tree's folders, so no real device of the machine
        // running the test shows up.
        ports.roots = {tree.sysfs(), tree.dev()};
        ports.comMapFolder = tree.comMap();
        // With one USB port and one UART port, the COM port combo has exactly two entries, which
        // OkStoresEveryChangedPageIntoTheSettingsFile asserts.
        tree.addUsbPort(QStringLiteral("ttyUSB0"), QStringLiteral("1209"), QStringLiteral("6c78"), QStringLiteral("Bus adapter"));
        tree.addUartPort(QStringLiteral("ttyS0"));
        OpenSheet();
    }
    ~SettingsSheetTest() override
    {
        // The sheet is dropped first, while the hook it may still call and the base fixture are
        // both alive.
        sheet.reset();
        // The hook is set through the class and not on one sheet, so it would otherwise carry over
        // into the next test.
        COEMSettings::SetFileDialogHook({});
    }

    // Tests that change the stored configuration reset the sheet and call this again, so the pages
    // load the new values. The ASSERT_TRUE below ends only this helper on failure, not the calling
    // test.
    void OpenSheet()
    {
        sheet = std::make_unique<CSettingsSheet>(configuration, nullptr, ports);
        sheet->show();
        sheet->activateWindow();
        // Key clicks reach the focused widget only after the window is active, so the helper waits
        // for that first.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    }

    // Pages name every control after its dialog id, so QString::number(id) finds it. A missing
    // control is reported as a non-fatal failure, and nullptr is returned.
    template<class T = QWidget>
    T *control(CSettingsSheet::Tab tab, int id) const
    {
        T *found = sheet->Page(tab)->findChild<T *>(QString::number(id));
        EXPECT_NE(found, nullptr) << "control " << id;
        return found;
    }
    QString textOf(CSettingsSheet::Tab tab, int id) const { return control<QLineEdit>(tab, id)->text(); }
    // Types into a field as the user does, over what it holds.
    void type(CSettingsSheet::Tab tab, int id, const QString &text)
    {
        // Selecting everything first makes the typed text replace the old value instead of adding
        // to it. Each character still arrives as a separate key press.
        QLineEdit *field = control<QLineEdit>(tab, id);
        field->selectAll();
        QTest::keyClicks(field, text);
    }
    // Switches the page in code. Unlike clickTab, this does not go through the tab bar's mouse
    // handling, where a page with a wrong field can refuse to be left.
    void showTab(CSettingsSheet::Tab tab) { sheet->Sheet()->SetCurFocus(tab); }
    void clickTab(CSettingsSheet::Tab tab)
    {
        CTabCtrlDisable &tabs = sheet->Sheet()->TabCtrl();
        // The click lands at the centre of the tab.
        // AtItsOwnSizeEveryTabIsInSightWithItsWholeCaption checks that every tab lies inside the
        // bar, so this point is on the tab.
        QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(tab).center());
    }
    // The OK and Cancel buttons are found by their object names and clicked with the mouse, so the
    // sheet's own button handling runs.
    void pressOk() { QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("1112")), Qt::LeftButton); }
    void pressCancel()
    {
        QTest::mouseClick(sheet->findChild<QPushButton *>(QStringLiteral("1124")), Qt::LeftButton);
    }

    // Holds the fake sysfs, dev and COM map folders, so it must live as long as the sheet that
    // reads them.
    FakeSerialTree tree;
    SerialPortSystem ports;
    // Held in a unique_ptr so a test can destroy the sheet and open a new one over the same
    // configuration.
    std::unique_ptr<CSettingsSheet> sheet;
};

} // namespace

// A page the user never touched is neither checked nor applied at OK, yet the whole configuration
// is still written.
TEST_F(SettingsSheetTest, OkWithoutChangesStoresNoPageButWritesTheSettingsFile)
{
    // A stored value that no page would accept: a page never changed is not checked either.
    storeSetting(ids::TriggerSection, ids::EMailValue, QStringLiteral("no at sign"));
    // Loads the bad address into the configuration, so the reopened mail page shows it.
    configuration.ReadRegistry();
    // The old sheet is destroyed before the new one opens, so only one sheet is ever shown at a
    // time.
    sheet.reset();
    OpenSheet();
    // This is changed only in memory, after the pages have loaded. If the file holds it after OK,
    // then the whole configuration was written, not only the pages' fields.
    configuration.SetUrl(QStringLiteral("held in memory"));
    // With the file gone, a non-empty file after OK can only come from this press.
    ASSERT_TRUE(QFile::remove(settings.programFile()));

    pressOk();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(settingsFile().isEmpty()) << "the whole configuration is written";
    EXPECT_EQ(stored().GetUrl(), QStringLiteral("held in memory")) << "as the configuration holds it";
    EXPECT_EQ(mainWindow.languageChanges, 0);
    EXPECT_EQ(mainWindow.updateStates, 0) << "the backup page was not applied";
    EXPECT_TRUE(boxes.boxes.empty());
    // Exactly one line: pressing OK applies once.
    EXPECT_EQ(log.linesWith("Button Apply").size(), 1);
}

TEST_F(SettingsSheetTest, OkStoresEveryChangedPageIntoTheSettingsFile)
{
    showTab(CSettingsSheet::TabCommon);
    auto *periodType = control<QComboBox>(CSettingsSheet::TabCommon, CCommonSettings::IDC_PERIOD_TYPE);
    // The combo lists three presets, and one Up key press from the default selects the Fast
    // preset.
    ASSERT_EQ(periodType->count(), 3);
    periodType->setFocus();
    QTest::keyClick(periodType, Qt::Key_Up); // Default -> Fast
    EXPECT_EQ(periodType->currentData().toInt(), int(CConfiguration::PresetFast));
    auto *comPort = control<QComboBox>(CSettingsSheet::TabCommon, CCommonSettings::IDC_COM_PORT);
    ASSERT_EQ(comPort->count(), 2);
    // The port value is read before the key press: End selects the second of the two entries,
    // index 1, and the stored port must equal its item data.
    const int portChosen = comPort->itemData(1).toInt();
    comPort->setFocus();
    QTest::keyClick(comPort, Qt::Key_End);
    type(CSettingsSheet::TabCommon, CCommonSettings::IDC_STATUS_PERIOD, QStringLiteral("2500"));

    showTab(CSettingsSheet::TabOem);
    type(CSettingsSheet::TabOem, COEMSettings::IDC_URL, QStringLiteral("https://example.org/oem"));
    // The hook returns a fixed path instead of opening a dialog, so the pick button sets the print
    // logo without any user input.
    COEMSettings::SetFileDialogHook([](QFileDialog &) { return QStringLiteral("/pictures/print.bmp"); });
    QTest::mouseClick(control<QPushButton>(CSettingsSheet::TabOem, COEMSettings::IDC_PICK_PRINT), Qt::LeftButton);

    showTab(CSettingsSheet::TabBackup);
    // The backup and log pages are both CStorageTimePage and share this control id, so the tab
    // argument decides which field is typed into.
    type(CSettingsSheet::TabBackup, CStorageTimePage::IDC_STORAGE_TIME, QStringLiteral("12"));
    showTab(CSettingsSheet::TabLog);
    type(CSettingsSheet::TabLog, CStorageTimePage::IDC_STORAGE_TIME, QStringLiteral("6"));
    showTab(CSettingsSheet::TabEmail);
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_RECIPIENT, QStringLiteral("service@example.org"));
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_SERVER, QStringLiteral("mail.example.org"));
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_PORT, QStringLiteral("587"));
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_SUBJECT, QStringLiteral("Burner 7"));
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_TEXT, QStringLiteral("Record attached"));

    pressOk();
    ASSERT_EQ(sheet->result(), QDialog::Accepted) << "nothing refused";
    const CConfiguration file = stored();
    EXPECT_EQ(file.GetSelectedTimerType(), int(CConfiguration::PresetFast));
    EXPECT_EQ(file.GetComPort(), portChosen);
    EXPECT_EQ(file.GetStatusPagePeriod(), 2500);
    // This value was never typed; it comes from choosing the Fast preset.
    EXPECT_EQ(file.GetTrendTriggerPeriod(), 1000) << "the Fast preset";
    EXPECT_EQ(file.GetUrl(), QStringLiteral("https://example.org/oem"));
    EXPECT_EQ(file.GetPrintLogo(), QStringLiteral("/pictures/print.bmp"));
    EXPECT_EQ(file.GetBackupDeleteAfter(), 12);
    EXPECT_EQ(file.GetLogDeleteAfter(), 6);
    EXPECT_EQ(file.GetEMail(), QStringLiteral("service@example.org"));
    EXPECT_EQ(file.GetEMailServer(), QStringLiteral("mail.example.org"));
    EXPECT_EQ(file.GetEMailServerPort(), 587);
    EXPECT_EQ(file.GetEMailSubject(), QStringLiteral("Burner 7"));
    EXPECT_EQ(file.GetEMailText(), QStringLiteral("Record attached"));
    // Applying the changed backup page notifies the main window once.
    EXPECT_EQ(mainWindow.updateStates, 1) << "the backup page tells the main window";
    EXPECT_EQ(mainWindow.languageChanges, 0) << "the language page was not changed";
}

// A change to the subject alone, with the recipient left as it was, is enough for OK to store the
// mail page.
TEST_F(SettingsSheetTest, SubjectOrTextAloneMarkTheMailPageChanged)
{
    showTab(CSettingsSheet::TabEmail);
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_SUBJECT, QStringLiteral("Only the subject"));
    pressOk();
    EXPECT_EQ(stored().GetEMailSubject(), QStringLiteral("Only the subject"));
}

TEST_F(SettingsSheetTest, CancelStoresNothing)
{
    // The raw bytes are kept, so any write during Cancel would show up, even one that gives back
    // the same values.
    const QByteArray before = settingsFile();
    showTab(CSettingsSheet::TabBackup);
    type(CSettingsSheet::TabBackup, CStorageTimePage::IDC_STORAGE_TIME, QStringLiteral("12"));
    showTab(CSettingsSheet::TabEmail);
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_RECIPIENT, QStringLiteral("x@example.org"));
    showTab(CSettingsSheet::TabLanguage);
    // The language combo is the sheet's CComboBoxIcon. Down moves it away from the configured
    // language.
    QTest::keyClick(sheet->findChild<CComboBoxIcon *>(), Qt::Key_Down);

    pressCancel();
    EXPECT_EQ(sheet->result(), QDialog::Rejected);
    EXPECT_EQ(settingsFile(), before);
    // The in-memory configuration kept the stored value too: Cancel applies no page.
    EXPECT_EQ(configuration.GetBackupDeleteAfter(), stored().GetBackupDeleteAfter());
    EXPECT_EQ(configuration.GetEMail(), QString());
    EXPECT_EQ(mainWindow.languageChanges, 0);
}

// A refused page blocks OK for the whole sheet, so even a valid change on another page is not
// stored.
TEST_F(SettingsSheetTest, AWrongAddressKeepsTheSheetOpenOnTheMailPage)
{
    showTab(CSettingsSheet::TabEmail);
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_RECIPIENT, QStringLiteral("service.example.org"));
    showTab(CSettingsSheet::TabBackup);
    type(CSettingsSheet::TabBackup, CStorageTimePage::IDC_STORAGE_TIME, QStringLiteral("3"));

    pressOk();
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabEmail));
    EXPECT_EQ(textOf(CSettingsSheet::TabEmail, CEmailSettings::IDC_RECIPIENT), QStringLiteral("service.example.org"))
        << "kept as typed";
    EXPECT_TRUE(boxes.boxes.empty()) << "at OK the message is only logged";
    const auto lines = log.linesWith("Improper e-Mail address format!");
    ASSERT_EQ(lines.size(), 1);
    // The warning is logged from the mail page's field check.
    EXPECT_TRUE(lines[0].contains(" W  CEmailSettings::CheckFields("));
    EXPECT_EQ(stored().GetBackupDeleteAfter(), configuration.GetBackupDeleteAfter()) << "nothing was stored";
    // The configuration in memory did not take the typed 3 either.
    EXPECT_NE(configuration.GetBackupDeleteAfter(), 3);
}

TEST_F(SettingsSheetTest, AWrongFieldKeepsTheUserOnThePageWithTheMessageShown)
{
    // clickTab is used because leaving a page with a wrong field is refused only on this path.
    clickTab(CSettingsSheet::TabBackup);
    ASSERT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabBackup));
    // The text "1a" is not an integer, so leaving the page shows one message box and puts the
    // stored value back.
    type(CSettingsSheet::TabBackup, CStorageTimePage::IDC_STORAGE_TIME, QStringLiteral("1a"));
    clickTab(CSettingsSheet::TabLog);
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabBackup));
    EXPECT_TRUE(sheet->Page(CSettingsSheet::TabBackup)->isVisible());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Please correct an integer."));
    EXPECT_EQ(textOf(CSettingsSheet::TabBackup, CStorageTimePage::IDC_STORAGE_TIME),
              QString::number(configuration.GetBackupDeleteAfter()))
        << "the stored time is put back";
    // The field now holds the restored value, so the same click is accepted.
    clickTab(CSettingsSheet::TabLog);
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabLog)) << "now it may be left";

    // The mail page shows its message when left, and puts the stored port back.
    clickTab(CSettingsSheet::TabEmail);
    // 65536 is one above the largest port the message allows.
    type(CSettingsSheet::TabEmail, CEmailSettings::IDC_PORT, QStringLiteral("65536"));
    clickTab(CSettingsSheet::TabCommon);
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabEmail));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Please enter a port number from 1 to 65535."));
    // The port field is refilled with the stored port, which this configuration holds as 25.
    EXPECT_EQ(textOf(CSettingsSheet::TabEmail, CEmailSettings::IDC_PORT), QStringLiteral("25"));
}

TEST_F(SettingsSheetTest, PeriodsAreCheckedWhenThePageIsLeftNotWhileTyping)
{
    clickTab(CSettingsSheet::TabCommon);
    // "2000" passes through "2", "20" and "200" without a word.
    type(CSettingsSheet::TabCommon, CCommonSettings::IDC_STATUS_PERIOD, QStringLiteral("2000"));
    EXPECT_TRUE(boxes.boxes.empty());
    // The text is kept exactly as typed; nothing was rejected or trimmed along the way.
    EXPECT_EQ(textOf(CSettingsSheet::TabCommon, CCommonSettings::IDC_STATUS_PERIOD), QStringLiteral("2000"));
    clickTab(CSettingsSheet::TabOem);
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), int(CSettingsSheet::TabOem));

    clickTab(CSettingsSheet::TabCommon);
    // This period is accepted while typing but refused at OK, as the next checks show.
    type(CSettingsSheet::TabCommon, CCommonSettings::IDC_TREND_PERIOD, QStringLiteral("600001"));
    pressOk();
    EXPECT_TRUE(sheet->isVisible()) << "refused at OK too";
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Error2163: Trending and triggering refresh period incorrect!"));
    // As on a page change, the refused field is refilled with the configuration's value.
    EXPECT_EQ(textOf(CSettingsSheet::TabCommon, CCommonSettings::IDC_TREND_PERIOD),
              QString::number(configuration.GetTrendTriggerPeriod()));
}

// After OK, the new language is stored, the main window is told once, and the open sheet's title,
// tabs, buttons and labels are retranslated at once.
TEST_F(SettingsSheetTest, ChoosingALanguageRetranslatesTheOpenSheet)
{
    auto *combo = sheet->findChild<CComboBoxIcon *>();
    ASSERT_NE(combo, nullptr);
    // Sorted by name: Deutsch, English, Français, Italiano.
    ASSERT_EQ(combo->count(), 4);
    EXPECT_EQ(combo->itemText(0), QStringLiteral("Deutsch"));
    EXPECT_EQ(combo->itemText(2), QStringLiteral("Fran\u00e7ais"));
    // English is index 1 in the sorted list, so one Up key press selects Deutsch at index 0.
    EXPECT_EQ(combo->currentText(), QStringLiteral("English")) << "the configured language";
    combo->setFocus();
    QTest::keyClick(combo, Qt::Key_Up);
    ASSERT_EQ(combo->currentText(), QStringLiteral("Deutsch"));

    pressOk();
    EXPECT_EQ(sheet->result(), QDialog::Accepted);
    EXPECT_EQ(mainWindow.languageChanges, 1);
    // The stored language is 1 although Deutsch sits at combo index 0, so the stored number is the
    // language's own number and not its place in the list.
    EXPECT_EQ(stored().GetLanguage(), 1);
    EXPECT_EQ(sheet->windowTitle(), QStringLiteral("Einstellungen"));
    EXPECT_EQ(sheet->Sheet()->TabCtrl().tabText(CSettingsSheet::TabLanguage), QStringLiteral("Sprachen"));
    EXPECT_EQ(sheet->Sheet()->TabCtrl().tabText(CSettingsSheet::TabCommon), QStringLiteral("Allgemein"));
    EXPECT_EQ(sheet->findChild<QPushButton *>(QStringLiteral("1124"))->text(), QStringLiteral("&Abbrechen"));
    EXPECT_EQ(sheet->Page(CSettingsSheet::TabLanguage)->findChild<QLabel *>(QStringLiteral("1114"))->text(),
              QStringLiteral("Sprache w\u00e4hlen:"));
}

// Each tab rectangle must lie inside the tab bar and be at least as wide as its caption's text
// advance in the bar's font.
TEST_F(SettingsSheetTest, AtItsOwnSizeEveryTabIsInSightWithItsWholeCaption)
{
    CTabCtrlDisable &tabs = sheet->Sheet()->TabCtrl();
    for (int tab = 0; tab < tabs.count(); ++tab) {
        EXPECT_TRUE(tabs.rect().contains(tabs.tabRect(tab))) << tabs.tabText(tab).toStdString();
        EXPECT_GE(tabs.tabRect(tab).width(), tabs.fontMetrics().horizontalAdvance(tabs.tabText(tab)))
            << tabs.tabText(tab).toStdString();
    }
    // The last tab answers a click at its centre.
    clickTab(CSettingsSheet::TabEmail);
    // The mail tab is the last one, so a click at its centre is the hardest case for reaching a
    // tab.
    EXPECT_EQ(sheet->Sheet()->GetActiveIndex(), CSettingsSheet::TabEmail);
}

// If every field is the child found at its own centre, no other widget on the page covers it.
TEST_F(SettingsSheetTest, EveryMailFieldIsReachedByAClickAtItsCentre)
{
    showTab(CSettingsSheet::TabEmail);
    QWidget *page = sheet->Page(CSettingsSheet::TabEmail);
    for (const int id : {CEmailSettings::IDC_SERVER, CEmailSettings::IDC_PORT, CEmailSettings::IDC_RECIPIENT,
                         CEmailSettings::IDC_SENDER, CEmailSettings::IDC_SUBJECT, CEmailSettings::IDC_TEXT}) {
        auto *field = control<QLineEdit>(CSettingsSheet::TabEmail, id);
        ASSERT_NE(field, nullptr);
        const QPoint centre = field->mapTo(page, field->rect().center());
        // childAt returns the topmost child at the point, so any widget overlapping the field
        // would fail this check.
        EXPECT_EQ(page->childAt(centre), field) << "control " << id;
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        // A click at the centre must also give the field keyboard focus, as a user would expect.
        EXPECT_TRUE(field->hasFocus()) << "control " << id;
    }
}
