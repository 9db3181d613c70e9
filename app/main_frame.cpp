// The main frame's core: construction, the window's creation, the device object, the
// device-state register, the command routing and the translation host.
#include "app/main_frame.h"

#include "app/dialog_sheet.h"

#include "device/app_main_window.h"
#include "device/automat.h"
#include "device/device_state.h"
#include "device/qad/qad_exports.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/log_host.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "link/ping_hul.h"
#include "res/string_table.h"
#include "ui/dlg_conn_error.h"
#include "ui/frame_log_host.h"
#include "ui/frame_objects.h"
#include "ui/logo.h"
#include "ui/main_window.h"
#include "ui/status_bar_ext.h"
#include "ui/tool_bar_torva.h"
#include "ui/wait_for_end.h"

#include <QAction>
#include <QApplication>
#include <QTimer>

// Notes the time of the user's last input anywhere in the program: the idle time of the
// inactivity log-out is the program's own, not the system's.
class CMainFrame::CInputWatch : public QObject {
public:
    // The frame reference must outlive the filter; the frame owns this object and resets it early
    // in its destructor, before the members the filter touches go.
    explicit CInputWatch(CMainFrame &frame)
        : m_frame(frame)
    {
        // Installed on the application object, so it sees input meant for every widget and dialog,
        // not only the frame.
        qApp->installEventFilter(this);
    }
    ~CInputWatch() override { qApp->removeEventFilter(this); }

protected:
    // Only the listed kinds of input refresh the time; paint, timer and focus events leave it
    // alone, so a busy screen alone does not count as activity.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Wheel:
        case QEvent::TouchBegin:
            m_frame.m_lastInput = m_frame.m_env.clock();
            break;
        default:
            break;
        }
        // The base answer is false, so every event still reaches its own target: the filter only
        // watches.
        return QObject::eventFilter(watched, event);
    }

private:
    CMainFrame &m_frame;
};

namespace {

// The toolbar's buttons, by command; 0 is a separator.
constexpr platform::WParam kToolBarCommands[] = {
    cmd::PrintPage, 0, cmd::Settings, 0, cmd::Unlock, cmd::Lock, 0, cmd::TimeoutButton, 0, cmd::HelpFinder,
};


} // namespace

// The indicators' icons are compiled into the app library, whose resources a static library
// must register itself.
static void initIndicatorIcons()
{
    // Q_INIT_RESOURCE has to be used outside any namespace, hence this free function instead of a
    // call inside the class's namespace scope.
    Q_INIT_RESOURCE(indicators);
}

CMainFrame::CMainFrame(Environment environment)
    : m_env(std::move(environment))
{
    initIndicatorIcons();
    // With no clock given, the steady clock is used, so m_lastInput and the input filter can
    // always call m_env.clock without a check.
    if (!m_env.clock)
        m_env.clock = [] { return Clock::now(); };
    m_lastInput = m_env.clock();

    // The configuration loads first because the log's file base, level and delete-after period all
    // come from it.
    m_pConfiguration = std::make_unique<CConfiguration>();
    m_pConfiguration->Load();
    m_pLog = std::make_unique<CLog>();
    m_pLog->Init(m_pConfiguration->GetLogFileBase(), static_cast<short>(m_pConfiguration->GetLogLevel()),
                 m_pConfiguration->GetLogDeleteAfter());
    // The log becomes the program-wide log before the first LogLine, which writes nothing while
    // m_pLog is null.
    SetAppLog(m_pLog.get());
    LogLine(1, "CMainFrame::CMainFrame", __LINE__, QStringLiteral("LogLevel=%1").arg(m_pConfiguration->GetLogLevel()));
    LogLine(1, "CMainFrame::CMainFrame", __LINE__,
            QStringLiteral("Torva version=%1").arg(QString::fromLatin1(m_strVersion)));

    m_strMaskLogo = m_pConfiguration->GetMaskLogo();
    m_strPrintLogo = m_pConfiguration->GetPrintLogo();
    m_strSplashLogo = m_pConfiguration->GetSplashLogo();
    m_strUrl = m_pConfiguration->GetUrl();

    LogConfiguration();

    // These program-wide registrations point back into this frame; the destructor withdraws each
    // one only while it still points here.
    SetFrameConfiguration(m_pConfiguration.get());
    // The lambda captures this, which is why the destructor clears the source again together with
    // the configuration.
    SetFrameAutomatSource([this] { return m_automat.Get(); });
    SetTranslationHost(this);
    m_pInputWatch = std::make_unique<CInputWatch>(*this);
}

CMainFrame::~CMainFrame()
{
    // The view, the page host and the pages tell the frame they go: they go while it is whole.
    delete takeCentralWidget();
    // The filter goes before anything else is torn down, so no late input writes into a frame
    // being destroyed.
    m_pInputWatch.reset();
    SetMainWindow(nullptr, platform::WindowHandle::None);
    SetAppMainWindow(platform::WindowHandle::None);
    if (MainFrameServices() == this)
        SetMainFrameServices(nullptr);
    if (FrameConfiguration() == m_pConfiguration.get()) {
        SetFrameConfiguration(nullptr);
        SetFrameAutomatSource({});
    }
    if (LogHost() == m_pLogHost.get())
        SetLogHost(nullptr);
    if (TranslationHost() == this)
        SetTranslationHost(nullptr);
    // The device objects go before the broker their sequences talk to, the log last.
    m_pLoginDlg.reset();
    // The device object is cleared before the Qad query ends and before the broker, which its
    // sequences may still use; the log goes last so every earlier step can still write to it.
    m_automat.Clear();
    _EndQadQuery();
    m_pPingHul.reset();
    m_pErrorHandler.reset();
    SetAppLog(nullptr);
}

// The window handle must exist here, which is why these registrations and the log host are made
// now and not in the constructor.
bool CMainFrame::OnCreate()
{
    SetMainWindow(this, handle());
    SetAppMainWindow(handle());
    SetMainFrameServices(this);
    m_pLogHost = std::make_unique<CFrameLogHost>();
    SetLogHost(m_pLogHost.get());

    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    m_pConfiguration->GetWindowRect(x, y, width, height);
    setGeometry(x, y, width, height);
    setWindowTitle(res::stringText(57344));

    CreateMenuBar();
    CreateToolBar();
    CreateStatusBar();
    CreateLogo();
    // Only the disk-space timer starts with the window; the frame's other timers are started
    // elsewhere.
    StartFrameTimer(TIMERID_DISKSPACE);

    m_bTimeout = false;
    // The environment's link settings are copied and only the password hash start is replaced by
    // the configuration's value.
    hul::LinkSettings settings = m_env.linkSettings;
    settings.passwordHashStart = static_cast<std::uint16_t>(m_pConfiguration->GetPasswordHashStart());
    m_pErrorHandler = std::make_unique<CErrorHandler>(m_env.linkFactory, settings);
    // Puts the device-state register into its reset state, as if a device-state message had
    // arrived with value 0.
    OnDeviceType(0, device_state::Reset);
    // Told once the window is up, so the message box has the program behind it.
    if (const QString damaged = m_pConfiguration->DamagedSettingsText(); !damaged.isEmpty())
        QTimer::singleShot(0, this, [this, damaged] { LogLine(1, "CMainFrame::OnCreate", __LINE__, damaged, true); });
    return true;
}

void CMainFrame::CreateToolBar()
{
    m_pToolBar = new CToolBarTorva(this);
    m_pToolBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
    // Each table entry gives one button, and a 0 gives a separator, so the leading entries give
    // Print, a separator, then Settings.
    for (const platform::WParam id : kToolBarCommands) {
        if (id == 0) {
            m_pToolBar->addSeparator();
            continue;
        }
        auto *action = new QAction(res::stringText(static_cast<unsigned>(id)), m_pToolBar);
        // The command id stored on the action is what CommandAction and UpdateCommandUI look up
        // later.
        CToolBarTorva::SetCommandId(action, static_cast<unsigned>(id));
        m_commandActions.emplace_back(action);
        // A click goes through WM_COMMAND into windowProc and OnCommand, the same route as any
        // other command.
        connect(action, &QAction::triggered, this,
                [this, id] { platform::sendMessage(handle(), WM_COMMAND, id, 0); });
        m_pToolBar->addAction(action);
    }
}

void CMainFrame::CreateStatusBar()
{
    // The indicators sit in panes 0 to 4; the message pane stretches behind them. The class
    // library's keyboard-lock panes have no counterpart here.
    m_pStatusBar = new CStatusBarExt(this, handle());
    setStatusBar(m_pStatusBar);
    // Five indicator ids plus a trailing 0 give six panes; the last one is the message pane that
    // takes the stretch.
    std::vector<unsigned> panes(kIndicatorPanes.begin(), kIndicatorPanes.end());
    panes.push_back(0);
    m_pStatusBar->SetIndicators(panes);
    m_pStatusBar->SetPaneStretch(CStatusBarExt::kMessagePane);
}

void CMainFrame::CreateLogo()
{
    m_pLogo = new CLogo(this, handle());
    // A splash logo that fails to load is only logged; the logo is still positioned.
    if (m_pLogo->LoadBitmap(m_strSplashLogo))
        m_pLogo->update();
    else
        LogLine(1, "MainFrm", __LINE__, QStringLiteral("Bitmap was not loaded: '%1'").arg(m_strSplashLogo));
    m_pLogo->RecalcPosition();
}

void CMainFrame::resizeEvent(QResizeEvent *event)
{
    // The base class resizes first, so the logo is placed against the new geometry.
    QMainWindow::resizeEvent(event);
    if (m_pLogo)
        m_pLogo->RecalcPosition();
}

bool CMainFrame::CreateWaitDlg()
{
    // A second call reuses the indicator already made.
    if (m_pWaitDlg)
        return true;
    try {
        m_pWaitDlg = new CWaitForEnd(this, m_strSplashLogo);
    } catch (const std::exception &) {
        m_pWaitDlg = nullptr;
        return false;
    }
    m_pWaitDlg->hide();
    // The log host gets the busy indicator so it can show it while entries are written.
    m_pLogHost->SetWaitDialog(m_pWaitDlg);
    return true;
}

void CMainFrame::SetDialogSheet(CDialogSheet *dialogSheet, CChildPropertySheet *sheet)
{
    m_pDialogSheet = dialogSheet;
    m_pSheet = sheet;
}

void CMainFrame::SetCommandTargets(ICommandTarget *view, ICommandTarget *app)
{
    m_pViewCommands = view;
    m_pAppCommands = app;
}

void CMainFrame::SetAutomat(std::unique_ptr<CAutomat> automat)
{
    m_automat.Set(std::move(automat));
}

// The device object is retired, not destroyed, so GetAutomat can still hand it to threads that
// still use it; the first-init list, the forced device type and the broker's exclusive mode are
// reset with it. Always answers 0.
int CMainFrame::DeleteAutomat()
{
    m_automat.Retire();
    m_pFirstInitParamArray.reset();
    m_pConfiguration->SetForcedType(0);
    if (m_pErrorHandler)
        m_pErrorHandler->SetExclusive(false);
    return 0;
}

platform::LResult CMainFrame::OnDeviceType(platform::WParam value, platform::LParam operation)
{
    return m_register.Apply(value, operation);
}

platform::LResult CMainFrame::windowProc(platform::Message &message)
{
    // Every message handled here queues at most one command update for the next turn of the loop.
    ScheduleCommandUpdate();
    switch (message.id) {
    case WM_DEVICESTATE:
        return OnDeviceType(message.wParam, message.lParam);
    case WM_QUERYDEVICE:
        return OnQueryDevice(message.wParam, message.lParam);
    case WM_PINGHUL:
        return OnPingHul(message.wParam, message.lParam);
    case WM_LOGINDLG:
        return OnLoginDlg(message.wParam, message.lParam);
    case WM_DATAREADY:
        return OnDataReady(message.wParam);
    case WM_PARAMTREE:
        return OnParamTree(message.lParam);
    case WM_FIRSTINIT:
        return OnFirstInitDone(message);
    case WM_FIRSTINITSHOW:
        return OnFirstInitShow();
    case WM_CONNSTATE:
        return OnAutomatState(message.wParam);
    case WM_PERIODICPWD:
        return OnPeriodicPwd(message.wParam, message.lParam);
    case WM_HULERROR:
        return OnHulError(message);
    case WM_COMMINTERRUPT:
        return OnCommInterrupt(message.wParam);
    case WM_CHANGEDPASSWORD:
        return OnChangedPassword();
    case WM_EXCLUSIVE:
        return OnExclusive(message.wParam);
    case WM_SEQLOG:
        return OnSeqLog(message);
    case WM_PERIODICDATA:
        return OnPeriodicData(message.wParam, message.lParam);
    case WM_TRENDRUNS:
        return OnTrendRuns(message.wParam);
    case WM_TRIGRUNS:
        return OnTrigRuns(message.wParam);
    case WM_COMMAND:
        return OnCommand(message.wParam);
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_CLOSE:
        OnClose();
        return 0;
    case WM_ISCLOSEREQUEST:
        return OnIsBusy();
    case WM_ERROR:
        return OnError(message.wParam, message.lParam);
    case WM_ERRORINVERS:
        return OnErrorInvers();
    case WM_LOCK:
        return OnLock(message.lParam);
    case WM_UNLOCK:
        return OnUnlock(message.lParam);
    case WM_REFRESHCURRENTPHASE:
        return OnRefreshCurrentPhase(message);
    case WM_LOCKDONE:
        return OnLockDone(message.wParam);
    case WM_GETFRAMEFLAG:
        // 1 while the parameter lock is held, else 0.
        return m_bLocked ? 1 : 0;
    case WM_TESTPHASE:
        return OnTestPhase(message);
    case WM_ACTFUELCHNG:
        return OnActFuelChng();
    case WM_ACTFUELSDATA:
        return OnActFuelSData();
    case WM_ALLPGLNG:
        return OnAllPgLng();
    case WM_SYNCHQEN:
        return OnSynchQen(message.wParam);
    case WM_BLOCKTEXT:
        return OnAutomatText(message);
    case WM_CONFIGFLAGS:
        return OnBlocksGenerated(message.lParam);
    case WM_FOCUSCHANGED:
        return OnFocusStat();
    case WM_UPDATESTATE:
        return OnUpdateMenus(message.wParam);
    case WM_LANGUAGE:
        return OnLanguage();
    case WM_SETMESSAGESTRING:
        return OnSetMessageString(message);
    case WM_POPMESSAGESTRING:
        return OnPopMessageString();
    case WM_BKPRSTBUSY:
        return OnBkpRstRunning(message.wParam);
    case WM_VIEWSIZE:
        // wParam carries the view's top and lParam its left.
        m_nViewTop = static_cast<int>(message.wParam);
        m_nViewLeft = static_cast<int>(message.lParam);
        return 0;
    default:
        // These ids are obtained at run time, not constants, so they cannot be case labels and are
        // compared here instead.
        if (message.id == QadQueryMessage())
            return OnQadQuery(message.wParam, message.lParam);
        if (message.id == logoClickMessage()) {
            OpenLogoUrl(m_strUrl);
            return 0;
        }
        return platform::MessageWindow::windowProc(message);
    }
}

platform::LResult CMainFrame::OnCommand(platform::WParam id)
{
    // The view gets each command first, then the application object; the first that claims it ends
    // the routing.
    if (m_pViewCommands && m_pViewCommands->OnCommand(id))
        return 0;
    if (m_pAppCommands && m_pAppCommands->OnCommand(id))
        return 0;
    // Posted, not sent, so the close runs after the current command has returned; unclaimed ids
    // other than these two are ignored, and the answer is always 0.
    if (id == cmd::AppExit)
        platform::postMessage(handle(), WM_CLOSE, 0, 0);
    else if (id == cmd::HelpFinder)
        WinHelp();
    return 0;
}

QAction *CMainFrame::CommandAction(platform::WParam id) const
{
    // A linear search; an action already deleted shows up as a null QPointer and is skipped.
    for (QAction *action : m_commandActions) {
        if (action && CToolBarTorva::CommandId(action) == id)
            return action;
    }
    return nullptr;
}

void CMainFrame::ScheduleCommandUpdate()
{
    // The class library updates its command states when the loop falls idle; once per turn of
    // the loop after the frame handled something is as often as anything can change.
    if (m_bUpdatePending)
        return;
    m_bUpdatePending = true;
    QTimer::singleShot(0, this, [this] { UpdateCommandUI(); });
}

void CMainFrame::UpdateCommandUI()
{
    // The handlers ask the frame itself (WM_EXCLUSIVE): what the frame handles for them changes
    // no command, and must not schedule the next update, or the updates would follow each
    // other for ever.
    m_bUpdatePending = true;
    for (QAction *action : m_commandActions) {
        if (!action)
            continue;
        const platform::WParam id = CToolBarTorva::CommandId(action);
        // A negative answer means no opinion: the application object is asked first, then the
        // view. If the application answers -1 and the view 0, the command is greyed; if both
        // answer -1, the action keeps its state.
        int enabled = m_pAppCommands ? m_pAppCommands->OnUpdateCommand(id) : -1;
        if (enabled < 0 && m_pViewCommands)
            enabled = m_pViewCommands->OnUpdateCommand(id);
        if (enabled >= 0)
            action->setEnabled(enabled != 0);
    }
    m_bUpdatePending = false;
}

tTableSources CMainFrame::TableSources() const
{
    return TableSourcesOf(*m_pConfiguration);
}

void CMainFrame::SetTableCrcOk(int which, bool ok)
{
    (which == kParameterTable ? m_bParaInfoCrcOk : m_bLanguageCrcOk) = ok;
}

void CMainFrame::SetHelpFile(const QString &path)
{
    m_strHelpFile = path;
}

void CMainFrame::CloseProgram()
{
    // The flag is set before the close is posted, so the close handler already sees that the
    // program itself asked to end.
    m_bClosing = true;
    platform::postMessage(handle(), WM_CLOSE, 0, 0);
}

int CMainFrame::LogLine(int level, const char *source, int line, const QString &text, bool show, unsigned style,
                        bool keepBusy)
{
    // The source name is read as Latin-1; without a log the entry is dropped and 0 answered, as
    // for an entry not shown.
    return m_pLog ? m_pLog->WriteEntry(show, style, level, QString::fromLatin1(source), line, text, keepBusy) : 0;
}

platform::WindowHandle CMainFrame::PageHandle(int tab) const
{
    // Without a page host there is no page window to hand out.
    return m_pDialogSheet ? m_pDialogSheet->PageHandle(tab) : platform::WindowHandle::None;
}

void CMainFrame::ShowWait(const QString &text, bool show)
{
    // Does nothing until CreateWaitDlg has succeeded.
    if (m_pWaitDlg)
        m_pWaitDlg->ShowWait(text, show);
}

void CMainFrame::HideWait()
{
    // Hiding passes an empty text along with show set to false.
    ShowWait(QString(), false);
}

bool CMainFrame::IsLoginOnline()
{
    // Without a login dialog the program counts as neither online nor started offline.
    return m_pLoginDlg && m_pLoginDlg->IsOnline();
}

bool CMainFrame::IsOfflineStart()
{
    return m_pLoginDlg && m_pLoginDlg->IsOfflineStart();
}

void CMainFrame::SetOfflineFile(const QString &path)
{
    // Without a login dialog the file is not passed on.
    if (m_pLoginDlg)
        m_pLoginDlg->SetDataFile(path);
}

platform::WindowHandle CMainFrame::LoginDialog()
{
    return m_pLoginDlg ? m_pLoginDlg->Handle() : platform::WindowHandle::None;
}

int CMainFrame::LoginLevel() const
{
    // Level 0 is the answer while there is no login dialog.
    return m_pLoginDlg ? m_pLoginDlg->GetLevel() : 0;
}
