/*
 * Runs the release as a numbered step machine. Each step posts itself to OnSeqLoop, which drops a
 * run for a step the sequence no longer stands at and checks the step's complement and trace count
 * (Verify). It then issues one job and names the step that follows. The job's reply, OnWriteReply
 * for writes and OnAnswer for the read, posts the current step again, so the next stage runs. A
 * step that needs a pause runs twice: first it delays itself with wParam AfterPause, then it does
 * its work.
 */
#include "device/vut/unlock_seq_vut.h"

#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

using std::chrono::milliseconds;

// The unit takes the codes and the read of its state only with these pauses in between.
constexpr milliseconds CodePause{300};
constexpr milliseconds StatePause{1000};
// A run of a step that has had its pause.
constexpr platform::WParam AfterPause = 1;

// The values double as what the caller sees in lParam: 20 after the first code on the confirmed
// way, 33 at the end.
enum : int { Begin = 10, Code1 = 11, Code1Sent = 12, Code2 = 20, Code3 = 21, Password = 30, Confirm = 31,
             ReadState = 32, Done = 33 };

} // namespace

CUnLockSeqVut::CUnLockSeqVut(CAutomatVut *automat)
    : CVutSequence(automat, "UnLockSeq", 30)
{
    // With step -1, no unforced NextStep can match before Start has run.
    SetStep(-1);
}

int CUnLockSeqVut::Start(platform::WindowHandle caller, platform::MessageId msg, bool path, bool pathInv)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_bPath = path;
    m_bPathInv = pathInv;
    SetLetters(path ? "aBCDEFGH" : "abcdefgh");
    // Forced, because there is no earlier step to compare with; ~Begin is the complement NextStep
    // expects.
    return NextStep(Begin, ~Begin, true);
}

int CUnLockSeqVut::NextStep(int step, int stepInv, bool forced)
{
    const Scope scope(this);
    // A caller's resume must name the current step, intact and with a matching complement. Start
    // and the confirmed way's skip to Password pass forced and bypass this check.
    if (!forced && (step != m_nStep || !IsStepIntact() || !IsInverse(step, stepInv))) {
        Log("NextStep", __LINE__, hul::Format("******** ERROR: Step %d asked for at step %d", step, m_nStep));
        Abandon("NextStep", __LINE__, TextInverse);
        return -1;
    }
    SetStep(step);
    // The trace of the stages before the step, as they ran on the way it resumes.
    AssignTrace(step == Code2 ? 3 : step == Password ? 5 : 0);
    PostSeqLoop(0, step);
    return 0;
}

void CUnLockSeqVut::OnWriteReply(std::uint32_t key)
{
    m_nAuftrag = key;
    if (JobFailed(key))
        Abandon("OnWriteReply", __LINE__, TextSendData, m_nParNr, m_nParIx);
    else
        PostSeqLoop(0, m_nStep);
}

bool CUnLockSeqVut::PathIntact(const char *method, int line)
{
    // A flag is kept with its inverse, so equal values mean the path was damaged and the exchange
    // ends.
    if (m_bPath != m_bPathInv)
        return true;
    Abandon(method, line, TextInverse);
    return false;
}

int CUnLockSeqVut::SendCode(const char *method, int which)
{
    const tDeviceKeys &keys = Vut()->DeviceKeys();
    const QByteArray &codes = m_bPath ? keys.releaseConfirmed : keys.releaseDirect;
    // Without a full code table nothing is sent.
    if (codes.size() != tDeviceKeys::Length) {
        Abandon(method, __LINE__, TextFunctionCall);
        return -1;
    }
    // Index 0 of the lock parameter serves the confirmed way, index 1 the direct way.
    Request(Ref(CAutomatVut::RefLock), m_bPath ? 0 : 1, WM_DATASENT);
    return SendByte(method, static_cast<std::uint8_t>(codes[which]), 0, true);
}

void CUnLockSeqVut::OnSeqLoop(platform::WParam wParam, platform::LParam lParam)
{
    const char *method = "OnSeqLoop";
    const int step = static_cast<int>(lParam);
    const bool afterPause = wParam == AfterPause;
    if (step != m_nStep) {
        StepPending(method, __LINE__);
        return;
    }
    if (!StepIntact(method, __LINE__))
        return;
    switch (step) {
    case Begin:
        if (!PathIntact(method, __LINE__))
            return;
        OpenSeries(method, WM_PAGEDATA, 1, Code1);
        return;
    case Code1:
        if (!Verify(1, method, __LINE__))
            return;
        Pending();
        Issued(SendCode(method, 0), Code1Sent, 2);
        return;
    case Code1Sent:
        if (!Verify(2, method, __LINE__))
            return;
        if (m_bPath) {
            // The user confirms before the unit gets the other codes.
            SetStep(Code2);
            Append(3);
            m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndUnlock, Code2, true, 0);
            return;
        }
        // The direct way waits CodePause (300 ms) before the second code, like Code3 before the
        // third.
        if (!afterPause) {
            DelaySeqLoop(CodePause, AfterPause, step);
            return;
        }
        SetStep(Code2);
        Append(3);
        PostSeqLoop(0, Code2);
        return;
    case Code2:
        if (!PathIntact(method, __LINE__) || !Verify(3, method, __LINE__))
            return;
        Pending();
        Issued(SendCode(method, 1), Code3, 4);
        return;
    case Code3:
        if (!Verify(4, method, __LINE__))
            return;
        if (!afterPause) {
            DelaySeqLoop(CodePause, AfterPause, step);
            return;
        }
        Pending();
        Issued(SendCode(method, 2), Password, 5);
        return;
    case Password:
        if (!PathIntact(method, __LINE__) || !Verify(5, method, __LINE__))
            return;
        // The unit takes the release with the login password.
        if (m_pErrorHandler)
            m_pErrorHandler->SendPassword(false);
        SetStep(Confirm);
        Append(6);
        PostSeqLoop(0, Confirm);
        return;
    case Confirm:
        if (!Verify(6, method, __LINE__))
            return;
        CloseSeries(method, WM_DATASENT, ReadState, 7);
        return;
    case ReadState:
        // Released before Verify, so the exclusive hold is given up even when the check fails.
        ReleaseExclusive();
        if (!Verify(7, method, __LINE__))
            return;
        if (!afterPause) {
            DelaySeqLoop(StatePause, AfterPause, step);
            return;
        }
        // Reads the phase parameter; its reply comes as WM_PAGEDATA to OnAnswer.
        Request(Ref(CAutomatVut::RefPhase), 0, WM_PAGEDATA);
        Pending();
        Issued(ReqData(method, 0, 1), Done, 8);
        return;
    case Done:
        if (!Verify(8, method, __LINE__))
            return;
        // Set before the caller is told, so that OnFailure sends no second end message.
        m_bEnded = true;
        m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndUnlock, Done, false, m_nAccessState);
        return;
    default:
        return;
    }
}

void CUnLockSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id != WM_PAGEDATA)
        return;
    m_nAuftrag = key;
    const int n = Fetch(RCV_PARA, key);
    // A negative count is a link error and ends the exchange.
    if (n < 0) {
        Abandon("OnReadReply", __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return;
    }
    m_cConfirm = m_cData[1];
    // The access state is little-endian from bytes 1 and 2: 0x34 then 0x12 gives 0x1234, which
    // reaches the caller as wParam.
    m_nAccessState = static_cast<std::uint16_t>(m_cData[1] | m_cData[2] << 8);
    PostSeqLoop(0, m_nStep);
}

void CUnLockSeqVut::OnFailure(int, int, int)
{
    // The caller hears the end of the exchange; the unit has not been released.
    if (!m_bEnded)
        platform::postMessage(m_hCaller, m_nMsg, 0, Done);
}
