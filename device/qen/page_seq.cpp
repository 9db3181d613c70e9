#include "device/qen/page_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

using namespace std::chrono_literals;

CPgSeq::CPgSeq(CAutomatQenBase *automat, const CStringB &windowName)
    : CQenSequence(automat, windowName, 35)
{
}

int CPgSeq::Start(bool online, CTagFile *unloadFile, int page, int period)
{
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    m_nPage = static_cast<std::uint16_t>(page);
    m_nPeriod = static_cast<std::uint32_t>(period);
    m_bAborted = false;
    m_bBusy = false;
    if (online && m_pErrorHandler)
        m_nCom = m_pErrorHandler->GetComNumber();
    OnTimer(1);
    if (!IsDestroyed() && m_nTimer1 == 0)
        StartTimer(TimerSlot::First, PollTimer, std::chrono::milliseconds(m_nPeriod));
    return 0;
}

void CPgSeq::Restart()
{
    Start(m_bOnline, m_pUnloadFile, m_nPage, static_cast<int>(m_nPeriod));
}

platform::LResult CPgSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_SEQLOOP:
        return OnSeqLoop(static_cast<std::uint32_t>(message.wParam), static_cast<int>(message.lParam));
    case WM_REQDATA:
        return OnReqData();
    case WM_PAGEDATA:
        return OnPageData(static_cast<std::uint32_t>(message.wParam));
    default:
        return 0;
    }
}

void CPgSeq::OnTimer(std::uintptr_t id)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return;
    if (ExclusiveFirst() && device->IsExclusive()) {
        m_bBusy = false;
        return;
    }
    if (PollStops("OnTimer", id))
        return;
    int port = 0;
    if (OnItsPort(m_nCom, port)) {
        if (m_nTimer2 != 0) {
            StopTimer(TimerSlot::Second);
            Restart();
            return;
        }
        if (!ExclusiveFirst() && device->IsExclusive()) {
            m_bBusy = false;
            return;
        }
        if (!m_bBusy) {
            m_bBusy = true;
            PostSeqLoop(0, StepRequest);
        }
        return;
    }
    RestPoll("OnTimer", __LINE__, m_nCom, port);
}

int CPgSeq::OnSeqLoop(std::uint32_t key, int step)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return 0;
    if (step == StepHeld) {
        // The cycle held for exclusive mode is dropped; the next tick starts a new one.
        m_bBusy = false;
        return -2;
    }
    if (ExclusiveFirst() && device->IsExclusive()) {
        // Held for a moment by a timer, never by blocking, and busy meanwhile.
        DelaySeqLoop(200ms, key, StepHeld);
        return -2;
    }
    if (step == StepRequest) {
        m_nAuftrag = 0;
        m_nLength = MaxLength;
        m_nOffset = 0;
        m_nMsg = WM_PAGEDATA;
        platform::postMessage(handle(), WM_REQDATA, 0, 0);
        return 0;
    }
    if (m_nReceived < MinLength || m_nReceived > MaxLength) {
        m_bBusy = false;
        Log("OnSeqLoop", __LINE__,
            hul::Format("Unexpected string length: %d,(expected is >%d) canceling.", m_nReceived, MinLength));
        return -4;
    }
    CStringB packet(2, '\0');
    packet += Received(m_nReceived);
    device->AddPacketParams(&packet);
    if (platform::isWindow(device->m_pFastDataWnd))
        platform::sendMessage(device->m_pFastDataWnd, device->m_nFastDataMsg, 0, 0,
                              platform::Payload::borrowed(&packet));
    m_bBusy = false;
    return 0;
}

int CPgSeq::OnReqData()
{
    if (!m_pErrorHandler)
        return -9;
    const int result = m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, m_nPage, 1, handle(), m_nMsg, 0, 0, 1,
                                                m_nOffset, m_nLength, 1);
    if (result != 0) {
        // The poll goes on: the next tick starts a new cycle.
        m_bBusy = false;
        Report("OnReqData", __LINE__, TextReqData);
    }
    return result;
}

int CPgSeq::OnPageData(std::uint32_t key)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_PAGE_NODE, key);
    // A failed fetch counts as too long.
    m_nReceived = n < 0 ? MaxLength + 1 : n;
    PostSeqLoop(key, StepReceived);
    return 0;
}

void CPgSeq::OnAbort()
{
    Log("OnAbort", __LINE__, "Page request lost; the next tick starts a new cycle.");
    m_bBusy = false;
    // Every loss of the link is news to a sequence that lives as long as the device.
    m_bAborted = false;
}
