/*
 * Drives a list write as numbered steps on posted loop messages. Step 0 takes exclusive mode and
 * checks every element; step 1 runs the opening key stage; step 2 sends one value per pass; step 3
 * runs the closing key stage; step 4 waits; step 5 sends the password and then requests one value
 * per pass; step 6 finishes. m_nCounter is the element index shared by the loop and the reply
 * handlers: OnDataSent and OnPing advance it, and the loop resets it to 0 before each pass over
 * the list.
 */
#include "device/qen/write_params_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Marks the delayed step-5 loop that sends the password; every later step-5 loop carries 0 (from
// OnPasswordSent or OnPing) and reads a value back.
constexpr platform::LParam ResumePassword = 1;

} // namespace

CWParamsSeq::CWParamsSeq(CAutomatQenBase *automat)
    : CKeyedWriteSeq(automat, "WParamsSeq", 39)
{
    // Position 1 is appended after the checks, 5 after the last value, 9 after the password and 10
    // after the last read-back; Verify(4) and Verify(8) expect the letters up to d and up to h.
    SetLetters("abcdefghij");
}

int CWParamsSeq::Start(platform::WindowHandle caller, platform::MessageId msg, const std::vector<CParamData> &list)
{
    m_List = list;
    m_nCounter = 0;
    Begin(caller, msg);
    return 0;
}

CStringB CWParamsSeq::ElementTag() const
{
    return hul::Format("#%d ", m_nCounter);
}

void CWParamsSeq::OnPasswordSent(std::uint32_t key)
{
    TakePasswordAnswer(key);
    PostSeqLoop(0, 0);
}

bool CWParamsSeq::Load(const char *method)
{
    const CParamData &element = m_List[static_cast<std::size_t>(m_nCounter)];
    m_nParNr = element.nParNr;
    m_nParNrInv = ~element.nParNr;
    m_nIx = element.nParIdx;
    m_nIxInv = ~element.nParIdx;
    m_sValue = element.sValue;
    m_sValueInv = element.sValueInv;
    CStringB broken;
    // Only the first broken complement is reported; the number and index complements above are
    // recomputed from the element, while the value keeps the caller's complement.
    if (!IsInverse(element.nParNr, element.nParNrInv))
        broken = hul::Format("ParNr, failed invers check, nParNr=%d, nParNrInv=%d", element.nParNr, element.nParNrInv);
    else if (!IsInverse(element.nParIdx, element.nParIdxInv))
        broken = hul::Format("ParIx, failed invers check, nParIx=%d, nParIxInv=%d", element.nParIdx,
                             element.nParIdxInv);
    else if (!IsInverse(element.sValue, element.sValueInv))
        broken = hul::Format("Value, failed invers check, nParNr=%d", element.nParNr);
    if (broken.isEmpty())
        return true;
    Log(method, __LINE__, "******** ERROR: " + broken);
    FailWrite(method, __LINE__, TextInverse, element.nParNr, element.nParIdx);
    return false;
}

bool CWParamsSeq::CheckList()
{
    const char *method = "OnSeqLoop";
    // A failing element stops the list here, before step 1 writes anything.
    for (m_nCounter = 0; m_nCounter < static_cast<int>(m_List.size()); ++m_nCounter) {
        if (!Load(method))
            return false;
        CParamInfo info;
        const bool described = Qen()->GetParamInfo(m_nParNr, &info, 0);
        if (!ValueFits(method, m_nParNr, m_nIx, described ? &info : nullptr, m_sValue))
            return false;
    }
    m_nCounter = 0;
    return true;
}

void CWParamsSeq::OnSeqLoop(platform::LParam resume)
{
    const char *method = "OnSeqLoop";
    if (m_nStep <= 5 && !StepIntact(method, __LINE__))
        return;
    switch (m_nStep) {
    case 0:
        TakeExclusive();
        if (!CheckList())
            return;
        Append(1);
        SetStep(1);
        PostSeqLoop(0, 0);
        return;
    case 1:
        if (KeyStage(Key::Opening, 1, 2, method) && m_nStep == 2)
            m_nCounter = 0;
        return;
    case 2: {
        if (!Verify(4, method, __LINE__) || !Load(method))
            return;
        m_nLoopNr = m_nParNr;
        m_nLoopIx = m_nIx;
        const bool last = IsLast();
        Log("SendData", __LINE__, hul::Format("#%d", m_nCounter));
        if (SendParamValue("SendData", m_sValue, m_sValueInv, WM_DATASENT) == 0) {
            // For a list of three, counters 0 and 1 keep step 2, and counter 2 moves to step 3 and
            // appends letter e. Only a send that returns 0 changes the step.
            SetStep(last ? 3 : 2);
            if (last)
                Append(5);
        }
        return;
    }
    case 3:
        KeyStage(Key::Closing, 5, 4, method);
        return;
    case 4:
        if (!Verify(8, method, __LINE__))
            return;
        SetStep(5);
        // The read-back pass starts again at the first element, after a 500 ms wait that resumes
        // with ResumePassword.
        m_nCounter = 0;
        Wait(500ms, ResumePassword);
        return;
    case 5: {
        if (resume == ResumePassword) {
            if (SendPassword("OnPasswd", WM_PARAMUPDATE) == 0)
                Append(9);
            return;
        }
        if (!Verify(9, method, __LINE__) || !Load(method))
            return;
        m_nLoopNr = m_nParNr;
        m_nLoopIx = m_nIx;
        const bool last = IsLast();
        if (RequestValue("ReqData", WM_PING) == 0) {
            SetStep(last ? 6 : 5);
            if (last)
                Append(10);
        }
        return;
    }
    case 6:
        SetStep(7);
        Finish();
        return;
    default:
        return;
    }
}

void CWParamsSeq::OnDataSent(std::uint32_t key)
{
    if (!TakeWrite(key))
        return;
    // The counter advances only in the value pass and not while the loop number is KeyParameter;
    // after the last value the step is already 3, so the counter stays on the last element.
    if (m_nStep == 2 && m_nLoopNr != KeyParameter && m_nCounter < static_cast<int>(m_List.size()))
        ++m_nCounter;
    PostSeqLoop(key, 0);
}

void CWParamsSeq::OnPing(std::uint32_t key)
{
    const char *method = "OnPing";
    TakeReadBack(key);
    // m_nParNr still names the element just read back, so the proof and the answer below use it
    // after the counter has moved on.
    if (m_nLoopNr != KeyParameter && m_nCounter < static_cast<int>(m_List.size()))
        ++m_nCounter;
    if (!StepIntact(method, __LINE__))
        return;
    // Every element is answered; one the device does not hold is reported on its own.
    const Proof proof = ProveWritten(method, key, m_nParNr, m_nIx, &m_sValue);
    Qen()->OnValueReady(nullptr, static_cast<long>(m_nMsg), key, proof.value, proof.valueInv, m_hCaller, m_nParNr,
                        m_nIx);
    PostSeqLoop(0, 0);
}
