/*
 * Base for the Vut exchanges: window messages are routed to loop ticks, read replies, write
 * replies or other answers, and each request goes to the error-handler broker under a task number.
 * Only the task recorded as awaited is accepted, so late or repeated replies are dropped. Steps
 * run as a small machine: a request sets the step to -1 until it is queued, Issued then moves to
 * the next step and appends a letter, and replies post a loop tick. A confirmation series reads
 * the confirmation parameter with the serialised-read key and closes by writing it back.
 * m_bKeyHeld tracks that key, and ReleaseKey gives it back on every exit path.
 */
#include "device/vut/vut_sequence.h"

#include "device/param_info.h"
#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

CVutSequence::CVutSequence(CAutomatVut *automat, const CStringB &windowName, int controlId)
    : CSequence(automat, windowName, controlId)
{
}

CVutSequence::~CVutSequence()
{
    // A destroyed sequence gives back the serialised read, so the next series is not blocked.
    ReleaseKey();
}

platform::LResult CVutSequence::OnMessage(platform::Message &message)
{
    // Without a Vut automat, every message is ignored.
    if (!Vut())
        return 0;
    const auto key = static_cast<std::uint32_t>(message.wParam);
    if (message.id == WM_SEQLOOP)
        OnSeqLoop(message.wParam, message.lParam);
    else if (message.id == m_nReadReply && m_nReadReply != 0)
        OnData(key);
    else if (message.id == WM_DATASENT)
        OnWriteReply(key);
    else
        OnAnswer(message.id, key);
    return 0;
}

CAutomatVut *CVutSequence::Vut() const
{
    return static_cast<CAutomatVut *>(m_pAutomat);
}

int CVutSequence::Ref(int reference) const
{
    // Yields 0 both without an automat and for a reference beyond page 8, so 0 means no parameter.
    return m_pAutomat ? m_pAutomat->GetParaNrRef(reference) : 0;
}

// Sets the target and reply message for the next ReqData or SendData, so it must come before them.
void CVutSequence::Request(int nParNr, int nIx, platform::MessageId reply)
{
    m_nParNr = nParNr;
    m_nParIx = nIx;
    m_nReply = reply;
}

// A refused request abandons the exchange with the given code. A task number of 0 means the broker
// queued nothing, which ends the exchange with -1; any other number becomes the one awaited reply.
int CVutSequence::Queued(const char *method, int line, int result, int code)
{
    if (result != 0) {
        Abandon(method, line, code, m_nParNr, m_nParIx);
        return result;
    }
    if (m_nAuftrag == 0) {
        // The broker takes nothing while the program closes.
        Log(method, line, "Closing: the exchange ends.");
        End();
        return -1;
    }
    m_nAwaited = m_nAuftrag;
    return 0;
}

bool CVutSequence::TakeReply(const char *method, std::uint32_t key)
{
    // Key 0 never matches. Clearing the awaited key makes a second copy of the same reply fail
    // here.
    if (key == 0 || key != m_nAwaited) {
        Log(method, __LINE__, hul::Format("A late reply of task %u, not the one awaited: dropped.", key));
        return false;
    }
    m_nAwaited = 0;
    return true;
}

int CVutSequence::ReqData(const char *method, std::uint8_t bKey, int nPrio, int refusedCode)
{
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, m_nParNr, m_nParIx, handle(),
                                                                  m_nReply, bKey, nPrio, 1, 0, 240, 1)
                                       : -9;
    JobLine(method, __LINE__, JobLevels().after,
            hul::Format("After ReqData(), ParameterNr=%d, Ix=%d, bKey=%d, nPrio=%d    returned %d", m_nParNr, m_nParIx,
                        bKey, nPrio, result));
    // The key flag is set before Queued runs, so if Queued ends the exchange, End releases the key
    // again.
    if (result == 0 && bKey == 1)
        m_bKeyHeld = true;
    return Queued(method, __LINE__, result, refusedCode);
}

// SplitData checks that the value and its inverse match; a negative size abandons the exchange
// with TextInverse. An accepted parameter write that carries the key closes the series, so the
// flag drops.
int CVutSequence::SendData(const char *method, const CStringB &value, const CStringB &valueInv, std::uint8_t bKey,
                           bool ram, int kind, bool secret)
{
    // Codes and confirmation bytes are the unit's secrets: only their length reaches the log.
    const JobLineLevels levels = JobLevels();
    JobLine(method, __LINE__, levels.before, hul::Format("Before SendData, ParNr=%d", m_nParNr));
    const int n = SplitData(value, valueInv, m_cData, m_cDataInv);
    if (n < 0) {
        JobLine(method, __LINE__, levels.inverse,
                hul::Format("******** ERROR: SendData failed invers check, nSize=%d", n));
        Abandon(method, __LINE__, TextInverse, m_nParNr, m_nParIx);
        return -1;
    }
    const int result = m_pErrorHandler ? m_pErrorHandler->SendData(kind, m_cData.data(), m_cDataInv.data(), n,
                                                                   &m_nAuftrag, bKey, m_nParNr, m_nParIx, handle(),
                                                                   m_nReply, 1, 0, 1, ram ? 1 : 0, secret)
                                       : -9;
    JobLine(method, __LINE__, levels.after, hul::Format("After SendData, nSize=%d", result == 0 ? n : result));
    if (result == 0 && kind == TRM_PARA && bKey == 1)
        m_bKeyHeld = false;
    return Queued(method, __LINE__, result, TextSendData);
}

// Remembers the chunk so that TakeChunk can check the reply length. The page and index are stored
// so that failure reports name the page.
bool CVutSequence::RequestChunk(int page, const CPageChunks::Chunk &chunk)
{
    m_Chunk = chunk;
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, page, 1, handle(),
                                                                  WM_PAGEDATA, 0, 0, 1, chunk.offset, chunk.length, 1)
                                       : -9;
    m_nParNr = page;
    m_nParIx = 1;
    return Queued("OnReqData", __LINE__, result, TextReqData) == 0;
}

CVutSequence::Chunk CVutSequence::TakeChunk(std::uint32_t key, int page, CStringB &into)
{
    if (key != m_nAuftrag) {
        Log("OnPageData", __LINE__, "Received more times same task; ignore.");
        return Chunk::Ignored;
    }
    const int n = Fetch(RCV_PAGE_NODE, key);
    // A short or long chunk fails the read. For example, 60 bytes where 64 were asked from offset
    // 128.
    if (n != m_Chunk.length) {
        Log("OnPageData", __LINE__,
            hul::Format("******** ERROR: Page %d: %d bytes from offset %d where %d were asked for", page, n,
                        m_Chunk.offset, m_Chunk.length));
        Abandon("OnPageData", __LINE__, TextLinkError, page, 1);
        return Chunk::Failed;
    }
    into += Received(n);
    m_nAwaited = 0;
    return Chunk::Taken;
}

int CVutSequence::SendByte(const char *method, std::uint8_t byte, std::uint8_t bKey, bool secret)
{
    const CStringB value(1, static_cast<char>(byte));
    // One byte is sent with its inverse, always to the parameter, never to RAM.
    return SendData(method, value, InvertBytes(value), bKey, false, TRM_PARA, secret);
}

int CVutSequence::ReadConfirmation(const char *method, platform::MessageId reply, int nPrio)
{
    Request(Ref(CAutomatVut::RefConfirmation), 0, reply);
    return ReqData(method, 1, nPrio);
}

int CVutSequence::SendConfirmation(const char *method, platform::MessageId reply)
{
    Request(Ref(CAutomatVut::RefConfirmation), 0, reply);
    const std::uint8_t offset = Vut() ? Vut()->DeviceKeys().confirmOffset : 0;
    // The confirmation byte read by OnData plus the unit's offset, wrapped to one byte: 250 plus
    // 10 gives 4.
    return SendByte(method, static_cast<std::uint8_t>(m_cConfirm + offset), 1, true);
}

void CVutSequence::OpenSeries(const char *method, platform::MessageId reply, int nPrio, int nextStep)
{
    // Exclusive mode is taken before the step turns pending and the read goes out. If the read is
    // refused, Issued leaves the step at -1.
    TakeExclusive();
    Pending();
    Issued(ReadConfirmation(method, reply, nPrio), nextStep, 1);
}

void CVutSequence::CloseSeries(const char *method, platform::MessageId reply, int nextStep, int letter)
{
    Pending();
    Issued(SendConfirmation(method, reply), nextStep, letter);
}

// The reply's key becomes the current task even when it is not the awaited one. A failed fetch
// clears the key flag without calling the broker and abandons the exchange.
int CVutSequence::OnData(std::uint32_t key)
{
    m_nAuftrag = key;
    if (key == m_nAwaited)
        m_nAwaited = 0;
    const int n = Fetch(RCV_PARA, key);
    if (n < 0) {
        // The broker has examined the failed job, which lets the next serialised read go.
        m_bKeyHeld = false;
        Abandon("OnData", __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return n;
    }
    // The second data byte is the one that SendConfirmation later returns, plus the offset.
    m_cConfirm = m_cData[1];
    PostSeqLoop(0, 0);
    return n;
}

void CVutSequence::OnDataSent(std::uint32_t key)
{
    m_nAuftrag = key;
    if (key == m_nAwaited)
        m_nAwaited = 0;
    // A job the unit refused abandons the exchange with TextSendData, and the key is treated as
    // returned.
    if (JobFailed(key)) {
        m_bKeyHeld = false;
        Log("OnDataSent", __LINE__,
            hul::Format("******** ERROR: The device did not take the write to %d[%d]", m_nParNr, m_nParIx));
        Abandon("OnDataSent", __LINE__, TextSendData, m_nParNr, m_nParIx);
        return;
    }
    PostSeqLoop(0, 0);
}

void CVutSequence::Trace(const CStringB &text, int level) const
{
    if (m_pAutomat)
        hul::SendSeqLog(m_pAutomat->m_pMainFrame, text, level);
}

void CVutSequence::JobLine(const char *method, int line, int level, const CStringB &text)
{
    // Level 0 goes to the log; other levels go to the sequence trace in the main frame.
    if (level == 0)
        Log(method, line, text);
    else
        Trace(text, level);
}

void CVutSequence::StartSteps(const QByteArray &letters)
{
    SetLetters(letters);
    AssignTrace(0);
    SetStep(0);
    // The first step runs from the message loop, not inside this call.
    PostSeqLoop(0, 0);
}

bool CVutSequence::Issued(int result, int nextStep, int letter)
{
    if (result != 0)
        return false;
    SetStep(nextStep);
    Append(letter);
    return true;
}

void CVutSequence::Pending()
{
    SetStep(-1);
}

void CVutSequence::StepPending(const char *method, int line)
{
    Log(method, line, "******** ERROR: nStep=-1 failed step check");
    Abandon(method, line, TextInverse, m_nParNr, m_nParIx);
}

bool CVutSequence::StepRuns(const char *method, int line)
{
    // A loop tick while the step is still -1 means no reply arrived, and the exchange is abandoned
    // with TextInverse.
    if (m_nStep == -1) {
        StepPending(method, line);
        return false;
    }
    return StepIntact(method, line);
}

bool CVutSequence::ValueFits(const char *method, int nParNr, int nIx, const CStringB &value)
{
    CParamInfo info;
    if (!m_pAutomat || !m_pAutomat->GetParamInfo(nParNr, &info, 0)
        || value.size() != CAutomat::GetTypeSize(info.cType, info.cElements)) {
        Log(method, __LINE__,
            hul::Format("******** ERROR: SendData failed: a value of %d bytes does not fit parameter %d",
                        static_cast<int>(value.size()), nParNr));
        Abandon(method, __LINE__, TextOutOfRange, nParNr, nIx);
        return false;
    }
    std::int32_t v = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    if (m_pAutomat->IsOutOfRange(nParNr, nIx, value, v, min, max, true)) {
        Log(method, __LINE__,
            hul::Format("******** ERROR: SendData failed out of range:, m_nParNr=%d, Value=%lu, Min=%lu, Max=%lu",
                        nParNr, static_cast<unsigned long>(static_cast<std::uint32_t>(v)),
                        static_cast<unsigned long>(static_cast<std::uint32_t>(min)),
                        static_cast<unsigned long>(static_cast<std::uint32_t>(max))));
        Abandon(method, __LINE__, TextOutOfRange, nParNr, nIx);
        return false;
    }
    return true;
}

void CVutSequence::ReleaseKey()
{
    // A series whose confirmation never goes out must not hold up the next one.
    if (m_bKeyHeld && m_pAutomat && m_pErrorHandler)
        m_pErrorHandler->ReleaseSerialisedRead();
    // The flag clears even without a broker or automat, so the key is never released twice.
    m_bKeyHeld = false;
}

void CVutSequence::End()
{
    // The key and exclusive mode are given back before the window goes.
    ReleaseKey();
    ReleaseExclusive();
    DestroyWindow();
}

void CVutSequence::Abandon(const char *method, int line, int code, int nParNr, int nIx)
{
    // An exchange already destroyed reports nothing, so a second failure is not reported twice.
    if (IsDestroyed())
        return;
    OnFailure(code, nParNr, nIx);
    ReleaseKey();
    Fail(method, line, code, nParNr, nIx);
}

void CVutSequence::NotifyCaller(int code, int nParNr, int nIx)
{
    // Errors are posted to the caller, except when the caller is the automat's own parent window.
    if (m_pAutomat && m_hCaller != m_pAutomat->m_pParent)
        platform::postMessage(m_hCaller, WM_ERROR, static_cast<platform::WParam>(code),
                              m_pAutomat->GetParamKey(nParNr, nIx));
}

void CVutSequence::OnAbort()
{
    // The link dropped its jobs, the serialised read with them.
    m_bKeyHeld = false;
    Abandon("OnAbort", __LINE__, TextTaskLost, m_nParNr, m_nParIx);
}
