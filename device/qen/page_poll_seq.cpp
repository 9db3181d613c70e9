/*
 * Polls the device's pages in turn on a timer. Each tick checks exclusive mode, the stop
 * conditions and the port, then posts a StepRequest run unless a cycle is already busy. That run
 * posts WM_REQDATA, which queues the request for the current page; WM_PAGEDATA fetches the answer
 * and posts StepReceived. StepReceived checks the length, delivers the page, and requests the next
 * page until the layout's list is done, then ends the cycle. m_nPageIndex and m_nReceived carry
 * state between these steps.
 */
#include "device/qen/page_poll_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

CPagePollSeq::CPagePollSeq(CAutomatQenBase *automat, const CStringB &windowName, int controlId, Layout layout)
    : CQenSequence(automat, windowName, controlId)
    , m_Layout(std::move(layout))
{
}

void CPagePollSeq::StartPoll(bool online, int periodMs)
{
    m_bOnline = online;
    m_nPeriod = periodMs;
    m_bAborted = false;
    m_bBusy = false;
    m_nPageIndex = 0;
    if (online && m_pErrorHandler)
        m_nCom = m_pErrorHandler->GetComNumber();
    // The first tick runs at once instead of after a full period.
    OnTimer(1);
    // A poll that rests starts its timer when the device is back.
    if (!IsDestroyed() && m_nTimer1 == 0 && m_nTimer2 == 0)
        StartTimer(TimerSlot::First, NextPollTimerId(), std::chrono::milliseconds(m_nPeriod));
}

platform::LResult CPagePollSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_SEQLOOP:
        OnSeqLoop(static_cast<std::uint32_t>(message.wParam), static_cast<int>(message.lParam));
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

void CPagePollSeq::OnTimer(std::uintptr_t id)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return;
    // When ExclusiveFirst holds, an exclusive device ends the cycle before the stop and port
    // checks; otherwise that check comes later, after the port check.
    if (ExclusiveFirst() && device->IsExclusive()) {
        EndCycle();
        return;
    }
    if (PollStops("OnTimer", id))
        return;
    int port = 0;
    if (!OnItsPort(m_nCom, port)) {
        RestPoll("OnTimer", __LINE__, m_nCom, port, m_Layout.restMs);
        SetStep(StepRequest);
        return;
    }
    // A running second timer means the poll was resting; with the port back, StartPoll restarts it
    // from the first page.
    if (m_nTimer2 != 0) {
        StopTimer(TimerSlot::Second);
        StartPoll(m_bOnline, m_nPeriod);
        return;
    }
    if (device->IsExclusive()) {
        EndCycle();
        return;
    }
    // m_bBusy keeps a tick from posting a second request run while one is already posted.
    if (!m_bBusy) {
        m_bBusy = true;
        PostSeqLoop(0, StepRequest);
    }
}

void CPagePollSeq::OnSeqLoop(std::uint32_t key, int step)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return;
    // StepHeld comes back from the delayed run posted below and ends the held cycle.
    if (step == StepHeld) {
        EndCycle();
        return;
    }
    if (const auto hold = ExclusiveHold(); hold && device->IsExclusive()) {
        // A writing exchange runs: this cycle ends, held for a moment by a timer, never by
        // blocking, and busy meanwhile.
        SetStep(StepHeld);
        // A zero hold, or a delay that cannot be set, ends the cycle at once.
        if (hold->count() == 0 || !DelaySeqLoop(*hold, key, StepHeld))
            EndCycle();
        return;
    }
    if (step == StepRequest) {
        SetStep(StepRequest);
        // The key is cleared before the request, so the broker's new job key replaces it.
        m_nAuftrag = 0;
        platform::postMessage(handle(), WM_REQDATA, 0, 0);
        return;
    }
    if (step != StepReceived)
        return;
    // A failed fetch, mapped to maxLength+1, also ends the cycle here.
    if (m_nReceived < MinLength || m_nReceived > m_Layout.maxLength) {
        EndCycle();
        Log("OnSeqLoop", __LINE__,
            hul::Format("Unexpected string length: %d,(expected is >%d) canceling.", m_nReceived, MinLength));
        return;
    }
    // The received bytes are delivered behind two zero bytes.
    CStringB packet(2, '\0');
    packet += Received(m_nReceived);
    Deliver(m_Layout.pages[m_nPageIndex], packet);
    // Deliver may end the sequence, so nothing more runs after it.
    if (IsDestroyed())
        return;
    // With three pages, the indexes run 0, 1, 2; after the third the index reaches 3, goes back to
    // 0, and the cycle ends.
    if (++m_nPageIndex < m_Layout.pages.size()) {
        PostSeqLoop(0, StepRequest);
        return;
    }
    m_nPageIndex = 0;
    EndCycle();
}

int CPagePollSeq::OnReqData()
{
    if (!m_pErrorHandler)
        return -9;
    const int result = m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, m_Layout.pages[m_nPageIndex], 1,
                                                handle(), WM_PAGEDATA, 0, 0, 1, 0, m_Layout.requestLength, 1);
    if (result != 0) {
        // The poll goes on: the next tick starts a new cycle.
        EndCycle();
        Report("OnReqData", __LINE__, TextReqData);
    }
    return result;
}

void CPagePollSeq::OnPageData(std::uint32_t key)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_PAGE_NODE, key);
    // A failed fetch counts as too long.
    m_nReceived = n < 0 ? m_Layout.maxLength + 1 : n;
    PostSeqLoop(key, StepReceived);
}

void CPagePollSeq::OnAbort()
{
    Log("OnAbort", __LINE__, "Page request lost; the next tick starts a new cycle.");
    EndCycle();
    // The poll outlives many losses of the link.
    m_bAborted = false;
}
