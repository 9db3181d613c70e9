// The curve status reads of a Vut unit: the static, periodic and focus status words into the
// status store.
#include "device/vut/automat_vut.h"

#include "device/vut/curve_status_seq.h"
#include "link/seq_log.h"

// Each curve status read first asks MayStartCurveRead, which logs and refuses while the device is
// not connected. It then creates a new sequence for the read and starts it with the online mode
// and the unload file. A static read offline also needs an unload file name, and the periodic read
// is told whether the user number is 0.
bool CAutomatVut::MayStartCurveRead(const char *method)
{
    if (!IsDeviceConnected()) {
        LogLine(method, __LINE__, "Device not ready.");
        return false;
    }
    return true;
}

int CAutomatVut::GetCouplStatusStat(Window window, MessageId msg)
{
    if (!MayStartCurveRead("GetCouplStatusStat"))
        return -1;
    if (!m_bModeOnline && m_UnloadFile.Text().isEmpty()) {
        LogLine("GetCouplStatusStat", __LINE__, "(Error: Offline mode and BkpRst is not set.");
        return -1;
    }
    // Unlike the periodic and focus reads, the start result goes back unchanged.
    return (new CCouplStatusStatSeq(this))->Start(window, msg, m_bModeOnline, m_pUnloadFile);
}

int CAutomatVut::GetCouplStatusPer(Window window, MessageId msg)
{
    if (!MayStartCurveRead("GetCouplStatusPer"))
        return -1;
    return (new CCouplStatusPerSeq(this))->Start(window, msg, m_Login.nUsr == 0, m_bModeOnline, m_pUnloadFile) == 0
        ? 0
        : -1;
}

int CAutomatVut::GetCouplStatusFocus(Window window, MessageId msg, unsigned focus)
{
    if (!MayStartCurveRead("GetCouplStatusFocus"))
        return -1;
    // Any nonzero start result becomes -1.
    return (new CCouplStatusFocusSeq(this))->Start(window, msg, m_bModeOnline, m_pUnloadFile, focus) == 0 ? 0
                                                                                                          : -1;
}
