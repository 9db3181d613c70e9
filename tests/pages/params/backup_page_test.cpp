// The backup and restore page against a device double: its buttons, a backup from the
// description dialog to the listed files, a restore, the error reports, deleting and the
// removal of old backups.
#include "tests/pages/params/backup_page_fixture.h"

#include "pages/params/backup_desc_dlg.h"
#include "tests/pages/params/row_clicks.h"

#include <QHeaderView>
#include <QPlainTextEdit>

#include <cerrno>

namespace backup_testing {
namespace {

using namespace std::chrono_literals;

// Stem, without extension, that a backup started in these tests gets: its .bkp and .unl files
// share it, its digits come back as the LastSaveDate, and the list shows them as the date
// 2026-12-14 18:30:05.
const QString kNewStem = QStringLiteral("bkp/20261214183005");

// A file that cannot be opened reads as an empty array, so a later contains() check fails instead
// of the test stopping.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class BackupPage : public BackupPageTest {
protected:
    // "&Backup" with the description dialog confirmed as the user fills it.
    void backupWithDescription(const QString &description, const QString &field2 = {})
    {
        // The fixture calls this for the modal dialog the page opens; dynamic_cast to a reference
        // throws std::bad_cast if it is not the description dialog, which fails the test.
        // Capturing by value keeps copies of both strings for as long as m_dialogAnswer holds the
        // lambda.
        m_dialogAnswer = [=](CChildDialog &dialog) {
            auto &desc = dynamic_cast<CBackupDescDlg &>(dialog);
            desc.DescriptionBox()->setPlainText(description);
            // The second field is found by its object name, which is its control ID written as a
            // number.
            desc.findChild<CEdi *>(QString::number(CBackupDescDlg::IDC_FIELD2))->setText(field2);
            desc.accept();
            // Returning the result after accept() hands the page the accepted code, as a user
            // pressing OK would.
            return desc.result();
        };
        page().OnBnClickedButtonBackup();
    }

    // Ends a running backup as the device would: the success report first, then the
    // parameter-value info. The page's handlers answer 0 for a handled report; the failure tests
    // below expect -1.
    void finishBackup()
    {
        EXPECT_EQ(deliver(WM_BACKUPOK, 0, 0), 0);
        EXPECT_EQ(deliver(WM_PARAMVALUEINFO, 0, 1), 0);
    }

    // States come back in the order that Case::expected uses in the button test below.
    std::vector<bool> enabled()
    {
        std::vector<bool> states;
        for (const int id : {CPageBackupRestore::IDC_BACKUP, CPageBackupRestore::IDC_RESTORE,
                             CPageBackupRestore::IDC_LOAD, CPageBackupRestore::IDC_BROWSE,
                             CPageBackupRestore::IDC_DELETE, CPageBackupRestore::IDC_PM})
            states.push_back(button(id).isEnabled());
        return states;
    }
};

// At the page's size in the smallest main window the list's titled columns show their whole
// titles; the list scrolls sideways for the rest.
TEST_F(BackupPage, EveryShownColumnKeepsItsWholeTitleAtTheSmallestSize)
{
    page().resize(880, 590);
    // The page is shown and events are processed so the layout has settled before any column width
    // is measured.
    page().show();
    QCoreApplication::processEvents();
    const CListCtrlCB &list = *page().List();
    for (const int c : {CPageBackupRestore::ColDate, CPageBackupRestore::ColAutomat, CPageBackupRestore::ColBurnerId,
                        CPageBackupRestore::ColUserLevel, CPageBackupRestore::ColDescription}) {
        EXPECT_FALSE(list.horizontalHeaderItem(c)->text().isEmpty()) << "column " << c;
        // sectionSizeHint is the width the header needs to draw the column's title, so a smaller
        // width would cut the title.
        EXPECT_GE(list.columnWidth(c), list.horizontalHeader()->sectionSizeHint(c))
            << list.horizontalHeaderItem(c)->text().toStdString();
    }
}

TEST_F(BackupPage, ABackupFolderThatCannotBeListedSaysSo)
{
    // An ordinary file is set as the backup folder, so listing it fails with ENOTDIR.
    QFile plain(m_dir.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    m_config.SetBackupDefaultDir(plain.fileName());
    // The page is built first, and its boxes are cleared, so only the message from the explicit
    // InsertItemsToList below is checked.
    page();
    m_host.boxes.clear();
    page().InsertItemsToList();
    EXPECT_EQ(boxTexts(), QStringList{QStringLiteral("Error2205: Loading file with error=%1").arg(ENOTDIR)});
}

TEST_F(BackupPage, ButtonsFollowTheLoginTheLevelAndARunningOperation)
{
    // One listed backup, so the buttons that depend on a row have one.
    writeBackup(QStringLiteral("bkp/20261201120000"), "20261201120000");
    struct Case {
        const char *name;
        bool login;
        bool online;
        bool busy;
        int level;
        std::uint8_t family;
        // Backup, Restore, Load, "...", Delete, PM
        std::vector<bool> expected;
    };
    // For example, at "online IS" level 0 with family 4, Restore is on and Backup is off; the same
    // case with family 99 turns Backup on and Restore off. While busy, all six are off.
    const Case cases[] = {
        {"offline", true, false, false, 2, 4, {false, false, true, true, true, false}},
        {"online while busy", true, true, true, 2, 4, {false, false, false, false, false, false}},
        {"online SO", true, true, false, 2, 4, {true, true, false, true, true, true}},
        {"online IS", true, true, false, 0, 4, {false, true, false, true, true, false}},
        {"online IS at a Qad unit", true, true, false, 0, 99, {true, false, false, true, true, false}},
        {"before any login", false, false, false, 2, 4, {false, false, true, true, true, false}},
    };
    // One page serves every case; OnUpdateState runs after each change so the buttons reflect the
    // new login, link, level and family.
    for (const Case &c : cases) {
        m_services.hasLogin = c.login;
        m_services.online = c.online;
        m_frame.linkActivity = c.busy;
        m_config.SetUser(c.level);
        m_main.family = c.family;
        // The family is set both in the main-window double and in the device's identity, so both
        // sources agree.
        m_device.m_Ident.cAutomatType = c.family;
        page().OnUpdateState();
        EXPECT_EQ(enabled(), c.expected) << c.name;
    }
}

TEST_F(BackupPage, ABackupWritesBothFilesAndIsListedFirstWithItsDescription)
{
    writeBackup(QStringLiteral("bkp/20261201120000"), "20261201120000");
    page().OnUpdateState();
    backupWithDescription(QStringLiteral("Boiler room 2\nafter service"), QStringLiteral("Tag <7>"));

    // Exactly one start request must reach the device.
    ASSERT_EQ(m_device.starts.size(), 1U);
    const BackupDevice::Start &start = m_device.starts.front();
    EXPECT_TRUE(start.backup);
    EXPECT_FALSE(start.restore);
    EXPECT_EQ(start.file, (kNewStem + QStringLiteral(".bkp")).toLatin1());
    // The device receives the file name together with a copy of it that has every byte inverted.
    EXPECT_EQ(start.fileInv, InvertBytes(start.file));
    // While the backup runs, the device is held, the page is locked under its index, and the
    // action timer guards against a missing answer.
    EXPECT_TRUE(m_frame.linkActivity);
    EXPECT_EQ(m_frame.activity, CPageBackupRestore::ActivityBackup);
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(true, CPageBackupRestore::PageIndex));
    EXPECT_TRUE(page().IsActionTimerRunning());
    // The description file is written before the device answers. Its text is escaped: CR LF
    // becomes &#x0d&#x0a, and "Tag <7>" becomes "Tag &lt7&gt".
    const QByteArray described = readAll(kNewStem + QStringLiteral(".unl"));
    EXPECT_TRUE(described.contains("<BackupDescription>Boiler room 2&#x0d&#x0aafter service</BackupDescription>"));
    EXPECT_TRUE(described.contains("<LastSaveDate>20261214183005</LastSaveDate>"));
    EXPECT_TRUE(described.contains("<Field2>Tag &lt7&gt</Field2>"));

    // After the finish, the page asks the device to unload into the .unl file, releases the lock
    // and stops the timer.
    finishBackup();
    ASSERT_EQ(m_device.unloads.size(), 1U);
    EXPECT_EQ(m_device.unloads.front(), (kNewStem + QStringLiteral(".unl")).toLatin1());
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, CPageBackupRestore::PageIndex));
    EXPECT_FALSE(page().IsActionTimerRunning());
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Backup ended succesfully.")));
    CListCtrlCB &list = *page().List();
    // The new backup lists above the older 20261201 one; its date column is built from the stem.
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.GetItemText(0, CPageBackupRestore::ColDate), QStringLiteral("2026-12-14 18:30:05"));
    EXPECT_EQ(list.GetItemText(0, CPageBackupRestore::ColUnloadFile), kNewStem + QStringLiteral(".unl"));
    // The double writes no .bkp, so the image column stays empty.
    EXPECT_EQ(list.GetItemText(0, CPageBackupRestore::ColBackupFile).isEmpty(), true)
        << "the double writes no image";
    // The description and the second field are shown again in the form the user typed them.
    EXPECT_EQ(page().DescriptionText(), QStringLiteral("Boiler room 2\nafter service"));
    EXPECT_EQ(page().FieldText(CPageBackupRestore::IDC_FIELD2), QStringLiteral("Tag <7>"));
}

TEST_F(BackupPage, ACancelledDescriptionStartsNothing)
{
    // Cancelling the description starts no device action, and no .unl file is written either.
    m_dialogAnswer = [](CChildDialog &) { return IDCANCEL; };
    page().OnBnClickedButtonBackup();
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_FALSE(QFile::exists(kNewStem + QStringLiteral(".unl")));
}

TEST_F(BackupPage, AnExistingBackupIsNotOverwrittenWithoutAsking)
{
    // A backup with the same stem already exists; the user answers No to the overwrite question,
    // so both old files keep their contents.
    writeBackup(kNewStem, "20261214183005");
    m_host.answer = IDNO;
    backupWithDescription(QStringLiteral("again"));
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_EQ(readAll(kNewStem + QStringLiteral(".bkp")), QByteArray("image"));
    EXPECT_TRUE(readAll(kNewStem + QStringLiteral(".unl")).contains("<BackupDescription>old"));
    ASSERT_FALSE(m_host.boxes.empty());
    EXPECT_TRUE(m_host.boxes.back().text.contains(QStringLiteral("already exists")));
}

TEST_F(BackupPage, AFailedBackupSaysSoReleasesTheDeviceAndRemovesOnlyWhatTheReportSays)
{
    struct Case {
        const char *name;
        platform::MessageId id;
        platform::WParam kind;
        platform::LParam detail;
        QString message;
        bool removed;
    };
    // Each case maps a report to the message shown, and removed says whether both files of the new
    // backup are deleted. A report with kind 4 and a WM_BACKUPOK carrying detail 3 keep them.
    const Case cases[] = {
        {"invalid burner ID", WM_ERROR, 0, 2, QStringLiteral("Error2220: Backup impossible. Burner-ID is invalid!"), true},
        {"default burner ID", WM_ERROR, 0, 0, QStringLiteral("Error2165: Backup impossible. Burner-ID must not be default!"), true},
        {"unload failed", WM_ERROR, 5, 1, QStringLiteral("Error2222: Backup/Restore failed!"), true},
        {"no exclusive access", WM_ERROR, 4, 0, QStringLiteral("Error2186: Exclusive access not granted!"), false},
        {"backup result", WM_BACKUPOK, 0, 3, QStringLiteral("Error2222: Backup/Restore failed!"), false},
    };
    for (const Case &c : cases) {
        m_page.reset();
        m_host.boxes.clear();
        QDir(QStringLiteral("bkp")).removeRecursively();
        backupWithDescription(QStringLiteral("x"));
        QFile(kNewStem + QStringLiteral(".bkp")).open(QIODevice::WriteOnly);
        ASSERT_TRUE(m_frame.linkActivity) << c.name;
        // A failure report is answered with -1, and the page must be usable again afterwards.
        EXPECT_EQ(deliver(c.id, c.kind, c.detail), -1) << c.name;
        EXPECT_FALSE(m_frame.linkActivity) << c.name;
        EXPECT_FALSE(m_frame.waitShown) << c.name;
        EXPECT_FALSE(page().IsActionTimerRunning()) << c.name;
        EXPECT_TRUE(boxTexts().contains(c.message)) << c.name;
        EXPECT_EQ(QFile::exists(kNewStem + QStringLiteral(".unl")), !c.removed) << c.name;
        EXPECT_EQ(QFile::exists(kNewStem + QStringLiteral(".bkp")), !c.removed) << c.name;
        EXPECT_TRUE(button(CPageBackupRestore::IDC_BACKUP).isEnabled()) << c.name;
    }
}

TEST_F(BackupPage, ABackupThatGetsNoAnswerTimesOutAndItsFilesGo)
{
    backupWithDescription(QStringLiteral("x"));
    ASSERT_TRUE(QFile::exists(kNewStem + QStringLiteral(".unl")));
    // The timer message is delivered by hand with the action timer's ID, as if the timer had
    // fired.
    deliver(platform::msg::Timer, CPageBackupRestore::ActionTimer, 0);
    // Clean-up may go through queued messages, so the loop runs for up to 5 s until the device is
    // released.
    EXPECT_TRUE(platform::runMessagesUntil([&] { return !m_frame.linkActivity; }, 5s));
    EXPECT_FALSE(QFile::exists(kNewStem + QStringLiteral(".unl")));
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Error2222: Backup/Restore failed!")));
    EXPECT_TRUE(logged(QStringLiteral("Action timeout !")));
}

TEST_F(BackupPage, AFinishedBackupIsNeverTakenBackByALaterReport)
{
    backupWithDescription(QStringLiteral("x"));
    QFile(kNewStem + QStringLiteral(".bkp")).open(QIODevice::WriteOnly);
    finishBackup();
    // Once the backup has finished, the page keeps no files of the current backup, so the late
    // error report and timer below find nothing to delete.
    EXPECT_TRUE(page().CurrentBackupFiles().isEmpty());
    deliver(WM_ERROR, 5, 1);
    deliver(platform::msg::Timer, CPageBackupRestore::ActionTimer, 0);
    // The predicate never holds, so the loop always runs the full 50 ms to let any queued work
    // happen.
    platform::runMessagesUntil([] { return false; }, 50ms);
    EXPECT_TRUE(QFile::exists(kNewStem + QStringLiteral(".unl")));
    EXPECT_TRUE(QFile::exists(kNewStem + QStringLiteral(".bkp")));
}

TEST_F(BackupPage, ADeviceThatRefusesTheBackupLeavesThePageUsable)
{
    // The device refuses the start request.
    m_device.startAnswer = false;
    backupWithDescription(QStringLiteral("x"));
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Error2186: Exclusive access not granted!")));
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_EQ(m_frame.locks.back(), std::make_pair(false, CPageBackupRestore::PageIndex));
    EXPECT_TRUE(button(CPageBackupRestore::IDC_BACKUP).isEnabled());
}

TEST_F(BackupPage, NothingStartsWhileTheDeviceIsHeld)
{
    // Another activity already holds the device.
    m_frame.linkActivity = true;
    page().OnBnClickedButtonBackup();
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Can not execute this command.")));
}

TEST_F(BackupPage, TheStartUpBackupRunsAtOnceForAQenUnit)
{
    // The start-up backup opens no description dialog and writes its own fixed description.
    deliver(WM_STARTAUTOMATICBACKUP, 0, 0);
    ASSERT_EQ(m_device.starts.size(), 1U);
    EXPECT_EQ(m_device.starts.front().file, QByteArray("bkp/20261214183005.bkp"));
    EXPECT_TRUE(readAll(kNewStem + QStringLiteral(".unl")).contains("Automatic startup backup"));
}

TEST_F(BackupPage, TheStartUpBackupOfAVutUnitWaitsForItsBurnerIdOrEndsWhenNoneComes)
{
    // The unit is switched to the Vut family in both the main-window double and the device's
    // identity.
    m_main.family = device_state::FamilyVut;
    m_device.m_Ident.cAutomatType = device_state::FamilyVut;
    // No burner-ID read runs: it ends, with the reason in the log, rather than wait for ever.
    m_frame.ShowWait(QStringLiteral("backup automat memory ..."), true);
    deliver(WM_STARTAUTOMATICBACKUP, 0, 0);
    EXPECT_FALSE(page().IsAutomaticBackupPending());
    EXPECT_FALSE(m_frame.waitShown);
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_TRUE(logged(QStringLiteral("Automatic startup backup not made")));

    // Shown online, the page reads the burner ID; the backup waits for it.
    page().OnShowWindow(true);
    ASSERT_EQ(m_device.reads.size(), 1U);
    EXPECT_EQ(m_device.reads.front(), std::make_pair(4001, WM_EEPROMLEN));
    deliver(WM_STARTAUTOMATICBACKUP, 0, 0);
    EXPECT_TRUE(page().IsAutomaticBackupPending());
    // The reply carries parameter 4001 encoded with the frame's burner-ID type; the payload is
    // handed over as owned.
    auto value = std::make_unique<CParamData>();
    value->nParNr = 4001;
    value->sValue = CAutomat::EncodeValue(1234, m_frame.burnerIdType);
    platform::sendMessage(page().handle(), WM_EEPROMLEN, 0, 0, platform::Payload::owned(std::move(value)));
    // The reply stores the value both on the page and in the device identity, clears the pending
    // state and starts the backup.
    EXPECT_EQ(page().BurnerIdValue(), 1234);
    EXPECT_EQ(m_device.m_Ident.nBurnerID, 1234U);
    EXPECT_FALSE(page().IsAutomaticBackupPending());
    EXPECT_EQ(m_device.starts.size(), 1U);
}

class RestorePage : public BackupPage {
protected:
    // Two backups are written. The newer one lists as row 0; the older one, written with the extra
    // argument "0", lists as row 1 and is the Vut backup of the test below.
    void SetUp() override
    {
        writeBackup(QStringLiteral("bkp/20261201120000"), "20261201120000");
        writeBackup(QStringLiteral("bkp/20261101120000"), "20261101120000", "0");
        page().OnUpdateState();
        ASSERT_EQ(page().List()->rowCount(), 2);
    }
};

TEST_F(RestorePage, OnlyABackupOfTheConnectedFamilyWithItsImageCanBeRestored)
{
    EXPECT_TRUE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());
    page().List()->selectRow(1);
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled()) << "a Vut backup at a Qen78 unit";
    page().List()->selectRow(0);
    // With its .bkp gone, row 0 has only an unload file; OnUpdateState lists the folder again.
    QFile::remove(QStringLiteral("bkp/20261201120000.bkp"));
    page().OnUpdateState();
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled()) << "no image beside the unload file";
}

TEST_F(RestorePage, ARestoreAsksFirstAndSendsTheChosenImage)
{
    // Answering No to the restore question sends nothing.
    m_host.answer = IDNO;
    page().OnBnClickedButtonRestore();
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Do you want continue restoring saved data to the automat?")));

    m_host.answer = IDYES;
    page().OnBnClickedButtonRestore();
    ASSERT_EQ(m_device.starts.size(), 1U);
    const BackupDevice::Start &start = m_device.starts.front();
    EXPECT_TRUE(start.restore);
    EXPECT_EQ(start.file, QByteArray("bkp/20261201120000.bkp"));
    EXPECT_EQ(start.fileInv, InvertBytes(start.file));
    // A restore sends the .bkp name, its byte-inverted copy, and the .unl name as text.
    EXPECT_EQ(start.text, QByteArray("bkp/20261201120000.unl"));
    EXPECT_EQ(m_frame.activity, CPageBackupRestore::ActivityRestore);
    EXPECT_EQ(m_frame.waitText, QStringLiteral("restoring data ..."));
    EXPECT_FALSE(button(CPageBackupRestore::IDC_BACKUP).isEnabled());

    // A WM_EEPROMADDR report with result 0 counts as success: the device is released, the
    // passwords are sent again once, parameter 113 is read and all pages are read once.
    EXPECT_EQ(deliver(WM_EEPROMADDR, 0, 0), 0);
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_EQ(m_frame.passwordsResent, 1);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Restore ended succesfully.")));
    EXPECT_EQ(m_device.reads.back(), std::make_pair(113, WM_EEPROMLEN));
    EXPECT_EQ(m_device.allPages, 1);
}

TEST_F(RestorePage, TheSelectionAsAWholeDecidesAndTheRowIsJudgedAgainWhenSent)
{
    m_host.answer = IDYES;
    page().show();
    CListCtrlCB &list = *page().List();
    // The Qen78 backup, the Vut backup added, the Qen78 one taken away again: the Vut row alone
    // is selected while the Qen78 row keeps the focus.
    params_testing::clickRow(list, 0);
    // Control-clicks toggle single rows in the selection: row 1 is added and row 0 is removed
    // again, while the focus stays on row 0.
    params_testing::clickRow(list, 1, Qt::ControlModifier);
    params_testing::clickRow(list, 0, Qt::ControlModifier);
    ASSERT_EQ(list.selectionModel()->selectedRows().size(), 1);
    ASSERT_EQ(list.selectionModel()->selectedRows().front().row(), 1);
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());
    // Even when the backup buttons are enabled as a whole, the selection keeps Restore off.
    page().EnableBackupButtons(true);
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());

    page().OnBnClickedButtonRestore();
    // The streamed file name is evaluated only when the check fails, that is when starts is not
    // empty, so front() is valid.
    EXPECT_TRUE(m_device.starts.empty()) << m_device.starts.front().file.toStdString();
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Can not execute this command.")));
    EXPECT_FALSE(m_frame.linkActivity);

    // A plain click selects row 0 alone, which allows a restore; adding row 1 makes a selection of
    // two rows, which does not.
    params_testing::clickRow(list, 0);
    EXPECT_TRUE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());
    params_testing::clickRow(list, 1, Qt::ControlModifier);
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled()) << "two rows";
}

TEST_F(RestorePage, AnInitialDeviceIsNamedInTheQuestion)
{
    // A device whose burner-ID state is 1 changes the question that is asked.
    m_device.burnerIdValid = 1;
    m_host.answer = IDNO;
    page().OnBnClickedButtonRestore();
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Restore to initial device?")));
    EXPECT_TRUE(m_device.starts.empty());
}

TEST_F(RestorePage, AFailedOrRefusedRestoreIsReportedAsFailed)
{
    // Pairs of the result passed in lParam and whether the page takes it as success: 127 and 256
    // pass, 128 and 255 fail.
    const std::vector<std::pair<platform::LParam, bool>> results = {{127, true}, {128, false}, {255, false}, {256, true}};
    for (const auto &[result, ok] : results) {
        m_host.boxes.clear();
        page().OnBnClickedButtonRestore();
        EXPECT_EQ(deliver(WM_EEPROMADDR, 0, result), ok ? 0 : -1) << result;
        EXPECT_EQ(boxTexts().contains(QStringLiteral("Error2222: Backup/Restore failed!")), !ok) << result;
        EXPECT_FALSE(m_frame.linkActivity);
    }
    m_host.boxes.clear();
    // A refused restore start is reported as a failure, and the Restore button stays enabled.
    m_device.startAnswer = false;
    page().OnBnClickedButtonRestore();
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Error2222: Backup/Restore failed!")));
    EXPECT_FALSE(m_frame.linkActivity);
    EXPECT_TRUE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());
    // The device's own reason follows; no file of the listed backup goes.
    EXPECT_EQ(deliver(WM_ERROR, 3, 0), -1);
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Error2168: Data are corrupted! (bad CRC)")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("bkp/20261201120000.bkp")));
}

TEST_F(RestorePage, OfflineASelectedBackupIsLoadedInPlaceOfAUnit)
{
    // Offline, Restore is off and Load takes its place for the selected row.
    m_services.online = false;
    page().OnUpdateState();
    page().List()->selectRow(0);
    EXPECT_TRUE(button(CPageBackupRestore::IDC_LOAD).isEnabled());
    EXPECT_FALSE(button(CPageBackupRestore::IDC_RESTORE).isEnabled());
    button(CPageBackupRestore::IDC_LOAD).click();
    EXPECT_EQ(m_services.offlineFile, QStringLiteral("bkp/20261201120000.unl"));
    // Loading switches the device type to the backed-up unit's family.
    EXPECT_EQ(m_config.GetDeviceType(), 4) << "the backed-up unit's family";
    EXPECT_TRUE(page().IsLoaded());
    // The login side gets WM_NEXTSTEP through the message loop, so the test waits up to 5 s for
    // it.
    platform::runMessagesUntil([&] { return !m_services.login.received.empty(); }, std::chrono::seconds(5));
    ASSERT_FALSE(m_services.login.received.empty());
    EXPECT_EQ(m_services.login.received.back().id, WM_NEXTSTEP);
}

TEST_F(RestorePage, NoRestoreWhileATrendIsRecorded)
{
    // A running trend recording blocks a restore.
    m_frame.trendRunning = true;
    page().OnBnClickedButtonRestore();
    EXPECT_TRUE(m_device.starts.empty());
    EXPECT_TRUE(boxTexts().contains(QStringLiteral("Trending is running.")));
}

TEST_F(RestorePage, DeletingAsksAndTakesBothFilesOfTheSelectedBackups)
{
    // A third, oldest backup is added so that one row is left after deleting two.
    writeBackup(QStringLiteral("bkp/20260901120000"), "20260901120000");
    page().OnUpdateState();
    page().List()->selectRow(0);
    m_host.answer = IDNO;
    page().OnBnClickedButtonDelete();
    EXPECT_EQ(page().List()->rowCount(), 3);
    EXPECT_TRUE(QFile::exists(QStringLiteral("bkp/20261201120000.unl")));

    m_host.answer = IDYES;
    page().List()->clearSelection();
    // In MultiSelection mode selectRow adds a row instead of replacing the selection, so rows 0
    // and 1 are both selected.
    page().List()->setSelectionMode(QAbstractItemView::MultiSelection);
    page().List()->selectRow(0);
    page().List()->selectRow(1);
    page().OnBnClickedButtonDelete();
    for (const char *file : {"bkp/20261201120000.unl", "bkp/20261201120000.bkp", "bkp/20261101120000.unl",
                             "bkp/20261101120000.bkp"})
        EXPECT_FALSE(QFile::exists(QString::fromLatin1(file))) << file;
    ASSERT_EQ(page().List()->rowCount(), 1);
    // After the delete, the remaining row is selected.
    EXPECT_TRUE(page().List()->selectionModel()->isRowSelected(0, {}));
    EXPECT_TRUE(QFile::exists(QStringLiteral("bkp/20260901120000.unl")));
}

TEST_F(RestorePage, OldBackupsGoOnAnOnlineRefreshForeignFilesStay)
{
    // With the setting at 1, the older of the two backups is removed on the online refresh that
    // OnUpdateState does.
    m_config.SetBackupDeleteAfter(1);
    // These names do not follow the stem.ext form exactly: a text file, a .bkp whose stem is not
    // all digits, and a stem with an extra letter. All of them must stay.
    for (const char *name : {"bkp/notes.txt", "bkp/1readme.bkp", "bkp/20261101120000x.unl"}) {
        QFile foreign(QString::fromLatin1(name));
        ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
    }
    page().OnUpdateState();
    EXPECT_FALSE(QFile::exists(QStringLiteral("bkp/20261101120000.unl")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("bkp/20261101120000.bkp")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("bkp/20261201120000.bkp")));
    for (const char *name : {"bkp/notes.txt", "bkp/1readme.bkp", "bkp/20261101120000x.unl"})
        EXPECT_TRUE(QFile::exists(QString::fromLatin1(name))) << name;
    EXPECT_EQ(page().List()->rowCount(), 1);
}

} // namespace
} // namespace backup_testing
