// Periodic data and the trend clients of a Vut unit: the periodic-data sequence keeps the status
// store current; the trend list goes to the unit, whose trend page is read on the clients' timer.
#include "device/vut/automat_vut.h"

#include "device/vut/periodic_data_seq.h"
#include "device/vut/trend_data_seq.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

#include <chrono>
#include <utility>

namespace {

// The unit takes at most this many entries in its trend list, the end mark included.
constexpr std::size_t TrendListLimit = 20;
constexpr std::chrono::milliseconds RetryPeriod{700};
// A list that finds the trend-data sequence busy this often is dropped.
constexpr int RetryTicks = 40;

} // namespace

int CAutomatVut::StartPeriodicData(Window window, MessageId msg, unsigned period)
{
    if (period != 0)
        m_nPeriod = period;
    if (!IsDeviceConnected())
        return 0;
    // A new start replaces the running read.
    if (CSequence *old = std::exchange(m_pPerDataSeq, nullptr))
        old->DestroyWindow();
    auto *seq = new CPeriodicDataSeq(this);
    m_pPerDataSeq = seq;
    return seq->Start(window, msg, m_bModeOnline, m_pUnloadFile, static_cast<int>(m_nPeriod));
}

int CAutomatVut::StartParamData(Window window, MessageId msg, bool trend, const std::vector<std::uint32_t> &keys,
                                int elapse)
{
    const bool wasActive = m_TrendRequest.bActive || m_TriggerRequest.bActive;
    tParamDataRequest &client = trend ? m_TrendRequest : m_TriggerRequest;
    client.Keys = keys;
    client.hTarget = window;
    client.bActive = true;
    const int result = SendParamData(window, msg);
    if (result == 0 && !wasActive) {
        platform::stopThreadTimer(std::exchange(m_nReadTimer, 0));
        m_nReadTimer = platform::startThreadTimer(std::chrono::milliseconds(std::max(elapse, 1)),
                                                  [this] { ReadParamData(); });
    }
    return result;
}

int CAutomatVut::StopParamData(Window, MessageId, bool trend)
{
    tParamDataRequest &client = trend ? m_TrendRequest : m_TriggerRequest;
    client.Keys.clear();
    client.bActive = false;
    client.hTarget = Window::None;
    if (m_TrendRequest.bActive || m_TriggerRequest.bActive || m_nReadTimer == 0)
        return 0;
    if (!platform::stopThreadTimer(m_nReadTimer))
        return -11;
    m_nReadTimer = 0;
    return 0;
}

CTrendDataSeq *CAutomatVut::TrendDataSeq()
{
    return static_cast<CTrendDataSeq *>(m_pTrendDataSeq);
}

int CAutomatVut::SendParamData(Window window, MessageId msg)
{
    RebuildTrendList();
    if (!IsDeviceConnected())
        return 0;
    if (m_TrendList.empty())
        return -10;
    if (m_TrendList.size() >= TrendListLimit)
        return -7;
    if (!m_pTrendDataSeq)
        m_pTrendDataSeq = new CTrendDataSeq(this);
    CTrendDataSeq *seq = TrendDataSeq();
    if (seq->IsReady()) {
        const int result = seq->Start(window, msg, m_TrendList);
        if (result == 0)
            m_WrittenList = m_TrendList;
        return result;
    }
    // The unit is still taking an earlier list: that one ends early and this one follows.
    if (m_nRetryTimer == 0)
        m_nRetryTimer = platform::startThreadTimer(RetryPeriod, [this] { OnRetryTick(); });
    m_hRetryWindow = window;
    m_nRetryMsg = msg;
    m_RetryList = m_TrendList;
    // What the unit holds now is the earlier list, cut short.
    m_WrittenList.clear();
    seq->EndList();
    return 0;
}

void CAutomatVut::StopRetry()
{
    platform::stopThreadTimer(std::exchange(m_nRetryTimer, 0));
    m_RetryList.clear();
    m_nRetryTicks = 0;
}

void CAutomatVut::OnRetryTick()
{
    CTrendDataSeq *seq = TrendDataSeq();
    if (seq && seq->IsReady()) {
        const std::vector<std::uint32_t> list = std::exchange(m_RetryList, {});
        StopRetry();
        if (seq->Start(m_hRetryWindow, m_nRetryMsg, list) == 0)
            m_WrittenList = list;
        return;
    }
    if (++m_nRetryTicks >= RetryTicks) {
        LogLine("OnRetryTick", __LINE__, "The trend list found the unit busy for too long: dropped.");
        StopRetry();
    }
}

void CAutomatVut::ReadParamData()
{
    if (!(m_TrendRequest.bActive || m_TriggerRequest.bActive))
        return;
    // The clients get one packet per tick, empty when the page cannot be read now. The page
    // holds the values of the list the unit has; read against another list they would go to
    // the wrong parameters, so until the unit has the clients' list the packets stay empty.
    CTrendDataSeq *seq = TrendDataSeq();
    if (!seq || m_WrittenList != m_TrendList || seq->ReadParamData() != 0)
        DecodeParamData(CStringB());
}
