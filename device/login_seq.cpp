/*
 * Runs a password login as a message-driven sequence. Start queues the password job through the
 * error handler, and its reply comes back as WM_PWD. OnPwd checks that reply and, on success,
 * queues a ping job answered by WM_PING. OnPing fetches the state bytes, makes the new password
 * the current one and finishes. A password the device does not acknowledge triggers the logout
 * variant, whose reply WM_LOGINFAILED finishes with PasswordRefused. Results reach the caller
 * through Finish, which passes the window and message stored by Start to the automat's
 * OnSeqFinished.
 */
#include "device/login_seq.h"

#include "device/automat_hul.h"
#include "foundation/window_messages.h"
#include "link/error_bits.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <cstring>

CLoginSeq::CLoginSeq(CAutomatHul *automat, int controlId)
    : CSequence(automat, "LoginSeq", controlId)
{
}

int CLoginSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile)
{
    // These are stored before any branch because Finish reports to this window with this message,
    // even on the offline path.
    m_hCaller = caller;
    m_nMsg = msg;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    // Offline there is no link traffic: the sequence finishes at once with value 0 and the
    // overridable offline state word.
    if (!online) {
        Finish(0, OfflineStateWord());
        return 0;
    }
    // Without an automat or an error handler, the sequence window is destroyed and the caller gets
    // no message, only -1.
    if (!m_pAutomat || !m_pErrorHandler) {
        DestroyWindow();
        return -1;
    }
    tLogin &login = m_pAutomat->m_Login;
    // A record without a user gets user 1 and this level before sending, so the level travels in
    // the password job.
    if (login.nUsr == 0 && DefaultsToLevelOne()) {
        login.nUsr = 1;
        login.nEbene = 0x0102;
    }
    // Variant 0 is the plain login, and its reply WM_PWD routes to OnPwd. A non-zero broker result
    // is reported through Fail and also returned.
    const int result = SendPassword(0, WM_PWD);
    if (result != 0)
        Fail("Start", __LINE__, TextSendData);
    return result;
}

int CLoginSeq::SendPassword(int logoutVariant, platform::MessageId reply)
{
    // Sends the new password with its complement, at the record's length and level. The job key is
    // written to m_nAuftrag, and the reply is posted to this sequence's window.
    const tLogin &login = m_pAutomat->m_Login;
    return m_pErrorHandler->SendData(TRM_PASSWORT, login.NewPwd.data(), login.NewPwdInv.data(), login.nLen,
                                     &m_nAuftrag, 0, static_cast<int>(login.nEbene), logoutVariant, handle(), reply,
                                     1, 0, 1, 0);
}

platform::LResult CLoginSeq::OnMessage(platform::Message &message)
{
    // For WM_PWD and WM_PING, wParam carries the job key. Messages not listed here answer 0.
    const auto key = static_cast<std::uint32_t>(message.wParam);
    switch (message.id) {
    case WM_PWD:
        return OnPwd(key);
    case WM_PING:
        return OnPing(key);
    case WM_LOGINFAILED:
        return OnLoginFailed();
    default:
        return 0;
    }
}

int CLoginSeq::OnPwd(std::uint32_t key)
{
    if (!m_pAutomat || !m_pErrorHandler)
        return 0;
    // The key is kept so that later calls and logs refer to this job.
    m_nAuftrag = key;
    LogLogin();
    // The device's refusal carries only the reply-error bit; any other bit is the link's own
    // failure, which must not pass for a wrong password.
    CComError error;
    if (m_pErrorHandler->TestFehler(&error, TRM_PASSWORT, key, ~key, 1)
        && (error.m_nE1 & ~hul::e1::ReplyError) != 0) {
        m_pErrorHandler->CheckSendQuit(TRM_PASSWORT, key);
        EndWithError(Source("OnPwd").constData(), __LINE__, TextSendData, error.m_nE1, error.m_nE2, error.m_nE3, 0, 0);
        return -4;
    }
    // Link failures are excluded above, so a non-zero answer here is the device refusing the
    // password. The logout's reply leads to OnLoginFailed, and the result of that send is not
    // checked.
    if (m_pErrorHandler->CheckSendQuit(TRM_PASSWORT, key) != 0) {
        Log("OnPwd", __LINE__, "Sending password failed.");
        // The logout variant leaves the device without a half-open login.
        SendPassword(1, WM_LOGINFAILED);
        return -2;
    }
    // The ping carries two zero bytes with their complement, at the login's level, and WM_PING
    // routes its reply to OnPing.
    std::uint8_t data[2] = {0, 0};
    std::uint8_t dataInv[2] = {0xFF, 0xFF};
    const int nEbene = static_cast<int>(m_pAutomat->m_Login.nEbene);
    if (m_pErrorHandler->SendData(LINK_PING, data, dataInv, 2, &m_nAuftrag, 0, nEbene, 0, handle(), WM_PING, 1, 0, 1,
                                  0)
        != 0) {
        Fail("OnPwd", __LINE__, TextSendData);
        return -4;
    }
    return 0;
}

int CLoginSeq::OnLoginFailed()
{
    return Finish(CAutomatHul::PasswordRefused, 0);
}

int CLoginSeq::OnPing(std::uint32_t key)
{
    if (!m_pAutomat)
        return 0;
    m_nAuftrag = key;
    // Fetch answers the number of reply bytes read into m_cData. If it is zero or less, the
    // passwords are left untouched.
    const int n = Fetch(RCV_PARA, key);
    if (n <= 0) {
        // Without the state word the register would be set to a device that is not there.
        Fail("OnPing", __LINE__, TextLinkError);
        return n;
    }
    tLogin &login = m_pAutomat->m_Login;
    // Only a completed ping makes the new password current, so a failed login keeps the old pair.
    login.Pwd = login.NewPwd;
    login.PwdInv = login.NewPwdInv;
    // The first byte is the high byte: bytes 0x04, 0x03 give 0x0403.
    const auto stateWord = static_cast<std::uint16_t>(m_cData[0] << 8 | m_cData[1]);
    Finish(static_cast<std::uint16_t>(n), stateWord);
    return n;
}

int CLoginSeq::Finish(std::uint16_t value, std::uint16_t stateWord)
{
    // Without an automat there is nobody to tell, so the window is destroyed and 0 is answered.
    if (!m_pAutomat) {
        DestroyWindow();
        return 0;
    }
    return m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndLogin, value, false, stateWord);
}

void CLoginSeq::OnAbort()
{
    Fail("OnAbort", __LINE__, TextTaskLost);
}

void CLoginSeq::LogLoginRecord()
{
    if (!m_pAutomat)
        return;
    const tLogin &login = m_pAutomat->m_Login;
    // The password's length is measured with strnlen, bounded by the array size, so an
    // unterminated password counts as the full buffer. Only lengths and levels are logged, never
    // the password bytes.
    const auto current = static_cast<int>(strnlen(reinterpret_cast<const char *>(login.Pwd.data()), login.Pwd.size()));
    Log("OnPwd", __LINE__,
        hul::Format("tLogin: nCom=%d, nUsr=%d, nPwLen=%d, nLen=%d, nEbene=%d", login.nCom, login.nUsr, current,
                    login.nLen, static_cast<int>(login.nEbene)));
}
