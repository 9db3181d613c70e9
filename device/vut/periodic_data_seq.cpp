/*
 * Polls a unit's periodic values in cycles. Start stores the settings, runs one tick at once and,
 * online, starts the poll timer. Each tick checks the port and the trend list and, when the last
 * cycle is over, starts a new one at step 0. OnSeqLoop sends one read per step in the order of
 * Reads, and OnAnswer stores value and complement and moves on until the fourth answer lets the
 * device take the values. m_bReady is false only while a cycle runs: it keeps ticks from starting
 * a second cycle and keeps answers of a dropped one out.
 */
#include "device/vut/periodic_data_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

// What a cycle reads, in order: the current fuel, the phase, the newest error entry and the
// periodic status word.
constexpr int Reads[] = {CAutomatVut::RefCurrentFuel, CAutomatVut::RefPhase, 10, 46};
// Four reads, so steps 0 to 3 read and step 4 delivers.
constexpr int ReadCount = int(std::size(Reads));
// The kind passed to GetParamsFromArray with the values.
constexpr std::uint8_t PeriodicKind = 4;

} // namespace

CPeriodicDataSeq::CPeriodicDataSeq(CAutomatVut *automat)
    : CVutSequence(automat, "CPeriodicDataSeq", 29)
{
}

int CPeriodicDataSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile,
                            unsigned periodMs)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    m_nPeriod = periodMs;
    // Ready, so the first tick may start a cycle.
    m_bReady = true;
    if (online && m_pErrorHandler)
        m_nCom = m_pErrorHandler->GetComNumber();
    Log("Start", __LINE__, "Init.");
    OnTick(PollTimer);
    // The timer starts only when the first tick left the sequence alive and m_nTimer2 is 0.
    if (online && !IsDestroyed() && m_nTimer2 == 0)
        StartTimer(TimerSlot::First, PollTimer, std::chrono::milliseconds(periodMs));
    return 0;
}

bool CPeriodicDataSeq::TrendListRunning() const
{
    return m_pErrorHandler && m_pErrorHandler->IsTrendList();
}

void CPeriodicDataSeq::OnTick(std::uintptr_t id)
{
    // Offline the unit has no periodic values.
    if (!m_bOnline || PollStops("OnTimer", id))
        return;
    int port = 0;
    // Off its port the cycle is dropped and the poll rests.
    if (!OnItsPort(m_nCom, port)) {
        RestPoll("OnTimer", __LINE__, m_nCom, port);
        Drop("the unit is not there");
        return;
    }
    if (m_nTimer2 != 0) {
        // The unit is back: the poll goes on at its own period.
        StopTimer(TimerSlot::Second);
        StartTimer(TimerSlot::First, PollTimer, std::chrono::milliseconds(m_nPeriod));
    }
    if (TrendListRunning())
        return;
    // A tick during a running cycle is skipped; the running cycle goes on.
    if (!m_bReady) {
        Log("OnTimer", __LINE__, hul::Format("Warning: Not ready in Step=%d", m_nStep));
        return;
    }
    SetStep(0);
    PostSeqLoop(0, 0);
}

void CPeriodicDataSeq::Drop(const char *why)
{
    Log("OnSeqLoop", __LINE__, CStringB("Cycle dropped: ") + why);
    // With the job cleared and m_bReady true, an answer still out no longer matches.
    m_nAuftrag = 0;
    m_bReady = true;
}

void CPeriodicDataSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    if (TrendListRunning()) {
        Drop("a trend list is being written");
        return;
    }
    if (!IsStepIntact()) {
        Report("OnSeqLoop", __LINE__, 0, m_nStep, 0);
        Drop("broken step");
        return;
    }
    const int step = m_nStep;
    if (step == 0) {
        m_bReady = false;
        m_Values.clear();
        m_ValuesInv.clear();
    }
    // m_bReady is set back even when the device does not take the values, so the next tick starts
    // a new cycle.
    if (step >= ReadCount) {
        if (Vut()->GetParamsFromArray(this, m_hCaller, m_nMsg, PeriodicKind, m_Values, m_ValuesInv, true) != 0)
            Log("OnSeqLoop", __LINE__, "The periodic values were not taken.");
        m_bReady = true;
        return;
    }
    Request(Ref(Reads[step]), 0, WM_PING);
    // Without an error handler the result is -9 and the cycle is dropped.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, m_nParNr, m_nParIx,
                                                                  handle(), WM_PING, 0, 0, 1, 0, 240, 1)
                                       : -9;
    Log("ReqData", __LINE__, hul::Format("After ReqData, ParNr=%d, Ret=%d", m_nParNr, result));
    if (result != 0 || m_nAuftrag == 0)
        Drop("the read did not go out");
}

void CPeriodicDataSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_TIMER) {
        OnTick(key);
        return;
    }
    // Only the answer of the cycle's own read counts: a late one of a dropped cycle does not.
    if (id != WM_PING || m_bReady || key != m_nAuftrag)
        return;
    const int n = Fetch(RCV_PARA, key);
    Log("OnData", __LINE__, "Received.");
    const bool value = n >= 2;
    // Fewer than 2 bytes store 0xFFFF with complement 0; otherwise low byte then high, so 0x34,
    // 0x12 gives 0x1234.
    m_Values.push_back(value ? static_cast<std::uint16_t>(m_cData[1] | m_cData[2] << 8) : 0xFFFF);
    m_ValuesInv.push_back(value ? static_cast<std::uint16_t>(m_cDataInv[1] | m_cDataInv[2] << 8) : 0x0000);
    SetStep(m_nStep + 1);
    PostSeqLoop(0, 0);
}

void CPeriodicDataSeq::OnAbort()
{
    Drop("the link lost the read");
    // Another loss of the link must reach the sequence again.
    m_bAborted = false;
}
