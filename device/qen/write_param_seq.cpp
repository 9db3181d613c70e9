/*
 * Writes one parameter value as steps run from OnSeqLoop: argument checks, the opening key, the
 * value, the closing key and the password. For the two parameter-information pages a reread of
 * that page follows, and then a read-back whose answer proves the write. In password mode the
 * read-back is replaced by an immediate answer carrying the index byte. The trace grows to ten
 * letters, 'a' to 'j', and the stages verify 4, 8, 9 and 10 of them.
 */
#include "device/qen/write_param_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace {

// Run of a stage after its wait.
constexpr platform::LParam ResumePassword = 1;
// These are the lParams of the two waits; any other run of step 5 is the password's answer.
constexpr platform::LParam ResumeReadBack = 2;
// Directory addresses of the two parameter-information pages a write may change.
constexpr int InfoPage20 = 204;
constexpr int InfoPage21 = 206;

} // namespace

CWParamSeq::CWParamSeq(CAutomatQenBase *automat, int controlId)
    : CWParamSeq(automat, "WParamSeq", controlId)
{
}

CWParamSeq::CWParamSeq(CAutomatQenBase *automat, const CStringB &windowName, int controlId)
    : CKeyedWriteSeq(automat, windowName, controlId)
{
    SetLetters("abcdefghij");
}

int CWParamSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv,
                      const CStringB &value, const CStringB &valueInv, int warm, int warmInv, bool passwordMode,
                      bool changeOwnPassword)
{
    m_nParNr = nr;
    m_nParNrInv = nrInv;
    m_nIx = ix;
    m_nIxInv = ixInv;
    m_sValue = value;
    m_sValueInv = valueInv;
    m_nWarm = warm;
    m_nWarmInv = warmInv;
    m_bPasswordMode = passwordMode;
    m_bChangeOwnPassword = changeOwnPassword;
    // This stays zero until step 6 picks one of the two information pages.
    m_nInfoPageAddress = 0;
    Begin(caller, msg);
    return 0;
}

std::chrono::milliseconds CWParamSeq::PasswordWait() const
{
    // A warm write does not wait; any other waits 200 ms before the password and 200 ms again
    // before the read-back.
    return m_nWarm ? 0ms : 200ms;
}

std::chrono::milliseconds CWParamSeq::ReadBackWait() const
{
    return m_nWarm ? 0ms : 200ms;
}

void CWParamSeq::OnPasswordSent(std::uint32_t key)
{
    TakePasswordAnswer(key);
    OnPasswordAnswer(key);
}

void CWParamSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_EEPROMADDR)
        OnInfoPageData(key);
}

void CWParamSeq::OnSeqLoop(platform::LParam resume)
{
    const char *method = "OnSeqLoop";
    // Steps 6 and up are not checked here; OnPing checks the step itself.
    if (m_nStep <= 5 && !StepIntact(method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        if (HoldsExclusiveMode())
            TakeExclusive();
        // CheckArguments fails the exchange itself, so a false return only stops here.
        if (!CheckArguments())
            return;
        BeforeKeys();
        Append(1);
        SetStep(1);
        // Exclusive mode settles before the first key byte.
        if (SettleWait() > 0ms)
            Wait(SettleWait(), 0);
        else
            PostSeqLoop(0, 0);
        return;
    case 1:
        KeyStage(Key::Opening, 1, 2, method, m_nWarm == 0);
        return;
    case 2:
        // Four letters: 'a' from step 0 and three left by the opening key.
        if (!Verify(4, method, __LINE__))
            return;
        // The inverse checks run again just before sending, so an argument changed since step 0 is
        // not written.
        if (!IsInverse(m_nParNr, m_nParNrInv)) {
            Log(method, __LINE__,
                hul::Format("******** ERROR: ParNr, failed invers check, nParNr=%d, nParNrInv=%d", m_nParNr, m_nParNrInv));
            FailWrite(method, __LINE__, TextInverse, m_nParNr, m_nIx);
            return;
        }
        if (!IsInverse(m_nIx, m_nIxInv)) {
            Log(method, __LINE__,
                hul::Format("******** ERROR: ParIx, failed invers check, nParIx=%d, nParIxInv=%d", m_nIx, m_nIxInv));
            FailWrite(method, __LINE__, TextInverse, m_nParNr, m_nIx);
            return;
        }
        m_nLoopNr = m_nParNr;
        m_nLoopIx = m_nIx;
        // Only a queued send moves on; OnDataSent then runs step 3 with lParam 0.
        if (SendParamValue("SendData", m_sValue, m_sValueInv, WM_DATASENT) == 0) {
            SetStep(3);
            Append(5);
        }
        return;
    case 3:
        KeyStage(Key::Closing, 5, 4, method, m_nWarm == 0);
        return;
    case 4:
        if (!Verify(8, method, __LINE__))
            return;
        SetStep(5);
        if (PasswordWait() > 0ms)
            Wait(PasswordWait(), ResumePassword);
        else
            RunPasswordStage();
        return;
    case 5:
        // Step 5 can run three times: after the password wait, after the password's answer (lParam
        // 0, which checks letter 9), and after the read-back wait.
        if (resume == ResumePassword) {
            RunPasswordStage();
            return;
        }
        if (resume == ResumeReadBack) {
            RunReadBackStage();
            return;
        }
        if (!Verify(9, method, __LINE__))
            return;
        if (ReadBackWait() > 0ms)
            Wait(ReadBackWait(), ResumeReadBack);
        else
            RunReadBackStage();
        return;
    case 6:
        // The caller gets WM_PARAMINFOPAGE (0, 0) before the page read and (1, 0) after it.
        if (RereadsInfoPages() && (m_Info.nRecord == InfoPage20 || m_Info.nRecord == InfoPage21)) {
            m_nInfoPageAddress = m_Info.nRecord;
            platform::postMessage(m_hCaller, WM_PARAMINFOPAGE, 0, 0);
            SetStep(7);
            m_InfoPage.Begin(static_cast<std::uint16_t>(m_nInfoPageAddress));
            ReadInfoPage();
            return;
        }
        // Otherwise the read-back follows at step 11.
        SetStep(11);
        PostSeqLoop(0, 0);
        return;
    case 11:
        m_nLoopNr = m_nParNr;
        m_nLoopIx = m_nIx;
        // The answer comes through OnPing, which proves the write at step 12.
        if (RequestValue("ReqData", WM_PING) == 0) {
            SetStep(12);
            Append(10);
        }
        return;
    case 12:
        SetStep(13);
        Finish();
        return;
    default:
        return;
    }
}

bool CWParamSeq::CheckArguments()
{
    const char *method = "OnSeqLoop";
    if (!IsInverse(m_nParNr, m_nParNrInv) || !IsInverse(m_nIx, m_nIxInv) || !IsInverse(m_nWarm, m_nWarmInv)) {
        FailWrite(method, __LINE__, TextInverse, m_nParNr, m_nIx);
        return false;
    }
    // Without a description ValueFits gets null; a password value is not checked at all.
    const bool described = Qen()->GetParamInfo(m_nParNr, &m_Info, m_nIx);
    return m_bPasswordMode || ValueFits(method, m_nParNr, m_nIx, described ? &m_Info : nullptr, m_sValue);
}

void CWParamSeq::RunPasswordStage()
{
    if (SendPassword("OnPasswd", WM_PARAMUPDATE) == 0)
        Append(9);
}

void CWParamSeq::OnPasswordAnswer(std::uint32_t)
{
    PostSeqLoop(0, 0);
}

void CWParamSeq::RunReadBackStage()
{
    m_nLoopNr = m_nParNr;
    m_nLoopIx = m_nIx;
    SetStep(6);
    // Outside password mode, step 6 runs next.
    if (!m_bPasswordMode) {
        PostSeqLoop(0, 0);
        return;
    }
    // A password cannot be read back at the user's level: the write is answered at once.
    const CStringB value(1, static_cast<char>(m_nIx & 0xFF));
    SetStep(12);
    // When this answer does not end the exchange, step 12 finishes it.
    Answer(value, InvertBytes(value), 0);
    if (!EndsWithAnswer())
        PostSeqLoop(0, 0);
}

void CWParamSeq::OnDataSent(std::uint32_t key)
{
    if (!TakeWrite(key))
        return;
    // The login's password changes only after the value write of one's own password, in password
    // mode, is confirmed at step 3.
    if (m_nStep == 3 && m_bChangeOwnPassword && m_bPasswordMode)
        ChangeOwnPassword();
    // The key goes out as wParam; lParam 0 runs the current step, here the closing key at step 3.
    PostSeqLoop(key, 0);
}

void CWParamSeq::ChangeOwnPassword()
{
    tLogin &login = m_pAutomat->m_Login;
    Log("OnDataSent", __LINE__, "Passwd changing, sPass=***");
    // The value is the new password padded with '_' to eight characters; the password itself is
    // as long as its parameter has elements. Password jobs send that many characters, as the
    // login sends the ones typed.
    constexpr int PasswordLength = 8;
    // For example, value "abc" gives length 3 with no element count and 6 with six elements; the
    // length stays within 1 to 8.
    const int length = std::clamp<int>(m_Info.cElements != 0 ? m_Info.cElements : static_cast<int>(m_sValue.size()), 1,
                                       PasswordLength);
    login.Pwd.fill(0);
    login.PwdInv.fill(0xFF);
    for (int i = 0; i < PasswordLength; ++i) {
        // "abc" becomes "abc_____", and characters past the eighth are dropped.
        login.Pwd[i] = i < m_sValue.size() ? static_cast<std::uint8_t>(m_sValue[i]) : '_';
        login.PwdInv[i] = static_cast<std::uint8_t>(~login.Pwd[i]);
    }
    login.nLen = static_cast<std::uint16_t>(length);
    // The periodic password goes on with the new one.
    if (m_pErrorHandler)
        m_pErrorHandler->SetPwdData(login.Pwd.data(), login.PwdInv.data(), login.nLen);
}

void CWParamSeq::OnPing(std::uint32_t key)
{
    const char *method = "OnPing";
    // The step and the letters are checked after taking the answer: ten letters, the last one from
    // step 11.
    TakeReadBack(key);
    if (!StepIntact(method, __LINE__) || !Verify(10, method, __LINE__))
        return;
    // The read-back is compared with the written value only if ComparesReadBack. The caller is
    // answered either way, and a write that is not proven closes the window.
    const Proof proof = ProveWritten(method, key, m_nParNr, m_nIx, ComparesReadBack() ? &m_sValue : nullptr);
    Answer(proof.value, proof.valueInv, key);
    if (!proof.held) {
        DestroyWindow();
        return;
    }
    if (!EndsWithAnswer())
        PostSeqLoop(0, 0);
}

void CWParamSeq::Answer(const CStringB &value, const CStringB &valueInv, std::uint32_t key)
{
    // Otherwise null is passed, and step 12 finishes the sequence.
    if (CAutomatQenBase *device = Qen())
        device->OnValueReady(EndsWithAnswer() ? this : nullptr, static_cast<long>(m_nMsg), key, value, valueInv,
                             m_hCaller, m_nParNr, m_nIx);
}

void CWParamSeq::ReadInfoPage()
{
    Queued("OnReqData", __LINE__, RequestMemory(m_InfoPage.Address(), m_InfoPage.Length(), WM_EEPROMADDR),
           TextReqData);
}

void CWParamSeq::OnInfoPageData(std::uint32_t key)
{
    // A page not read back leaves the write unproven.
    switch (TakeInfoPage(key, m_InfoPage, hul::Format("<PageNumber%d>\t", m_nInfoPageAddress), m_nParNr, m_nIx)) {
    case PageRead::Failed:
        return;
    // Each part queues the next request with the address and length that m_InfoPage keeps.
    case PageRead::More:
        ReadInfoPage();
        return;
    case PageRead::Complete:
        break;
    }
    // After the full page, the read-back follows at step 11.
    platform::postMessage(m_hCaller, WM_PARAMINFOPAGE, 1, 0);
    SetStep(11);
    PostSeqLoop(0, 0);
}
