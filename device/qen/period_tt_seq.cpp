/*
 * Runs one read of a parameter element for the trend cycle. Start asks the link for the element,
 * and the reply arrives as WM_PING. OnPing or OnAbort then hands a value to the device through
 * Hand. The device's OnValueTT destroys the sequence, and without a device Hand destroys it
 * itself, so every path through Hand ends the object.
 */
#include "device/qen/period_tt_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

CPeriodTTSeq::CPeriodTTSeq(CAutomatQenBase *automat)
    : CQenSequence(automat, "RParamSeq", 43)
{
}

int CPeriodTTSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int ix, bool online,
                        CTagFile *unloadFile)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_nParNr = nr;
    m_nIx = ix;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    // Parameter number and index go to the link in BCD. Without a link handler the result is -9.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, IntToBcd(nr), IntToBcd(ix),
                                                                  handle(), WM_PING, 0, 0, 1, 0, 240, 1)
                                       : -9;
    if (result != 0)
        Fail("Start", __LINE__, TextReqData, nr, ix);
    return result;
}

platform::LResult CPeriodTTSeq::OnMessage(platform::Message &message)
{
    if (message.id == WM_PING)
        return OnPing(static_cast<std::uint32_t>(message.wParam));
    return 0;
}

int CPeriodTTSeq::OnPing(std::uint32_t key)
{
    m_nAuftrag = key;
    const ReadBack back = FetchValue(key, m_nParNr, m_nIx);
    if (back.fetched()) {
        Hand(back.value);
    } else {
        Log("OnPing", __LINE__,
            hul::Format("No value (fetch %d) for parameter %d[%d].", back.count, m_nParNr, m_nIx));
        // With no device an empty string goes to Hand, which then only destroys the sequence.
        Hand(Qen() ? Qen()->InvalidValue(m_nParNr, m_nIx) : CStringB());
    }
    // Returns the fetch count, even when the invalid-value marker was handed on.
    return back.count;
}

void CPeriodTTSeq::OnAbort()
{
    Log("OnAbort", __LINE__, hul::Format("Request lost for parameter %d[%d].", m_nParNr, m_nIx));
    Hand(Qen() ? Qen()->InvalidValue(m_nParNr, m_nIx) : CStringB());
}

void CPeriodTTSeq::Hand(const CStringB &value)
{
    if (CAutomatQenBase *device = Qen())
        device->OnValueTT(this, value, m_nParNr, m_nIx);
    else
        DestroyWindow();
}
