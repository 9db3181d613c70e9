/*
 * Ties the page poll to the program-module dialog. Start stores the dialog and starts the poll,
 * each page goes to the dialog by a sent message, and Stop halts both timers.
 */
#include "device/qen/pm_page_seq.h"

#include "foundation/window_messages.h"

#include <atomic>

namespace {

// Poll timers take ids of their own, far from the retry timer's.
std::atomic<std::uintptr_t> g_nextPollTimer{100};

} // namespace

CPMPgSeq::CPMPgSeq(CAutomatQenBase *automat)
    : CPagePollSeq(automat, "PMPgSeq", 40, Layout{{86, 88}, RequestLength, MaxLength, 3000})
{
}

int CPMPgSeq::Start(bool online, platform::WindowHandle caller, int periodMs)
{
    m_hCaller = caller;
    StartPoll(online, periodMs);
    return 0;
}

void CPMPgSeq::Stop()
{
    StopTimer(TimerSlot::First);
    StopTimer(TimerSlot::Second);
}

void CPMPgSeq::Deliver(std::uint16_t page, CStringB &packet)
{
    if (platform::isWindow(m_hCaller))
        platform::sendMessage(m_hCaller, WM_PMPAGE, 0, page, platform::Payload::borrowed(&packet));
}

std::uintptr_t CPMPgSeq::NextPollTimerId()
{
    // Each call takes a fresh id across all instances: the first call gives 100, the next 101.
    return g_nextPollTimer++;
}
