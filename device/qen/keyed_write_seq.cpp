/*
 * Carries what the Qen write exchanges have in common: routing their messages, sending the opening
 * and closing keys a byte at a time, queueing value, password and memory jobs with the broker,
 * taking and checking the answers, and ending the exchange. In a normal run, OnMessage passes each
 * message to Dispatch, which calls the subclass handlers. After a failure or a Cancel while write
 * access is open, m_bClosingAfterFailure is set and OnMessage drives only the closing loop.
 * SendNextClosingByte queues one byte, OnClosingByteSent moves to the next byte, and RetryClosing
 * starts the key again from byte 0 after a wait. Each answer handler stores its job key in
 * m_nAuftrag.
 */
#include "device/qen/keyed_write_seq.h"

#include "device/param_info.h"
#include "device/qen/info_page_read.h"
#include "device/qen/automat_qen_base.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

void CKeyedWriteSeq::Cancel()
{
    // A closing under way ends the exchange itself.
    if (IsDestroyed() || m_bClosingAfterFailure)
        return;
    // Nothing needs closing, because write access was never opened or the device is gone, so the
    // exchange ends at once.
    if (!m_bAccessOpen || !Qen()) {
        Finish();
        return;
    }
    Log("Cancel", __LINE__, "Ended from outside.");
    // The closing path ends through DestroyWindow, not Finish, so exclusive mode is released here
    // before it starts.
    ReleaseExclusive();
    StartClosing();
}

platform::LResult CKeyedWriteSeq::OnMessage(platform::Message &message)
{
    // For the answer messages handled here, wParam carries the broker's job key.
    const auto key = static_cast<std::uint32_t>(message.wParam);
    if (!m_bClosingAfterFailure) {
        // The device took the closing key: write access is shut.
        if (message.id == WM_DATASENT && m_bLastClosingByte && !JobFailed(key)) {
            // m_bLastClosingByte is set by KeyStage only for the last byte of a closing key stage,
            // so only that byte's confirmation marks access as shut; a failed job leaves access
            // open, and a later failure still closes it.
            m_bLastClosingByte = false;
            m_bAccessOpen = false;
        }
        // The flags are updated before the handlers run, so a subclass sees access already shut
        // when it handles that confirmation.
        Dispatch(message);
        return 0;
    }
    // The answer to the closing byte under way moves on; the key starts again after a wait.
    // Answers to the exchange's own jobs and runs of its steps still queued are dropped.
    if (message.id == WM_DATASENT && key == m_nAuftrag)
        OnClosingByteSent(key);
    else if (message.id == WM_SEQLOOP && message.lParam == ClosingRetryRun)
        SendNextClosingByte();
    return 0;
}

void CKeyedWriteSeq::Dispatch(platform::Message &message)
{
    const auto key = static_cast<std::uint32_t>(message.wParam);
    switch (message.id) {
    case WM_SEQLOOP:
        // No step runs once the device has gone.
        if (Qen())
            OnSeqLoop(message.lParam);
        return;
    case WM_DATASENT:
        OnDataSent(key);
        return;
    case WM_PARAMUPDATE:
        OnPasswordSent(key);
        return;
    case WM_PING:
        OnPing(key);
        return;
    default:
        // Any other message id goes to OnAnswer with its key, including the answer kinds of the
        // derived exchange.
        OnAnswer(message.id, key);
        return;
    }
}

void CKeyedWriteSeq::OnAbort()
{
    if (m_bClosingAfterFailure) {
        // The link dropped a closing byte: the key goes out whole again once it is back.
        RetryClosing();
        return;
    }
    // Outside the closing loop, a lost request fails the write, and FailWrite closes access first
    // where it is open.
    FailWrite("OnAbort", __LINE__, TextTaskLost);
}

bool CKeyedWriteSeq::KeyStage(Key key, int lettersBefore, int nextStep, const char *method, bool send)
{
    // The counter must agree with its stored complement and lie in 1..Length before any byte is
    // sent.
    if (!IsInverse(m_nKeyStep, m_nKeyStepInv) || m_nKeyStep < 1 || m_nKeyStep > tDeviceKeys::Length) {
        FailWrite(method, __LINE__, TextInverse);
        return false;
    }
    const int k = m_nKeyStep;
    // Verify checks trace letter lettersBefore+k-1, and Append records lettersBefore+k; with
    // lettersBefore 4 and k 2, those are letters 5 and 6.
    if (!Verify(lettersBefore + k - 1, method, __LINE__))
        return false;

    // After the last byte the counter wraps to 1 and the step moves to nextStep, so the next key
    // stage starts at its first byte.
    const int next = k == tDeviceKeys::Length ? 1 : k + 1;
    m_nKeyStep = next;
    if (k == tDeviceKeys::Length)
        SetStep(nextStep);
    Append(lettersBefore + k);
    // Without send, no byte goes out and access stays as it is; only the trace and the counter
    // move.
    if (!send) {
        m_nKeyStepInv = ~next;
        PostSeqLoop(0, 0);
        return true;
    }
    // Access is marked open before the byte is queued, so a failure of this very send already
    // closes it through FailWrite.
    if (key == Key::Opening)
        m_bAccessOpen = true;
    // The complement is updated only once the byte is queued; after a failed send the counter and
    // complement disagree, so any further KeyStage call fails the inverse check.
    if (SendKeyByte(method, key, k - 1) != 0)
        return false;
    m_nKeyStepInv = ~next;
    m_bLastClosingByte = key == Key::Closing && k == tDeviceKeys::Length;
    return true;
}

int CKeyedWriteSeq::SendKeyByte(const char *method, Key key, int position)
{
    // Setting the loop number to KeyParameter makes SendValue address the key parameter, and
    // IsSecret keeps the byte out of the log.
    m_nLoopNr = KeyParameter;
    m_nLoopIx = 0;
    CAutomatQenBase *device = Qen();
    // Without a device the array is empty, so the length check below fails the exchange.
    const QByteArray bytes = !device ? QByteArray()
                             : key == Key::Opening ? device->DeviceKeys().openKey
                                                   : device->DeviceKeys().closeKey;
    if (bytes.size() != tDeviceKeys::Length) {
        // Never a guessed byte: the unit would stay open, or take a wrong key.
        Log(method, __LINE__, "******** ERROR: No key of the unit's length is set.");
        FailWrite(method, __LINE__, TextFunctionCall, m_nLoopNr, m_nLoopIx);
        return -1;
    }
    const CStringB byte(1, bytes[position]);
    return SendValue(method, byte, InvertBytes(byte), 0, WM_DATASENT);
}

bool CKeyedWriteSeq::IsSecret(int nParNr) const
{
    return nParNr == KeyParameter || nParNr == LockParameter || CAutomat::IsPasswordParameter(nParNr);
}

int CKeyedWriteSeq::SendValue(const char *method, const CStringB &value, const CStringB &valueInv, std::uint8_t bKey,
                              platform::MessageId reply)
{
    // SplitData gives the byte count, or a negative value when the value and its inverse do not
    // check.
    const int n = SplitData(value, valueInv, m_cData, m_cDataInv);
    Log(method, __LINE__,
        hul::Format("Step %d: SentData ParNrLoop=%d, nSize=%d, Data'%s'", m_nStep, m_nLoopNr, n,
                    IsSecret(m_nLoopNr) ? CAutomat::PasswordText : value.toHex(' ').constData()));
    if (n < 0) {
        Log(method, __LINE__, hul::Format("******** ERROR: SendData failed invers check, nSize=%d", n));
        FailWrite(method, __LINE__, TextInverse, m_nLoopNr, m_nLoopIx);
        return -1;
    }
    // Without an error handler the result is -9, which Queued treats as a failed request.
    const int result = m_pErrorHandler ? m_pErrorHandler->SendData(TRM_PARA, m_cData.data(), m_cDataInv.data(), n,
                                                                   &m_nAuftrag, bKey, IntToBcd(m_nLoopNr),
                                                                   IntToBcd(m_nLoopIx), handle(), reply, 1, 0, 1, 0)
                                       : -9;
    Log(method, __LINE__, hul::Format("After SendData, nSize=%d", result));
    return Queued(method, __LINE__, result, TextSendData);
}

int CKeyedWriteSeq::SendParamValue(const char *method, const CStringB &value, const CStringB &valueInv,
                                   platform::MessageId reply)
{
    CStringB unitValue = value;
    CStringB unitValueInv = valueInv;
    // The unit's order is applied to copies, so the caller's value and its inverse are left as
    // given.
    if (CAutomatQenBase *device = Qen())
        device->TurnUnitOrder(m_nLoopNr, m_nLoopIx, unitValue, unitValueInv);
    return SendValue(method, unitValue, unitValueInv, 0, reply);
}

int CKeyedWriteSeq::SendPassword(const char *method, platform::MessageId reply)
{
    const tLogin &login = m_pAutomat->m_Login;
    const int result = m_pErrorHandler ? m_pErrorHandler->SendData(TRM_PASSWORT, login.Pwd.data(), login.PwdInv.data(),
                                                                   login.nLen, &m_nAuftrag, 0,
                                                                   static_cast<int>(login.nEbene), 0, handle(), reply,
                                                                   1, 0, 1, 0)
                                       : -9;
    Log(method, __LINE__, hul::Format("After send Passwd, nRet=%d", result));
    return Queued(method, __LINE__, result, TextSendData);
}

int CKeyedWriteSeq::RequestMemory(std::uint16_t address, std::uint16_t length, platform::MessageId reply)
{
    // The raw broker result is returned without Queued, so the caller must fail the exchange
    // itself on a nonzero value.
    return m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_EEPROM, &m_nAuftrag, address, length, handle(), reply, 0, 0,
                                                      1, address, length, 1)
                           : -9;
}

int CKeyedWriteSeq::SendMemory(std::uint16_t address, int n)
{
    // Likewise, the result is returned without Queued; the data comes from m_cData and m_cDataInv
    // as SplitData last filled them.
    return m_pErrorHandler ? m_pErrorHandler->SendData(TRM_EEPROM, m_cData.data(), m_cDataInv.data(), n, &m_nAuftrag, 0,
                                                       address, 0, handle(), WM_EEPROMDATASENT, 1, 0, 1, 0)
                           : -9;
}

int CKeyedWriteSeq::RequestValue(const char *method, platform::MessageId reply, std::uint8_t bKey, int nPriority)
{
    Log(method, __LINE__, hul::Format("Step %d: ReqData  ParNrLoop=%d bKey=%d ", m_nStep, m_nLoopNr, bKey));
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, IntToBcd(m_nLoopNr),
                                                                  IntToBcd(m_nLoopIx), handle(), reply, bKey,
                                                                  nPriority, 1, 0, 240, 1)
                                       : -9;
    return Queued(method, __LINE__, result, TextReqData);
}

bool CKeyedWriteSeq::ValueFits(const char *method, int nParNr, int nIx, const CParamInfo *info, const CStringB &value)
{
    // An empty refusal text means the value fits; any other text is the reason, and it is logged.
    const CStringB why = Qen()->WriteRefusal(ClassName(), nParNr, nIx, info, value);
    if (why.isEmpty())
        return true;
    Log(method, __LINE__, why);
    FailWrite(method, __LINE__, TextOutOfRange, nParNr, nIx);
    return false;
}

int CKeyedWriteSeq::Queued(const char *method, int line, int result, int code)
{
    // A nonzero broker result fails the exchange with the given code and is passed back unchanged.
    if (result != 0) {
        FailWrite(method, line, code, m_nLoopNr, m_nLoopIx);
        return result;
    }
    if (m_nAuftrag == 0) {
        // The broker takes nothing while the program closes.
        Log(method, line, "Closing: the exchange ends.");
        Finish();
        return -1;
    }
    return 0;
}

std::optional<CStringB> CKeyedWriteSeq::TakeValue(std::uint32_t key, int nParNr, int nIx, const CStringB &missing)
{
    // The answer's key is kept as the current job before the value is fetched.
    m_nAuftrag = key;
    const ReadBack back = FetchValue(key, nParNr, nIx);
    if (!back.fetched()) {
        Log("OnPing", __LINE__, missing);
        FailWrite("OnPing", __LINE__, TextLinkError, nParNr, nIx);
        return std::nullopt;
    }
    // mid(1) drops the first byte, the echoed index, so a read of [i, a, b] yields [a, b].
    return back.value.mid(1);
}

bool CKeyedWriteSeq::Taken(std::uint32_t key, int nParNr, int nIx, const CStringB &why)
{
    m_nAuftrag = key;
    // A job that succeeded returns at once; an empty why only skips the log line before the
    // failure.
    if (!JobFailed(key))
        return true;
    if (!why.isEmpty())
        Log("OnDataSent", __LINE__, why);
    FailWrite("OnDataSent", __LINE__, TextSendData, nParNr, nIx);
    return false;
}

bool CKeyedWriteSeq::TakeWrite(std::uint32_t key)
{
    m_nAuftrag = key;
    Log("OnDataSent", __LINE__,
        ElementTag()
            + hul::Format("Step %d: OnDataSent ParNrLoop=%d nPar=%d", m_nStep, m_nLoopNr, static_cast<int>(key)));
    return Taken(key, m_nLoopNr, m_nLoopIx,
                 hul::Format("******** ERROR: The device did not take the write to %d[%d]", m_nLoopNr, m_nLoopIx));
}

void CKeyedWriteSeq::TakePasswordAnswer(std::uint32_t key)
{
    m_nAuftrag = key;
    Log("OnReadBack", __LINE__,
        ElementTag()
            + hul::Format("Step %d: OnReadBack ParNrLoop=%d nPar=%d", m_nStep, m_nLoopNr, static_cast<int>(key)));
}

void CKeyedWriteSeq::TakeReadBack(std::uint32_t key)
{
    m_nAuftrag = key;
    Log("OnPing", __LINE__,
        ElementTag()
            + hul::Format("Step %d: OnPing  ParNrLoop=%d  nPar=%d", m_nStep, m_nLoopNr, static_cast<int>(key)));
}

CKeyedWriteSeq::Proof CKeyedWriteSeq::ProveWritten(const char *method, std::uint32_t key, int nParNr, int nIx,
                                                   const CStringB *written)
{
    const ReadBack back = FetchValue(key, nParNr, nIx);
    Proof proof;
    // With written given, the read-back without its first byte must equal it; without it, any
    // fetched value counts as held.
    proof.held = back.fetched() && (!written || back.value.mid(1) == *written);
    if (!proof.held)
        Log(method, __LINE__,
            back.fetched() ? hul::Format("******** ERROR: Read back of %d[%d] differs from the value written",
                                       m_nLoopNr, m_nLoopIx)
                         : hul::Format("******** ERROR: No read back of %d[%d]", m_nLoopNr, m_nLoopIx));
    // With no read-back, the parameter's invalid value and its computed inverse take its place.
    proof.value = back.fetched() ? back.value : Qen()->InvalidValue(nParNr, nIx);
    proof.valueInv = back.fetched() ? back.valueInv : InvertBytes(proof.value);
    if (!proof.held)
        Report(method, __LINE__, back.fetched() ? TextSendData : TextReqData, nParNr, nIx);
    return proof;
}

bool CKeyedWriteSeq::FetchHead(std::uint32_t key, const char *method)
{
    m_nAuftrag = key;
    // Fetch gives the byte count received, or a negative value when it fails.
    if (Fetch(RCV_EEPROM, key) >= 2)
        return true;
    FailWrite(method, __LINE__, TextLinkError);
    return false;
}

CKeyedWriteSeq::PageRead CKeyedWriteSeq::TakeInfoPage(std::uint32_t key, CInfoPageRead &read, const CStringB &prefix,
                                                       int nParNr, int nIx)
{
    m_nAuftrag = key;
    const char *method = "ReadParamInfoPage";
    // The stage is noted before Take, since Take moves the read on to its next stage.
    const bool pointer = read.AtPointer();
    const int n = Fetch(RCV_EEPROM, key);
    // A failed fetch, or an answer that Take refuses as too short or as pointing beyond memory,
    // fails the exchange.
    if (n < 0 || !read.Take(Received(n))) {
        FailWrite(method, __LINE__, TextLinkError, nParNr, nIx);
        return PageRead::Failed;
    }
    if (pointer)
        Log("OnEEPROMAddr", __LINE__, hul::Format("OnEEPROMAddr Addr=0x%x", read.PageAddress()));
    // More means the caller must request the next read at read.Address() and read.Length().
    if (!read.Done())
        return PageRead::More;
    const CStringB &page = read.Page();
    for (const CStringB &line : InfoPageRecordLines(page))
        Log(method, __LINE__, prefix + line);
    if (!Qen()->BlockData().AddParamInfo78(reinterpret_cast<const std::uint8_t *>(page.constData()),
                                          static_cast<int>(page.size()), true)) {
        FailWrite(method, __LINE__, TextLoadFailed, nParNr, nIx);
        return PageRead::Failed;
    }
    return PageRead::Complete;
}

void CKeyedWriteSeq::Begin(platform::WindowHandle caller, platform::MessageId msg)
{
    m_hCaller = caller;
    m_nMsg = msg;
    // The key counter and its complement are reset together, so the first KeyStage call passes the
    // inverse check.
    m_nKeyStep = 1;
    m_nKeyStepInv = ~1;
    SetStep(0);
    PostSeqLoop(0, 0);
}

void CKeyedWriteSeq::Finish()
{
    ReleaseExclusive();
    DestroyWindow();
}

void CKeyedWriteSeq::Succeed()
{
    ReleaseExclusive();
    // Step -1 marks the exchange complete before the caller hears of it.
    SetStep(-1);
    platform::postMessage(m_hCaller, m_nMsg, 0, 0);
    DestroyWindow();
}

void CKeyedWriteSeq::OnFailure()
{
    // With a failure notice of 0, the caller gets no WM_ERROR.
    if (m_nFailureNotice != 0)
        platform::postMessage(m_hCaller, WM_ERROR, m_nFailureNotice, 0);
}

void CKeyedWriteSeq::Refuse(platform::WParam code, const char *why)
{
    // Refusing ends through Finish, so nothing is reported and no closing key is sent.
    Log("OnSeqLoop", __LINE__, CStringB("Refused: ") + why);
    platform::postMessage(m_hCaller, WM_ERROR, code, 0);
    Finish();
}

void CKeyedWriteSeq::FailWrite(const char *method, int line, int code, int nParNr, int nIx)
{
    // A failure met while closing, or after the window is gone, is not reported again.
    if (m_bClosingAfterFailure || IsDestroyed())
        return;
    OnFailure();
    // The error end ends exclusive mode as well.
    Report(method, line, code, nParNr, nIx);
    // With access open and the device present, the closing loop ends the exchange instead of
    // DestroyWindow here.
    if (m_bAccessOpen && Qen()) {
        StartClosing();
        return;
    }
    DestroyWindow();
}

void CKeyedWriteSeq::StartClosing()
{
    // From here on, OnMessage routes only closing-byte answers and retry runs.
    m_bClosingAfterFailure = true;
    m_nClosingByte = 0;
    Log("FailWrite", __LINE__, "Closing write access after the failure.");
    SendNextClosingByte();
}

void CKeyedWriteSeq::SendNextClosingByte()
{
    // Without the device no key can be sent, so the exchange just ends.
    if (!Qen()) {
        DestroyWindow();
        return;
    }
    // Another loss of the link may drop this byte too; the abort must reach us again.
    m_bAborted = false;
    const int result = SendKeyByte("FailWrite", Key::Closing, m_nClosingByte);
    if (IsDestroyed())
        return; // the program closes
    // In closing mode FailWrite returns at once, so a missing key or a refused request shows only
    // as a nonzero result here.
    if (result != 0) {
        // The link is down: the whole key again when the link is back.
        RetryClosing();
        return;
    }
    // The count grows only for a queued byte; once the last byte is queued it equals Length, so
    // that byte's confirmation ends the loop.
    ++m_nClosingByte;
}

void CKeyedWriteSeq::OnClosingByteSent(std::uint32_t key)
{
    if (JobFailed(key)) {
        // The unit did not take the byte: only the whole key closes write access.
        Log("FailWrite", __LINE__, "******** ERROR: The device did not take a byte of the closing key.");
        RetryClosing();
        return;
    }
    // More bytes of the key remain, so the next one goes out on this confirmation.
    if (m_nClosingByte < tDeviceKeys::Length) {
        SendNextClosingByte();
        return;
    }
    m_bAccessOpen = false;
    Log("FailWrite", __LINE__, "Write access closed.");
    DestroyWindow();
}

void CKeyedWriteSeq::RetryClosing()
{
    m_nClosingByte = 0;
    // The old job key is cleared, so a late answer to it no longer matches as a closing byte.
    m_nAuftrag = 0;
    // The counter is not reset in this code, so retries add up across the exchange: calls 1 to 60
    // wait 500 ms each (about half a minute), and the 61st gives up.
    if (++m_nClosingRetries > ClosingRetries) {
        Log("FailWrite", __LINE__, "******** ERROR: The closing key could not be sent: write access may be open.");
        Report("FailWrite", __LINE__, TextSendData, KeyParameter, 0);
        DestroyWindow();
        return;
    }
    // The delayed run comes back as WM_SEQLOOP with ClosingRetryRun, which OnMessage sends to
    // SendNextClosingByte.
    DelaySeqLoop(std::chrono::milliseconds(ClosingRetryMs), 0, ClosingRetryRun);
}
