// The parameter services the pages, the dialogs and the parameter tree reach the device object
// through: each adds the complements, logs what the device object answered and answers as a
// frame without a device object when there is none.
#include "app/main_frame.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"

namespace {

// The stop's answer is not used: the frame has no handler for it.
constexpr platform::MessageId kStopParamDataReply = 0x6D9;

// The log line of a device object's call about one parameter element.
QString callLine(const char *call, bool result, int nParNr, const char *indexName, int index)
{
    // Example: callLine("GetParamValue()", true, 12, "nIndex", 3) gives
    // "m_hAutomat->GetParamValue() returned 1, nParNr=12, nIndex=3".
    return QStringLiteral("m_hAutomat->%1 returned %2, nParNr=%3, %4=%5")
        .arg(QLatin1String(call))
        .arg(result ? 1 : 0)
        .arg(nParNr)
        .arg(QLatin1String(indexName))
        .arg(index);
}

} // namespace

// Returns false without a device object or without somewhere to write the info. Only a call
// actually made is logged.
bool CMainFrame::GetParamInfo(int nParNr, CParamInfo *pParamInfo, int index)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat || !pParamInfo)
        return false;
    const bool found = automat->GetParamInfo(nParNr, pParamInfo, index);
    LogLine(3, "CMainFrame::GetParamInfo", __LINE__,
            callLine("GetParamInfo(nParNr, pParamInfo, index)", found, nParNr, "index", index));
    return found;
}

bool CMainFrame::GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return false;
    // Each number goes with its bitwise complement, for example nParNr 5 with ~5 = -6. The answer
    // goes to the caller later as WM_PARAMVALUE; the result only says whether the request started.
    const bool started = automat->GetParamValue(caller, WM_PARAMVALUE, nParNr, ~nParNr, nIndex, ~nIndex);
    LogLine(3, "CMainFrame::GetParamValue", __LINE__, callLine("GetParamValue()", started, nParNr, "nIndex", nIndex));
    return started;
}

// Unlike GetParamValue, this takes the complements from the caller and forwards them unchanged.
// The answer comes to the caller as WM_PARAMUPDATE.
bool CMainFrame::SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv,
                               int nParNr, int notParNr, int nIndex, int notIndex, int warm, int notWarm)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return false;
    const bool started = automat->SetParamValue(caller, WM_PARAMUPDATE, value, valueInv, nParNr, notParNr, nIndex,
                                                notIndex, warm, notWarm);
    LogLine(3, "CMainFrame::SetParamValue", __LINE__, callLine("SetParamValue()", started, nParNr, "nIndex", nIndex));
    return started;
}

bool CMainFrame::SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return false;
    // One request covers the whole list, and the log records the count rather than each number.
    const bool started = automat->SetParamValue(caller, WM_PARAMUPDATE, values);
    LogLine(3, "CMainFrame::SetParamValues", __LINE__,
            QStringLiteral("m_hAutomat->SetParamValue() returned %1, count=%2").arg(started ? 1 : 0).arg(values.size()));
    return started;
}

// Returns -1 without a device object. The answers go to the caller as WM_PARAMDATA, and the
// trigger period is read from the configuration at each start.
int CMainFrame::StartParamData(platform::WindowHandle caller, bool trend, const std::vector<std::uint32_t> &keys)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return -1;
    const int result = automat->StartParamData(caller, WM_PARAMDATA, trend, keys,
                                               m_pConfiguration->GetTrendTriggerPeriod());
    LogLine(3, "CMainFrame::StartParamData", __LINE__,
            QStringLiteral("m_hAutomat->StartParamData() returned %1").arg(result));
    return result;
}

// Returns 0 without a device object. The reply is addressed to the frame with kStopParamDataReply.
int CMainFrame::StopParamData(bool trend)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return 0;
    const int result = automat->StopParamData(handle(), kStopParamDataReply, trend);
    LogLine(3, "CMainFrame::StopParamData", __LINE__,
            QStringLiteral("m_hAutomat->StopParamData() returned %1").arg(result));
    return result;
}

