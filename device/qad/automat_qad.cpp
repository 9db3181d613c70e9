/*
 * Carries out the device operations of a Qad unit by forwarding them to the exported underscore
 * functions of the data model and posting each result to the asking window, usually as a payload
 * the message owns. Identify runs Init, which records the windows and mode and loads the unload
 * file; Login then sets the level that later calls read from m_Login. StartParamData and
 * StopParamData share one thread timer between the trend and trigger subscriptions, and
 * OnDataTimer turns each tick into one packet per active subscription.
 */
#include "device/qad/automat_qad.h"

#include "device/block_data.h"
#include "device/device_state.h"
#include "device/qad/live_link.h"
#include "device/qad/qad_exports.h"
#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"

#include <algorithm>
#include <memory>

namespace {

// Text ids that ReportError sends as wParam of WM_ERROR; the lParam carries the failing parameter
// or key.
constexpr unsigned TextInverseCheckFailed = 268;
constexpr unsigned TextGetParamValueFailed = 65148;
constexpr unsigned TextGetParamTreeFailed = 65149;
// Both the configured and the typed password are compared over this many bytes, and Pwd gets its
// terminator at this position.
constexpr CStringB::size_type PasswordLength = 8;

// Keeps the element of index ix of the raw value (a text stays whole); false for a type
// without a size.
bool KeepElement(CParamData &data, int ix, std::uint8_t type)
{
    // The length goes in clamped to 255 so that a long text still gives a size instead of a
    // wrapped byte. For a size of 2 and ix 3, bytes 6 and 7 are kept.
    const int size =
        CAutomat::GetTypeSize(type, static_cast<std::uint8_t>(std::min<CStringB::size_type>(data.sValue.size(), 255)));
    if (size < 1)
        return false;
    if (type != 11)
        data.sValue = data.sValue.mid(static_cast<CStringB::size_type>(ix) * size, size);
    return true;
}

} // namespace

CAutomatQad::CAutomatQad() = default;

CAutomatQad::~CAutomatQad()
{
    // The timer's callback holds this, so a running timer is stopped before the object goes.
    if (m_nDataTimer)
        platform::stopThreadTimer(m_nDataTimer);
    // A successor may have made the live link meanwhile; that one stays.
    if (m_nLinkNumber != 0 && qad::LiveLinkNumber() == m_nLinkNumber)
        _DestroySerialIO();
}

void CAutomatQad::Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile)
{
    m_pParent = parent;
    m_pMainFrame = mainFrame;
    m_bModeOnline = online;
    // Loading creates a missing file: only a unit read from a file has one to load.
    if (!online && !unloadFile.isEmpty() && !m_UnloadFile.Load(ConvertToWide(unloadFile)))
        Log("CAutomatQad::Init", __LINE__, 0, "Unload file not loaded: " + WideToAnsi(m_UnloadFile.LastError()));
    m_pUnloadFile = &m_UnloadFile;
    PostInitSeq();
}

void CAutomatQad::PostInitSeq()
{
    _PostInitSeq(m_pMainFrame);
}

void CAutomatQad::DefineStatus()
{
    m_StatusLines.clear();
    _GetParamStatus(&m_StatusLines);
}

int CAutomatQad::Identify(int port, Window window, Window mainFrame, bool offline, const CStringB &file,
                          Window replies, MessageId msg)
{
    Init(window, mainFrame, !offline, file);
    const bool opened = _Identify(port, mainFrame, offline, file, replies, msg);
    // Recorded before the result is checked, so a link opened here is known even when it failed.
    // It is set back to 0 once that link is ended, and the destructor then does not end it again.
    m_nLinkNumber = qad::LiveLinkNumber();
    if (!opened) {
        _DestroySerialIO();
        m_nLinkNumber = 0;
        return -1;
    }
    return 0;
}

void CAutomatQad::SetLoginPasswords(const CStringB &level23, const CStringB &level4)
{
    m_sPassword23 = level23;
    m_sPassword4 = level4;
}

bool CAutomatQad::PasswordMatches(const CStringB &configured) const
{
    // An empty setting opens nothing; a set one is compared as the login dialog pads the
    // typed password: cut to eight characters, filled up with "_".
    if (configured.isEmpty())
        return false;
    // A setting of "abc" gives "abc_____", and "abcdefghij" gives "abcdefgh". Only the first eight
    // bytes of NewPwd take part in the comparison.
    const CStringB padded = configured.left(PasswordLength).leftJustified(PasswordLength, '_');
    return std::equal(padded.begin(), padded.end(), m_Login.NewPwd.begin());
}

int CAutomatQad::Login(Window window, MessageId msg)
{
    // A unit read from a file needs no password: the login always passes with result 1.
    if (!m_bModeOnline) {
        _SetLogin(1);
        return 0;
    }
    bool passes = false;
    switch (m_Login.nUsr) {
    // Level 0 passes without a password; level 1 and any level above 4 are refused.
    case 0:
        passes = true;
        break;
    case 2:
    case 3:
        passes = m_Login.IsNewPwdConsistent() && PasswordMatches(m_sPassword23);
        break;
    case 4:
        passes = m_Login.IsNewPwdConsistent() && PasswordMatches(m_sPassword4);
        break;
    default:
        break;
    }
    if (!passes) {
        // A refused login clears m_nE1 to m_nE3 and tells the login window synchronously, before
        // the login result is set to 0.
        m_nE1 = m_nE2 = m_nE3 = 0;
        platform::sendMessage(window, msg, 0, LoginRefused);
        _SetLogin(0);
        return -1;
    }
    // Pwd keeps the accepted eight bytes followed by a zero. PwdInv holds the complement of every
    // byte of Pwd, the terminator included, so 0 becomes 0xFF.
    std::copy_n(m_Login.NewPwd.begin(), PasswordLength, m_Login.Pwd.begin());
    m_Login.Pwd[PasswordLength] = 0;
    for (std::size_t i = 0; i < m_Login.Pwd.size(); ++i)
        m_Login.PwdInv[i] = static_cast<std::uint8_t>(~m_Login.Pwd[i]);
    _SetLogin(1);
    return 0;
}

void CAutomatQad::ReportError(unsigned textId, platform::LParam lParam)
{
    platform::postMessage(m_pParent, WM_ERROR, textId, lParam);
}

bool CAutomatQad::GetParamTree(Window window)
{
    // The login and mode reach the data model before the status lines and the tree are built from
    // it.
    _SetAppConfig(m_Login, m_bModeOnline, m_pMainFrame);
    DefineStatus();
    m_ParamTree.clear();
    if (!_GetParamTree(&m_ParamTree)) {
        ReportError(TextGetParamTreeFailed, 0);
        return false;
    }
    // The window gets its own copy of the tree, and m_ParamTree stays for later calls.
    platform::postMessage(window, WM_PARAMTREE, 0, 4, platform::Payload::owned(std::make_unique<CParamTreeArray>(m_ParamTree)));
    int value = 0;
    int phase = 0;
    _GetPeriodicData(&value, &phase);
    platform::postMessage(window, WM_PERIODICDATA, static_cast<platform::WParam>(value), phase);
    return true;
}

bool CAutomatQad::GetParamInfo(int nParNr, CParamInfo *info, int nIx)
{
    CParamInfoValue record;
    if (!_GetParam(nParNr, &record, nIx))
        return false;
    if (info)
        *info = record.info;
    return true;
}

bool CAutomatQad::DecodeParamValue(CParamData *data, int ix, std::uint8_t type)
{
    data->nParIdx = ix;
    return KeepElement(*data, ix, type);
}

bool CAutomatQad::GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv)
{
    // A failed inverse check reports the combined key of number and index; a failed lookup reports
    // the number alone.
    if (!IsInverse(nParNr, nParNrInv) || !IsInverse(nIx, nIxInv)) {
        ReportError(TextInverseCheckFailed, GetParamKey(nParNr, nIx));
        return false;
    }
    CParamInfoValue record;
    if (!_GetParam(nParNr, &record, nIx)) {
        ReportError(TextGetParamValueFailed, nParNr);
        return false;
    }
    // The posted record is the stored value cut to the requested element, with its inverse fields
    // filled before the window takes ownership.
    auto data = std::make_unique<CParamData>(record.data);
    DecodeParamValue(data.get(), nIx, record.info.cType);
    data->MakeInverse();
    platform::postMessage(window, msg, 0, 4, platform::Payload::owned(std::move(data)));
    return true;
}

bool CAutomatQad::StartBkpRst(Window window, MessageId msg, bool backup, bool, const CStringB &, const CStringB &,
                              const CStringB &)
{
    // The unit cannot be written to; its data are in the data model already.
    if (!backup)
        return false;
    // A backup has nothing to fetch and finishes at once with (msg, 0, 0).
    platform::postMessage(window, msg, 0, 0);
    return true;
}

int CAutomatQad::GetAutomatName(CStringB *name)
{
    CParamInfoValue record;
    // Returns 1 when parameter 101 is missing, and name is then left unchanged.
    if (!_GetParam(NameParameter, &record, 0))
        return 1;
    if (name)
        *name = record.data.sValue;
    return 0;
}

int CAutomatQad::GetAutomatNumber(CStringB *number)
{
    if (number)
        *number = "0x0";
    return 0;
}

int CAutomatQad::GetBurnerID(CStringB *burnerId)
{
    if (burnerId)
        burnerId->clear();
    return 0;
}

int CAutomatQad::StartParamData(Window window, MessageId, bool trend, const std::vector<std::uint32_t> &keys, int)
{
    // Taken before this request is marked active: the timer starts only when neither subscription
    // was running. A second or restarted subscription shares the timer that is already running.
    const bool wasActive = m_TrendRequest.bActive || m_TriggerRequest.bActive;
    tParamDataRequest &request = trend ? m_TrendRequest : m_TriggerRequest;
    request.Keys = keys;
    request.hTarget = window;
    request.bActive = true;
    tRequestParams &params = ParamsOf(trend);
    params = {};
    // The three vectors stay parallel to keys. A number or index is cut to its low 16 bits, and a
    // parameter that is not found keeps the type of a default CParamInfo.
    for (std::uint32_t key : keys) {
        int number = 0;
        int index = 0;
        SplitParamKey(key, number, index);
        CParamInfo info;
        GetParamInfo(number, &info, index);
        params.Numbers.push_back(static_cast<std::uint16_t>(number));
        params.Indexes.push_back(static_cast<std::uint16_t>(index));
        params.Types.push_back(info.cType);
    }
    if (!wasActive)
        m_nDataTimer = platform::startThreadTimer(m_DataPeriod, [this] { OnDataTimer(); });
    return 0;
}

int CAutomatQad::StopParamData(Window, MessageId, bool trend)
{
    tParamDataRequest &request = trend ? m_TrendRequest : m_TriggerRequest;
    request.Keys.clear();
    request.bActive = false;
    request.hTarget = Window::None;
    ParamsOf(trend) = {};
    // The timer keeps running while the other subscription is active; -1 only when stopping it
    // fails.
    if (m_TrendRequest.bActive || m_TriggerRequest.bActive)
        return 0;
    const bool stopped = platform::stopThreadTimer(m_nDataTimer);
    m_nDataTimer = 0;
    return stopped ? 0 : -1;
}

std::vector<CParamData> CAutomatQad::CollectValues(const tRequestParams &params) const
{
    std::vector<CParamData> values;
    _GetParamData(&params.Numbers, &values);
    return values;
}

void CAutomatQad::OnDataTimer()
{
    const bool disconnected = _GetDisconnectedSeconds() != 0;
    if (m_TrendRequest.bActive) {
        // Values follow the order of Numbers. DecodeParamValue also sets each value's index to the
        // subscribed one, and a disconnected count above 0 marks the packet with lParam 1.
        auto values = std::make_unique<std::vector<CParamData>>(CollectValues(m_TrendParams));
        for (std::size_t i = 0; i < values->size(); ++i)
            DecodeParamValue(&(*values)[i], m_TrendParams.Indexes[i], m_TrendParams.Types[i]);
        platform::postMessage(m_TrendRequest.hTarget, WM_PARAMDATA, 0, disconnected ? 1 : 0,
                              platform::Payload::owned(std::move(values)));
    }
    // The trigger packets carry no link-down flag: a silent line sends them none to fire on.
    if (!m_TriggerRequest.bActive || disconnected)
        return;
    auto values = std::make_unique<std::vector<CParamData>>(CollectValues(m_TriggerParams));
    // Unlike the trend packet's, these values keep the index the data model gave them.
    for (std::size_t i = 0; i < values->size(); ++i)
        KeepElement((*values)[i], m_TriggerParams.Indexes[i], m_TriggerParams.Types[i]);
    platform::postMessage(m_TriggerRequest.hTarget, WM_PARAMDATA, 0, 0, platform::Payload::owned(std::move(values)));
}

void CAutomatQad::UnloadData(const CStringB &file, Window window, int msg)
{
    const auto message = static_cast<MessageId>(msg);
    // Every failure is logged and answered with wParam UnloadFailed and lParam 1.
    const auto failed = [&](const CStringB &why) {
        Log("CAutomatQad::UnloadData", __LINE__, 0, why);
        platform::postMessage(window, message, CBlockData::UnloadFailed, 1);
    };
    CStringB name;
    CStringB number;
    CStringB burnerId;
    GetAutomatName(&name);
    GetAutomatNumber(&number);
    GetBurnerID(&burnerId);
    CTagFile tags;
    // The header tags are written and saved first, whichever source supplies the data; the chain
    // stops at the first tag or save that fails.
    const bool header = tags.Load(ConvertToWide(file)) && tags.SetValue(unload_tag::AutomatName, name)
        && tags.SetValue(unload_tag::AutomatNumber, number) && tags.SetValue(unload_tag::AutomatID, "99")
        && tags.SetValue(unload_tag::BurnerID, burnerId)
        && tags.SetValue(unload_tag::UserID, CStringB::number(m_Login.nUsr)) && tags.Save();
    if (!header)
        return failed("Unload file " + file + " not written: " + WideToAnsi(tags.LastError()));

    if (SendToFrame(WM_DEVICESTATE, 0, device_state::IsReady, 0) == 1) {
        // The data model adds its data at the next complete images and reports to the window.
        if (!_UnloadData(file, window, message))
            failed("Unload of " + file + " refused: another unload is running");
        return;
    }
    // Otherwise the last slow and fast data packets held by this object go into the same file,
    // which is saved again.
    const bool data = tags.SetValue("<SlowData>", m_sSlowData) && tags.SetValue("<FastData>", m_sFastData)
        && tags.Save();
    if (!data)
        return failed("Unload file " + file + " not written: " + WideToAnsi(tags.LastError()));
    platform::postMessage(window, message, 0, 1);
}

bool CAutomatQad::IsLocked(std::uint8_t level)
{
    // Levels 0 and 1 count as locked, 2 and above as open.
    return level <= 1;
}

int CAutomatQad::GetErrorHistory(Window window, MessageId msg)
{
    auto history = std::make_unique<tErrorHistory>();
    _GetErrorHistoryInfos(history.get());
    platform::postMessage(window, msg, 0, 4, platform::Payload::owned(std::move(history)));
    return 0;
}

int CAutomatQad::GetParamPageInfoList(std::vector<std::uint16_t> &list)
{
    // Level 4 and above add the maker pages. At level 4 with sub type 4 the list is 10000, 81, 82,
    // 101, 102, 103, 164, 166, 170, 171, 11000, 981, 982; at level 2 with another sub type it is
    // only 10000, 101, 102, 103, 164, 166.
    const bool maker = m_Login.nUsr >= 4;
    list.clear();
    list.push_back(10000);
    if (maker)
        list.insert(list.end(), {81, 82});
    list.insert(list.end(), {101, 102, 103, 164, 166});
    if (m_Ident.cSubType == 4)
        list.insert(list.end(), {170, 171});
    if (maker)
        list.insert(list.end(), {11000, 981, 982});
    return 0;
}

std::uint8_t CAutomatQad::GetTabMask()
{
    return 0x3B;
}

bool CAutomatQad::GetHWInfoParams(std::vector<std::uint16_t> &list)
{
    list = {101, 102, 103, 105, 107, 108};
    return true;
}

void CAutomatQad::FastData(Window window, MessageId msg)
{
    _SetFastData(window, msg);
}

// Multiplying as unsigned keeps the overflow defined. With a factor of 4, a value of 0x40000000
// gives 0 and -3 gives -12.
std::int32_t CAutomatQad::GetCalcValue(std::int32_t value, std::uint8_t unit)
{
    // The Qen78 factor goes by the family of the identity, not of the data model.
    const auto factor = static_cast<std::uint32_t>(CParameters::FactorOfUnit(unit, m_Ident.cAutomatType == 4));
    // A product beyond 32 bits wraps as the device's own arithmetic does.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) * factor);
}

bool CAutomatQad::GetParamMap(CParamMap *copy)
{
    return _GetParamMap(copy);
}
