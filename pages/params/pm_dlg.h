#pragma once

#include "device/param_info.h"
#include "device/string_b.h"
#include "pages/common/page_frame.h"
#include "pages/params/pm_history_file.h"
#include "ui/prop_page.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

class CButt;
class CEdi;
class CListCtrlCB;
class CParamData;
class CStat;
class QComboBox;
class QPlainTextEdit;
struct tPrintRequest;

// The program-module page of Qen7..8 units: the state of the unit's program module with the
// identities of unit ("GG") and module ("PM"), the module's actions Restore, Backup and OEM
// Backup, and their history, kept in a *.pmh file of the user's choice. While shown it reads
// parameters 60, 101, 119 and 120 one after the other every 10 s; the device object sends
// pages 86 and 88 by itself. An action holds the page (buttons off, navigation locked) from
// its start until the module's data are read again and the history entry is written.
class CPMDlg : public CPropPage {
    Q_OBJECT

public:
    using CPMActionItem = PmActionItem;

    static constexpr int IDD = 370;
    static constexpr int PageIndex = 6;
    static constexpr int IDC_STATUS_LABEL = 3700;
    static constexpr int IDC_STATUS = 3701;
    static constexpr int IDC_ASN_LABEL = 3702;
    static constexpr int IDC_ASN = 3703;
    static constexpr int IDC_VERSION_LABEL = 3704;
    static constexpr int IDC_VERSION = 3705;
    static constexpr int IDC_IDENT_LABEL = 3706;
    static constexpr int IDC_IDENT = 3707;
    static constexpr int IDC_DESC_LABEL = 3708;
    static constexpr int IDC_DESC = 3709;
    static constexpr int IDC_FILE_LABEL = 3710;
    static constexpr int IDC_FILE = 3711;
    static constexpr int IDC_BROWSE = 3712;
    static constexpr int IDC_LIST_LABEL = 3713;
    static constexpr int IDC_LIST = 3714;
    static constexpr int IDC_RESTORE = 3715;
    static constexpr int IDC_BACKUP = 3716;
    static constexpr int IDC_OEM_BACKUP = 3717;
    static constexpr int IDC_PRINT = 3718;
    static constexpr int IDC_PREVIEW = 3719;
    static constexpr int IDC_CLOSE = 3720;
    static constexpr std::uintptr_t RefreshTimer = 1;
    static constexpr std::uintptr_t CloseTimer = 2;
    static constexpr int RefreshPeriodMs = 10000;
    static constexpr int CloseRetryMs = 100;
    // How long hiding waits for an outstanding read before it gives the reply up.
    static constexpr int CloseRetries = 50;
    // lParam of the value that came with an action's end.
    static constexpr platform::LParam ActionValue = 99;
    // The main frame's tag of this page's requests for a new start-up.
    static constexpr platform::LParam LoginCaller = 14;
    enum ColumnIndex { ColAction, ColDate, ColResult, ColGgAsnGg, ColGgAsnPm, ColGgIdentPm, ColPmAsnGg,
                       ColPmIdentPm, ColUser, ColDescription, ColumnCount };

    explicit CPMDlg(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                    IPageFrame &frame = ProgramPageFrame());
    ~CPMDlg() override;

    // The history file chooser; tests answer it (the chosen path, empty for cancel).
    using FileHook = std::function<QString(const QString &proposed)>;
    static void SetFileHook(FileHook hook);

    // Texts of the history list.
    static QString GetActionText(int kind);
    static QString GetUserLevelText(int level);
    QString GetResultText(int code) const;

    // Button rules by user level, module status and the running action.
    void EnableActionButtons(bool enable);
    // Whether an action of this kind may start now; says why not where a person must know.
    bool IsPMActionAllowed(int kind);
    // Sends the request to the device object; true when the action started.
    bool StartPMAction(CParamData &request);
    void ShowActionMsg(int kind);
    bool ShowResultIfFailed();

    void OnBnClickedBtnRestore();
    void OnBnClickedBtnBackup();
    void OnBnClickedBtnOemb();
    void OnBnClickedClose();
    // The action history printed, or shown in the print preview; both need a device object.
    void OnBnClickedPrint();
    void OnBnClickedPrintPreview();
    void OnBrowseHistoryFile();
    void OnHistoryFileChanged(const QString &name);
    void OnUpdateState();

    // History.
    void AddHistoryEntry();
    void SaveHistory();
    void ReadHistory();
    platform::LResult OnActionHistory(platform::WParam mode);

    // The refresh.
    void OnTimer();
    bool RequestNextValue();
    // True when hiding is complete (nothing outstanding).
    bool OnStartStopRefresh(bool show);

    CButt *Button(int id) const;
    CEdi *Box(int id) const;
    CListCtrlCB *List() const { return m_pList; }
    CStat *StatusLabel() const { return m_pStatusLabel; }
    // "History of actions:", the caption the printed list goes under.
    CStat *ListLabel() const { return m_pListLabel; }
    QComboBox *FileCombo() const { return m_pFile; }
    QPlainTextEdit *DescriptionBox() const { return m_pDescription; }
    const QString &HistoryFileName() const { return m_strHistoryFile; }
    const QList<CPMActionItem> &HistoryEntries() const { return m_aHistory; }
    const std::vector<CParamInfo> &PMParams() const { return m_aPMParams; }
    const std::deque<CParamInfo> &ReadQueue() const { return m_aReadQueue; }
    int PMStatus() const { return m_nPMStatus; }
    int ResultCode() const { return m_nResultCode; }
    int ActionKind() const { return m_nActionKind; }
    bool IsActionRunning() const { return m_bAction; }
    bool IsRefreshing() const { return m_bRefresh; }
    bool IsRefreshTimerRunning() const { return m_bTimer; }
    bool IsPreviewOpen() const { return m_nPreview != 0; }
    const QString &GgIdent() const { return m_strGgIdent; }
    const QString &PmIdent() const { return m_strPmIdent; }
    const QString &GgModuleAsn() const { return m_strGgModuleAsn; }
    const QString &PmDeviceAsn() const { return m_strPmDeviceAsn; }

    void OnShowWindow(bool show) override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsOnline() const;
    int UserLevel() const;
    int MaxEntries() const;
    void LogEntry(int level, const char *source, int line, const QString &text) const;
    // Shown in a message box at the level; answers the box's button.
    int Show(int level, const char *source, int line, const QString &text, unsigned style = 0) const;

    // Reads the history and starts the page poll once a device object is there.
    void InitOnce();
    platform::LResult OnLanguage(platform::LParam mode);
    void ReadPMParamInfos();
    void StartStatusUpdate();
    platform::LResult OnParamRefresh(CParamData *data, platform::LParam mark);
    void ShowParamText(int number, const QString &text);
    platform::LResult OnPMPage(const CStringB *page, platform::LParam number);
    platform::LResult OnActionCompleted(CParamData *data);
    platform::LResult OnWaitForPMStatusUpdate(platform::WParam step);
    void FinishAction();
    void RunAction(int kind, CParamData &request, const char *what);
    void UpdateControls();
    void StopRefreshTimer();
    void OnCloseRetry();

    platform::LResult OnNewHistoryEntry(const CPMActionItem *entry);
    void InitHistoryColumns();
    void SetColumnTitles();
    void AdjustColumnWidths();
    void AddHistoryRow(const CPMActionItem &entry, int row);
    void RecolorRows();
    QStringList ColumnTitles() const;
    void UseHistoryFile(const QString &name);
    void AddHistoryFileName(const QString &name);
    tPrintRequest PrintRequest(const QString &title, int *ownerFlag);

    IPageFrame &m_frame;
    QString m_strHistoryFile;
    QString m_strGgIdent;
    QString m_strPmIdent;
    QString m_strGgVersion;
    QString m_strPmVersion;
    QString m_strDeviceAsn;
    QString m_strGgModuleAsn;
    QString m_strPmDeviceAsn;
    QString m_strDescription;
    QString m_strStatusText;
    int m_nActionKind = -1;
    int m_nPMStatus = -1;
    int m_nResultCode = -1;
    bool m_bRefresh = true;
    bool m_bAction = false;
    bool m_bResultPending = false;
    bool m_bSuccessFollowUp = false;
    bool m_bP119Received = false;
    bool m_bLogin = false;
    bool m_bTimer = false;
    bool m_bInitDone = false;
    // The current file was refused as damaged or foreign: it is never overwritten.
    bool m_bHistoryRefused = false;
    int m_nCloseRetries = 0;
    // 1 while the print preview is open; the print view clears it when it goes.
    int m_nPreview = 0;
    std::vector<CParamInfo> m_aPMParams;
    std::deque<CParamInfo> m_aReadQueue;
    CParamInfo m_Current;
    QList<CPMActionItem> m_aHistory;

    CStat *m_pStatusLabel;
    CStat *m_pListLabel;
    CEdi *m_pStatus;
    CEdi *m_pAsn;
    CEdi *m_pVersion;
    CEdi *m_pIdent;
    QPlainTextEdit *m_pDescription;
    QComboBox *m_pFile;
    CButt *m_pBrowse;
    CListCtrlCB *m_pList;
    CButt *m_pRestore;
    CButt *m_pBackup;
    CButt *m_pOemBackup;
    CButt *m_pPrint;
    CButt *m_pPreview;
    CButt *m_pClose;
};
