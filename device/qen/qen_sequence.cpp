#include "device/qen/qen_sequence.h"

#include "device/qen/automat_qen_base.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>
#include <chrono>

CQenSequence::CQenSequence(CAutomatQenBase *automat, const CStringB &windowName, int controlId)
    : CSequence(automat, windowName, controlId)
{
}

CQenSequence::~CQenSequence()
{
    if (Qen())
        Qen()->SequenceEnded(this);
}

CAutomatQenBase *CQenSequence::Qen() const
{
    return static_cast<CAutomatQenBase *>(m_pAutomat);
}

int CQenSequence::Fetch(int kind, std::uint32_t key)
{
    m_cData.fill(0x00);
    m_cDataInv.fill(0xFF);
    if (!m_pErrorHandler)
        return -9;
    return m_pErrorHandler->GetData(kind, m_cData.data(), m_cDataInv.data(), BufferSize, key, 1, 1);
}

CStringB CQenSequence::Received(int n) const
{
    if (n <= 0)
        return {};
    return CStringB(reinterpret_cast<const char *>(m_cData.data()), std::min(n, BufferSize));
}

CStringB CQenSequence::ReceivedInv(int n) const
{
    if (n <= 0)
        return {};
    return CStringB(reinterpret_cast<const char *>(m_cDataInv.data()), std::min(n, BufferSize));
}

CQenSequence::ReadBack CQenSequence::FetchValue(std::uint32_t key, int nParNr, int nIx)
{
    ReadBack back;
    back.count = Fetch(RCV_PARA, key);
    if (!back.fetched())
        return back;
    back.value = Received(back.count);
    back.valueInv = ReceivedInv(back.count);
    if (CAutomatQenBase *device = Qen())
        device->TurnUnitOrder(nParNr, nIx, back.value, back.valueInv, 1);
    return back;
}

CStringB CQenSequence::Source(const char *method) const
{
    return CStringB(ClassName()) + "::" + method;
}

void CQenSequence::Log(const char *method, int line, const CStringB &text)
{
    if (m_pAutomat)
        m_pAutomat->Log(Source(method), line, static_cast<int>(m_nAuftrag), text);
}

void CQenSequence::Report(const char *method, int line, int code, int nParNr, int nIx)
{
    if (m_pAutomat)
        m_pAutomat->OnError(Source(method).constData(), line, this, code, 0, 0, 0, static_cast<int>(m_nAuftrag),
                            nParNr, nIx);
}

void CQenSequence::Fail(const char *method, int line, int code, int nParNr, int nIx)
{
    EndWithError(Source(method).constData(), line, code, 0, 0, 0, nParNr, nIx);
}

void CQenSequence::OnAbort()
{
    Fail("OnAbort", __LINE__, TextTaskLost);
}

bool CQenSequence::PollStops(const char *method, std::uintptr_t id)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return true;
    const bool stop = device->m_bStop;
    if (!stop && !device->IsCloseRequest())
        return false;
    Log(method, __LINE__, stop ? CStringB("Stopping sequence") : CStringB("Warning: Closing. m_pAutomat->IsCloseRequest()=1"));
    if (id == m_nTimer1)
        StopTimer(TimerSlot::First);
    else if (id == m_nTimer2)
        StopTimer(TimerSlot::Second);
    return true;
}

bool CQenSequence::OnItsPort(int startedOn, int &port)
{
    port = m_pErrorHandler ? m_pErrorHandler->GetComNumber() : -1;
    return Qen() && Qen()->IsDeviceConnected() && (!m_bOnline || port == startedOn);
}

void CQenSequence::RestPoll(const char *method, int line, int startedOn, int port, int retryMs)
{
    const bool ready = Qen() && Qen()->IsDeviceConnected();
    Log(method, line,
        CStringB(port > 0 ? "Warning: COM-Port initialized." : "Error: COM-Port changed!")
            + hul::Format(" m_pAutomat->IsDeviceConnected()=%d, m_nCom=%d, m_pErrorHandler->GetComNumber()=%d",
                          ready ? 1 : 0, startedOn, port));
    if (port > 0)
        Report(method, line, 0);
    StopTimer(TimerSlot::First);
    StartTimer(TimerSlot::Second, RetryTimer, std::chrono::milliseconds(retryMs));
}
