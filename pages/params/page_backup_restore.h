#pragma once

#include "app/page_services.h"
#include "pages/common/page_frame.h"
#include "pages/params/backup_files.h"
#include "ui/prop_page.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class CButt;
class CEdi;
class CListCtrlCB;
class CParamData;
class CStat;
class QPlainTextEdit;
struct tUnloadHeader;

// The backup and restore page: the backups of the backup folder, newest first, with the
// description and free fields of the selected one; it backs the connected unit up into a new
// pair of files, restores a listed backup into the unit, deletes backups, loads one offline
// and removes old ones. A backup or restore holds the device (the frame's backup-running flag)
// and keeps the navigation on this page until it ends; every end, failed or not, releases both.
class CPageBackupRestore : public CPropPage, public IBackupPageServices {
    Q_OBJECT

public:
    static constexpr int IDD = 137;
    static constexpr int PageIndex = 5;
    static constexpr int IDC_DEFAULT_DIR = 1400;
    static constexpr int IDC_DEFAULT_DIR_LABEL = 1401;
    static constexpr int IDC_BROWSE = 1402;
    static constexpr int IDC_BACKUP_LABEL = 1403;
    static constexpr int IDC_LIST = 1404;
    static constexpr int IDC_DESC_LABEL = 1405;
    static constexpr int IDC_DESC = 1406;
    static constexpr int IDC_FIELD2_LABEL = 1407;
    static constexpr int IDC_FIELD3_LABEL = 1408;
    static constexpr int IDC_FIELD4_LABEL = 1409;
    static constexpr int IDC_FIELD2 = 1410;
    static constexpr int IDC_FIELD3 = 1411;
    static constexpr int IDC_FIELD4 = 1412;
    static constexpr int IDC_BACKUP = 1413;
    static constexpr int IDC_LOAD = 1414;
    static constexpr int IDC_RESTORE = 1415;
    static constexpr int IDC_PM = 1416;
    static constexpr int IDC_REPORT = 1417;
    static constexpr int IDC_DELETE = 1418;
    // List columns.
    enum Column {
        ColDate = 0,
        ColAutomat,
        ColBurnerId,
        ColUserLevel,
        ColDescription,
        ColUnloadFile,
        ColBackupFile,
        ColFamily,
        ColField2,
        ColField3,
        ColField4,
        ColumnCount
    };
    // Backup-running operations and the action timer.
    static constexpr int ActivityBackup = 5;
    static constexpr int ActivityRestore = 99;
    static constexpr std::uintptr_t ActionTimer = 1;
    static constexpr int VutBackupTimeoutMs = 210000;
    static constexpr int BackupTimeoutMs = 120000;

    explicit CPageBackupRestore(QWidget *parent = nullptr,
                                platform::WindowHandle parentWindow = platform::WindowHandle::None,
                                IPageFrame &frame = ProgramPageFrame());
    ~CPageBackupRestore() override;

    // The folder chooser; tests answer it (the chosen folder, empty for cancel).
    using FolderHook = std::function<QString(const QString &start)>;
    static void SetFolderHook(FolderHook hook);

    QStringList CurrentBackupFiles() const override;

    void UpdateButtons();
    void EnableBackupButtons(bool enable) override;
    void OnUpdateState();
    void ShowRowDetails(int row);
    void InsertItemsToList();
    void RemoveOldBackups();

    // Commands.
    void OnBnClickedButtonBackup();
    void OnBnClickedButtonRestore();
    void OnBnClickedButtonDelete();
    void OnBnClickedButtonLoad();
    void OnBnClickedButtonBrowse();
    void OnBnClickedButtonPrint();
    // The program-module page as a dialog of its own.
    void OnBnClickedButtonPM();

    // The backup started last, or being made; the frame removes them when the link is lost
    // while the backup runs.
    const QString &BackupFile() const { return m_strBackupFile; }
    const QString &UnloadFile() const { return m_strUnloadFile; }
    const QString &DefaultDir() const { return m_strDefaultDir; }
    std::int32_t BurnerIdValue() const { return m_nBurnerId; }
    bool IsAutomaticBackupPending() const { return m_bAutoBackupPending; }
    bool IsLoaded() const { return m_bLoaded; }
    bool IsActionTimerRunning() const { return m_nActionTimer != 0; }
    int Operation() const { return m_nOperation; }

    CListCtrlCB *List() const { return m_pList; }
    CStat *BackupLabel() const { return m_pBackupLabel; }
    CButt *Button(int id) const;
    QString DescriptionText() const;
    QString FieldText(int id) const;

    void OnShowWindow(bool show) override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool IsOnline() const;
    bool HasLoginDialog() const;
    std::uint8_t Family() const;
    int UserLevel() const;
    void Log(int level, const char *source, int line, const QString &text) const;
    // Shown in a message box at the level; answers the box's button.
    int Show(int level, const char *source, int line, const QString &text, unsigned style = 0) const;

    void SetupListColumns();
    void TranslateColumnTitles();
    void AdjustColumnWidths();
    void ClearRowDetails();
    // "&Restore" and "&Load" by the row and the selection.
    // "&Restore" and "&Load" from the selection as a whole.
    void UpdateRowButtons();
    // The one selected row whose backup the connected unit can take; -1 when there is none.
    int RestorableRow() const;
    void DisableRowButtonsWhenEmpty();
    void SelectRow(int row);
    std::vector<int> SelectedRows() const;
    QString Cell(int row, int column) const;

    bool ReadBurnerId(int nParNr);
    platform::LResult OnBurnerIdValue(CParamData *data);
    platform::LResult OnStartAutomaticBackup();
    void CreateBackup(const QString &fileName, const tUnloadHeader &header);
    bool ConfirmOverwrite(const backup_files::tBackupPaths &paths) const;
    void StartActionTimer();
    void KillActionTimer();
    void OnTimer(std::uintptr_t id);
    platform::LResult OnBackupOk(platform::LParam result);
    platform::LResult OnParamValueInfo(platform::LParam progress);
    platform::LResult OnRestoreOk(platform::LParam result);
    platform::LResult OnBackupRestoreError(platform::WParam kind, platform::LParam detail);
    void ExitBackup(const QString &message);
    // Releases the device and the navigation when an operation of this page holds them.
    void EndOperation();
    // An automatic start-up backup that cannot run ends with the reason in the log.
    void DropAutomaticBackup(const QString &reason);
    void RemoveCurrentFiles();
    void RestoreCurrentDir();
    platform::LResult OnPageProgress(platform::WParam textId, platform::LParam number);
    platform::LResult OnLanguage(platform::LParam mode);

    IPageFrame &m_frame;
    QString m_strDefaultDir;
    QString m_strUnloadFile;
    QString m_strBackupFile;
    QString m_strSavedDir;
    std::uintptr_t m_nActionTimer = 0;
    // The operation of this page that holds the device: 0 none, ActivityBackup, ActivityRestore.
    int m_nOperation = 0;
    std::int32_t m_nBurnerId = -1;
    // Not -1 before the first value, so that no check takes "none yet" for a default ID.
    std::int32_t m_nBurnerIdNoValue = -2;
    bool m_bAutoBackupPending = false;
    // A burner-ID read of this page waits for its answer.
    bool m_bBurnerIdReading = false;
    bool m_bLoaded = false;

    CEdi *m_pDefaultDir;
    CButt *m_pBrowse;
    CStat *m_pBackupLabel;
    CListCtrlCB *m_pList;
    QPlainTextEdit *m_pDescription;
    CEdi *m_pField2;
    CEdi *m_pField3;
    CEdi *m_pField4;
    CButt *m_pBackup;
    CButt *m_pLoad;
    CButt *m_pRestore;
    CButt *m_pPM;
    CButt *m_pReport;
    CButt *m_pDelete;
};
