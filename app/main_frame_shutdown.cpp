// The frame's timers and its shutdown in stages: nothing that holds the link is cut off, the
// user keeps or drops unsaved values, the device is logged out, the sequences get their time,
// and a stage that hangs is ended by force.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace {

// Below this many free bytes logging and trending cannot go on.
constexpr qint64 kMinFreeBytes = 0x100000;
// A trace line of the shutdown: written only at a detailed log level.
constexpr int kTraceLevel = 111;

} // namespace

// Returns the smallest free byte count among the volumes it can read, or -1 when none is valid; a
// freeDiskBytes hook in m_env, when set, replaces the whole measurement. With 5 GB free on the
// working folder's disk and 800 MB on the log's, the result is the 800 MB figure.
qint64 CMainFrame::FreeDiskBytes() const
{
    if (m_env.freeDiskBytes)
        return m_env.freeDiskBytes();
    // The disks of the log's folder and of the working folder with the data, backup and record
    // folders below it: the fuller one counts.
    QStringList folders{QDir::currentPath()};
    if (m_pLog && !m_pLog->GetFilePath().isEmpty())
        folders << QFileInfo(m_pLog->GetFilePath()).absolutePath();
    // -1 means nothing measured yet; the first valid volume replaces it, and it stays -1 only when
    // every volume is invalid.
    qint64 least = -1;
    for (const QString &folder : folders) {
        const QStorageInfo storage(folder);
        if (!storage.isValid())
            continue;
        const qint64 available = storage.bytesAvailable();
        if (least < 0 || available < least)
            least = available;
    }
    return least;
}

// Arms the window timer for one of four ids, with its period taken from m_env.times; any other id
// returns without arming anything. The close and unlock ids are kept in m_nCloseTimer and the kill
// id in m_nKillTimer, which CloseOnline reads so it does not restart a running kill timer.
void CMainFrame::StartFrameTimer(std::uintptr_t id)
{
    const tFrameTimes &times = m_env.times;
    std::chrono::milliseconds period{0};
    switch (id) {
    case TIMERID_CLOSE:
        period = times.close;
        m_nCloseTimer = id;
        break;
    case TIMERID_UNLOCK:
        period = times.unlock;
        m_nCloseTimer = id;
        break;
    case TIMERID_DISKSPACE:
        period = times.diskSpace;
        break;
    case TIMERID_KILL:
        period = times.kill;
        m_nKillTimer = id;
        break;
    default:
        return;
    }
    platform::setWindowTimer(handle(), id, period);
}

// Clearing m_nKillTimer to 0 is what lets CloseOnline arm the timer afresh at a later stage.
void CMainFrame::StopKillTimer()
{
    platform::killWindowTimer(handle(), TIMERID_KILL);
    m_nKillTimer = 0;
}

void CMainFrame::Trace(const QString &text)
{
    if (m_pLog)
        m_pLog->WriteSeqLog(text.toLatin1(), kTraceLevel);
}

// Each one-shot id kills its own timer before acting, so it fires once; the disk-space timer keeps
// running and checks on every tick.
void CMainFrame::OnTimer(std::uintptr_t id)
{
    const char *source = "CMainFrame::OnTimer";
    switch (id) {
    case TIMERID_CLOSE:
        LogLine(0, source, __LINE__, QStringLiteral("CMainFrame::OnTimer - TIMERID_CLOSE"));
        platform::killWindowTimer(handle(), TIMERID_CLOSE);
        // With m_bSeqsEnded set, the WM_CLOSE posted next skips the unsaved-point and
        // unsaved-parameter questions and the logout in CloseOnline, and OnClose closes the window
        // instead of waiting again.
        m_bSeqsEnded = true;
        platform::postMessage(handle(), WM_CLOSE, 0, 0);
        Trace(QStringLiteral("OnTimer: TIMERID_CLOSE tick"));
        break;
    case TIMERID_UNLOCK:
        // The device did not answer the parameter lock in time.
        LogLine(0, source, __LINE__, QStringLiteral("CMainFrame::OnTimer - TIMERID_UNLOCK"));
        platform::killWindowTimer(handle(), TIMERID_UNLOCK);
        if (m_automat.Current())
            platform::sendMessage(handle(), WM_EXCLUSIVE, 0, 0);
        break;
    case TIMERID_LOGIN:
        LogLine(0, source, __LINE__, QStringLiteral("CMainFrame::OnTimer - TIMERID_LOGIN"));
        platform::killWindowTimer(handle(), TIMERID_LOGIN);
        // On a login timeout the error handler's link is closed, the login dialog's delete-automat
        // flag is set, and the pending device query is posted again with the stored window and
        // message.
        if (m_pErrorHandler)
            m_pErrorHandler->ComClose();
        if (m_pLoginDlg)
            m_pLoginDlg->SetDeleteAutomat(true);
        platform::postMessage(handle(), WM_QUERYDEVICE, platform::toWParam(m_pQueryWnd), m_nQueryMsg);
        HideWait();
        break;
    case TIMERID_DISKSPACE:
        LogLine(0, source, __LINE__, QStringLiteral("CMainFrame::OnTimer - TIMERID_DISKSPACE"));
        CheckDiskSpace();
        break;
    case TIMERID_KILL:
        LogLine(0, source, __LINE__, QStringLiteral("CMainFrame::OnTimer - TIMERID_KILL"));
        // The forced end: the timer is stopped first so it cannot tick again, and CloseWindow
        // skips every remaining stage. A failed PublishProcessId is only logged.
        StopKillTimer();
        PublishProcessId();
        CloseWindow();
        break;
    default:
        break;
    }
}

// True only when the hook exists and reports success; a missing hook returns false without
// logging.
bool CMainFrame::PublishProcessId()
{
    if (!m_env.publishProcessId)
        return false;
    if (m_env.publishProcessId())
        return true;
    LogLine(1, "CMainFrame::PublishProcessId", __LINE__,
            QStringLiteral("The process id could not be written: should this shutdown hang, the next start cannot end it."));
    return false;
}

// m_bDiskSpaceOk latches the warning: a shortage warns and stops a running trend once, and only a
// reading above the limit, or -1, re-arms it. With exactly kMinFreeBytes free, the test available
// > kMinFreeBytes fails, so that counts as a shortage.
void CMainFrame::CheckDiskSpace()
{
    const qint64 available = FreeDiskBytes();
    if (available < 0 || available > kMinFreeBytes) {
        m_bDiskSpaceOk = true;
        return;
    }
    if (!m_bDiskSpaceOk)
        return; // warned once per shortage
    m_bDiskSpaceOk = false;
    LogLine(1, "MainFrm", __LINE__, TranslateText(418), true);
    if (auto *trending = PageAs<ITrendingPageServices>(kTrendingTab); trending && trending->IsTrendRunning())
        trending->StopTrend(true, true);
}

platform::LResult CMainFrame::OnIsBusy() const
{
    return (m_bClosing || m_bDisconnecting) ? 1 : 0;
}

// Online, CloseOnline must return true before anything else happens; a false return leaves the
// window open. After that the window rectangle is saved and, unless the sequences have ended, the
// close timer is armed, and its tick posts WM_CLOSE so this method runs a second time.
void CMainFrame::OnClose()
{
    Trace(QStringLiteral("OnClose entering"));
    if (m_pLoginDlg && m_pLoginDlg->IsOnline() && !CloseOnline())
        return;

    // The rectangle the start restores (Qt's geometry, without the frame around it): the window
    // opens again where it was closed.
    const QRect window = geometry();
    // A left or top of 0 or below is not stored, so the configuration keeps its previous
    // rectangle: left 0, top 120 saves nothing.
    if (window.left() > 0 && window.top() > 0) {
        m_pConfiguration->SetWindowRect(window.left(), window.top(), window.width(), window.height());
        m_pConfiguration->WriteRegistry();
    }
    PublishProcessId();
    m_bClosing = true;
    if (m_bSeqsEnded) {
        LogLine(0, "CMainFrame::OnClose", __LINE__, QStringLiteral("Normal termination."));
        StopKillTimer();
        CloseWindow();
        return;
    }
    StartFrameTimer(TIMERID_CLOSE);
    ShowWait(TranslateText(301), true);
    Trace(QStringLiteral("OnClose: Exit - waiting for Seq's shutt down"));
}

// Returns true only when every stage lets the close go on, in this order: no link activity, no
// running trend or the user stops it, the coupling page's close done and no unsaved point, no
// unsaved parameter, and logout sent or not needed. Once m_bLogoutSent is set, the later pass
// skips the questions. The kill timer is stopped while a question is open.
bool CMainFrame::CloseOnline()
{
    const char *source = "CMainFrame::OnClose";
    // A running kill timer is not restarted, so repeated passes keep the first deadline.
    if (!m_nKillTimer) {
        StartFrameTimer(TIMERID_KILL);
        Trace(QStringLiteral("OnClose: TIMERID_KILL started"));
    }
    ShowWait(TranslateText(301), true);

    // While m_bLinkActivity is set and no logout has gone out, the close is refused, and the kill
    // timer is stopped so it cannot force the end later.
    if (m_bLinkActivity && !m_bLogoutSent) {
        LogLine(1, source, __LINE__, TranslateText(396), true);
        m_bClosing = false;
        StopKillTimer();
        HideWait();
        Trace(QStringLiteral("OnClose: Exit - B/R is running"));
        return false;
    }

    auto *trending = PageAs<ITrendingPageServices>(kTrendingTab);
    if (trending && trending->IsTrendRunning() && !m_bLogoutSent) {
        Trace(QStringLiteral("OnClose: Trending to file is running"));
        StopKillTimer(); // the question is not cut short
        // A no unlocks the tabs and drops the close; a yes stops the trend and arms the kill timer
        // again.
        if (AskYesNo(source, __LINE__, TranslateText(413)) != IDYES) {
            m_bClosing = false;
            LockTabs(false, 0);
            HideWait();
            Trace(QStringLiteral("OnClose: Exit - user kept Trending running"));
            return false;
        }
        trending->StopTrend(false, true);
        Trace(QStringLiteral("OnClose: User stopped Trending"));
        if (!m_nKillTimer)
            StartFrameTimer(TIMERID_KILL);
    }

    m_bCloseRequested = true;

    if (auto *coupling = PageAs<ICouplingPageServices>(kCouplingTab)) {
        if (!coupling->IsCloseDone() && !m_bLogoutSent) {
            // The page stops its work and closes the program again when it is done.
            platform::postMessage(PageHandle(kCouplingTab), WM_CLOSEUPDATES, 0, 0);
            m_bClosing = false;
            Trace(QStringLiteral("OnClose: Exit - Coupling close not done yet"));
            return false;
        }
        // m_bCouplingClosing marks that the point's save has been started, so the pass that
        // follows skips this question.
        if (!m_bCouplingClosing && !m_bSeqsEnded && coupling->FindChangedRow() >= 0 && !m_bLogoutSent) {
            Trace(QStringLiteral("OnClose: Exit - Couplig found unsaved point"));
            StopKillTimer();
            if (AskYesNo(source, __LINE__, TranslateText(428)) != IDYES) {
                m_bCouplingClosing = false;
                SelectTab(kCouplingTab);
                m_bClosing = false;
                LockTabs(false, 0);
                HideWait();
                Trace(QStringLiteral("OnClose: Exit - User want save Coupling point"));
                return false;
            }
            // The page closes the program when the device has taken the point.
            coupling->RestoreRowValues(false);
            coupling->SaveToRam(WM_CLOSEAPP);
            m_bCouplingClosing = true;
            if (!m_nKillTimer)
                StartFrameTimer(TIMERID_KILL);
            return false;
        }
    }

    // A yes lets the close go on without saving the parameters; a no returns to the
    // change-parameter tab.
    if (auto *changes = PageAs<IChangeParameterPageServices>(kChangeParameterTab);
        changes && !m_bSeqsEnded && changes->FindChangedRow() >= 0 && !m_bLogoutSent) {
        Trace(QStringLiteral("OnClose: Exit - ChangeParameter found unsaved parameter"));
        StopKillTimer();
        if (AskYesNo(source, __LINE__, TranslateText(429)) != IDYES) {
            m_bCouplingClosing = false;
            SelectTab(kChangeParameterTab);
            m_bClosing = false;
            LockTabs(false, 0);
            HideWait();
            Trace(QStringLiteral("OnClose: Exit - User want save parameter"));
            return false;
        }
        if (!m_nKillTimer)
            StartFrameTimer(TIMERID_KILL);
    }

    // Qad-family devices skip the logout. For the others, the first pass sends the password and
    // sets m_bLogoutSent, which lets the next pass through every earlier question.
    if (m_automat.Current() && !m_bLogoutSent && !m_bSeqsEnded
        && m_register.Family() != CDeviceStateRegister::FamilyQad) {
        Trace(QStringLiteral("OnClose: Logout started"));
        // The broker closes the frame again once the log-out password has gone out.
        if (m_pErrorHandler && !m_pErrorHandler->IsLogoutCompleted())
            m_pErrorHandler->SendPassword(true);
        m_bLogoutSent = true;
        LogLine(1, source, __LINE__, TranslateText(479));
        Trace(QStringLiteral("OnClose: Exit - Logout not done yet"));
        return false;
    }
    return true;
}

// Without a log object the answer is IDNO, so every question keeps the program open.
int CMainFrame::AskYesNo(const char *source, int line, const QString &text)
{
    return m_pLog ? m_pLog->WriteEntry(true, MB_YESNO, 1, QString::fromLatin1(source), line, text) : IDNO;
}

void CMainFrame::SelectTab(int tab)
{
    if (m_pSheet)
        m_pSheet->SetCurFocus(tab);
}

// m_bWindowClosing is set before close() so that closeEvent lets this close through instead of
// sending it back into the staged path.
void CMainFrame::CloseWindow()
{
    m_bWindowClosing = true;
    m_bClosing = true;
    HideWait();
    close();
}

// Only a close started by CloseWindow reaches QMainWindow; any other close is ignored and turned
// into a posted WM_CLOSE, which runs OnClose's stages.
void CMainFrame::closeEvent(QCloseEvent *event)
{
    if (m_bWindowClosing) {
        QMainWindow::closeEvent(event);
        return;
    }
    // The window's close button takes the staged road like the Exit command.
    event->ignore();
    platform::postMessage(handle(), WM_CLOSE, 0, 0);
}
