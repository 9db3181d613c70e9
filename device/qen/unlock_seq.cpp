/*
 * Runs the lock or unlock as steps 10 to 34, each run posted with its step as lParam. The code
 * bytes go at 10, 20 and 21, an optional password at 30, the closing key at 31, the password again
 * at 32, the page read at 33 and the report at 34. In unlock mode the exchange pauses after step
 * 11 until the device object calls NextStep, which resets the trace to what that step expects.
 * Answers come back through OnDataSent and OnAnswer, which post the loop at the current step, and
 * Fail also clears the device's pointer to the sequence.
 */
#include "device/qen/unlock_seq.h"

#include "device/block_data.h"
#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>
#include <mutex>

using namespace std::chrono_literals;

namespace {

constexpr int LockPage = 80;
constexpr int ReportFirstByte = 20;
constexpr int ReportEnd = 33;

} // namespace

CUnLockSeq::CUnLockSeq(CAutomatQenBase *automat)
    : CKeyedWriteSeq(automat, "UnLockSeq", 44)
{
}

int CUnLockSeq::Start(tLogin *login, platform::WindowHandle caller, platform::MessageId msg, bool unlock,
                      bool unlockInv)
{
    m_pLogin = login;
    m_hCaller = caller;
    m_nMsg = msg;
    m_bUnlock = unlock;
    m_bUnlockInv = unlockInv;
    // The two letter sets differ at positions 1, 3 and 4, the three code bytes, so the trace shows
    // which mode sent them.
    SetLetters(unlock ? "abcdefghij" : "AbCDefghij");
    m_nKeyStep = 1;
    m_nKeyStepInv = ~1;
    SetStep(10);
    // Not forced, so step 10 must already be set and intact; the first run is posted with 10 as
    // lParam.
    return NextStep(10, ~10, false);
}

int CUnLockSeq::NextStep(int type, int typeInv, bool forced)
{
    // A forced type skips the check and takes the step and its inverse as given.
    if (forced) {
        m_nStep = type;
        m_nStepInv = typeInv;
    } else if (type != m_nStep || !IsStepIntact()) {
        Fail("NextStep", __LINE__, TextInverse);
        return -1;
    }
    // Type 20 gets two letters, the first code byte and the pause. Type 30 gets four, the count
    // step 30 verifies, although bytes 3 and 4 are not sent on that path. Any other type gets an
    // empty trace.
    AssignTrace(type == 20 ? 2 : type == 30 ? 4 : 0);
    PostSeqLoop(0, type);
    return 0;
}

void CUnLockSeq::OnDataSent(std::uint32_t key)
{
    m_nAuftrag = key;
    Log("OnDataSent", __LINE__, hul::Format("OnDataSent, m_nStep=%d, nAuftNr=%d", m_nStep, static_cast<int>(key)));
    // A failed job ends the exchange; otherwise the loop runs the step that SendCode set before
    // sending.
    if (JobFailed(key)) {
        Fail("OnDataSent", __LINE__, TextSendData);
        return;
    }
    PostSeqLoop(0, m_nStep);
}

void CUnLockSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_PWD) {
        m_nAuftrag = key;
        PostSeqLoop(0, m_nStep);
    } else if (id == WM_PAGEDATA) {
        m_nAuftrag = key;
        // The page is kept for step 34, which takes the lock-state byte from it.
        m_sPage = Received(Fetch(RCV_PAGE_NODE, key));
        PostSeqLoop(key, m_nStep);
    }
}

void CUnLockSeq::Fail(const char *method, int line, int code)
{
    if (CAutomatQenBase *device = Qen())
        device->SetNullUnlockSeq();
    FailWrite(method, line, code);
}

void CUnLockSeq::SendCode(int position, int nextStep)
{
    const QByteArray &code = m_bUnlock ? Qen()->DeviceKeys().unlockCode : Qen()->DeviceKeys().lockCode;
    // Positions 1, 3 and 4 pick code bytes 0, 1 and 2.
    const int byte = position == 1 ? 0 : position == 3 ? 1 : 2;
    m_nLoopNr = LockParameter;
    // Index 0 of the lock parameter unlocks, index 1 locks.
    m_nLoopIx = m_bUnlock ? 0 : 1;
    if (code.size() != tDeviceKeys::Length) {
        // Never a guessed byte.
        Log("SendData", __LINE__, "******** ERROR: No code of the unit's length is set.");
        Fail("SendData", __LINE__, TextFunctionCall);
        return;
    }
    const CStringB value(1, code[byte]);
    Log("SendData", __LINE__, hul::Format("Before SendData, ParNr=%d", m_nLoopNr));
    // The step moves before the send so that the answer's run finds it; its inverse is set only
    // once the job is queued.
    m_nStep = nextStep;
    // The code is entered until the closing key ends it, whatever ends the exchange.
    m_bAccessOpen = true;
    if (SendValue("SendData", value, InvertBytes(value), 0, WM_DATASENT) != 0) {
        if (CAutomatQenBase *device = Qen())
            device->SetNullUnlockSeq();
        return;
    }
    m_nStepInv = ~nextStep;
    Append(position);
}

void CUnLockSeq::OnSeqLoop(platform::LParam resume)
{
    const int step = static_cast<int>(resume);
    CAutomatQenBase *device = Qen();
    const char *method = "OnSeqLoop";
    Log(method, __LINE__, hul::Format("OnSeqLoop: nStep=%d, m_nModePhase=%d", step, m_nKeyStep));
    // Every step but 30 checks the step it runs at.
    if (step != 30 && (step != m_nStep || !IsStepIntact())) {
        Fail(method, __LINE__, TextInverse);
        return;
    }
    switch (step) {
    case 10:
        if (!Flags()) {
            Fail(method, __LINE__, TextInverse);
            return;
        }
        if (HoldsExclusiveMode())
            TakeExclusive();
        // The first code byte is sent here, and its answer runs step 11.
        SendCode(1, 11);
        return;
    case 11:
        if (!Verify(1, method, __LINE__))
            return;
        SetStep(20);
        Append(2);
        // Lock mode has no pause and goes straight on with the second and third bytes.
        if (!m_bUnlock) {
            PostSeqLoop(0, 20);
            return;
        }
        // The caller decides how the unlock goes on.
        if (platform::isWindow(m_hCaller))
            device->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndUnlock, ReportFirstByte, true, 0);
        return;
    case 20:
        if (!Flags()) {
            Fail(method, __LINE__, TextInverse);
            return;
        }
        // The trace must hold two letters, either left by step 11 or set by NextStep of type 20.
        if (Verify(2, method, __LINE__))
            SendCode(3, 21);
        return;
    case 21:
        if (Verify(3, method, __LINE__))
            SendCode(4, 30);
        return;
    case 30:
        // Without the password stage, letter 5 is still appended, so the closing key starts from
        // the same trace as with it.
        if (!SendsPasswordBeforeClosing()) {
            SetStep(31);
            Append(5);
            PostSeqLoop(0, 31);
            return;
        }
        if (!IsStepIntact() || !Flags()) {
            Fail(method, __LINE__, TextInverse);
            return;
        }
        if (!Verify(4, method, __LINE__))
            return;
        SetStep(31);
        if (SendPassword("SendPwd", WM_PWD) == 0)
            Append(5);
        return;
    case 31:
        // The device takes its time over the codes before the key.
        if (m_bUnlock && WaitsBeforeClosing() && m_nKeyStep == 1 && !m_bWaited) {
            // This is set first, so the delayed run of step 31 goes straight to the key; the wait
            // happens at most once.
            m_bWaited = true;
            DelaySeqLoop(500ms, 0, 31);
            return;
        }
        // The closing key starts at position 5 and leads to step 32, which expects letters 6 to 8
        // from it.
        KeyStage(Key::Closing, 5, 32, method);
        return;
    case 32:
        if (!Verify(8, method, __LINE__))
            return;
        // Exclusive mode is released before the password that SendPasswordAgain sends.
        ReleaseExclusive();
        SetStep(33);
        SendPasswordAgain();
        return;
    case 33:
        if (!Verify(9, method, __LINE__))
            return;
        ReadLockPage();
        return;
    case 34:
        if (!Verify(10, method, __LINE__))
            return;
        // Step 33 is set again, so a later NextStep of type 33 from the caller passes the step
        // check.
        SetStep(33);
        ReportLockState();
        return;
    default:
        // Any other step only releases exclusive mode.
        ReleaseExclusive();
        return;
    }
}

void CUnLockSeq::SendPasswordAgain()
{
    // The error handler sends the password, so letter 9 is appended and step 33 posted without
    // waiting for an answer.
    if (m_pErrorHandler)
        m_pErrorHandler->SendPassword(false);
    Append(9);
    PostSeqLoop(0, 33);
}

void CUnLockSeqQen::SendPasswordAgain()
{
    // Here the sequence's own password job is awaited, and its WM_PWD answer runs step 33.
    if (SendPassword("SendPwd", WM_PWD) == 0)
        Append(9);
}

void CUnLockSeq::ReadLockPage()
{
    m_nLoopNr = LockPage;
    // Step 34 is set before the request, so the page answer runs it.
    SetStep(34);
    // Without an error handler the result is -9, which goes to Queued like a failed request.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, LockPage, 1, handle(),
                                                                  WM_PAGEDATA, 0, 0, 1, 0, 30, 1)
                                       : -9;
    if (Queued("ReadData", __LINE__, result, TextReqData) == 0)
        Append(10);
    else if (Qen())
        Qen()->SetNullUnlockSeq();
}

void CUnLockSeq::ReportLockState()
{
    CAutomatQenBase *device = Qen();
    int position = -1;
    {
        // Block 11's fast-data position is read under the block data's lock; without block 11 it
        // stays -1 and the report fails.
        std::lock_guard lock(device->BlockData().Lock());
        const CImageBlocks &b = device->BlockData().Blocks();
        if (b.b11.cPresent)
            position = b.b11.cFastDataPos;
    }
    if (m_sPage.isEmpty() || position < 0 || position >= m_sPage.size()) {
        Log("OnSeqLoop", __LINE__, "******** ERROR: No lock state in the page read.");
        Fail("OnSeqLoop", __LINE__, TextFunctionCall);
        return;
    }
    // The byte is sign-extended to 16 bits: 0x05 gives 0x0005, and 0xF0 gives 0xFFF0.
    const auto state = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int8_t>(m_sPage[position])));
    if (!platform::isWindow(m_hCaller)) {
        // The caller's stop (type 33) ends the exchange.
        return;
    }
    // ReportEnd 33 marks the final report, and the state goes out as its value.
    device->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndUnlock, ReportEnd, false, state);
}
