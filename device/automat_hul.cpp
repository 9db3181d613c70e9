/*
 * Keeps the shared bookkeeping of a device: the sequences it started, the holders of exclusive
 * mode, and the routing of sequence results and errors. A sequence registers with AddSequence and
 * leaves with RemoveSequence, which also drops its exclusive hold. EndSequences, which the
 * destructor runs, cancels what is left, lets messages run until those sequences end or the wait
 * is over, and cuts their links to the device. Exclusive mode is kept as a set of holders: the
 * frame is told "on" at each hold and "off" when the holder list becomes empty. A process-wide end
 * wait, set with SetDeviceEndWait, replaces the scaled default wait when it is positive.
 */
#include "device/automat_hul.h"

#include "device/device_state.h"
#include "device/sequence.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

#include <algorithm>
#include <atomic>
#include <climits>

namespace {

// Zero means no override, and EndSequences then waits the scaled EndWait.
std::atomic<std::chrono::milliseconds::rep> g_endWait{0};

} // namespace

void SetDeviceEndWait(std::chrono::milliseconds wait)
{
    // A negative wait is stored as 0, so it also falls back to the default.
    g_endWait.store(std::max<std::chrono::milliseconds::rep>(0, wait.count()));
}

CAutomatHul::CAutomatHul() = default;

CAutomatHul::~CAutomatHul()
{
    // Sequences hold pointers back to this device, so they are ended and cut off before the device
    // goes.
    EndSequences();
}

void CAutomatHul::EndSequences()
{
    // A cancel may end other sequences too: each is looked for again before its turn.
    const std::vector<CSequence *> started = m_Sequences;
    for (CSequence *seq : started)
        if (std::find(m_Sequences.begin(), m_Sequences.end(), seq) != m_Sequences.end() && !seq->IsDestroyed())
            seq->Cancel();
    // This checks the live list, which RemoveSequence shrinks while messages run. An empty list
    // counts as all ended.
    auto allEnded = [this] {
        return std::all_of(m_Sequences.begin(), m_Sequences.end(), [](CSequence *seq) { return seq->IsDestroyed(); });
    };
    // A positive process-wide wait replaces the scaled default for how long messages are run while
    // the sequences finish.
    const std::chrono::milliseconds set{g_endWait.load()};
    if (!allEnded())
        platform::runMessagesUntil(allEnded, set.count() > 0 ? set : CSequence::Scaled(EndWait));
    // A sequence must never outlive the device it reports to.
    const std::vector<CSequence *> running = std::move(m_Sequences);
    // A moved-from vector is left in a valid but unspecified state, so it is cleared before it is
    // used again.
    m_Sequences.clear();
    for (CSequence *seq : running) {
        if (!seq->IsDestroyed())
            Log("CAutomatHul::EndSequences", __LINE__, 0,
                "******** ERROR: " + seq->WindowName()
                    + " did not end with the device: write access may still be open.");
        // The owner and device links are cleared before the window is destroyed.
        seq->m_pOwner = nullptr;
        seq->m_pAutomat = nullptr;
        seq->DestroyWindow();
    }
    // Nothing of this device holds exclusive mode any more.
    if (!m_ExclusiveHolders.empty()) {
        // The holders are dropped in one step, and the frame is told "off" once, however many
        // holders there were.
        m_ExclusiveHolders.clear();
        SetExclusive(false);
    }
}

void CAutomatHul::AddSequence(CSequence *seq)
{
    m_Sequences.push_back(seq);
}

// Removes every entry of seq, then lets the family react through SequenceEnded. If seq held
// exclusive mode, its hold is then released, which turns the mode off when it was the last holder.
void CAutomatHul::RemoveSequence(CSequence *seq)
{
    m_Sequences.erase(std::remove(m_Sequences.begin(), m_Sequences.end(), seq), m_Sequences.end());
    SequenceEnded(seq);
    if (std::find(m_ExclusiveHolders.begin(), m_ExclusiveHolders.end(), seq) != m_ExclusiveHolders.end())
        ReleaseExclusive(seq);
}

// Holding twice keeps a single entry, so one release frees the holder. The frame is told "on" at
// every call, not only the first.
void CAutomatHul::HoldExclusive(const void *holder)
{
    if (std::find(m_ExclusiveHolders.begin(), m_ExclusiveHolders.end(), holder) == m_ExclusiveHolders.end())
        m_ExclusiveHolders.push_back(holder);
    SetExclusive(true);
}

// Releasing a holder that is not in the list changes nothing in it. Even then, an empty list still
// tells the frame "off".
void CAutomatHul::ReleaseExclusive(const void *holder)
{
    m_ExclusiveHolders.erase(std::remove(m_ExclusiveHolders.begin(), m_ExclusiveHolders.end(), holder),
                             m_ExclusiveHolders.end());
    if (m_ExclusiveHolders.empty())
        SetExclusive(false);
}

// Only offline is the unload file loaded, and a failure to load is only logged. m_pUnloadFile
// points at the member in either case. PostInitSeq runs last, after every field has been set.
void CAutomatHul::Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile, CErrorHandler *link)
{
    m_pParent = parent;
    m_pMainFrame = mainFrame;
    m_pErrorHandler = link;
    m_bModeOnline = online;
    if (!online && !m_UnloadFile.Load(ConvertToWide(unloadFile)))
        Log("CAutomatHul::Init", __LINE__, 0, "Unload file not loaded: " + WideToAnsi(m_UnloadFile.LastError()));
    m_pUnloadFile = &m_UnloadFile;
    PostInitSeq();
}

// Returns 0, which OnSeqFinished passes back for EndResetOpMode.
int CAutomatHul::ResetOpMode(Window, MessageId)
{
    return 0;
}

// These are hooks for the families; the base does nothing in them.
void CAutomatHul::InitUnLockSeqPtr() {}
void CAutomatHul::Reserved4() {}
void CAutomatHul::InitDriveSeqPtr() {}
void CAutomatHul::PostInitSeq() {}
void CAutomatHul::SequenceEnded(CSequence *) {}

bool CAutomatHul::IsDeviceConnected()
{
    // True only when the frame answers 1. With no frame the answer is 0.
    return SendToFrame(WM_DEVICESTATE, 0, device_state::IsReady, 0) == 1;
}

bool CAutomatHul::SetDeviceKeys(const tDeviceKeys &keys)
{
    // All six keys and codes must have tDeviceKeys::Length bytes. One wrong size refuses the whole
    // set and keeps the old keys.
    for (const QByteArray *bytes : {&keys.openKey, &keys.closeKey, &keys.unlockCode, &keys.lockCode,
                                    &keys.releaseConfirmed, &keys.releaseDirect}) {
        if (bytes->size() != tDeviceKeys::Length) {
            Log("CAutomatHul::SetDeviceKeys", __LINE__, 0, "Keys refused: every key and code has three bytes.");
            return false;
        }
    }
    m_Keys = keys;
    return true;
}

bool CAutomatHul::IsOutOfRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                               std::int32_t &max, bool acceptInvalid)
{
    CParamInfo info;
    // A parameter with no info is counted as in range.
    if (!GetParamInfo(nParNr, &info, nIx))
        return false;
    min = info.GetMin();
    max = info.GetMax();
    // A minimum of INT_MAX or a maximum of INT_MIN leaves no value inside the range, so the value
    // is refused before it is decoded.
    if (min == INT_MAX || max == INT_MIN)
        return true;
    // With no frame the family is NoAnswer, so the Vut widening below does not apply.
    const platform::LResult family =
        SendToFrame(WM_DEVICESTATE, 0, device_state::GetFamily, device_state::NoAnswer);
    v = DecodeValue(value, info.cType);
    // The Vut family's type-8 values reach above the stored maximum.
    if (family == device_state::FamilyVut && info.cType == 8)
        max = 10008;
    // For example, with min 0, max 100 and v 150 the value is out of range. With acceptInvalid
    // set, it still passes only if 150 is the type's "not set" marker.
    if (min <= v && v <= max)
        return false;
    if (!acceptInvalid)
        return true;
    std::int32_t marker = 0;
    // A value out of range but equal to the type's marker counts as in range. A type or edit code
    // with no marker stays out of range.
    return !(GetInvalidVal(info.cType, info.cEdit, marker) && v == marker);
}

int CAutomatHul::OnSeqFinished(CSequence *seq, MessageId msg, Window caller, std::uint16_t kind, std::uint16_t value,
                               bool keep, std::uint16_t extra)
{
    int result = 0;
    // If the caller's window is gone, nothing is posted, but the sequence is still destroyed below
    // unless keep is set.
    if (platform::isWindow(caller)) {
        switch (kind) {
        case EndDrive:
            platform::postMessage(caller, msg, 0, value);
            break;
        case EndResetOpMode:
            result = ResetOpMode(caller, msg);
            break;
        case EndUnlock:
            platform::postMessage(caller, msg, extra, value);
            break;
        case EndBackupRestore:
            platform::postMessage(caller, msg, 3, value);
            break;
        case EndLogin:
            // Any result other than a refused password passes extra to the frame's device state
            // before the caller hears wParam 4.
            if (value != PasswordRefused)
                SendToFrame(WM_DEVICESTATE, extra, device_state::SetBoth, device_state::NoAnswer);
            platform::postMessage(caller, msg, 4, value);
            break;
        case EndReserved:
            platform::postMessage(caller, msg, value, 6);
            break;
        case EndAllPages:
            platform::postMessage(caller, msg, value, extra);
            break;
        default:
            platform::postMessage(caller, msg, kind, value);
            break;
        }
    }
    // When keep is set, the sequence stays alive. Otherwise it is destroyed, and the family hook
    // for its kind of end runs.
    if (!keep && seq) {
        seq->DestroyWindow();
        if (kind == EndDrive)
            InitDriveSeqPtr();
        else if (kind == EndUnlock)
            InitUnLockSeqPtr();
        else if (kind == EndReserved)
            Reserved4();
    }
    return result;
}

int CAutomatHul::OnError(const char *function, int line, CSequence *seq, int code, std::uint32_t e1, int e2, int e3,
                         int nAuftrag, int nParNr, int nIx)
{
    m_nE1 = e1;
    m_nE2 = static_cast<std::uint32_t>(e2);
    m_nE3 = static_cast<std::uint32_t>(e3);
    Log("CAutomatHul::OnError", __LINE__, nAuftrag,
        hul::Format("[%s; Line: %d] Error:%d, E1= 0x%x, E2= 0x%x, E3= 0x%x, nAuftrag=%d, nParNr=%d, nIx=%d",
                    function ? function : "", line, code, e1, static_cast<unsigned>(e2), static_cast<unsigned>(e3),
                    nAuftrag, nParNr, nIx));
    // These three E1 codes give -1. With them the sequence is destroyed and -1 is returned; any
    // other code leaves the sequence alive.
    const int result = (e1 == 0xFF || e1 == 0x200000 || e1 == 0x400000) ? -1 : 0;
    // The device has dropped the login: log in again at once.
    const bool loginDropped = e1 == 0x400000 && ((e2 == 0x400 && e3 == 0x120) || (e2 == 0x100 && e3 == 0));
    // Needs the error handler passed to Init; without it, nothing is sent.
    if (loginDropped && m_pErrorHandler)
        m_pErrorHandler->SendPassword(false);
    // Drops any exclusive hold of seq. Even when seq held none, or is null, an empty holder list
    // still tells the frame "off".
    ReleaseExclusive(seq);
    if (result == -1 && seq)
        seq->DestroyWindow();
    // The parent gets the error code and the parameter key. In the base, parameter 3 with index 7
    // gives lParam 772.
    platform::postMessage(m_pParent, WM_ERROR, static_cast<platform::WParam>(code), GetParamKey(nParNr, nIx));
    return result;
}
