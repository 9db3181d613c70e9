// The program-module page: the module's actions Restore, Backup and OEM Backup, requested
// through parameter 60, and what follows their end.
#include "pages/params/pm_dlg.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/params/pm_module.h"
#include "pages/params/pm_oem_dlg.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"
#include "ui/main_window.h"

#include <QPlainTextEdit>
#include <QTimer>

namespace {

// Text ids handed to TranslateText; kCannotExecute serves every refusal except a running trend,
// which has its own text.
constexpr unsigned kCannotExecute = 396;
constexpr unsigned kConfirmRestore = 65420;
constexpr unsigned kConfirmBackup = 65421;
constexpr unsigned kTrendingRunning = 65422;
constexpr unsigned kStartFailed = 65423;
constexpr unsigned kActionInitiated = 65424;
constexpr unsigned kUpdatingStatus = 65425;

// Builds a one-byte write to parameter 60 at the action's index. For example, Restore with 0x01
// gives index pm_module::Restore and an sValue of length 1 holding the byte 1; OEM Backup puts the
// chosen number in that byte instead.
CParamData actionRequest(int index, std::uint8_t value)
{
    CParamData request;
    request.nParNr = 60;
    request.nParIdx = index;
    request.sValue = CStringB(1, static_cast<char>(value));
    return request;
}

} // namespace

// The checks run in a fixed order and the first that fails decides the message. A missing main
// window refuses silently, a running trend shows a level-2 note, link activity and the remaining
// rules show kCannotExecute.
bool CPMDlg::IsPMActionAllowed(int kind)
{
    static const char source[] = "CPMDlg::IsPMActionAllowed";
    if (MainWindowHandle() == platform::WindowHandle::None)
        return false;
    if (m_frame.IsTrendRunning()) {
        Show(2, source, __LINE__, TranslateText(kTrendingRunning));
        return false;
    }
    if (m_frame.IsLinkActivity()) {
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return false;
    }
    // The buttons' own rules hold for every way in, and one action runs at a time.
    const auto automat = FrameAutomat();
    if (m_bAction || !automat || !pm_module::HasProgramModule(*automat)
        || !pm_module::IsActionEnabled(kind, UserLevel(), m_nPMStatus)) {
        LogEntry(1, source, __LINE__,
                 QStringLiteral("Action %1 refused: running=%2 level=%3 status=%4")
                     .arg(kind)
                     .arg(m_bAction ? 1 : 0)
                     .arg(UserLevel())
                     .arg(m_nPMStatus));
        Show(0, source, __LINE__, TranslateText(kCannotExecute));
        return false;
    }
    return true;
}

// Only the YES button of the confirmation sends the request; any other answer just logs and
// returns.
void CPMDlg::OnBnClickedBtnRestore()
{
    if (MainWindowHandle() == platform::WindowHandle::None)
        return;
    if (!IsPMActionAllowed(pm_module::Restore))
        return;
    static const char source[] = "CPMDlg::OnBnClickedBtnRestore";
    if (Show(2, source, __LINE__, TranslateText(kConfirmRestore), MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        LogEntry(4, source, __LINE__, QStringLiteral("NO, skip doing Restore"));
        return;
    }
    LogEntry(4, source, __LINE__, QStringLiteral("YES, do Restore"));
    CParamData request = actionRequest(pm_module::Restore, 0x01);
    RunAction(pm_module::Restore, request, "Restore");
}

void CPMDlg::OnBnClickedBtnBackup()
{
    if (MainWindowHandle() == platform::WindowHandle::None)
        return;
    static const char source[] = "CPMDlg::OnBnClickedBtnBackup";
    if (!IsPMActionAllowed(pm_module::Backup)) {
        LogEntry(1, source, __LINE__, QStringLiteral("ERROR: Backup not allowed"));
        return;
    }
    if (Show(2, source, __LINE__, TranslateText(kConfirmBackup), MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        LogEntry(4, source, __LINE__, QStringLiteral("NO, skip doing Backup"));
        return;
    }
    LogEntry(4, source, __LINE__, QStringLiteral("YES, do Backup"));
    CParamData request = actionRequest(pm_module::Backup, 0x01);
    RunAction(pm_module::Backup, request, "Backup");
}

// There is no main-window check of its own here; IsPMActionAllowed makes it first. The dialog gets
// the ASN box's current text and the module identity.
void CPMDlg::OnBnClickedBtnOemb()
{
    static const char source[] = "CPMDlg::OnBnClickedBtnOemb";
    if (!IsPMActionAllowed(pm_module::OemBackup)) {
        LogEntry(1, source, __LINE__, QStringLiteral("ERROR: OEM Backup not allowed"));
        return;
    }
    CPmOemDlg dialog(m_pAsn->text(), m_strPmIdent, this);
    // Cancel and an empty answer both end here, so the request is never built from an empty
    // string.
    if (dialog.DoModal() != IDOK || dialog.Result().isEmpty()) {
        LogEntry(4, source, __LINE__, QStringLiteral("NO, skip doing OEM Backup"));
        return;
    }
    LogEntry(4, source, __LINE__, QStringLiteral("YES, do OEM Backup"));
    // The dialog answers only numbers the module takes (70 to 99).
    CParamData request = actionRequest(pm_module::OemBackup, static_cast<std::uint8_t>(dialog.Result().toInt()));
    RunAction(pm_module::OemBackup, request, "OEM Backup");
}

// m_nActionKind is set only after a successful start, so a failed start leaves the previous kind
// in place. ShowActionMsg(1) then names the action just started.
void CPMDlg::RunAction(int kind, CParamData &request, const char *what)
{
    static const char source[] = "CPMDlg::RunAction";
    if (!StartPMAction(request)) {
        LogEntry(1, source, __LINE__, QStringLiteral("ERROR: Failed start %1").arg(QLatin1String(what)));
        return;
    }
    LogEntry(4, source, __LINE__, QStringLiteral("%1 started ok").arg(QLatin1String(what)));
    m_nActionKind = kind;
    ShowActionMsg(1);
}

// The description is captured at the start, so later typing in the box does not change what this
// action's history entry records. m_bAction and the navigation lock are set before the device
// object is asked. If the start fails, both are undone and the buttons are enabled again.
bool CPMDlg::StartPMAction(CParamData &request)
{
    static const char source[] = "CPMDlg::StartPMAction";
    const auto automat = FrameAutomat();
    if (MainWindowHandle() == platform::WindowHandle::None || !automat)
        return false;
    m_strDescription = m_pDescription->toPlainText();
    request.MakeInverse();
    m_bLogin = false;
    m_bAction = true;
    m_frame.LockNavigation(true, PageIndex);
    // An empty value is logged as 0 rather than read past its end.
    const int firstByte = request.sValue.isEmpty() ? 0 : static_cast<std::uint8_t>(request.sValue[0]);
    LogEntry(4, source, __LINE__,
             QString::asprintf("Starting PM Action %d[%d]=%x\n", request.nParNr, request.nParIdx, firstByte));
    // The end of the action comes back later to this page's handle as WM_ACTIONCOMPLETED, which
    // leads to OnActionCompleted.
    if (automat->StartPMAction(handle(), WM_ACTIONCOMPLETED, request)) {
        EnableActionButtons(false);
        LogEntry(3, source, __LINE__, QStringLiteral("PM Action started."));
        return true;
    }
    Show(1, source, __LINE__, TranslateText(kStartFailed));
    m_bAction = false;
    m_frame.LockNavigation(false, 0);
    EnableActionButtons(true);
    return false;
}

// Kind 1 formats the translated "initiated" text with the action's name, and kind 2 uses the
// "updating" text. Kind 0 passes an empty text with false, which takes the wait display down.
void CPMDlg::ShowActionMsg(int kind)
{
    QString text;
    if (kind == 1)
        text = QString::asprintf(TranslateText(kActionInitiated).toLocal8Bit().constData(),
                                 GetActionText(m_nActionKind).toLocal8Bit().constData());
    else if (kind == 2)
        text = TranslateText(kUpdatingStatus);
    m_frame.ShowWait(text, kind != 0);
    LogEntry(4, "CPMDlg::ShowActionMsg", __LINE__, text);
}

// Returns true only when a failure was shown; a success code shows nothing.
bool CPMDlg::ShowResultIfFailed()
{
    if (pm_module::IsSuccess(m_nResultCode))
        return false;
    Show(1, "PMDlg", __LINE__, GetResultText(m_nResultCode));
    return true;
}

// The value that came with the action's end goes through OnParamRefresh under the mark
// ActionValue. The code checked next is whatever that call leaves in m_nResultCode.
platform::LResult CPMDlg::OnActionCompleted(CParamData *data)
{
    static const char source[] = "CPMDlg::OnActionCompleted";
    m_bResultPending = true;
    m_bP119Received = false;
    if (data) {
        OnParamRefresh(data, ActionValue);
    } else {
        // A start the device refused answers without a value: the action has no result.
        m_bResultPending = false;
        m_nResultCode = -1;
    }
    // On success the next step is posted rather than called, so this handler returns before P101
    // is requested. Every other case posts step 1, which goes straight to FinishAction.
    if (pm_module::IsSuccess(m_nResultCode) && data) {
        m_bSuccessFollowUp = true;
        ShowActionMsg(2);
        platform::postMessage(handle(), WM_NEXTSTEP, static_cast<platform::WParam>(-1), 0);
        LogEntry(2, source, __LINE__, QStringLiteral("Starting PM status update..."));
    } else {
        platform::postMessage(handle(), WM_NEXTSTEP, 1, 0);
        LogEntry(2, source, __LINE__, QStringLiteral("Do nothing after error..."));
    }
    return -1;
}

// Steps -1 and 0 only ask the frame for a value addressed to this page. Only step 1 ends the
// action, and any other step is ignored.
platform::LResult CPMDlg::OnWaitForPMStatusUpdate(platform::WParam step)
{
    static const char source[] = "CPMDlg::OnWaitForPMStatusUpdate";
    if (MainWindowHandle() == platform::WindowHandle::None)
        return -1;
    switch (static_cast<platform::LParam>(step)) {
    case -1:
        m_frame.GetParamValue(handle(), 101, 0);
        LogEntry(4, source, __LINE__, QStringLiteral("Reading P101..."));
        break;
    case 0:
        m_frame.GetParamValue(handle(), 119, 0);
        LogEntry(4, source, __LINE__, QStringLiteral("Reading P119..."));
        break;
    case 1:
        FinishAction();
        break;
    default:
        break;
    }
    return 0;
}

// The order matters: the wait display is hidden, the entry is added and a failure is shown before
// the file is saved. m_bAction is cleared last, so the entry still belongs to the running action.
void CPMDlg::FinishAction()
{
    static const char source[] = "CPMDlg::FinishAction";
    // Only the end of a running action writes an entry; a late step finds none.
    if (!m_bAction)
        return;
    m_bSuccessFollowUp = false;
    ShowActionMsg(0);
    AddHistoryEntry();
    ShowResultIfFailed();
    SaveHistory();
    m_bAction = false;
    LogEntry(4, source, __LINE__, QStringLiteral("Finishing PM status update..."));
    // After Backup or OEM Backup the page is released and OnTimer starts a read at once instead of
    // waiting for the next tick.
    if (m_nActionKind != pm_module::Restore) {
        EnableActionButtons(true);
        m_frame.LockNavigation(false, 0);
        LogEntry(4, source, __LINE__, QStringLiteral("Restoring controls..."));
        OnTimer();
        return;
    }
    // A failed Restore releases the page without a new start-up.
    if (!pm_module::IsSuccess(m_nResultCode)) {
        EnableActionButtons(true);
        m_frame.LockNavigation(false, 0);
        LogEntry(2, source, __LINE__, QStringLiteral("Recovering after error..."));
        return;
    }
    // After a successful Restore the buttons stay off. When m_bLogin is set, the close runs from
    // the event loop after this method returns; in both cases the main window is asked for a new
    // start-up tagged with LoginCaller.
    if (m_bLogin) {
        QTimer::singleShot(0, this, &CPMDlg::OnBnClickedClose);
        LogEntry(4, source, __LINE__, QStringLiteral("Starting new login..."));
    } else {
        LogEntry(4, source, __LINE__, QStringLiteral("Reinitializing..."));
    }
    // The new start-up sets the tabs itself; the menus must not stay locked behind it.
    m_frame.LockNavigation(false, 0);
    platform::postMessage(MainWindowHandle(), WM_LOGINDLG, 4, LoginCaller);
}
