// Periodic and trend data of the Qen families: the fast-data page and periodic pages polls,
// and the trend cycle that serves the trend and trigger subscriptions.
#include "device/qen/automat_qen_base.h"

#include "device/qen/page_seq.h"
#include "device/qen/period_pages_seq.h"
#include "device/qen/period_tt_seq.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/seq_log.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// Fixed period of the fast-data poll; the period given to StartPeriodicData goes only to the
// periodic pages poll.
constexpr int FastDataPeriodMs = 500;

// Adds the record once for each time the key appears in the subscription's keys, so a key listed
// twice is added twice. A null packet gets nothing.
void Append(std::vector<CParamData> *packet, const std::vector<std::uint32_t> &keys, std::uint32_t key,
            const CParamData &record)
{
    if (!packet)
        return;
    for (const std::uint32_t wanted : keys) {
        if (wanted == key)
            packet->push_back(record);
    }
}

} // namespace

// Restarts both polls. An old sequence of either kind is destroyed before its successor is made,
// and the result is that of the pages poll's Start. It returns -1 while closing and -7 when the
// device is not connected, and in those cases the old polls run on.
int CAutomatQenBase::StartPeriodicData(Window window, MessageId msg, unsigned period)
{
    if (IsCloseRequest())
        return -1;
    if (!IsDeviceConnected())
        return -7;
    // Taking the pointer out first leaves no member pointing at a window being destroyed.
    if (CPgSeq *old = std::exchange(m_pFastDataSeq, nullptr))
        old->DestroyWindow();
    m_pFastDataSeq = NewPageSeq();
    m_pFastDataSeq->Start(m_bModeOnline, m_pUnloadFile, FastDataPage(), FastDataPeriodMs);
    if (CPeriodPagesSeq *old = std::exchange(m_pPeriodPagesSeq, nullptr))
        old->DestroyWindow();
    m_pPeriodPagesSeq = NewPeriodPagesSeq();
    return m_pPeriodPagesSeq->Start(window, msg, m_bModeOnline, m_pUnloadFile, period);
}

void CAutomatQenBase::AddPacketParams(CStringB *packet)
{
    if (!packet)
        return;
    m_BlockData.AddPacketParams(*packet);
    ReportPeriodicData();
}

void CAutomatQenBase::ReportPeriodicData()
{
    int phase = 0;
    int state = 0;
    if (PeriodicBlocksPresent() && GetPhaseAndState(phase, state))
        SendPeriodicData(m_pMainFrame, phase, state);
}

void CAutomatQenBase::SendPeriodicData(Window window, int phase, int state)
{
    platform::postMessage(window, WM_PERIODICDATA, static_cast<platform::WParam>(static_cast<std::intptr_t>(phase)),
                          state);
}

int CAutomatQenBase::StartParamData(Window window, MessageId, bool trend, const std::vector<std::uint32_t> &keys,
                                    int elapse)
{
    // One timer serves both subscriptions; it is started only when neither was active before.
    const bool wasActive = m_TrendRequest.bActive || m_TriggerRequest.bActive;
    tParamDataRequest &request = trend ? m_TrendRequest : m_TriggerRequest;
    request.Keys = keys;
    request.hTarget = window;
    request.bActive = true;
    (trend ? m_pTrendPacket : m_pTriggerPacket) = std::make_unique<std::vector<CParamData>>();
    if (wasActive)
        return 0;

    if (m_nTrendTimer != 0)
        platform::stopThreadTimer(m_nTrendTimer);
    // An elapse of 0 or less becomes 1 ms.
    m_nTrendTimer = platform::startThreadTimer(std::chrono::milliseconds(std::max(elapse, 1)), [this] { OnTrendTimer(); });
    return 0;
}

// Clears one subscription, and the timer stops only once both are inactive. If the timer cannot be
// stopped, it returns -1 and the id stays in place.
int CAutomatQenBase::StopParamData(Window, MessageId, bool trend)
{
    tParamDataRequest &request = trend ? m_TrendRequest : m_TriggerRequest;
    request.Keys.clear();
    request.bActive = false;
    request.hTarget = Window::None;
    if (m_TrendRequest.bActive || m_TriggerRequest.bActive)
        return 0;
    if (!platform::stopThreadTimer(m_nTrendTimer))
        return -1;
    m_nTrendTimer = 0;
    return 0;
}

// Each tick may start one trend cycle: the keys of both subscriptions go into the pending list,
// and ProcessTT reads them.
void CAutomatQenBase::OnTrendTimer()
{
    // Taken out of service, the object reads nothing more.
    if (m_bStop) {
        // The id is cleared as the timer stops, so no later call stops it again.
        platform::stopThreadTimer(std::exchange(m_nTrendTimer, 0));
        DropTrendCycle();
        return;
    }
    // A cycle still running, down to its last read, keeps its keys; the tick waits for it.
    if (IsTrendCycleRunning())
        return;
    if (!m_TrendRequest.bActive && !m_TriggerRequest.bActive)
        return;
    MergeDWordArray(m_PendingTT, m_TrendRequest.Keys, m_TriggerRequest.Keys);
    // ProcessTT moves the packets into their messages, leaving these pointers null, so new ones
    // are made here.
    if (!m_pTrendPacket)
        m_pTrendPacket = std::make_unique<std::vector<CParamData>>();
    if (!m_pTriggerPacket)
        m_pTriggerPacket = std::make_unique<std::vector<CParamData>>();
    ProcessTT();
}

void CAutomatQenBase::DropTrendCycle()
{
    m_PendingTT.clear();
    m_bTTReading = false;
}

// Works through the pending keys. Values the block data already holds with flag 1 are added at
// once. The first key without one starts a CPeriodTTSeq and returns, and OnValueTT calls back here
// to go on. Once the list is empty, each active subscription's packet is posted and owned by its
// message.
void CAutomatQenBase::ProcessTT()
{
    while (true) {
        // Exclusive mode ends the cycle without posting any packet.
        if (IsExclusive()) {
            m_PendingTT.clear();
            return;
        }
        if (m_PendingTT.empty())
            break;
        const std::uint32_t key = m_PendingTT.front();
        m_PendingTT.erase(m_PendingTT.begin());
        int nParNr = 0;
        int nIx = 0;
        SplitParamKey(key, nParNr, nIx);

        CParamInfoValue entry;
        if (m_BlockData.GetParam(nParNr, &entry, 0) && entry.cFlag == 1) {
            CParamData record(entry.data);
            record.nParIdx = nIx;
            record.sValue = ElementOf(entry, nIx);
            record.MakeInverse();
            Append(m_pTrendPacket.get(), m_TrendRequest.Keys, key, record);
            Append(m_pTriggerPacket.get(), m_TriggerRequest.Keys, key, record);
            continue;
        }
        // A cycle that cannot read its next value is dropped; the next tick starts anew.
        if (!IsDeviceConnected()) {
            LogLine("ProcessTT", __LINE__, "Device not ready: trend cycle dropped.");
            DropTrendCycle();
            return;
        }
        // Marks a read under way; OnValueTT and DropTrendCycle clear it.
        m_bTTReading = true;
        // A refused request drops the cycle; the next tick starts a new one.
        if (NewTrendSeq()->Start(Window::None, 0, nParNr, nIx, m_bModeOnline, m_pUnloadFile) != 0)
            DropTrendCycle();
        return;
    }

    // The packets' lParam is 1 when the device is not connected or the link reports an error, else
    // 0.
    const int linkDown = (!IsDeviceConnected() || (m_pErrorHandler && m_pErrorHandler->HasLinkError())) ? 1 : 0;
    if (m_TrendRequest.bActive && m_pTrendPacket)
        platform::postMessage(m_TrendRequest.hTarget, WM_PARAMDATA, 0, linkDown,
                              platform::Payload::owned(std::move(m_pTrendPacket)));
    if (m_TriggerRequest.bActive && m_pTriggerPacket)
        platform::postMessage(m_TriggerRequest.hTarget, WM_PARAMDATA, 0, linkDown,
                              platform::Payload::owned(std::move(m_pTriggerPacket)));
}

// Takes a value read by CPeriodTTSeq: its first byte must equal the index asked for, and the rest
// is the value. E.g. for index 3, a value whose first byte is 3 followed by two bytes gives a
// record of those two bytes. An empty value returns -1 and another first byte returns -2; either
// one drops the cycle.
int CAutomatQenBase::OnValueTT(CSequence *seq, const CStringB &value, int nParNr, int nIx)
{
    m_bTTReading = false;
    int result = 0;
    if (value.isEmpty())
        result = -1;
    else if (static_cast<std::uint8_t>(value[0]) != nIx)
        result = -2;
    // The sequence is destroyed in every case, before the cycle goes on.
    if (seq)
        seq->DestroyWindow();
    if (result != 0) {
        LogLine("OnValueTT", __LINE__,
                hul::Format("Trend value of %d[%d] refused (%d): trend cycle dropped.", nParNr, nIx, result));
        DropTrendCycle();
        return result;
    }
    CParamData record;
    record.nParNr = nParNr;
    record.nParIdx = nIx;
    record.sValue = value.mid(1);
    record.MakeInverse();
    const auto key = static_cast<std::uint32_t>(GetParamKey(nParNr, nIx));
    Append(m_pTrendPacket.get(), m_TrendRequest.Keys, key, record);
    Append(m_pTriggerPacket.get(), m_TriggerRequest.Keys, key, record);
    // Goes on with the next pending key, which may start the next read or post the packets.
    ProcessTT();
    return 0;
}
