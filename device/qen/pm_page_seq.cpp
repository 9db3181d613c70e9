#include "device/qen/pm_page_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <atomic>
#include <chrono>

namespace {

// Poll timers take ids of their own, far from the retry timer's.
std::atomic<std::uintptr_t> g_nextPollTimer{100};

} // namespace

CPMPgSeq::CPMPgSeq(CAutomatQenBase *automat)
    : CQenSequence(automat, "PMPgSeq", 40)
{
}

int CPMPgSeq::Start(bool online, platform::WindowHandle caller, int periodMs)
{
    m_bAborted = false;
    m_nPageIndex = 0;
    m_bBusy = false;
    m_bOnline = online;
    m_hCaller = caller;
    m_nPeriod = periodMs;
    if (online && m_pErrorHandler)
        m_nCom = m_pErrorHandler->GetComNumber();
    OnTimer(1);
    if (!IsDestroyed() && m_nTimer1 == 0 && m_nTimer2 == 0)
        StartTimer(TimerSlot::First, g_nextPollTimer++, std::chrono::milliseconds(m_nPeriod));
    return 0;
}

void CPMPgSeq::Stop()
{
    StopTimer(TimerSlot::First);
    StopTimer(TimerSlot::Second);
}

platform::LResult CPMPgSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_SEQLOOP:
        OnSeqLoop(static_cast<int>(message.lParam));
        return 0;
    case WM_REQDATA:
        return OnReqData();
    case WM_PAGEDATA:
        OnPageData(static_cast<std::uint32_t>(message.wParam));
        return 0;
    default:
        return 0;
    }
}

void CPMPgSeq::OnTimer(std::uintptr_t id)
{
    CAutomatQenBase *device = Qen();
    if (!device || PollStops("OnTimer", id))
        return;
    int port = 0;
    if (!OnItsPort(m_nCom, port)) {
        RestPoll("OnTimer", __LINE__, m_nCom, port, RestMs);
        SetStep(StepRequest);
        return;
    }
    if (m_nTimer2 != 0) {
        StopTimer(TimerSlot::Second);
        Start(m_bOnline, m_hCaller, m_nPeriod);
        return;
    }
    if (device->IsExclusive()) {
        m_bBusy = false;
        return;
    }
    if (!m_bBusy) {
        m_bBusy = true;
        PostSeqLoop(0, StepRequest);
    }
}

void CPMPgSeq::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return;
    if (device->IsExclusive()) {
        // A writing exchange runs: this cycle ends, the next tick looks again.
        SetStep(2);
        m_bBusy = false;
        return;
    }
    if (step == StepRequest) {
        SetStep(StepRequest);
        m_nAuftrag = 0;
        platform::postMessage(handle(), WM_REQDATA, 0, 0);
        return;
    }
    if (step != StepReceived)
        return;
    if (m_nReceived < MinLength || m_nReceived > MaxLength) {
        m_bBusy = false;
        Log("OnSeqLoop", __LINE__,
            hul::Format("Unexpected string length: %d,(expected is >%d) canceling.", m_nReceived, MinLength));
        return;
    }
    CStringB packet(2, '\0');
    packet += Received(m_nReceived);
    const int page = m_Pages[m_nPageIndex];
    if (platform::isWindow(m_hCaller))
        platform::sendMessage(m_hCaller, WM_PMPAGE, 0, page, platform::Payload::borrowed(&packet));
    if (m_nPageIndex == 0) {
        m_nPageIndex = 1;
        PostSeqLoop(0, StepRequest);
        return;
    }
    m_nPageIndex = 0;
    m_bBusy = false;
}

int CPMPgSeq::OnReqData()
{
    if (!m_pErrorHandler)
        return -9;
    const int result = m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, m_Pages[m_nPageIndex], 1, handle(),
                                                WM_PAGEDATA, 0, 0, 1, 0, RequestLength, 1);
    if (result != 0) {
        // The poll goes on: the next tick starts a new cycle.
        m_bBusy = false;
        Report("OnReqData", __LINE__, TextReqData);
    }
    return result;
}

void CPMPgSeq::OnPageData(std::uint32_t key)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_PAGE_NODE, key);
    // A failed fetch counts as too long.
    m_nReceived = n < 0 ? MaxLength + 1 : n;
    PostSeqLoop(key, StepReceived);
}

void CPMPgSeq::OnAbort()
{
    Log("OnAbort", __LINE__, "Page request lost; the next tick starts a new cycle.");
    m_bBusy = false;
    // The poll outlives many losses of the link.
    m_bAborted = false;
}
