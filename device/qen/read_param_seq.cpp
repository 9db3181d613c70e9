/*
 * Runs one parameter read through the link's error handler and turns the answer into a call to the
 * device's OnValueReady. Start checks the complements, decides whether the read is a sum and
 * queues the request. For a sum, OnData adds each element, sets the next index and posts
 * WM_NEXTSTEP, so that OnNextData queues the next request. Every failure ends in DeliverFailed,
 * which still delivers the invalid-value marker.
 */
#include "device/qen/read_param_seq.h"

#include "device/param_info.h"
#include "device/qen/automat_qen_base.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

CRParamSeq::CRParamSeq(CAutomatQenBase *automat)
    : CQenSequence(automat, "RParamSeq", 38)
{
}

int CRParamSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_nParNr = nr;
    m_nParNrInv = nrInv;
    m_nIx = ix;
    m_nIxInv = ixInv;
    m_bAborted = false;
    if (!IsInverse(nr, nrInv) || !IsInverse(ix, ixInv)) {
        Fail("Start", __LINE__, TextInverse, nr, ix);
        return -1;
    }
    // The sum is set up only while none is set up yet (m_bSum false, m_nCounter 0).
    if (!m_bSum && m_nCounter == 0 && Qen()) {
        CParamInfo info;
        if (Qen()->GetParamInfo(nr, &info, ix) && StartsSum(info)) {
            m_bSum = true;
            m_cSumType = info.cType;
        }
    }
    const int result = Request();
    if (result != 0)
        Fail("Start", __LINE__, TextReqData);
    return result;
}

bool CRParamSeq::StartsSum(const CParamInfo &info)
{
    if (m_nIx != 0 || info.cSum == 0)
        return false;
    m_nCounter = info.cElements;
    SetIndex(1);
    return true;
}

// Counts upward. For example, with cElements 4, indexes 1, 2 and 3 are read, then the total goes
// out at index 0.
bool CRParamSeq::NextElement()
{
    if (m_nIx < m_nCounter - 1) {
        SetIndex(m_nIx + 1);
        return true;
    }
    SetIndex(TotalIndex());
    return false;
}

bool CRParamSeqQen::StartsSum(const CParamInfo &info)
{
    if (m_nIx != 1 || info.cSum == 0)
        return false;
    m_nCounter = info.cElements;
    SetIndex(m_nCounter);
    return true;
}

// Counts downward. For example, with cElements 4, indexes 4, 3 and 2 are read, then the total goes
// out at index 1.
bool CRParamSeqQen::NextElement()
{
    if (m_nCounter > 2) {
        --m_nCounter;
        SetIndex(m_nCounter);
        return true;
    }
    SetIndex(TotalIndex());
    return false;
}

void CRParamSeq::SetIndex(int ix)
{
    m_nIx = ix;
    m_nIxInv = ~ix;
}

// Parameter number and index are sent in BCD. Returns -9 when there is no error handler to queue
// with.
int CRParamSeq::Request()
{
    if (!m_pErrorHandler)
        return -9;
    return m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, IntToBcd(m_nParNr), IntToBcd(m_nIx), handle(),
                                    WM_DATAREADY, 0, 0, 1, 0, 240, 1);
}

platform::LResult CRParamSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_DATAREADY:
        return OnData(static_cast<std::uint32_t>(message.wParam));
    case WM_NEXTSTEP:
        return OnNextData();
    default:
        return 0;
    }
}

int CRParamSeq::OnData(std::uint32_t key)
{
    CAutomatQenBase *device = Qen();
    if (!device)
        return 0;
    m_nAuftrag = key;
    Log("OnData", __LINE__, "Received.");
    const ReadBack back = FetchValue(key, m_nParNr, m_nIx);
    const int n = back.count;
    if (!back.fetched()) {
        Log("OnData", __LINE__, hul::Format("No value (fetch %d) for parameter %d[%d].", n, m_nParNr, m_nIx));
        DeliverFailed("OnData");
        return n;
    }
    const CStringB &value = back.value;
    const CStringB &inverse = back.valueInv;

    std::int32_t v = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    // An out-of-range value is only logged; it is still delivered or summed.
    if (device->CheckValueRange(m_nParNr, m_nIx, value.mid(1), v, min, max))
        Log("OnData", __LINE__,
            hul::Format("******** WARNING: ReqData failed out of range:, m_nParNr=%d, Value=%ld, Min=%ld, Max=%ld",
                        m_nParNr, static_cast<long>(v), static_cast<long>(min), static_cast<long>(max)));

    if (!m_bSum) {
        device->OnValueReady(this, static_cast<long>(m_nMsg), key, value, inverse, m_hCaller, m_nParNr, m_nIx);
        return n;
    }
    // Every element is of the parameter's own type.
    const std::int32_t element = CAutomat::DecodeValue(value.mid(1), m_cSumType);
    // The addition is done in unsigned arithmetic, so an overflow wraps instead of being
    // undefined.
    m_nSum = static_cast<std::int32_t>(
        static_cast<std::uint32_t>(m_nSum)
        + static_cast<std::uint32_t>(device->BlockData().GetCalcValue(element, static_cast<char>(m_cSumType))));
    if (NextElement()) {
        platform::postMessage(handle(), WM_NEXTSTEP, 0, 0);
        return n;
    }
    // The total is framed like a device answer: a first byte holding the index, then the four
    // bytes of the sum.
    CStringB total(1, static_cast<char>(m_nIx & 0xFF));
    total += Int32ToBytes(m_nSum);
    device->OnValueReady(this, static_cast<long>(m_nMsg), key, total, InvertBytes(total), m_hCaller, m_nParNr, m_nIx);
    return n;
}

int CRParamSeq::OnNextData()
{
    const int result = Request();
    if (result != 0) {
        Report("OnNextData", __LINE__, TextReqData);
        DeliverFailed("OnNextData");
    }
    return result;
}

void CRParamSeq::OnAbort()
{
    Log("OnAbort", __LINE__, hul::Format("Request lost for parameter %d[%d].", m_nParNr, m_nIx));
    DeliverFailed("OnAbort");
}

// Without a device there is no one to deliver to, so the sequence only destroys its window.
void CRParamSeq::DeliverFailed(const char *method)
{
    CAutomatQenBase *device = Qen();
    if (!device) {
        DestroyWindow();
        return;
    }
    Log(method, __LINE__, hul::Format("Parameter %d[%d] delivered as no value.", m_nParNr, m_nIx));
    // A sum that lost an element has no total: the element delivered is the one asked for.
    if (m_bSum)
        SetIndex(TotalIndex());
    const CStringB value = device->InvalidValue(m_nParNr, m_nIx);
    device->OnValueReady(this, static_cast<long>(m_nMsg), m_nAuftrag, value, InvertBytes(value), m_hCaller, m_nParNr,
                         m_nIx);
}
