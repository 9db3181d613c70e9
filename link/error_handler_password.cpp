// The broker's periodic password, its reconnection after link failures and its timers.
#include "link/error_handler.h"

#include "link/job_kinds.h"
#include "link/seq_log.h"

#include "foundation/window_messages.h"

#include <algorithm>
#include <mutex>

using hul::Format;
using platform::WindowHandle;

namespace {
using Guard = std::lock_guard<platform::CriticalSection>;
}

// Sends a password outside the periodic rhythm, with the log-out level when bOffline is true.
// Clearing m_bClosing keeps IsLogoutCompleted false until a new log-out's close timer fires.
void CErrorHandler::SendPassword(bool bOffline)
{
    Guard lock(hul::LinkLock());
    Log(Format("SendPassword request registered. bOffline=%d", bOffline ? 1 : 0));
    m_bClosing = false;
    m_bLogout = bOffline;
    // Going offline stops timers 1 to 5, so nothing resends the login or flags a timeout after the
    // log-out. Timer 6 is left alone because the log-out send starts it.
    if (bOffline) {
        for (std::uintptr_t id = TimerPeriodicPwd; id <= TimerSecondPwd; ++id)
            StopTimer(id);
    } else if (IsTimerRunning(TimerPeriodicPwd)) {
        StartTimer(TimerPeriodicPwd, m_nPeriod);
    }
    SendPasswordNow();
}

void CErrorHandler::SetPwdData(const std::uint8_t *pwd, const std::uint8_t *pwdInv, int length)
{
    Guard lock(hul::LinkLock());
    if (!pwd || !pwdInv || length < 0 || length > MaxPasswordRecord) {
        Log(Format("ERROR: SetPwdData: invalid password record, length %d.", length));
        return;
    }
    // Bytes past length stay 0 with complement 0xFF, so every byte of the record still pairs with
    // its inverse.
    m_Pwd.fill(0);
    m_PwdInv.fill(0xFF);
    std::copy_n(pwd, length, m_Pwd.begin());
    std::copy_n(pwdInv, length, m_PwdInv.begin());
    m_nPwdLen = length;
}

// Step 1 lowers the level one below the start, and any other step restores the start; only a
// change is sent. Example: with start 5, SetPwdCounter(1) sends 4, a second SetPwdCounter(1) sends
// nothing, and SetPwdCounter(0) sends 5.
void CErrorHandler::SetPwdCounter(int step)
{
    Guard lock(hul::LinkLock());
    if (step == 1) {
        if (m_nLevel == m_nLevelStart) {
            m_nLevel = m_nLevelStart - 1;
            SendPasswordNow();
        }
    } else if (m_nLevel != m_nLevelStart) {
        m_nLevel = m_nLevelStart;
        SendPasswordNow();
    }
}

// Under a close request the window, record and level are stored, but nothing is sent and the
// answer is 0. Otherwise the first password goes out at once. A period of 0 or less, or a timer
// that fails to start, answers -1 after that send, with no periodic timer running.
int CErrorHandler::StartPeriodicPwd(WindowHandle notify, int nPeriod, const std::uint8_t *pwd,
                                    const std::uint8_t *pwdInv, int length, int level)
{
    Guard lock(hul::LinkLock());
    Log(" ");
    Log(Format("StartPeriodicPwd for period %d [ms]", nPeriod));
    if (!pwd || !pwdInv || length < 0 || length > MaxPasswordRecord) {
        Log(Format("ERROR: StartPeriodicPwd: invalid password record, length %d.", length));
        return -1;
    }
    m_hNotify = notify;
    SetPwdData(pwd, pwdInv, length);
    m_nLevel = level;
    m_nLevelStart = level;
    if (IsCloseRequest()) {
        Log("StartPeriodicPwd not executed due CloseRequest.");
        return 0;
    }
    m_nPeriod = nPeriod;
    StopTimer(TimerPeriodicPwd);
    SendPasswordNow();
    if (nPeriod <= 0 || !StartTimer(TimerPeriodicPwd, nPeriod)) {
        Log(Format("ERROR: StartPeriodicPwd->Failed SetTimer for period %d [ms]", nPeriod));
        return -1;
    }
    return 0;
}

void CErrorHandler::StopPeriodicPwd()
{
    Guard lock(hul::LinkLock());
    StopTimer(TimerPeriodicPwd);
}

// The password send of the periodic and the reconnection timer.
void CErrorHandler::SendPasswordNow()
{
    Guard lock(hul::LinkLock());
    if (IsCloseRequest()) {
        Log("OnTimer: Not executed due CloseRequest.");
        return;
    }
    if (m_hMainFrame != WindowHandle::None)
        platform::sendMessage(m_hMainFrame, WM_PERIODICPWD, 3, 0);

    const int level = m_bLogout ? LogoutLevelWord : m_nLevel;
    std::uint32_t key = 0;
    // Without a link the send counts as refused with -9, and m_nPwdAuftrag keeps the previous
    // job's key.
    int result = -9;
    if (m_pZilCom)
        result = m_pZilCom->SendDataJob(TRM_PASSWORT, m_Pwd.data(), m_PwdInv.data(), m_nPwdLen, &key, 0, level,
                                        m_bLogout ? 1 : 0, handle(), WM_EH_PERPWD, 1, 0, 1, 0, true);
    if (result == 0)
        m_nPwdAuftrag = key;

    if (m_bLogout) {
        // The frame closes a moment after the log-out has gone out; the UI thread never waits.
        m_nLevel = m_nLevelStart;
        StartTimer(TimerLogoutClose, m_Settings.logoutClose);
        return;
    }
    // OnPerPwd compares the job key with this inverted copy and logs a mismatch.
    m_nPwdAuftragInv = ~m_nPwdAuftrag;

    if (result != 0) {
        m_bLinkError = true;
        SendConnState(0);
        ++m_nTryPwdCounter;
        m_bConnected = false;
        Log(Format("ERROR: OnTimer: m_pZilCom->SendData (TRM_PASSWORT) failed: length %d, level 0x%X.", m_nPwdLen,
                   level));
        // A refused send reopens the port and, when that works, posts the answer message for the
        // old key, so OnPerPwd runs its retry or reconnection logic.
        if (m_pZilCom && ComInit(WindowHandle::None, m_nComPort))
            platform::postMessage(handle(), WM_EH_PERPWD, m_nPwdAuftrag, 0);
        ++m_nTryPwdCounter;
        return;
    }
    m_bConnected = true;
    m_bLogout = false;
    // A good answer in OnPerPwd stops this timer; if it fires first, OnTimer marks a link error.
    StartTimer(TimerRequest, m_nRequestTimeout);
    SendConnState(1);
    Log("OnTimer: m_pZilCom->SendData (TRM_PASSWORT) ok.");
}

// Also reached by the post from SendPasswordNow after a reopened port; a nonzero k becomes the
// current password job key.
void CErrorHandler::OnPerPwd(std::uint32_t k)
{
    Guard lock(hul::LinkLock());
    if (m_hMainFrame != WindowHandle::None)
        platform::sendMessage(m_hMainFrame, WM_PERIODICPWD, 1, 0);
    if (k != 0)
        m_nPwdAuftrag = k;

    bool retry = false;
    if (IsCloseRequest()) {
        Log("OnPerPwd: Not executed due CloseRequest.");
    } else {
        if (m_nPwdAuftrag != ~m_nPwdAuftragInv)
            Log("ERROR: OnPerPwd: m_nPwdAuftrag!=(unsigned long) ~m_nPwdAuftragInv");

        // The check examines the job and deletes it: its words stay with the link for below.
        const int r = CheckSendQuit(TRM_PASSWORT, m_nPwdAuftrag);
        // A failed check gets one delayed second try, and only when that try fails too is the link
        // declared broken.
        if (r < 0) {
            if (!IsTimerRunning(TimerSecondPwd)) {
                Log(Format("ERROR: OnPerPwd: CheckSendQuit returned %d. Try to send PWD after a while ...", r));
                StartTimer(TimerSecondPwd, m_Settings.secondPasswordTry);
                return;
            }
            StopTimer(TimerSecondPwd);
            Log(Format("ERROR: OnPerPwd: CheckSendQuit returned %d for second PWD try. Error will be ignored!", r));

            m_bLinkError = true;
            Log("ERROR: OnPerPwd: m_pZilCom->TestFehler.");
            SendConnState(0);
            StopTimer(TimerPeriodicPwd);
            m_bConnected = false;
            const int number = m_pZilCom ? DeriveErrorNumber() : 0;
            // A critical error or an earlier failed try reopens the port once. If a reopening is
            // already under way or it fails, SetUpForNewLogin ends every request. Otherwise the
            // reconnect timer sends the next try.
            if (IsCriticalHulError(static_cast<short>(number)) || m_nTryPwdCounter > 0) {
                Log(Format("OnPerPwd: m_nTryPwdCounter>%d -> overflow or critical error.", 0));
                StopTimer(TimerSecondPwd);
                if (m_bReconnect) {
                    SetUpForNewLogin();
                    return;
                }
                m_bReconnect = true;
                if (!ComInit(WindowHandle::None, m_nComPort)) {
                    m_nTryPwdCounter = 0;
                    SetUpForNewLogin();
                    return;
                }
                Log("COnPerPwd: omInit ok -> reinitialization in progress ...");
            } else {
                Log(Format("Retry to connect nr.%d...", m_nTryPwdCounter));
                ++m_nTryPwdCounter;
                retry = true;
            }
        } else {
            // The window given to StartPeriodicPwd hears WM_NEXTSTEP once and is then forgotten.
            StopTimer(TimerSecondPwd);
            StopTimer(TimerRequest);
            SendConnState(1);
            Log("Connection ok.");
            if (!IsTimerRunning(TimerPeriodicPwd))
                StartTimer(TimerPeriodicPwd, m_nPeriod);
            if (platform::isWindow(m_hNotify))
                platform::postMessage(m_hNotify, WM_NEXTSTEP, 0, 0);
            m_hNotify = WindowHandle::None;
            m_bConnected = true;
            m_bReconnect = false;
            m_nTryPwdCounter = 0;
        }

        // After a reopened port the periodic timer has been stopped above, so the frame is asked
        // to query the device. A retry arms the reconnect timer instead, and its tick resends the
        // password.
        StopTimer(TimerReconnect);
        if (retry)
            StartTimer(TimerReconnect, m_Settings.reconnect);
        else if (!IsTimerRunning(TimerPeriodicPwd) && m_hMainFrame != WindowHandle::None)
            platform::postMessage(m_hMainFrame, WM_QUERYDEVICE, platform::toWParam(m_hMainFrame), WM_PINGHUL);
    }
    if (m_pZilCom)
        m_pZilCom->DeleteJob(k);
}

// Gives up on the link: the password job's request ends, every waiting caller hears WM_SEQABORT,
// and the frame gets the collected error list.
void CErrorHandler::SetUpForNewLogin()
{
    Log("SetUpForNewLogin: ComInit failed or does not helped -> Login");
    StopTimer(TimerReconnect);
    ExitRegisterError(5, m_sErrorList, 1, m_nPwdAuftrag, nullptr);
}

void CErrorHandler::OnTimer(std::uintptr_t id)
{
    Log(Format("OnTimer: TID=%d", static_cast<int>(id)));
    switch (id) {
    case TimerPeriodicPwd:
    case TimerReconnect:
        SendPasswordNow();
        break;
    // The password answer did not come within the request timeout. The timer acts once, and the
    // buffer lists go to the log.
    case TimerRequest:
        m_bLinkError = true;
        StopTimer(TimerRequest);
        SendConnState(0);
        LogBufferLists();
        break;
    case TimerRequestReset:
        ResetRequestTimeout();
        break;
    case TimerSecondPwd:
        // One second try: the timer goes, the try counts as running until its answer is in.
        platform::killWindowTimer(handle(), TimerSecondPwd);
        m_Timers.erase(TimerSecondPwd);
        // OnPerPwd reads this as the second try's answer and gives up on the link if that try
        // fails too.
        m_bSecondPwdTry = true;
        SendPassword(false);
        break;
    case TimerLogoutClose:
        StopTimer(TimerLogoutClose);
        // The log-out counts as completed before the frame is told to close.
        m_bClosing = true;
        if (m_hMainFrame != WindowHandle::None)
            platform::postMessage(m_hMainFrame, WM_CLOSE, 0, 0);
        break;
    default:
        break;
    }
}
