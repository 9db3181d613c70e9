/*
 * Reads one parameter value of a Vut unit. Start checks number and index against their complements
 * and asks the broker for the value. OnAnswer fetches the reply, checks its limits and hands value
 * and complement to the device object's OnValueReady. A failure after a successful start still
 * reaches the device object, with an empty value.
 */
#include "device/vut/read_param_seq_vut.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

CRParamSeqVut::CRParamSeqVut(CAutomatVut *automat)
    : CVutSequence(automat, "RParamSeq", 14)
{
}

int CRParamSeqVut::Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx,
                         int nIxInv)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    // The job is set up before the complement check, with WM_DATAREADY as its answer, the only
    // message OnAnswer takes.
    Request(nParNr, nIx, WM_DATAREADY);
    if (!IsInverse(nParNr, nParNrInv) || !IsInverse(nIx, nIxInv)) {
        Fail("Start", __LINE__, TextInverse, nParNr, nIx);
        return -1;
    }
    const int result = ReqData("Start", 0, 0);
    if (result == 0) {
        // Only a read that actually went out is later reported by OnFailure; a refused start gives
        // the caller the broker's result instead.
        m_bStarted = true;
        Log("Start", __LINE__,
            hul::Format("ReqData, ParNr=%d, ParIx=%d, Ret=%d, Auftrag=%d", nParNr, nIx, 0, static_cast<int>(m_nAuftrag)));
    }
    return result;
}

void CRParamSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id != WM_DATAREADY)
        return;
    // The key is kept so that a later failure still hands the device object this job's number.
    m_nAuftrag = key;
    Log("OnDataReady", __LINE__, "Received.");
    const int n = Fetch(RCV_PARA, key);
    // Without a reply the device object refuses what it gets (no complement) and the caller
    // hears that no value came.
    const CStringB value = n > 0 ? Received(n) : CStringB(1, static_cast<char>(m_nParIx & 0xFF)) + '\0';
    const CStringB valueInv = n > 0 ? ReceivedInv(n) : CStringB();
    if (n > 0) {
        // The limits are checked against their complements there; the value goes on as read.
        std::int32_t v = 0;
        std::int32_t min = 0;
        std::int32_t max = 0;
        m_pAutomat->IsOutOfRange(m_nParNr, m_nParIx, value.mid(1), v, min, max, true);
    }
    Vut()->OnValueReady(this, m_nMsg, key, value, valueInv, m_hCaller, m_nParNr, m_nParIx);
}

void CRParamSeqVut::OnFailure(int, int, int)
{
    // A null sequence with empty value and complement tells the device object that no value came.
    if (m_bStarted && Vut())
        Vut()->OnValueReady(nullptr, m_nMsg, m_nAuftrag, {}, {}, m_hCaller, m_nParNr, m_nParIx);
}
