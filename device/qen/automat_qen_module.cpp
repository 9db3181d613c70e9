// The program module of the Qen78 device object: its actions and the poll of its pages.
#include "device/qen/automat_qen78.h"
#include "device/qen/pm_action_seq.h"
#include "device/qen/pm_page_seq.h"

bool CAutomatQen78::StartPMAction(Window window, MessageId msg, CParamData &action)
{
    if (!m_bModeOnline) {
        platform::postMessage(window, msg, 0, 0);
        return false;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    if (!IsFree(m_pPMSeq, "StartPMAction"))
        return false;
    auto *seq = new CPMSeq(this);
    m_pPMSeq = seq;
    return seq->Start(window, msg, action.nParNr, action.nParNrInv, action.nParIdx, action.nParIdxInv, action.sValue,
                      action.sValueInv)
        == 0;
}

bool CAutomatQen78::StartPmUpdate(Window window, std::int32_t periodMs)
{
    if (!m_bModeOnline || IsCloseRequest() || !IsDeviceConnected())
        return false;
    EndSequence(m_pPMPgSeq);
    auto *seq = new CPMPgSeq(this);
    m_pPMPgSeq = seq;
    return seq->Start(m_bModeOnline, window, periodMs) == 0;
}

void CAutomatQen78::StopPmUpdate()
{
    if (!m_bModeOnline || IsCloseRequest() || !m_pPMPgSeq)
        return;
    m_pPMPgSeq->Stop();
    EndSequence(m_pPMPgSeq);
}
