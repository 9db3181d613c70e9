/*
 * Fits the generic page poll to one page. Start replaces the page list with the page it is given
 * and starts the poll. Each packet goes first to the device's image model, then to the fast-data
 * window.
 */
#include "device/qen/page_seq.h"

#include "device/qen/automat_qen_base.h"

CPgSeq::CPgSeq(CAutomatQenBase *automat, const CStringB &windowName)
    : CPagePollSeq(automat, windowName, 35, Layout{{84}, MaxLength, MaxLength, RetryPeriodMs})
{
}

int CPgSeq::Start(bool online, CTagFile *unloadFile, int page, int period)
{
    m_pUnloadFile = unloadFile;
    SetPages({static_cast<std::uint16_t>(page)});
    StartPoll(online, period);
    return 0;
}

void CPgSeq::Deliver(std::uint16_t, CStringB &packet)
{
    CAutomatQenBase *device = Qen();
    device->AddPacketParams(&packet);
    // The window may be gone by now; the model has the packet either way.
    if (platform::isWindow(device->m_pFastDataWnd))
        platform::sendMessage(device->m_pFastDataWnd, device->m_nFastDataMsg, 0, 0,
                              platform::Payload::borrowed(&packet));
}
