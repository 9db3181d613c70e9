/*
 * Runs the program's start-up and the commands that belong to the application rather than the
 * view. InitInstance first ends a predecessor named in the pid file, then takes the
 * single-instance lock. It then creates the main frame with a hook that publishes this process's
 * id, and attaches the view. Finally it puts the status indicators into their start state and
 * sends the first device query. ExitInstance takes the published id back. OnCommand routes menu
 * and toolbar ids to handlers that mostly post or send messages to the frame. OnUpdateCommand
 * derives enabled states from the frame's login, lock, timeout and data flags, returning -1 for
 * ids it leaves alone.
 */
#include "app/torva_app.h"

#include "app/about_dlg.h"
#include "app/ch_pwd_dlg.h"
#include "app/crc_info_dlg.h"
#include "app/dialog_sheet.h"
#include "app/torva_view.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "platform/private_folders.h"
#include "ui/delay_message_box.h"
#include "ui/settings_sheet.h"
#include "ui/wait_for_end.h"

#include <QAction>

namespace {

// The source name of every change-password log entry, those of OnChPwd and of Show alike.
const char *const kChPwdSource = "CTorvaApp::OnChPwd";

// A phase is known unless it is 255 or has its top bit set.
bool isPhaseKnown(std::uint8_t phase)
{
    // For example, 0x05 is known, while 0x80 and 0xFF are not.
    return (phase & 0x80) == 0;
}

} // namespace

CTorvaApp::CTorvaApp(Environment environment)
    : m_env(std::move(environment))
    , m_instance(m_env.instanceFolder)
{
}

CTorvaApp::~CTorvaApp()
{
    // The frame's windows go before the lock is let go, so a successor never meets them.
    m_pFrame.reset();
}

bool CTorvaApp::InitInstance()
{
    // The log opens with the frame: what the hand-over found is written there.
    QStringList handOver;
    // A predecessor hanging in its shutdown may still hold the lock, so it is ended first; its
    // messages are kept until the log exists.
    const bool ended =
        m_instance.KillPreviousInstance([&handOver](const QString &text) { handOver << text; }, m_env.predecessorGrace);
    // An ended predecessor lets go of the lock with its last files, which may close just after
    // its end is reported.
    if (!m_instance.Acquire(ended ? m_env.predecessorGrace : std::chrono::milliseconds(0))) {
        // Neither frame nor log exists yet, so the refusal can only be shown in a message box.
        CDelayMessageBox box;
        box.Show(TranslateString(QStringLiteral("Another instance of the process is running.")), MB_OK | MB_ICONWARNING);
        return false;
    }
    // Registered once for the whole run, before the logo can send it.
    logoClickMessage();

    // A copy of the configured frame environment, extended with the hook through which the frame
    // has this process's id written.
    tFrameEnvironment frameEnvironment = m_env.frame;
    frameEnvironment.publishProcessId = [this] { return m_instance.PublishProcessId(); };
    m_pFrame = std::make_unique<CMainFrame>(std::move(frameEnvironment));
    // Qt keeps the file dialogs' folders in a file of its own beside the settings, which it makes
    // with the user's default modes and rewrites keeping the modes it finds.
    platform::makePrivateFile(platform::userConfigRoot() + QStringLiteral("/QtProject.conf"));
    for (const QString &text : handOver)
        m_pFrame->Log()->WriteEntry(false, 0, 1, QStringLiteral("CTorvaApp::InitInstance"), __LINE__, text);
    // On failure the frame stays in m_pFrame and is destroyed with this object, before the lock is
    // let go.
    if (!m_pFrame->OnCreate())
        return false;
    // setCentralWidget makes the frame the view's parent, so m_pView is not owned here.
    m_pView = new CTorvaView(*m_pFrame);
    m_pFrame->setCentralWidget(m_pView);
    m_pFrame->SetCommandTargets(m_pView, this);
    m_pView->OnInitialUpdate();

    m_pFrame->show();
    // From here the indicators get their first state, after the frame is shown and before the
    // first device query.
    platform::sendMessage(m_pFrame->handle(), WM_CONNSTATE, 255, 0);
    m_pFrame->OnPeriodicPwd(1, 0);
    m_pFrame->OnTrendRuns(1);
    m_pFrame->OnTrigRuns(1);
    m_pFrame->OnPeriodicData(static_cast<platform::WParam>(-1), -1);
    m_pFrame->setWindowTitle(QStringLiteral("Torva"));
    // Sent, not posted: the first device search starts before the event loop does.
    platform::sendMessage(m_pFrame->handle(), WM_QUERYDEVICE, platform::toWParam(m_pFrame->handle()), WM_PINGHUL);
    return true;
}

void CTorvaApp::ExitInstance()
{
    m_instance.WithdrawProcessId();
}

// True when the id is handled here, false hands it on; both timeout ids run the same handler.
bool CTorvaApp::OnCommand(platform::WParam id)
{
    switch (id) {
    case cmd::AppAbout:
        OnAppAbout();
        return true;
    case cmd::Login:
        OnLogin();
        return true;
    case cmd::Settings:
        OnSettings();
        return true;
    case cmd::Lock:
        OnLock();
        return true;
    case cmd::Unlock:
        OnUnlock();
        return true;
    case cmd::ChangePassword:
        OnChPwd();
        return true;
    case cmd::TimeoutButton:
    case cmd::TimeoutMenu:
        OnTimeout();
        return true;
    case cmd::CrcInfo:
        OnCrcInfo();
        return true;
    case cmd::FastData:
        OnFastData();
        return true;
    default:
        return false;
    }
}

// -1 leaves the id's state to others, and so does a missing frame; otherwise the result is 0 or 1.
int CTorvaApp::OnUpdateCommand(platform::WParam id)
{
    if (!m_pFrame)
        return -1;
    const CMainFrame &frame = *m_pFrame;
    const ILoginDlg *login = frame.LoginDlg();
    switch (id) {
    case cmd::Lock:
        return LockCommandEnabled(false);
    case cmd::Unlock:
        return LockCommandEnabled(true);
    case cmd::Settings:
        // Settings is always open without a device; with one, a login dialog must exist, and the
        // frame must be neither locked nor timed out.
        return !frame.CurrentAutomat() || (!frame.m_bLocked && login && !frame.m_bTimeout);
    case cmd::PrintPage:
        // Printing needs ready data and no timeout; a login dialog that is offline blocks it,
        // while having no login dialog does not.
        return frame.m_bDataReady && !frame.m_bTimeout && (!login || login->IsOnline());
    case cmd::TimeoutButton:
    case cmd::TimeoutMenu:
        return TimeoutCommandEnabled();
    default:
        return -1;
    }
}

bool CTorvaApp::LockCommandEnabled(bool unlock) const
{
    const CMainFrame &frame = *m_pFrame;
    const ILoginDlg *login = frame.LoginDlg();
    // Both commands need an accepted online login, no link activity, ready data and no timeout.
    if (!login || !login->IsLoginAccepted() || !login->IsOnline() || frame.m_bLinkActivity || !frame.m_bDataReady
        || frame.m_bTimeout)
        return false;
    const CAutomatHolder::Ptr automat = frame.CurrentAutomat();
    // Qad-family devices and an unknown phase never offer Lock or Unlock.
    if (!automat || frame.DeviceState().Family() == CDeviceStateRegister::FamilyQad || !isPhaseKnown(frame.m_nCurrentPhase))
        return false;
    // A nonzero answer to WM_EXCLUSIVE with wParam 2 disables both commands.
    if (platform::sendMessage(frame.handle(), WM_EXCLUSIVE, 2, 0) != 0)
        return false;
    // Lock (called with false) is enabled while IsLocked is false for the current phase, and
    // Unlock while it is true.
    return automat->IsLocked(frame.m_nCurrentPhase) == unlock;
}

bool CTorvaApp::TimeoutCommandEnabled() const
{
    const CMainFrame &frame = *m_pFrame;
    const ILoginDlg *login = frame.LoginDlg();
    // Timeout needs a device, no timeout yet, an accepted login above level 0, and a family other
    // than Qad.
    return frame.CurrentAutomat() && !frame.m_bTimeout && login && login->IsLoginAccepted() && login->GetLevel() > 0
        && frame.DeviceState().Family() != CDeviceStateRegister::FamilyQad;
}

void CTorvaApp::OnAppAbout()
{
    if (!m_pFrame)
        return;
    CAboutDlg about(m_pFrame->m_strVersion);
    about.DoModal();
}

void CTorvaApp::OnLogin()
{
    if (m_pFrame)
        platform::postMessage(m_pFrame->handle(), WM_LOGINDLG, 1, 0);
}

void CTorvaApp::OnSettings()
{
    if (!m_pFrame)
        return;
    CSettingsSheet sheet(*m_pFrame->Configuration(), m_pFrame.get(), m_pFrame->Env().serialPorts);
    sheet.exec();
}

void CTorvaApp::OnLock()
{
    if (m_pFrame)
        platform::postMessage(m_pFrame->handle(), WM_LOCK, 0, 0);
}

void CTorvaApp::OnUnlock()
{
    if (m_pFrame)
        platform::postMessage(m_pFrame->handle(), WM_UNLOCK, 0, 0);
}

void CTorvaApp::OnCrcInfo()
{
    if (!m_pFrame)
        return;
    CCRCInfoDlg information(m_pFrame->Configuration()->GetLanguageColumn());
    information.DoModal();
}

void CTorvaApp::OnFastData()
{
    // Without a fast-data dialog in the environment the command does nothing.
    if (m_env.fastDataDialog)
        m_env.fastDataDialog();
}

void CTorvaApp::OnTimeout()
{
    // Acts only when the frame answers the GetStatus query with a nonzero status.
    if (m_pFrame && platform::sendMessage(m_pFrame->handle(), WM_DEVICESTATE, 0, device_state::GetStatus) != 0)
        m_pFrame->OnPeriodicPwd(2, 99);
}

void CTorvaApp::Show(int level, int line, const QString &text) const
{
    // Unlike the trace entry at the start of OnChPwd, these entries are written with true as the
    // first argument.
    m_pFrame->Log()->WriteEntry(true, 0, level, QString::fromLatin1(kChPwdSource), line, text);
}

void CTorvaApp::OnChPwd()
{
    if (!m_pFrame)
        return;
    CMainFrame &frame = *m_pFrame;
    frame.Log()->WriteEntry(false, 0, 4, QString::fromLatin1(kChPwdSource), __LINE__, QStringLiteral("pFrame ok."));
    const CAutomatHolder::Ptr automat = frame.CurrentAutomat();
    // No device, or a status of zero, reports text 288 and opens no dialog.
    if (!automat || platform::sendMessage(frame.handle(), WM_DEVICESTATE, 0, device_state::GetStatus) == 0) {
        Show(1, __LINE__, TranslateText(288));
        return;
    }
    // A device login whose nUsr is 0 stops here with text 289.
    if (automat->m_Login.nUsr == 0) {
        Show(3, __LINE__, TranslateText(289));
        return;
    }
    if (frame.m_bLinkActivity) {
        Show(0, __LINE__, TranslateText(396));
        return;
    }
    // The environment's dialog when one is set, otherwise CChPwdDlg for the configured user; a
    // null dialog from the environment ends the command silently.
    const std::unique_ptr<IChangePasswordDlg> dialog =
        m_env.changePasswordDialog ? m_env.changePasswordDialog()
                                   : std::make_unique<CChPwdDlg>(frame.Configuration()->GetUser());
    if (!dialog)
        return;

    // Repeats until the dialog is cancelled or a save is handed to the device; each failed check
    // reports and reopens the dialog.
    while (dialog->DoModal() == IDOK) {
        const tLogin &login = automat->m_Login;
        const QByteArray current = WideToAnsi(dialog->CurrentPassword());
        // Only nLen bytes count, capped at the array size: with nLen 6 and a 16-byte array, the
        // first 6 bytes are compared.
        const int storedLength = std::min<int>(login.nLen, static_cast<int>(login.Pwd.size()));
        const QByteArray stored(reinterpret_cast<const char *>(login.Pwd.data()), storedLength);
        if (current != stored) {
            Show(3, __LINE__, TranslateText(285));
        } else if (dialog->NewPassword() != dialog->Confirmation()) {
            Show(3, __LINE__, TranslateText(287));
        } else {
            const CStringB password = WideToAnsi(dialog->NewPassword());
            const auto level = static_cast<std::uint16_t>(dialog->Level());
            // Level and password travel with their bitwise complements; level 2 goes as 0x0002 and
            // 0xFFFD. The device's answer comes later as WM_CHANGEDPASSWORD.
            const int result = automat->SavePassword(frame.handle(), WM_CHANGEDPASSWORD, level,
                                                     static_cast<std::uint16_t>(~level), password,
                                                     InvertBytes(password));
            // 0 means the save is under way: the wait window shows text 392 and the command ends
            // without clearing the fields.
            if (result == 0) {
                if (CWaitForEnd *wait = frame.WaitDlg())
                    wait->ShowWait(TranslateText(392), true);
                return;
            }
            // -3 reports text 391, -1 and -5 report 393, and any other nonzero code reports 286.
            if (result == -3)
                Show(1, __LINE__, TranslateText(391));
            else if (result == -1 || result == -5)
                Show(1, __LINE__, TranslateText(393));
            else
                Show(0, __LINE__, TranslateText(286));
        }
        // Every failed attempt clears the new password before the dialog opens again.
        dialog->ClearNewPassword();
    }
}
