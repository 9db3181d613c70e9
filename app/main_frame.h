#pragma once

#include "app/automat_holder.h"
#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "app/device_state_register.h"
#include "app/login_dialog.h"

#include "device/param_info.h"
#include "device/string_b.h"
#include "foundation/serial_port_enum.h"
#include "foundation/translation_tables.h"
#include "link/error_handler.h"
#include "link/link_settings.h"
#include "platform/message_window.h"
#include "ui/main_frame_services.h"

#include <QIcon>
#include <QMainWindow>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CAutomat;
class CMainFrame;
class CChildPropertySheet;
class CConfiguration;
class CDialogSheet;
class CDlgConnError;
class CDlgUnlock1;
class CParamData;
class CLogo;
class CStatusBarExt;
class CStatusStatic;
class CToolBarTorva;
class CFrameLogHost;
class CLog;
class CPingHul;
class CTorvaView;
class CWaitForEnd;
class QAction;
class IPrintService;

// What the frame takes from outside; the defaults are the program's own. Tests point the
// serial ports at a tree of their own, shorten the link's times, give a clock and put a
// double in place of the login dialog.
// The periods of the frame's own timers; tests shorten them.
struct tFrameTimes {
    std::chrono::milliseconds close{3000};
    std::chrono::milliseconds unlock{15000};
    std::chrono::milliseconds diskSpace{600000};
    std::chrono::milliseconds kill{8000};
};

struct tFrameEnvironment {
    SerialPortSystem serialPorts;
    // Empty: the program's link on the COM port.
    CErrorHandler::LinkFactory linkFactory;
    // The password hash start is always the configuration's.
    hul::LinkSettings linkSettings;
    // The time of the idle measure.
    std::function<std::chrono::steady_clock::time_point()> clock;
    // Writes the process id for a successor (the application object's single instance).
    std::function<bool()> publishProcessId;
    tFrameTimes times;
    // The free bytes on the disk of the log and the data; empty: asked of the file system.
    std::function<qint64()> freeDiskBytes;
    // Opens a document with the desktop's program for it; empty: through the desktop services.
    std::function<bool(const QString &path)> openDocument;
    // Makes the login dialog on the first WM_LOGINDLG; without one no dialog is shown.
    std::function<std::unique_ptr<ILoginDlg>(CMainFrame &frame)> loginDialog;

    // What the layers above the frame give it. The page of a tab of the page host (a child
    // window of the sheet); an empty page where there is none.
    std::function<QWidget *(int tab, QWidget *parent, platform::WindowHandle parentWindow)> pageMaker;
    // Prints or previews a page or the report; without it nothing can be printed.
    IPrintService *printService = nullptr;
    // Asks the user for a report's description: IDOK with the text, IDCANCEL, or -1 when
    // the dialog cannot be shown.
    std::function<int(QString &description)> reportDescription;
};

// The program's one frame window and the hub of its window messages: it owns the configuration,
// the log, the request broker, the bus probe of a running device search, the busy indicator,
// the login dialog and the connection-error notice, keeps the device-state register and holds
// the current device object. Everything runs on the user-interface thread; other threads reach
// the device object only through GetAutomat.
class CMainFrame : public QMainWindow,
                   public platform::MessageWindow,
                   public ITranslationHost,
                   public IMainFrameServices {
    Q_OBJECT

public:
    using Clock = std::chrono::steady_clock;

    using Environment = tFrameEnvironment;

    static constexpr std::uintptr_t TIMERID_CLOSE = 1013;
    static constexpr std::uintptr_t TIMERID_UNLOCK = 1014;
    static constexpr std::uintptr_t TIMERID_LOGIN = 1015;
    static constexpr std::uintptr_t TIMERID_DISKSPACE = 1016;
    static constexpr std::uintptr_t TIMERID_KILL = 1017;

    // Indicators of the status bar, in their panes' order, and the panes' indicator ids.
    enum Indicator { ConnectionIndicator, ErrorModeIndicator, PeriodicPwdIndicator, TrendIndicator, TriggerIndicator };
    static constexpr std::array<unsigned, 5> kIndicatorPanes = {65037, 65110, 65139, 65304, 65305};

    explicit CMainFrame(Environment environment = {});
    ~CMainFrame() override;

    // The window's creation: position, toolbar, status bar, broker; false when the frame cannot
    // be made (the program cannot start).
    bool OnCreate();
    // Creates the busy indicator once; false when it cannot be made.
    bool CreateWaitDlg();
    // The page host registers itself and its sheet.
    void SetDialogSheet(CDialogSheet *dialogSheet, CChildPropertySheet *sheet);
    void SetView(CTorvaView *view) { m_pView = view; }
    // The view and the application object carry out the commands the frame gets.
    void SetCommandTargets(ICommandTarget *view, ICommandTarget *app);

    // The device object. GetAutomat answers the current one, else the retired one; the hold
    // it gives keeps the object alive while it is used.
    CAutomatHolder::Ptr GetAutomat() const { return m_automat.Get(); }
    // The current device object only.
    CAutomatHolder::Ptr CurrentAutomat() const { return m_automat.Current(); }
    // Makes a new device object the current one (the login dialog's device factory); the one
    // before is retired.
    void SetAutomat(std::unique_ptr<CAutomat> automat);
    int DeleteAutomat();

    // The shutdown publishes the process id once the configuration is written, so that a
    // successor ends this process should it hang; false (and logged) when it could not be written.
    bool PublishProcessId();

    // Device search and connect.
    int FindComPort();
    int QueryHulDevice(platform::WindowHandle notify, platform::MessageId msg);

    // Start-up completion and versions.
    bool CheckTablesCrc();
    bool IsCompatibleVersion();
    std::uint32_t GetProgramVersion() const;
    static QString VersionToString(std::uint32_t version);
    bool IsVersionAtLeast(std::uint32_t version) const;

    // Connection state, periodic password and log-out.
    platform::LResult OnAutomatState(platform::WParam state);
    platform::LResult OnPeriodicPwd(platform::WParam wParam, platform::LParam lParam);
    unsigned GetIdleSeconds() const;
    void SetTimeoutLock(bool on);
    void Logout();
    platform::LResult OnTrendRuns(platform::WParam wParam);
    platform::LResult OnTrigRuns(platform::WParam wParam);
    platform::LResult OnPeriodicData(platform::WParam phase, platform::LParam code);
    void SetErrorMode(int mode);
    void ShowModeText(int mode);
    // The next periodic data's error code counts as new.
    void UpdateNoErrorCode();

    // Menus, language and help.
    void TranslateMenu(bool fromStored);
    platform::LResult OnUpdateMenus(platform::WParam wParam);
    platform::LResult OnLanguage();
    void WinHelp();
    QString HelpDocumentPath() const;
    void LogConfiguration();
    // The window of the page of the tab; none without one.
    platform::WindowHandle PageHandle(int tab) const;
    // Enables or greys the command wherever it is (menu and toolbar).
    void EnableCommand(platform::WParam id, bool enable);

    // Shutdown: the broker asks before it starts or repeats work.
    platform::LResult OnIsBusy() const;
    bool IsWindowClosed() const { return m_bWindowClosing; }

    // The device's error reports.
    platform::LResult OnError(platform::WParam textId, platform::LParam key);
    platform::LResult OnErrorInvers();

    // Parameter lock and navigation lock. StartLock: stage 1 asks for the lock, stage 2 starts
    // one the change-parameter page held back with its writes; true when it started here.
    bool StartLock(int stage);
    void SetLocked(bool locked) { m_bLocked = locked; }
    void LockNavigation(bool lock, int page);
    void LockMenus(bool lock);
    void LockTabs(bool lock, int page);
    void EnableLoginMenu(bool enable);

    // Parameter services of the pages: they forward to the current device object and answer
    // false (StartParamData -1, StopParamData 0) without one; the caller then gets no reply.
    bool GetParamInfo(int nParNr, CParamInfo *pParamInfo, int index);
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex);
    bool SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv, int nParNr,
                       int notParNr, int nIndex, int notIndex, int warm, int notWarm);
    bool SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values);
    int StartParamData(platform::WindowHandle caller, bool trend, const std::vector<std::uint32_t> &keys);
    int StopParamData(bool trend);
    bool GetParamTree(platform::WindowHandle window);
    struct tBackupRights {
        bool createBackup = false;
        bool backupTab = false;
    };
    tBackupRights GetBackupRights(int level) const;
    tBackupRights GetUserBackupRights() const;

    // The menu and toolbar command with the id; null when there is none.
    QAction *CommandAction(platform::WParam id) const;
    // Runs the update handlers of the commands now.
    void UpdateCommandUI();
    // An update of the commands waits for the loop to fall idle.
    bool IsCommandUpdatePending() const { return m_bUpdatePending; }

    // IMainFrameServices.
    bool IsLoginOnline() override;
    bool IsOfflineStart() override;
    void SetOfflineFile(const QString &path) override;
    platform::WindowHandle LoginDialog() override;

    // ITranslationHost.
    tTableSources TableSources() const override;
    void SetTableCrcOk(int which, bool ok) override;
    void SetHelpFile(const QString &path) override;
    void CloseProgram() override;

    const Environment &Env() const { return m_env; }
    CConfiguration *Configuration() const { return m_pConfiguration.get(); }
    CLog *Log() const { return m_pLog.get(); }
    CErrorHandler *ErrorHandler() const { return m_pErrorHandler.get(); }
    ILoginDlg *LoginDlg() const { return m_pLoginDlg.get(); }
    CDlgConnError *ConnErrorDlg() const { return m_pConnErrorDlg; }
    CWaitForEnd *WaitDlg() const { return m_pWaitDlg; }
    CDialogSheet *DialogSheet() const { return m_pDialogSheet; }
    CChildPropertySheet *Sheet() const { return m_pSheet; }
    CTorvaView *View() const { return m_pView; }
    CPingHul *PingHul() const { return m_pPingHul.get(); }
    const CDeviceStateRegister &DeviceState() const { return m_register; }
    CStatusStatic *IndicatorWidget(Indicator which) const { return m_indicators[which].control; }
    // The icon the indicator shows, by its file name ("Conn_ok", ...); empty when none.
    QString IndicatorIcon(Indicator which) const { return m_indicators[which].icon; }
    QString MessagePaneText() const;

    // State that the pages, the login dialog and the application's commands read or write.
    std::uint8_t m_nCurrentPhase = 255;
    bool m_bClosing = false;
    bool m_bDisconnecting = false;
    bool m_bSeqsEnded = false;
    bool m_bLocked = false;
    bool m_bNavLocked = false;
    bool m_bDataReady = false;
    bool m_bDetected = false;
    bool m_bLinkActivity = false;
    int m_nActivity = 0;
    bool m_bTimeout = false;
    bool m_bLinkError = false;
    bool m_bLanguageCrcOk = true;
    bool m_bParaInfoCrcOk = true;
    std::uint8_t m_nTabMask = 0;
    std::uint8_t m_nPageMode = 0;
    int m_nQadPort = -1;
    const QByteArray m_strVersion = QByteArrayLiteral("04.00.00.00");
    QString m_strMaskLogo;
    QString m_strPrintLogo;
    QString m_strSplashLogo;
    QString m_strUrl;
    QString m_strHelpFile;
    // The error code of the last periodic data, main code and sub-code (code / 100, code % 100).
    std::uint8_t m_nLastErrorCode = 0;
    std::uint8_t m_nLastErrorSubCode = 0;
    bool m_bCloseRequested = false;
    bool m_bLogoutSent = false;
    bool m_bCouplingClosing = false;
    bool m_bDiskSpaceOk = true;
    bool m_bLockRequest = false;
    // 0 idle, 1 a lock waits for the change-parameter page's writes, 2 the device's lock runs.
    int m_nLockState = 0;
    int m_nPwdCounter = 0;
    std::uintptr_t m_nCloseTimer = 0;
    std::uintptr_t m_nKillTimer = 0;
    // The top and left of the view's client area on the screen.
    int m_nViewTop = 0;
    int m_nViewLeft = 0;
    // The untranslated menu texts, in the order the translation visits them.
    QStringList m_astrMenuTexts;
    // The list of WM_FIRSTINIT, passed on to the change-parameter page.
    std::unique_ptr<std::vector<CParamInfo>> m_pFirstInitParamArray;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct tIndicator {
        CStatusStatic *control = nullptr;
        QString icon;
        unsigned textId = 0;
    };

    // Message handlers.
    platform::LResult OnDeviceType(platform::WParam value, platform::LParam operation);
    platform::LResult OnQueryDevice(platform::WParam notify, platform::LParam msg);
    platform::LResult OnQadQuery(platform::WParam found, platform::LParam number);
    // The answer of the Qad query of a device search (posted by the query).
    static platform::MessageId QadQueryMessage();
    platform::LResult OnPingHul(platform::WParam family, platform::LParam status);
    platform::LResult OnLoginDlg(platform::WParam typ, platform::LParam caller);
    platform::LResult OnDataReady(platform::WParam pageMode);
    platform::LResult OnParamTree(platform::LParam length);
    platform::LResult OnFirstInitDone(platform::Message &message);
    platform::LResult OnFirstInitShow();
    platform::LResult OnHulError(platform::Message &message);
    platform::LResult OnCommInterrupt(platform::WParam code);
    platform::LResult OnChangedPassword();
    platform::LResult OnExclusive(platform::WParam wParam);
    platform::LResult OnSeqLog(platform::Message &message);
    platform::LResult OnCommand(platform::WParam id);
    void OnTimer(std::uintptr_t id);
    void OnClose();
    platform::LResult OnLock(platform::LParam lParam);
    platform::LResult OnUnlock(platform::LParam lParam);
    platform::LResult OnRefreshCurrentPhase(platform::Message &message);
    platform::LResult OnLockDone(platform::WParam lockByte);
    platform::LResult OnTestPhase(platform::Message &message);
    platform::LResult OnActFuelChng();
    platform::LResult OnActFuelSData();
    platform::LResult OnAllPgLng();
    platform::LResult OnBkpRstRunning(platform::WParam running);
    platform::LResult OnSynchQen(platform::WParam kind);
    platform::LResult OnAutomatText(platform::Message &message);
    platform::LResult OnBlocksGenerated(platform::LParam type);
    platform::LResult OnFocusStat();
    platform::LResult OnSetMessageString(platform::Message &message);
    platform::LResult OnPopMessageString();

    // Small helpers.
    // Answers the button of a shown entry, else 0.
    int LogLine(int level, const char *source, int line, const QString &text, bool show = false, unsigned style = 0,
                bool keepBusy = false);
    int AskYesNo(const char *source, int line, const QString &text);
    void Trace(const QString &text);
    // The shutdown's stages while online; false when the close stops here for now.
    bool CloseOnline();
    // The window goes and the program ends, whatever stage the shutdown is in.
    void CloseWindow();
    void StartFrameTimer(std::uintptr_t id);
    void StopKillTimer();
    void CheckDiskSpace();
    qint64 FreeDiskBytes() const;
    void SelectTab(int tab);
    void CreateMenuBar();
    QAction *AddMenuCommand(QWidget *menu, const QString &text, platform::WParam id);
    void EnableMenuCommand(platform::WParam id, bool enable);
    void TranslateSubMenu(const QList<QAction *> &items, int &index, bool fromStored);
    // The page of the tab, when there is one of that kind.
    template<class T>
    T *PageAs(int tab) const;

    void ShowWait(const QString &text, bool show);
    void HideWait();
    void SetIndicator(Indicator which, unsigned textId, const QString &icon);
    void CreateIndicator(Indicator which, unsigned textId);
    void CreateToolBar();
    void CreateStatusBar();
    void CreateLogo();
    int LoginLevel() const;
    void ScheduleCommandUpdate();
    void LogoutFiles();

    Environment m_env;
    std::unique_ptr<CConfiguration> m_pConfiguration;
    std::unique_ptr<CLog> m_pLog;
    std::unique_ptr<CFrameLogHost> m_pLogHost;
    std::unique_ptr<CErrorHandler> m_pErrorHandler;
    std::unique_ptr<CPingHul> m_pPingHul;
    std::unique_ptr<ILoginDlg> m_pLoginDlg;
    CAutomatHolder m_automat;
    CDeviceStateRegister m_register;
    CWaitForEnd *m_pWaitDlg = nullptr;
    CDlgConnError *m_pConnErrorDlg = nullptr;
    CDialogSheet *m_pDialogSheet = nullptr;
    CChildPropertySheet *m_pSheet = nullptr;
    CTorvaView *m_pView = nullptr;
    ICommandTarget *m_pViewCommands = nullptr;
    ICommandTarget *m_pAppCommands = nullptr;
    CToolBarTorva *m_pToolBar = nullptr;
    CStatusBarExt *m_pStatusBar = nullptr;
    CLogo *m_pLogo = nullptr;
    std::array<tIndicator, 5> m_indicators{};

    platform::WindowHandle m_pQueryWnd = platform::WindowHandle::None;
    platform::MessageId m_nQueryMsg = 0;
    // The search that waits for its Qad query: where it reports, its port and the query's
    // number (0 while none runs).
    platform::WindowHandle m_hSearchNotify = platform::WindowHandle::None;
    platform::MessageId m_nSearchMsg = 0;
    int m_nSearchPort = 0;
    std::uint64_t m_nQadQuery = 0;
    // The search's statics: the very first search, a port new to the link, a start at the next
    // search after the inactivity time-out.
    bool m_bFirstSearch = true;
    bool m_bNewCom = false;
    bool m_bStartAtNextSearch = false;
    int m_nConnState = 0;
    int m_nDisplayMode = 0xFFFF;
    int m_nLockPage = 0;
    std::array<bool, 7> m_savedTabDisabled{};
    std::vector<bool> m_savedMenuEnabled;
    bool m_bFirstInitShown = false;
    bool m_bWindowClosing = false;
    // Cleared by the first final synchronisation of a Qad unit in this run.
    bool m_bQadFirstSynch = true;
    QPointer<CDlgUnlock1> m_pUnlockDlg;
    // The pane's text under a passing prompt.
    QString m_strPaneMessage;
    bool m_bPassingMessage = false;
    bool m_bUpdatePending = false;
    // The menu's and the toolbar's commands, as they were made.
    std::vector<QPointer<QAction>> m_commandActions;
    Clock::time_point m_lastInput;
    class CInputWatch;
    std::unique_ptr<CInputWatch> m_pInputWatch;
};

template<class T>
T *CMainFrame::PageAs(int tab) const
{
    return m_pDialogSheet ? m_pDialogSheet->PageAs<T>(tab) : nullptr;
}
