/*
 * Gives every CAutomat operation its base answer. Most operations do nothing and return a failing
 * or empty value, so a family that does not override one still answers harmlessly. The code with
 * real work is the parameter key packing, the fast-data target, the main-frame services, the log
 * line and the merge of two key lists. Each frame service goes through SendToFrame. SendToFrame
 * checks first that the frame window exists, and if it does not, it hands back the caller's chosen
 * failure value. Because of this, IsCloseRequest, IsExclusive and SetExclusive all give a defined
 * answer before a frame is set or after it is gone.
 */
#include "device/automat.h"

#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <algorithm>

CAutomat::CAutomat() = default;

CAutomat::~CAutomat() = default;

void CAutomat::Init(Window, Window, bool, const CStringB &, CErrorHandler *) {}
void CAutomat::Init(Window, Window, bool, const CStringB &) {}
void CAutomat::DefineStatus() {}
int CAutomat::Identify(int, Window, Window, bool, const CStringB &, Window, MessageId) { return 0; }
int CAutomat::Login(Window, MessageId) { return 0; }
int CAutomat::Reserved1(std::int32_t, std::int32_t, std::int32_t) { return 0; }
bool CAutomat::Reserved2(std::int32_t) { return false; }
int CAutomat::GetAllPages(Window) { return 0; }
int CAutomat::GetPage(Window, MessageId, int) { return 0; }
int CAutomat::Reserved3(std::int32_t) { return 0; }
void CAutomat::GetCouplPointName(int, CStringB &) {}
void CAutomat::GetCouplPointNameForFuel(int, int, CStringB &) {}
std::uint16_t CAutomat::GetCouplPointAir(int, std::uint16_t &) { return 0; }
std::uint16_t CAutomat::GetCouplPointFuel(int, std::uint16_t &) { return 0; }
std::uint16_t CAutomat::GetCouplPointVSD(int, std::uint16_t &) { return 0; }
int CAutomat::GetCouplCntPoints() { return 0; }
int CAutomat::GetCouplCntPointsForFuel(int) { return 0; }
int CAutomat::GetCouplPointXSc(int) { return -1; }
// Without an override, every coupling point counts as read-only, and GetCouplNoDrive below makes
// each one undrivable as well.
bool CAutomat::GetCouplReadOnly(int) { return true; }
bool CAutomat::GetCouplNoDrive(int) { return true; }
CStringB CAutomat::GetCurvStatusText(int) { return {}; }
int CAutomat::InitCouplingPoints() { return -1; }
void CAutomat::SetCouplParamInfo() {}
int CAutomat::GetCouplPoint(Window, MessageId, int, int, bool, bool) { return -1; }
void CAutomat::OnGetCouplPoint(Window, Window, MessageId, int, std::uint16_t, std::uint16_t, std::uint16_t,
                               std::uint16_t, std::uint16_t, std::uint16_t, bool, bool)
{
}
void CAutomat::GetCouplCurves(Window, MessageId, int) {}
int CAutomat::GetLastCouplingPoint() { return -1; }
int CAutomat::SetCouplPoint(Window, MessageId, int, int, std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t,
                            std::uint16_t, std::uint16_t, bool, std::uint16_t)
{
    return -1;
}
int CAutomat::ReadCouplPoint(short, std::int32_t &, std::int32_t &, std::int32_t &) { return -1; }
int CAutomat::Calculate(Window, MessageId, int, int, bool, bool, std::uint16_t, std::uint16_t) { return -1; }
int CAutomat::GetCouplColumn(int) { return -1; }
int CAutomat::ChangeCurveStatus(Window, MessageId, std::uint8_t, std::uint8_t, int) { return -1; }
void CAutomat::EnableAllCouplPoints() {}
int CAutomat::DriveToPoint(Window, MessageId, int, int, std::int32_t) { return -1; }
int CAutomat::UpdateUsingMode(Window, MessageId, std::uint8_t, std::uint8_t) { return -1; }
int CAutomat::GetLoadFromPoint(float) { return -1; }
float CAutomat::GetPointFromLoad(int) { return 0.0f; }
void CAutomat::OnDriveToPoint(Window, MessageId, std::uint16_t, bool) {}
bool CAutomat::GetParamTree(Window) { return false; }
bool CAutomat::GetParamInfo(int, CParamInfo *, int) { return false; }
bool CAutomat::GetParamValue(Window, MessageId, int, int, int, int) { return false; }
bool CAutomat::SetParamValue(Window, MessageId, const std::vector<CParamData> &) { return false; }
bool CAutomat::SetParamValue(Window, MessageId, const CStringB &, const CStringB &, int, int, int, int, int, int)
{
    return false;
}
bool CAutomat::SupportsMultiplyParametersUpdate() { return false; }
bool CAutomat::StartFunction(Window, MessageId) { return false; }
int CAutomat::GetCouplStatusStat(Window, MessageId) { return -1; }
int CAutomat::GetCouplStatusPer(Window, MessageId) { return -1; }
int CAutomat::GetCouplStatusFocus(Window, MessageId, unsigned) { return -1; }
bool CAutomat::StartBkpRst(Window, MessageId, bool, bool, const CStringB &, const CStringB &, const CStringB &)
{
    return false;
}
bool CAutomat::StartPMAction(Window, MessageId, CParamData &) { return false; }
bool CAutomat::StartPmUpdate(Window, std::int32_t) { return false; }
void CAutomat::StopPmUpdate() {}
bool CAutomat::GetParamTypeResUnit(short, std::uint8_t &, std::uint8_t &, std::uint8_t &) { return false; }
int CAutomat::StartParamData(Window, MessageId, bool, const std::vector<std::uint32_t> &, int) { return -1; }
int CAutomat::StopParamData(Window, MessageId, bool) { return -1; }
void CAutomat::UnloadData(const CStringB &, Window, int) {}
CStringB CAutomat::GetPhaseName(int) { return {}; }

// Packs a parameter number and an index into one key at 255 per parameter. For example, parameter
// 3 with index 7 gives 3*255+7 = 772. SplitParamKey gives the pair back only while 0 <= nIx < 255.
// Index 255 of parameter 2 gives 765, which reads back as parameter 3, index 0.
int CAutomat::GetParamKey(int nParNr, int nIx)
{
    return nParNr * 255 + nIx;
}

// Reverses GetParamKey by division and remainder. For example, key 772 gives 772/255 = 3 and
// 772%255 = 7.
void CAutomat::SplitParamKey(unsigned key, int &nParNr, int &nIx)
{
    nParNr = static_cast<int>(key / 255);
    nIx = static_cast<int>(key % 255);
}

int CAutomat::StartPeriodicData(Window, MessageId, unsigned) { return -1; }
bool CAutomat::IsLocked(std::uint8_t) { return false; }
int CAutomat::Unlock(bool, bool, int, int, Window, MessageId) { return -1; }
int CAutomat::GetErrorHistory(Window, MessageId) { return 0; }
int CAutomat::StartParamCheck(Window, MessageId, unsigned) { return -1; }
int CAutomat::GetParamPageInfoList(std::vector<std::uint16_t> &) { return 0; }
std::uint16_t CAutomat::GetNoErrorCode() { return 0; }
std::uint8_t CAutomat::GetTabMask() { return 0xFF; }
int CAutomat::SavePassword(Window, MessageId, std::uint16_t, std::uint16_t, const CStringB &, const CStringB &)
{
    return -1;
}
bool CAutomat::GetHWInfoParams(std::vector<std::uint16_t> &) { return false; }

// Only records the window and message that fast data goes to. The base itself sends nothing to
// them.
void CAutomat::FastData(Window window, MessageId msg)
{
    m_pFastDataWnd = window;
    m_nFastDataMsg = msg;
}

std::uint16_t CAutomat::GetParaNrRef(int) { return 0; }
bool CAutomat::IsCouplCurvStatStep() { return false; }
bool CAutomat::IsCouplCurvStatGP(std::uint16_t) { return false; }
bool CAutomat::IsStatStepGleitend() { return false; }
bool CAutomat::IsChangeAllowed(int) { return false; }
bool CAutomat::IsDriveAllowed(int) { return false; }
bool CAutomat::IsOutOfRange(int, int, const CStringB &, std::int32_t &, std::int32_t &, std::int32_t &, bool)
{
    return true;
}
float CAutomat::GetCurrentPoint() { return -1.0f; }
int CAutomat::IsBurnerIdValid(std::uint32_t, const CStringB &) { return 0; }
bool CAutomat::RefreshCurrentPhase(Window, MessageId) { return false; }
void CAutomat::SaveCurrentPhase(std::uint16_t) {}
// The value comes back unchanged, whatever unit is passed.
std::int32_t CAutomat::GetCalcValue(std::int32_t value, std::uint8_t) { return value; }

// The frame window is checked before any send. A device without a frame, or with one that has
// closed, gets `failed` back. Each caller below picks `failed` so that a missing frame gives its
// fallback answer.
platform::LResult CAutomat::SendToFrame(MessageId id, platform::WParam wParam, platform::LParam lParam,
                                        platform::LResult failed) const
{
    if (!platform::isWindow(m_pMainFrame))
        return failed;
    return platform::sendMessage(m_pMainFrame, id, wParam, lParam);
}

bool CAutomat::IsCloseRequest()
{
    // The failure value is 1, so with no frame the answer counts as a close request. Online mode
    // is then dropped and true is returned.
    const platform::LResult answer = SendToFrame(WM_ISCLOSEREQUEST, 0, 0, 1);
    if (answer != 1)
        return false;
    // A close request also takes the device out of online mode.
    m_bModeOnline = false;
    return true;
}

bool CAutomat::IsExclusive()
{
    // Sends wParam 2 rather than the 1 or 0 that SetExclusive sends. With no frame the answer is
    // 0, which reads as not exclusive.
    return SendToFrame(WM_EXCLUSIVE, 2, 0, 0) == 1;
}

void CAutomat::SetExclusive(bool on)
{
    // The frame's answer is ignored. With no frame, nothing happens.
    SendToFrame(WM_EXCLUSIVE, on ? 1 : 0, 0, 0);
}

void CAutomat::Log(const CStringB &function, int line, int taskId, const CStringB &text)
{
    // With no frame, the entry is never built.
    if (!platform::isWindow(m_pMainFrame))
        return;
    // For example, Log("Run", 12, 3, "ok") builds "[Run, Line: 12, Task ID: 3] ok".
    const CStringB entry = "[" + function + ", Line: " + QByteArray::number(line) + ", Task ID: "
        + QByteArray::number(taskId) + "] " + text;
    // The lParam 4 is the log level of the entry.
    platform::sendMessage(m_pMainFrame, WM_SEQLOG, 0, 4, platform::Payload::borrowed(&entry));
}

void MergeDWordArray(std::vector<std::uint32_t> &target, const std::vector<std::uint32_t> &a,
                     const std::vector<std::uint32_t> &b)
{
    // Starts from a whole copy of a, so duplicates inside a are kept; only b is filtered against
    // what has been collected so far. For example, a={1,1,2} and b={2,3,3} give {1,1,2,3}.
    std::vector<std::uint32_t> merged = a;
    // Each element of b is searched for linearly in the list built so far.
    for (std::uint32_t value : b) {
        if (std::find(merged.begin(), merged.end(), value) == merged.end())
            merged.push_back(value);
    }
    // The result is built in a local and moved in last, so target may be the same vector as a or
    // b.
    target = std::move(merged);
}
