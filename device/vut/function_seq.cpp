/*
 * Makes the unit carry out a function with two one-byte codes. Start checks parameter and index
 * against their complements and starts the steps; OnSeqLoop opens a series, sends code1, waits
 * CodePause, sends code2 and then sends the confirmation. Until the confirmation goes out, write
 * replies go to OnDataSent; after it, OnWriteReply takes the reply as the confirmation's and
 * either ends the function through the device or abandons it.
 */
#include "device/vut/function_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"

#include <chrono>

namespace {

// The unit wants a second between the two codes.
constexpr std::chrono::milliseconds CodePause{1000};
// Marks the loop pass that comes back from the pause.
constexpr platform::LParam AfterPause = 1;

} // namespace

CFunctionSeq::CFunctionSeq(CAutomatVut *automat)
    : CVutSequence(automat, "FunctionSeq", 17)
{
    m_nReadReply = WM_PING;
}

int CFunctionSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx,
                        int nIxInv, std::uint8_t code1, std::uint8_t code2)
{
    const Scope scope(this);
    // Caller and message are stored first, so they are in place even when Start fails.
    m_hCaller = caller;
    m_nMsg = msg;
    if (!IsInverse(nParNr, nParNrInv) || !IsInverse(nIx, nIxInv)) {
        Fail("Start", __LINE__, TextInverse, nParNr, nIx);
        return -1;
    }
    m_nFunctionNr = nParNr;
    m_nFunctionIx = nIx;
    m_cCode1 = code1;
    m_cCode2 = code2;
    StartSteps();
    return 0;
}

void CFunctionSeq::OnWriteReply(std::uint32_t key)
{
    if (!m_bDone) {
        OnDataSent(key);
        return;
    }
    m_nAuftrag = key;
    if (JobFailed(key)) {
        Abandon("OnDataSent", __LINE__, TextSendData, m_nParNr, m_nParIx);
        return;
    }
    // The unit has carried the function out: the device resets the operating mode and answers
    // the caller.
    ReleaseExclusive();
    m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndResetOpMode, 0, false, 0);
}

void CFunctionSeq::OnSeqLoop(platform::WParam, platform::LParam resume)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        OpenSeries(method, WM_PING);
        return;
    case 1:
        Request(m_nFunctionNr, m_nFunctionIx, WM_DATASENT);
        Pending();
        Issued(SendByte(method, m_cCode1), 2, 0);
        return;
    case 2:
        // Step 2 runs twice: the first pass only schedules itself a second later with AfterPause,
        // the second sends code2.
        if (resume != AfterPause) {
            DelaySeqLoop(CodePause, 0, AfterPause);
            return;
        }
        Request(m_nFunctionNr, m_nFunctionIx, WM_DATASENT);
        Pending();
        Issued(SendByte(method, m_cCode2), 3, 0);
        return;
    case 3:
        Pending();
        // m_bDone is true only when SendConfirmation returned 0.
        m_bDone = SendConfirmation(method, WM_DATASENT) == 0;
        return;
    default:
        return;
    }
}

void CFunctionSeq::OnFailure(int, int, int)
{
    platform::postMessage(m_hCaller, m_nMsg, 0, 0);
}
