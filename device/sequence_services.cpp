/*
 * Shared services of a sequence. It fetches a job's answer into a data buffer and its complement
 * buffer through the error handler, and reads those buffers back. It logs and reports through the
 * automat, checks the step trace built from m_Letters, holds and releases the automat's exclusive
 * use, and polls for a stop, a close request or a changed port. Most calls go through m_pAutomat
 * or m_pErrorHandler and do nothing, or return a fixed result, when that pointer is null.
 * m_bExclusive is set by TakeExclusive and cleared by ReleaseExclusive and by Report.
 */
#include "device/sequence.h"

#include "device/automat_hul.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>
#include <chrono>

int CSequence::Fetch(int kind, std::uint32_t key)
{
    // Both buffers are reset before each fetch so no bytes of an earlier answer remain: a byte the
    // handler does not write reads as data 0 with a matching complement 0xFF.
    m_cData.fill(0x00);
    m_cDataInv.fill(0xFF);
    if (!m_pErrorHandler)
        return -9;
    return m_pErrorHandler->GetData(kind, m_cData.data(), m_cDataInv.data(), BufferSize, key, 1, 1);
}

CStringB CSequence::Received(int n) const
{
    if (n <= 0)
        return {};
    // Built from a pointer and a length, so zero bytes are kept; an n above BufferSize is cut to
    // BufferSize bytes.
    return CStringB(reinterpret_cast<const char *>(m_cData.data()), std::min(n, BufferSize));
}

CStringB CSequence::ReceivedInv(int n) const
{
    if (n <= 0)
        return {};
    return CStringB(reinterpret_cast<const char *>(m_cDataInv.data()), std::min(n, BufferSize));
}

bool CSequence::JobFailed(std::uint32_t key)
{
    // A zero key never counts as failed; the key's complement is passed beside it.
    return m_pErrorHandler && key != 0 && m_pErrorHandler->TestFehler(nullptr, RCV_INFO, key, ~key, 1);
}

const char *CSequence::ClassName() const
{
    return "CSequence";
}

CStringB CSequence::Source(const char *method) const
{
    // With ClassName giving "CSequence", method "Log" yields "CSequence::Log".
    return CStringB(ClassName()) + "::" + method;
}

void CSequence::Log(const char *method, int line, const CStringB &text)
{
    if (m_pAutomat)
        m_pAutomat->Log(Source(method), line, static_cast<int>(m_nAuftrag), text);
}

void CSequence::Report(const char *method, int line, int code, int nParNr, int nIx)
{
    if (m_pAutomat)
        m_pAutomat->OnError(Source(method).constData(), line, this, code, 0, 0, 0, static_cast<int>(m_nAuftrag),
                            nParNr, nIx);
    // The error end has let go of what this exchange held.
    m_bExclusive = false;
}

void CSequence::Fail(const char *method, int line, int code, int nParNr, int nIx)
{
    // Unlike Report, this ends the sequence through EndWithError.
    EndWithError(Source(method).constData(), line, code, 0, 0, 0, nParNr, nIx);
}

bool CSequence::Verify(int count, const char *method, int line)
{
    // A zero result from the trace means it equals the first count letters.
    if (m_Trace.Verify(m_Letters.left(count)) == 0)
        return true;
    Log(method, line,
        hul::Format("******** ERROR: Step trace '%s' where '%s' was expected", m_Trace.Text().constData(),
                    m_Letters.left(count).constData()));
    // The trace and the expected letters are logged first, so the mismatch can be seen before the
    // sequence fails.
    FailCheck(method, line, TextFunctionCall);
    return false;
}

bool CSequence::StepIntact(const char *method, int line)
{
    if (IsStepIntact())
        return true;
    FailCheck(method, line, TextInverse);
    return false;
}

void CSequence::Append(int position)
{
    // Positions are 1-based: position 1 appends the first letter, and a position outside the
    // letters appends nothing.
    if (position >= 1 && position <= m_Letters.size())
        m_Trace.AppendByte(static_cast<std::uint8_t>(m_Letters[position - 1]));
}

void CSequence::AssignTrace(int count)
{
    // A count of zero or less empties the trace; otherwise the trace becomes the first count
    // letters, which Append then extends and Verify checks.
    if (count <= 0)
        m_Trace.Clear();
    else
        m_Trace.Assign(m_Letters.left(count));
}

void CSequence::FailCheck(const char *method, int line, int code)
{
    Fail(method, line, code);
}

void CSequence::TakeExclusive()
{
    // The flag is set even without an automat, so a later ReleaseExclusive then only clears it.
    if (m_pAutomat)
        m_pAutomat->HoldExclusive(this);
    m_bExclusive = true;
}

void CSequence::ReleaseExclusive()
{
    if (m_bExclusive && m_pAutomat)
        m_pAutomat->ReleaseExclusive(this);
    m_bExclusive = false;
}

bool CSequence::PollStops(const char *method, std::uintptr_t id)
{
    // Without an automat the sequence counts as stopped.
    if (!m_pAutomat)
        return true;
    const bool stop = m_pAutomat->m_bStop;
    // Neither a stop nor a close request: the caller goes on.
    if (!stop && !m_pAutomat->IsCloseRequest())
        return false;
    Log(method, __LINE__, stop ? CStringB("Stopping sequence") : CStringB("Warning: Closing. m_pAutomat->IsCloseRequest()=1"));
    // Only the timer whose id matches is stopped; any other id stops none.
    if (id == m_nTimer1)
        StopTimer(TimerSlot::First);
    else if (id == m_nTimer2)
        StopTimer(TimerSlot::Second);
    return true;
}

bool CSequence::OnItsPort(int startedOn, int &port)
{
    // -1 when there is no error handler.
    port = m_pErrorHandler ? m_pErrorHandler->GetComNumber() : -1;
    // Offline (m_bOnline false) any port is accepted; online the current port must be the one the
    // sequence started on.
    return m_pAutomat && m_pAutomat->IsDeviceConnected() && (!m_bOnline || port == startedOn);
}

void CSequence::RestPoll(const char *method, int line, int startedOn, int port, int retryMs)
{
    const bool ready = m_pAutomat && m_pAutomat->IsDeviceConnected();
    Log(method, line,
        CStringB(port > 0 ? "Warning: COM-Port initialized." : "Error: COM-Port changed!")
            + hul::Format(" m_pAutomat->IsDeviceConnected()=%d, m_nCom=%d, m_pErrorHandler->GetComNumber()=%d",
                          ready ? 1 : 0, startedOn, port));
    // Only a positive port is reported, with code 0, which also clears m_bExclusive.
    if (port > 0)
        Report(method, line, 0);
    // The first timer stops and the second is armed as the retry after retryMs.
    StopTimer(TimerSlot::First);
    StartTimer(TimerSlot::Second, RetryTimer, std::chrono::milliseconds(retryMs));
}
