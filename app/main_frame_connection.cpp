// The state of the connection while a device is connected: the connection indicator and the
// connection-error notice, the periodic password with the inactivity log-out, link errors, the
// Qad line's events, the local log-out after a lost link, a changed password, exclusive mode
// and the log lines other parts hand over.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/dlg_conn_error.h"
#include "ui/prop_page.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {


// Value of m_nActivity that marks a running backup; only then does LogoutFiles delete the backup's
// files.
constexpr int kActivityBackup = 5;

// Does nothing for an empty path or a missing file, and ignores whether QFile::remove succeeds.
void removeIfExists(const QString &path)
{
    if (!path.isEmpty() && QFileInfo::exists(path))
        QFile::remove(path);
}

} // namespace

// The state arrives in wParam: 1 means connected, 0 means a connection error and shows the error
// notice, and any other value counts as off and also resets the error mode. A state equal to the
// stored one returns at once, so the indicator, notice and mode text are not redone.
platform::LResult CMainFrame::OnAutomatState(platform::WParam wParam)
{
    const int state = static_cast<int>(static_cast<platform::LParam>(wParam));
    // Repeated reports of the same state stop here.
    if (state == m_nConnState)
        return 0;
    m_nConnState = state;
    if (state == 1) {
        OnDeviceType(1, 5);
        SetIndicator(ConnectionIndicator, 313, QStringLiteral("Conn_ok"));
        if (m_pConnErrorDlg)
            m_pConnErrorDlg->hide();
    } else if (state == 0) {
        OnDeviceType(0, 5);
        SetIndicator(ConnectionIndicator, 315, QStringLiteral("Conn_err"));
        if (m_pConnErrorDlg)
            m_pConnErrorDlg->show();
    } else {
        OnDeviceType(0, 5);
        SetIndicator(ConnectionIndicator, 314, QStringLiteral("Conn_off"));
        SetErrorMode(0);
        if (m_pConnErrorDlg)
            m_pConnErrorDlg->hide();
    }
    // Gets the raw state, so values other than 0 and 1 reach it unchanged.
    ShowModeText(state);
    repaint();
    return 0;
}

// wParam selects the event. Cases 3 and -1 and any unknown value only update the indicator and
// return. Cases 1 and 2 go on to the inactivity check. An lParam of 99 forces the log-out even
// when the user is not idle long enough.
platform::LResult CMainFrame::OnPeriodicPwd(platform::WParam wParam, platform::LParam lParam)
{
    // Cast to the signed type so that the case -1 can match.
    const auto what = static_cast<platform::LParam>(wParam);
    switch (what) {
    case 3:
        SetIndicator(PeriodicPwdIndicator, 316, QStringLiteral("PwdOn"));
        return 0;
    case -1:
        CreateIndicator(PeriodicPwdIndicator, 316);
        LogLine(3, "CMainFrame::OnPeriodicPwd", __LINE__, TranslateText(65039));
        return 0;
    case 1:
        SetIndicator(PeriodicPwdIndicator, 316, QStringLiteral("PwdOff"));
        break;
    case 2:
        CreateIndicator(PeriodicPwdIndicator, 316);
        break;
    default:
        SetIndicator(PeriodicPwdIndicator, 316, QStringLiteral("PwdOff"));
        return 0;
    }

    // Users at level 0 are never timed out.
    if (!m_pLoginDlg || m_pLoginDlg->GetLevel() <= 0 || !m_pConfiguration || !m_pLoginDlg->IsOnline())
        return 0;
    // The limit is whole seconds, cut down by integer division: a wait-for of 3 and a period of
    // 20000 give 3 * 20000 / 1000 = 60.
    const unsigned limit =
        static_cast<unsigned>(m_pConfiguration->GetPingWaitFor() * m_pConfiguration->GetPingPeriod() / 1000);
    // Once m_bTimeout is set, later calls return here until SetTimeoutLock(false) clears it. The
    // only exception is lParam 99.
    if (lParam != 99 && (m_bTimeout || GetIdleSeconds() < limit))
        return 0;
    // The flag is set before the lock, so a second event during the log-out does not start it
    // again.
    m_bTimeout = true;
    // Page 0 is the tab kept enabled while everything else is locked.
    LockNavigation(true, 0);
    if (m_pDialogSheet) {
        m_pDialogSheet->SetPageMode(1);
        if (auto *coupling = m_pDialogSheet->PageAs<ICouplingPageServices>(kCouplingTab))
            coupling->SetCloseDone();
    }
    // Posted, not sent, so the login dialog is opened only after this handler has returned.
    platform::postMessage(handle(), WM_LOGINDLG, 1, 2);
    return 0;
}

// The difference is truncated to whole seconds. A clock that reads earlier than m_lastInput gives
// 0, not a wrapped unsigned value.
unsigned CMainFrame::GetIdleSeconds() const
{
    const auto idle = std::chrono::duration_cast<std::chrono::seconds>(m_env.clock() - m_lastInput).count();
    return idle > 0 ? static_cast<unsigned>(idle) : 0u;
}

// Turning the lock on locks menus and tabs only if they are not locked yet, keeping the active
// tab. Turning it off unlocks them when they are locked or when m_nLockPage is -1. The time-out
// command is usable only while the lock is off.
void CMainFrame::SetTimeoutLock(bool on)
{
    m_bTimeout = on;
    if (on) {
        // A lock page of -1 is the mark that lets LockNavigation(false, -1) and the off branch
        // here unlock even when m_bNavLocked is false.
        m_nLockPage = -1;
        if (!m_bNavLocked) {
            m_bNavLocked = true;
            LockMenus(true);
            m_bLocked = true;
            LockTabs(true, -1);
        }
    } else if (m_bNavLocked || m_nLockPage == -1) {
        m_bNavLocked = false;
        LockMenus(false);
        m_bLocked = false;
        LockTabs(false, -1);
    }
    if (QAction *timeout = CommandAction(cmd::TimeoutMenu))
        timeout->setEnabled(!on);
}

// A wParam of 255 takes a fixed text, and otherwise the payload string is used; with neither, the
// logged text is empty. Any running trend is stopped before the error is logged and shown.
platform::LResult CMainFrame::OnHulError(platform::Message &message)
{
    QString text;
    if (message.wParam == 255)
        text = res::stringText(65150);
    else if (const QString *given = message.payload.get<QString>())
        text = *given;
    if (auto *trending = m_pDialogSheet ? m_pDialogSheet->PageAs<ITrendingPageServices>(kTrendingTab) : nullptr) {
        if (trending->IsTrendRunning())
            trending->StopTrend(true, false);
    }
    LogLine(1, "CMainFrame::OnHulError", __LINE__, TranslateString(text), true);
    // With link activity cleared, a later Logout skips LogoutFiles.
    m_bLinkActivity = false;
    m_bLinkError = true;
    platform::postMessage(handle(), WM_LOGINDLG, 1, 14);
    return 0;
}

// Code 12 while the user is online logs out. Every other case sends a connection state instead: 0
// for code 13 and 1 for anything else, which includes code 12 when the user is not online.
platform::LResult CMainFrame::OnCommInterrupt(platform::WParam code)
{
    constexpr platform::WParam UnitSilent = 12;
    constexpr platform::WParam LineError = 13;
    if (IsLoginOnline() && code == UnitSilent) {
        Logout();
        LogLine(1, "CMainFrame::OnCommInterrupt", __LINE__, TranslateText(65131), true);
        return 0;
    }
    // Sent synchronously, so OnAutomatState has run by the time this returns.
    platform::sendMessage(handle(), WM_CONNSTATE, code == LineError ? 0 : 1, 0);
    return 0;
}

// Runs only once per detection: m_bDetected is cleared below, so a repeated call returns at the
// first check.
void CMainFrame::Logout()
{
    if (!m_bDetected || !IsLoginOnline())
        return;
    // The trend is stopped first, so its files are final before LogoutFiles handles them.
    auto *trending = m_pDialogSheet ? m_pDialogSheet->PageAs<ITrendingPageServices>(kTrendingTab) : nullptr;
    if (trending && trending->IsTrendRunning())
        trending->StopTrend(false, false);
    platform::postMessage(handle(), WM_LOGINDLG, 1, 3);
    // The state 255 falls into the off branch of the connection state, which also resets the error
    // mode.
    platform::sendMessage(handle(), WM_CONNSTATE, 255, 0);
    m_bDetected = false;
    if (m_pDialogSheet) {
        m_pDialogSheet->SetPageMode(1);
        if (auto *info = m_pDialogSheet->PageAs<IInfoPageServices>(kInfoTab))
            info->ClearPageInfoLists();
    }
    // Files are cleaned up only when a link operation was running. OnHulError and a failed folder
    // creation clear this flag beforehand.
    if (m_bLinkActivity)
        LogoutFiles();
    m_bLinkActivity = false;
}

// What a long operation that the lost link cut off leaves behind: a backup's files go, a
// record file gets its end and loses the unload file beside it. No unload file is written.
void CMainFrame::LogoutFiles()
{
    if (!m_pDialogSheet)
        return;
    if (m_nActivity == kActivityBackup) {
        if (auto *backup = m_pDialogSheet->PageAs<IBackupPageServices>(kBackupTab)) {
            for (const QString &file : backup->CurrentBackupFiles())
                removeIfExists(file);
        }
    }
    auto *trending = m_pDialogSheet->PageAs<ITrendingPageServices>(kTrendingTab);
    if (!trending)
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The folder of the unload file must exist; false (logged) when it cannot be made.
    const auto keepFolder = [this](const QString &unload) {
        const QString folder = QFileInfo(unload).path();
        // mkpath is tried only when the folder is not already a directory.
        if (QFileInfo(folder).isDir() || QDir().mkpath(folder))
            return true;
        m_bLinkActivity = false;
        LogLine(1, "CMainFrame::Logout", __LINE__, QStringLiteral("%1 '%2'").arg(TranslateText(65105), folder));
        return false;
    };
    // The record file is finished only if it exists, but its unload file is removed either way. If
    // the folder cannot be made, the trigger record is left untouched.
    if (trending->IsRecordToFile()) {
        const QString record = trending->RecordFilePath();
        const QString unload = CPropPage::GetUnloadFilePath(record);
        if (QFileInfo::exists(record))
            trending->FinishRecordFile(now);
        removeIfExists(unload);
        if (!keepFolder(unload))
            return;
    }
    ITriggeringServices *triggering = trending->Triggering();
    if (!trending->IsTriggerOn() || !triggering)
        return;
    const QString record = triggering->RecordFilePath();
    const QString unload = CPropPage::GetUnloadFilePath(record);
    // Without a trigger event, the trigger record and its unload file are both deleted and nothing
    // is finished.
    if (!triggering->HasTriggerEvent()) {
        removeIfExists(record);
        removeIfExists(unload);
        return;
    }
    if (QFileInfo::exists(record)) {
        // A trigger time of 0 clears the trigger parameter data before the file gets its end.
        if (triggering->TriggerTime() == 0)
            triggering->ClearTriggParamData();
        triggering->FinishRecordFile(now);
    }
    removeIfExists(unload);
    // The result is not needed here; a failure has already been logged and has cleared
    // m_bLinkActivity.
    keepFolder(unload);
}

// The length is clamped to the buffer: an nLen of 12 with an 8-byte Pwd gives 8. The wait is
// hidden and the line logged even when no automat is current.
platform::LResult CMainFrame::OnChangedPassword()
{
    if (const CAutomatHolder::Ptr automat = m_automat.Current()) {
        const tLogin &login = automat->m_Login;
        const int length = std::min<int>(login.nLen, static_cast<int>(login.Pwd.size()));
        if (m_pErrorHandler)
            m_pErrorHandler->SetPwdData(login.Pwd.data(), login.PwdInv.data(), length);
        if (m_pLoginDlg)
            m_pLoginDlg->SetPassword(QString::fromLatin1(reinterpret_cast<const char *>(login.Pwd.data()), length));
    }
    HideWait();
    LogLine(3, "CMainFrame::OnChangedPassword", __LINE__, TranslateText(290), true);
    return 0;
}

// A wParam of 1 sets exclusive mode, 0 clears it, and any other value queries it and returns 1 or
// 0. Without an automat or an error handler, every call returns 0.
platform::LResult CMainFrame::OnExclusive(platform::WParam wParam)
{
    if (!m_automat.Get() || !m_pErrorHandler)
        return 0;
    if (wParam == 1) {
        m_pErrorHandler->SetExclusive(true);
        LogLine(4, "CMainFrame::OnExclusive", __LINE__, QStringLiteral("Exclusive started."));
    } else if (wParam == 0) {
        m_pErrorHandler->SetExclusive(false);
        LogLine(4, "CMainFrame::OnExclusive", __LINE__, QStringLiteral("Exclusive stoped."));
    } else {
        return m_pErrorHandler->IsExclusive() ? 1 : 0;
    }
    return 0;
}

platform::LResult CMainFrame::OnSeqLog(platform::Message &message)
{
    // Sent lines are lent, posted ones owned by the message.
    if (const QByteArray *text = message.payload.get<const QByteArray>(); text && m_pLog)
        m_pLog->WriteSeqLog(*text, static_cast<int>(message.lParam));
    return 0;
}
