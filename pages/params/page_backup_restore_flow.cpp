// The backup and restore flows of the backup and restore page: the description dialog, the
// two files of a backup, the device's backup, unload and restore, the time-out and the
// device's error reports.
#include "pages/params/page_backup_restore.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "platform/file_replace.h"
#include "pages/params/backup_desc_dlg.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/list_ctrl_cb.h"

#include <QDir>
#include <QFileInfo>

#include <chrono>

namespace {

// Text id shown when another link activity already runs.
constexpr unsigned kCannotExecute = 396;
// Text id of the wait shown while a backup runs.
constexpr unsigned kBackupRunning = 65160;
// Parameter number read for the burner ID after a successful restore.
constexpr int kRestoreBurnerIdParameter = 113;
// Report kind that the action timer posts; the switch below also handles it as kind 5.
constexpr platform::WParam kTimeoutKind = 5;
// Highest report kind of a backup or restore. Larger kinds come from failed reads of the page.
constexpr platform::WParam kLastReportKind = 9;

QString tr(const char *text)
{
    return TranslateString(QString::fromLatin1(text));
}

QString failedText()
{
    return tr("Error2222: Backup/Restore failed!");
}

// Creates the file empty, replacing nothing unless asked before.
bool createEmpty(const QString &path)
{
    return platform::replaceFile(path, {});
}

} // namespace

// Checks the link and the burner ID, asks for the description and file name, then hands over to
// CreateBackup. Only the description dialog's answers are used, so a cancel leaves everything as
// it was except the current directory, which is restored.
void CPageBackupRestore::OnBnClickedButtonBackup()
{
    static const char source[] = "CPageBackupRestore::OnBnClickedButtonBackup";
    Log(3, source, __LINE__, QStringLiteral("started function"));
    if (m_frame.IsLinkActivity()) {
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return;
    }
    // A Vut unit whose burner ID equals its type's invalid value cannot be backed up. This check
    // applies only online.
    if (IsOnline() && Family() == device_state::FamilyVut && m_nBurnerId == m_nBurnerIdNoValue) {
        Show(3, source, __LINE__, tr("BurnerID can not be default."));
        return;
    }
    // The description dialog may change the current directory. RestoreCurrentDir brings it back on
    // a cancel and at each end of the backup.
    m_strSavedDir = QDir::currentPath();
    CBackupDescDlg dialog(this);
    if (dialog.DoModal() != IDOK) {
        RestoreCurrentDir();
        Log(1, source, __LINE__, QStringLiteral("Cancel button in Description dialog was clicked."));
        return;
    }
    tUnloadHeader header;
    header.BackupDescription = backup_files::StoredText(dialog.m_strDescription);
    header.Field2 = backup_files::StoredText(dialog.m_strField2);
    header.Field3 = backup_files::StoredText(dialog.m_strField3);
    header.Field4 = backup_files::StoredText(dialog.m_strField4);
    header.AutomatID = WideToAnsi(dialog.m_strAutomatName);
    // The folder of the chosen file becomes the page's folder for this session only; it is not
    // written to the configuration here.
    m_strDefaultDir = backup_files::FolderOf(dialog.m_strFileName);
    m_pDefaultDir->setText(m_strDefaultDir);
    CreateBackup(dialog.m_strFileName, header);
    UpdateButtons();
}

platform::LResult CPageBackupRestore::OnStartAutomaticBackup()
{
    static const char source[] = "CPageBackupRestore::OnStartAutomaticBackup";
    Log(3, source, __LINE__, QStringLiteral("started function"));
    const bool vut = Family() == device_state::FamilyVut;
    // Only a Vut unit reads its burner ID here; the other families go on without it.
    if (m_nBurnerId == -1 && vut) {
        if (m_bBurnerIdReading)
            m_bAutoBackupPending = true;
        else
            DropAutomaticBackup(QStringLiteral("the burner ID could not be read."));
        return 0;
    }
    if (IsOnline() && vut && m_nBurnerId == m_nBurnerIdNoValue) {
        DropAutomaticBackup(QStringLiteral("BurnerID can not be default."));
        return 0;
    }
    tUnloadHeader header;
    header.BackupDescription = backup_files::StoredText(TranslateString(QStringLiteral("Automatic startup backup")));
    // With no file name, the paths come from the configured base, the default folder and the start
    // time stamp.
    CreateBackup(QString(), header);
    return 0;
}

void CPageBackupRestore::DropAutomaticBackup(const QString &reason)
{
    m_bAutoBackupPending = false;
    m_frame.ShowWait(QString(), false);
    Log(1, "CPageBackupRestore::OnStartAutomaticBackup", __LINE__,
        QStringLiteral("Automatic startup backup not made: ") + reason);
}

bool CPageBackupRestore::ConfirmOverwrite(const backup_files::tBackupPaths &paths) const
{
    QStringList existing;
    // Both files are checked, and every one that exists is listed in the question. No is the
    // default button.
    for (const QString &file : {paths.backupFile, paths.unloadFile}) {
        if (QFileInfo::exists(file))
            existing << file;
    }
    if (existing.isEmpty())
        return true;
    return Show(1, "CPageBackupRestore::CreateBackup", __LINE__,
                tr("The backup file already exists. Replace it?") + QLatin1Char('\n') + existing.join(u'\n'),
                MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)
        == IDYES;
}

// Takes the device and the navigation first, then creates the unload file. It starts the device's
// backup with WM_BACKUPOK as the answer and starts the timeout. Finally it writes the description
// into the unload file. Any failure before the device starts goes through ExitBackup, which
// releases the device and the navigation again.
void CPageBackupRestore::CreateBackup(const QString &fileName, const tUnloadHeader &header)
{
    static const char source[] = "CPageBackupRestore::CreateBackup";
    const auto automat = FrameAutomat();
    if (!automat)
        return;
    if (m_frame.IsLinkActivity()) {
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return;
    }
    const QDateTime started = backup_files::Now();
    const CConfiguration *configuration = FrameConfiguration();
    const backup_files::tBackupPaths paths = backup_files::MakePaths(
        fileName, configuration ? configuration->GetBackupFileBase() : QString(), m_strDefaultDir,
        backup_files::TimeStamp(started));
    if (!ConfirmOverwrite(paths)) {
        m_frame.ShowWait(QString(), false);
        RestoreCurrentDir();
        Log(2, source, __LINE__, QStringLiteral("Backup not made: the files exist. ") + paths.backupFile);
        return;
    }
    // Set before the files are touched, so that RemoveCurrentFiles and EndOperation see a running
    // backup on every later end.
    m_nOperation = ActivityBackup;
    m_frame.SetLinkActivity(true, ActivityBackup);
    m_frame.LockNavigation(true, PageIndex);
    Log(3, source, __LINE__, QStringLiteral("started backup"));
    m_strBackupFile = paths.backupFile;
    m_strUnloadFile = paths.unloadFile;

    // A first failure may be a missing folder, so the folder is made and the file created once
    // more.
    if (!createEmpty(m_strUnloadFile)) {
        const QString folder = backup_files::FolderOf(m_strUnloadFile);
        if (folder.isEmpty() || !QDir().mkpath(folder) || !createEmpty(m_strUnloadFile)) {
            ExitBackup(tr("Can not write to the file") + QStringLiteral(": ") + m_strUnloadFile);
            return;
        }
    }
    Log(3, source, __LINE__,
        QStringLiteral("Calling StartBkpRst. Backup file: ") + m_strBackupFile + QStringLiteral("\t Unload file: ")
            + m_strUnloadFile);
    m_frame.ShowWait(TranslateText(kBackupRunning), true);
    const CStringB file = WideToAnsi(m_strBackupFile);
    // The file name goes out together with its byte-inverted copy. The final false and true flags
    // mark this as a backup rather than a restore.
    if (!automat->StartBkpRst(handle(), WM_BACKUPOK, true, false, file, InvertBytes(file), CStringB())) {
        ExitBackup(tr("Error2186: Exclusive access not granted!"));
        return;
    }
    Log(3, source, __LINE__, QStringLiteral("After StartBkpRst."));
    StartActionTimer();

    // The header is written after the device has started. A failure here is only logged and the
    // backup goes on.
    CTagFile unload;
    const bool written = unload.Load(m_strUnloadFile)
        && unload.SetValue(unload_tag::BackupDescription, header.BackupDescription)
        && unload.SetValue(unload_tag::LastSaveDate, backup_files::TimeStamp(started).toLatin1())
        && unload.SetValue(unload_tag::Field2, header.Field2) && unload.SetValue(unload_tag::Field3, header.Field3)
        && unload.SetValue(unload_tag::Field4, header.Field4) && unload.Save();
    if (!written)
        Log(1, source, __LINE__,
            QStringLiteral("The description was not written to ") + m_strUnloadFile + QStringLiteral(": ")
                + unload.LastError());
}

// At most one action timer runs. It lasts 210 s for a Vut unit and 120 s otherwise, and its id is
// kept only when the platform set it.
void CPageBackupRestore::StartActionTimer()
{
    if (m_nActionTimer != 0)
        return;
    const int period = Family() == device_state::FamilyVut ? VutBackupTimeoutMs : BackupTimeoutMs;
    if (platform::setWindowTimer(handle(), ActionTimer, std::chrono::milliseconds(period)))
        m_nActionTimer = ActionTimer;
}

void CPageBackupRestore::KillActionTimer()
{
    if (m_nActionTimer != 0)
        platform::killWindowTimer(handle(), m_nActionTimer);
    m_nActionTimer = 0;
}

void CPageBackupRestore::OnTimer(std::uintptr_t id)
{
    Log(3, "CPageBackupRestore::OnTimer", __LINE__, QStringLiteral("Action timeout !"));
    // Only the page's own running action timer counts; any other timer id is ignored after the log
    // entry.
    if (id != ActionTimer || m_nActionTimer == 0)
        return;
    m_frame.ShowWait(QString(), false);
    KillActionTimer();
    // Posts a report of kind 5 with detail 1. OnBackupRestoreError then removes the unfinished
    // files, releases the device and shows the failure text.
    platform::postMessage(handle(), WM_ERROR, kTimeoutKind, 1);
}

// A nonzero result or a lost login ends the backup as failed. Otherwise the device's data is
// unloaded into the unload file, and progress arrives as WM_PARAMVALUEINFO. The action timer is
// stopped first, so the unload phase has no timeout.
platform::LResult CPageBackupRestore::OnBackupOk(platform::LParam result)
{
    static const char source[] = "CPageBackupRestore::OnBackupOk";
    RestoreCurrentDir();
    const auto automat = FrameAutomat();
    if (!automat)
        return 0;
    KillActionTimer();
    if (result != 0 || !IsOnline()) {
        EndOperation();
        m_frame.ShowWait(QString(), false);
        Show(1, source, __LINE__, failedText());
        UpdateButtons();
        return -1;
    }
    m_frame.ShowWait(TranslateText(kBackupRunning), true);
    Log(3, source, __LINE__, QStringLiteral("Backup  ended succesfully."));
    automat->UnloadData(WideToAnsi(m_strUnloadFile), handle(), WM_PARAMVALUEINFO);
    return 0;
}

platform::LResult CPageBackupRestore::OnParamValueInfo(platform::LParam progress)
{
    // A progress of 1 marks the end of the unload. The list is then refilled and the first row,
    // the new backup, is shown. Other values only renew the wait text while the link is busy.
    if (progress == 1) {
        m_frame.ShowWait(QString(), false);
        EndOperation();
        KillActionTimer();
        Show(3, "CPageBackupRestore::OnParamValueInfo", __LINE__, tr("Backup ended succesfully."));
        InsertItemsToList();
        UpdateButtons();
        ShowRowDetails(0);
        RestoreCurrentDir();
    } else if (m_frame.IsLinkActivity()) {
        m_frame.ShowWait(TranslateText(kBackupRunning), true);
    }
    return 0;
}

void CPageBackupRestore::ExitBackup(const QString &message)
{
    Show(1, "CPageBackupRestore::ExitBackup", __LINE__, message);
    EndOperation();
    UpdateButtons();
}

void CPageBackupRestore::EndOperation()
{
    // Calling it again does nothing, so the several ends of one operation release the frame only
    // once.
    if (m_nOperation == 0)
        return;
    m_nOperation = 0;
    m_frame.SetLinkActivity(false, 0);
    m_frame.LockNavigation(false, PageIndex);
}

void CPageBackupRestore::RestoreCurrentDir()
{
    if (!m_strSavedDir.isEmpty())
        QDir::setCurrent(m_strSavedDir);
}

void CPageBackupRestore::RemoveCurrentFiles()
{
    // Only the files of a backup still being made: a finished one is never taken back.
    if (m_nOperation != ActivityBackup)
        return;
    // Empty names and files that no longer exist are skipped. A file that cannot be deleted is
    // only logged.
    for (const QString &file : {m_strUnloadFile, m_strBackupFile}) {
        if (!file.isEmpty() && QFileInfo::exists(file) && !QFile::remove(file))
            Log(1, "CPageBackupRestore::OnBackupRestoreError", __LINE__, QStringLiteral("Cannot delete ") + file);
    }
}

// Kind 1 with a nonzero detail is a question from the device about the burner ID. Yes is returned
// to the sender to go on, while No releases the device and ends the restore. Every other report
// ends any held operation, shows or logs the text for its kind, and answers -1.
platform::LResult CPageBackupRestore::OnBackupRestoreError(platform::WParam kind, platform::LParam detail)
{
    static const char source[] = "CPageBackupRestore::OnBackupRestoreError";
    if (kind == 1 && detail != 0) {
        const int answer = Show(2, source, __LINE__, tr("Restore to initial device?"), MB_YESNO | MB_ICONQUESTION);
        if (answer == IDYES)
            return IDYES;
        if (const auto automat = FrameAutomat())
            automat->SetExclusive(false);
        EndOperation();
        KillActionTimer();
        RestoreCurrentDir();
        m_frame.ShowWait(QString(), false);
        const std::vector<int> selected = SelectedRows();
        if (!selected.empty())
            ShowRowDetails(selected.front());
        UpdateButtons();
        return IDNO;
    }
    if (kind > kLastReportKind) {
        // Not a report of a backup or restore: a read of the page failed.
        Log(1, source, __LINE__, QStringLiteral("Error report %1, %2").arg(kind).arg(detail));
        m_frame.ShowWait(QString(), false);
        m_bBurnerIdReading = false;
        if (m_bAutoBackupPending)
            DropAutomaticBackup(QStringLiteral("the burner ID could not be read."));
        // A failed read while no operation is held ends here. If an operation is held, it goes on
        // to be ended.
        if (m_nOperation == 0)
            return -1;
    }
    // A device that refused to start reports why after the page has ended the operation.
    if (m_nOperation != 0) {
        // Only a backup's unfinished files are removed, on kind 0 or a timeout; RemoveCurrentFiles
        // does nothing for a restore.
        if (kind == 0 || kind == kTimeoutKind)
            RemoveCurrentFiles();
        EndOperation();
        if (const auto automat = FrameAutomat())
            automat->SetExclusive(false);
        KillActionTimer();
        RestoreCurrentDir();
    }
    QString message;
    int level = 1;
    switch (kind) {
    case 0:
        message = detail == 2 ? tr("Error2220: Backup impossible. Burner-ID is invalid!")
                              : tr("Error2165: Backup impossible. Burner-ID must not be default!");
        break;
    case 1:
        message = tr("Error2166: Restore impossible. Burner-ID not equal!");
        break;
    case 2:
        message = tr("Error2167: Restore impossible SW version not equal!");
        break;
    case 3:
        message = tr("Error2168: Data are corrupted! (bad CRC)");
        break;
    case 4:
        message = tr("Error2186: Exclusive access not granted!");
        break;
    case 5:
        // The timer posts detail 1 and gets the failure text. Another detail of kind 5 leaves the
        // message empty and is only logged.
        if (detail == 1)
            message = failedText();
        break;
    case 6:
        message = TranslateText(467);
        break;
    case 7:
        message = failedText();
        break;
    case 8:
        message = tr("Error2228: Internal restore error !");
        break;
    case 9:
        message = TranslateText(530);
        level = 2;
        break;
    default:
        break;
    }
    // A kind without a text, or above 9, is logged instead of shown.
    if (message.isEmpty())
        Log(1, source, __LINE__, QStringLiteral("Backup/Restore ended with report %1, %2").arg(kind).arg(detail));
    else
        Show(level, source, __LINE__, message);
    m_frame.ShowWait(QString(), false);
    UpdateButtons();
    return -1;
}

// Asks a question that depends on whether the unit's burner ID is valid. It then rechecks the
// selected row, takes the device and the navigation, and starts the restore with WM_EEPROMADDR as
// the answer. No action timer is started for a restore.
void CPageBackupRestore::OnBnClickedButtonRestore()
{
    static const char source[] = "CPageBackupRestore::OnBnClickedButtonRestore";
    const auto automat = FrameAutomat();
    if (!automat)
        return;
    if (m_frame.IsTrendRunning()) {
        Show(2, source, __LINE__, tr("Trending is running."));
        return;
    }
    const std::vector<int> selected = SelectedRows();
    if (selected.empty()) {
        Show(1, source, __LINE__, tr("File is not selected."));
        return;
    }
    if (m_frame.IsLinkActivity()) {
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return;
    }
    CStringB burnerId;
    automat->GetBurnerID(&burnerId);
    // A nonzero validity check chooses the initial-device question, and otherwise the plain
    // confirmation.
    const QString question = automat->IsBurnerIdValid(0, burnerId) != 0
        ? tr("Restore to initial device?")
        : tr("Do you want continue restoring saved data to the automat?");
    if (Show(1, source, __LINE__, question, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return;
    // Judged again when sending: only a backup of the connected unit's family goes out.
    const int row = RestorableRow();
    if (row < 0) {
        Show(1, source, __LINE__, TranslateText(kCannotExecute));
        UpdateButtons();
        return;
    }
    const QString backupFile = m_pList->GetItemText(row, ColBackupFile);
    const QString unloadFile = m_pList->GetItemText(row, ColUnloadFile);
    Log(3, source, __LINE__, QStringLiteral("Calling StartBkpRst. Restore file: ") + backupFile);
    m_frame.ShowWait(tr("restoring data ..."), true);
    if (m_frame.IsLinkActivity()) {
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return;
    }
    m_nOperation = ActivityRestore;
    m_frame.SetLinkActivity(true, ActivityRestore);
    m_frame.LockNavigation(true, PageIndex);
    UpdateButtons();
    const CStringB file = WideToAnsi(backupFile);
    // The byte-inverted name travels with the file name, and the unload file is passed as well. A
    // refused start ends the restore at once.
    if (!automat->StartBkpRst(handle(), WM_EEPROMADDR, false, true, file, InvertBytes(file), WideToAnsi(unloadFile)))
        ExitBackup(failedText());
}

// A result from 128 to 255 is a failure; for example, 130 fails while 0 succeeds. After a success
// online, the burner ID is read from parameter 113, and a Qen78 unit also reads all its pages. The
// password is resent whatever the result.
platform::LResult CPageBackupRestore::OnRestoreOk(platform::LParam result)
{
    static const char source[] = "CPageBackupRestore::OnRestoreOk";
    KillActionTimer();
    const auto automat = FrameAutomat();
    if (automat) {
        EndOperation();
        m_frame.ResendPassword();
        m_frame.ShowWait(QString(), false);
        if (result >= 128 && result <= 255) {
            Show(1, source, __LINE__, failedText());
            UpdateButtons();
            return -1;
        }
        Show(3, source, __LINE__, tr("Restore ended succesfully."));
        if (IsOnline()) {
            m_bLoaded = false;
            if (!ReadBurnerId(kRestoreBurnerIdParameter)) {
                Show(1, source, __LINE__, tr("Error2187: Cannot read the BurnerID."));
                return -1;
            }
            if (Family() == device_state::FamilyQen78)
                automat->GetAllPages(platform::WindowHandle::None);
        }
    }
    UpdateButtons();
    return 0;
}
