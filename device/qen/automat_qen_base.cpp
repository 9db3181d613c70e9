/*
 * Keeps the shared state of the two Qen device families and answers from it: the image model
 * (m_BlockData), the offline unload file and the pointers to running sequences. A read is answered
 * from the model or the file when it can be, and only otherwise starts a read sequence on the bus.
 * Sequences report back through OnValueReady and OnSeqDone, which check each value against its
 * echoed index and its complement and then post a record to the caller or save it to a running
 * unload. SequenceEnded clears whichever slot held the sequence that ended. The family-specific
 * parts come through the pure virtual hooks.
 */
#include "device/qen/automat_qen_base.h"

#include "device/device_state.h"
#include "device/qen/all_pages_seq.h"
#include "device/login_seq.h"
#include "device/qen/page_seq.h"
#include "device/qen/period_pages_seq.h"
#include "device/qen/read_param_seq.h"
#include "foundation/ansi_text.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// TextInverse is the text code handed to OnError for a failed check, and TextTreeFailed is the
// wParam of the WM_ERROR sent when the tree cannot be built.
constexpr int TextInverse = 268;
constexpr int TextTreeFailed = 65188;
// The characters a burner ID may hold, as the device's display shows them.
constexpr char BurnerIdCharacters[] = "0123456789AbCdEFGHIJLnoPrStuY";

} // namespace

// m_nUnloadArg 0 marks that no unload is running, because IsUnloadMessage needs a value above 0.
CAutomatQenBase::CAutomatQenBase(std::uint8_t blockFamily)
{
    m_nUnloadArg = 0;
    m_BlockData.SetDeviceType(blockFamily);
}

// The trend timer is stopped first so it cannot fire into an object whose sequences are being
// ended.
CAutomatQenBase::~CAutomatQenBase()
{
    if (m_nTrendTimer != 0)
        platform::stopThreadTimer(m_nTrendTimer);
    // Closing write access needs the keys and the model of this part.
    EndSequences();
    m_pFastDataSeq = nullptr;
    m_pPeriodPagesSeq = nullptr;
    m_pUnLockSeq = nullptr;
}

// For example, ClassName "CAutomatQen78" and method "StartBkpRst" give
// "CAutomatQen78::StartBkpRst".
CStringB CAutomatQenBase::SourceOf(const char *method) const
{
    return CStringB(ClassName()) + "::" + method;
}

void CAutomatQenBase::LogLine(const char *method, int line, const CStringB &text)
{
    Log(SourceOf(method), line, 0, text);
}

// Every slot is compared, so a sequence held in more than one slot clears all of them. The unlock
// slot is cleared here without ReleaseExclusive, unlike in InitUnLockSeqPtr.
void CAutomatQenBase::SequenceEnded(CSequence *seq)
{
    if (seq == static_cast<CSequence *>(m_pFastDataSeq))
        InitFastDataSeqPtr();
    if (seq == static_cast<CSequence *>(m_pPeriodPagesSeq))
        InitPeriodPagesSeqPtr();
    if (seq == m_pUnLockSeq)
        SetNullUnlockSeq();
    for (CSequence **slot : {&m_pCheckSeq, &m_pBackupSeq, &m_pRestoreSeq, &m_pPMSeq, &m_pPMPgSeq})
        if (*slot == seq)
            *slot = nullptr;
}

void CAutomatQenBase::DefineStatus()
{
    m_BlockData.GetParamStatus(m_StatusLines);
}

// A new login sequence is made on every call, and its Start result is returned unchanged.
int CAutomatQenBase::Login(Window window, MessageId msg)
{
    return NewLoginSeq()->Start(window, msg, m_bModeOnline, m_pUnloadFile);
}

// Returns -1 on a close request and -7 when no device is connected. The window only chooses the
// load mode; the sequence itself is always started with Window::None.
int CAutomatQenBase::GetAllPages(Window window)
{
    if (!m_bModeOnline)
        return GetAllPagesOffline(window);
    if (IsCloseRequest())
        return -1;
    if (!IsDeviceConnected())
        return -7;
    return NewAllPagesSeq(37)->Start(m_bModeOnline, m_pUnloadFile, LoadMode(window != Window::None), Window::None);
}

bool CAutomatQenBase::GetParamTree(Window window)
{
    // The configuration has to be set before DefineStatus and the tree build read from the model.
    m_BlockData.SetAppConfig(m_Login, m_bModeOnline, m_pMainFrame);
    DefineStatus();
    if (!m_BlockData.GetParamTree(m_ParamTree)) {
        platform::postMessage(window, WM_ERROR, TextTreeFailed, 0);
        return false;
    }
    // A posted record is the receiver's: the tree may be built anew before the message is read.
    platform::postMessage(window, WM_PARAMTREE, 0, 4,
                          platform::Payload::owned(std::make_unique<CParamTreeArray>(m_ParamTree)));
    // The tree has already been posted at this point, so a failed phase read still returns true.
    int phase = 0;
    int state = 0;
    // A fast-data packet too short to show the phase gives no periodic-data message.
    if (GetPhaseAndState(phase, state))
        SendPeriodicData(window, phase, state);
    return true;
}

// info may be null, which turns the call into a plain check that the element exists.
bool CAutomatQenBase::GetParamInfo(int nParNr, CParamInfo *info, int nIx)
{
    CParamInfoValue entry;
    if (!m_BlockData.GetParam(nParNr, &entry, LookupIndex(nIx)))
        return false;
    if (info)
        *info = entry.info;
    return true;
}

// A type 11 entry is returned whole. Otherwise element nIx starts at nIx*size; for example, with
// size 2 and nIx 3, the bytes at 6 and 7 are taken.
CStringB CAutomatQenBase::ElementOf(const CParamInfoValue &entry, int nIx)
{
    if (entry.info.cType == 11)
        return entry.data.sValue;
    const int size = GetTypeSize(entry.info.cType, entry.info.cElements);
    if (size <= 0 || nIx < 0)
        return {};
    return entry.data.sValue.mid(static_cast<qsizetype>(nIx) * size, size);
}

bool CAutomatQenBase::AnswersEmpty(int, int)
{
    return false;
}

// The answer is chosen in this order: close request, offline-written key, model entry, offline
// file, connection, and finally a bus read. Every answer that does not go through the bus reaches
// OnValueReady with a null sequence.
bool CAutomatQenBase::GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv)
{
    // Only the low byte of nIx is echoed; for example, nIx 258 gives index byte 2.
    const CStringB index(1, static_cast<char>(nIx & 0xFF));
    if (IsCloseRequest())
        return false;
    if (!m_bModeOnline && m_OfflineWritten.contains(GetParamKey(nParNr, nIx))) {
        const CStringB value = OfflineValue(nParNr, nIx);
        OnValueReady(nullptr, msg, 0, value, InvertBytes(value), window, nParNr, nIx);
        return true;
    }
    CParamInfoValue entry;
    if (m_BlockData.GetParam(nParNr, &entry, LookupIndex(nIx))) {
        if (AnswersEmpty(nParNr, nIx)) {
            OnValueReady(nullptr, msg, 0, index, InvertBytes(index), window, nParNr, nIx);
            return true;
        }
        // Flag 1 marks an entry that holds its value, so the element is cut from the model and no
        // read is made.
        if (entry.cFlag == 1) {
            const CStringB value = index + ElementOf(entry, nIx);
            OnValueReady(nullptr, msg, 0, value, InvertBytes(value), window, nParNr, nIx);
            return true;
        }
    }
    if (!m_bModeOnline) {
        const CStringB value = OfflineValue(nParNr, nIx);
        OnValueReady(nullptr, msg, 0, value, InvertBytes(value), window, nParNr, nIx);
        return true;
    }
    if (!IsDeviceConnected())
        return false;
    // Returns true only when the read sequence starts with result 0.
    return NewReadSeq()->Start(window, msg, nParNr, nParNrInv, nIx, nIxInv) == 0;
}

bool CAutomatQenBase::RefreshCurrentPhase(Window window, MessageId msg)
{
    // Reads element 0 of parameter 961, with both complements built here.
    return GetParamValue(window, msg, 961, ~961, 0, ~0);
}

bool CAutomatQenBase::SetParamValue(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv,
                                    int nParNr, int nParNrInv, int nIx, int nIxInv, int warm, int warmInv)
{
    if (!m_bModeOnline)
        return WriteOffline(window, msg, value, valueInv, nParNr, nParNrInv, nIx, nIxInv, warm, warmInv);
    return StartWrite(window, msg, value, valueInv, nParNr, nParNrInv, nIx, nIxInv, warm, warmInv);
}

// Offline, the first byte must equal nIx, and nIx is compared as an int. A value of "\x03AB" for
// nIx 3 posts sValue "AB".
int CAutomatQenBase::OnValueReady(CSequence *seq, long msg, unsigned long key, const CStringB &value,
                                  const CStringB &valueInv, Window caller, int nParNr, int nIx)
{
    if (!m_bModeOnline) {
        if (value.isEmpty())
            return -1;
        if (static_cast<std::uint8_t>(value[0]) != nIx)
            return -2;
        auto record = std::make_unique<CParamData>();
        record->nParNr = nParNr;
        record->nParIdx = nIx;
        // What the file or the model holds is complete already.
        record->sValue = value.mid(1);
        record->MakeInverse();
        if (platform::isWindow(caller))
            platform::postMessage(caller, static_cast<MessageId>(msg), 0, 4, platform::Payload::owned(std::move(record)));
        return 0;
    }

    const CStringB source = SourceOf("OnValueReady");
    const auto report = [&] {
        OnError(source.constData(), __LINE__, seq, TextInverse, 0, 0, 0, static_cast<int>(key), nParNr, nIx);
    };
    int result = 0;
    // A value that fails a check may belong to another element or be corrupted on its way:
    // the caller, who waits for an answer, gets "no value" in its place.
    bool refused = false;
    // Each failing check reports on its own, and result keeps the code of the last one, so a
    // broken complement (-3) overrides an index mismatch (-2). An empty value by itself is not
    // refused.
    if (value.isEmpty()) {
        report();
        result = -1;
    }
    if (!IndexMatches(value, nIx)) {
        report();
        result = -2;
        refused = true;
    }
    if (!IsInverse(value, valueInv)) {
        report();
        result = -3;
        refused = true;
    }

    auto record = std::make_unique<CParamData>();
    record->nParNr = nParNr;
    record->nParIdx = nIx;
    record->sValue = value.mid(1);
    record->sValueInv = valueInv.mid(1);
    // The history values come three bytes short; an empty answer stays empty.
    if (nParNr >= 701 && nParNr <= 749 && !record->sValue.isEmpty())
        record->sValue += CStringB(3, '\0');
    // Only a value that passed its checks replaces the stored burner ID.
    if (nParNr == 113 && !refused)
        m_sBurnerID = record->sValue;

    // In unload mode a refused value ends the whole unload, so no "no value" is written into the
    // file.
    if (IsUnloadMessage(msg)) {
        if (refused)
            AbortUnload(source.constData(), hul::Format("Parameter %d[%d] came back broken.", nParNr, nIx));
        else
            SaveUnloadValue(*record, msg);
    } else {
        // The refused value is replaced by the element's marker bytes without the index byte.
        // MakeInverse then rebuilds the complement, so the device's complement is not posted.
        if (refused)
            record->sValue = InvalidValue(nParNr, nIx).mid(1);
        record->MakeInverse();
        if (platform::isWindow(caller))
            platform::postMessage(caller, static_cast<MessageId>(msg), 0, 4, platform::Payload::owned(std::move(record)));
    }
    // A null seq comes from the direct answers in GetParamValue; sequences are destroyed in both
    // modes.
    if (seq)
        seq->DestroyWindow();
    return result;
}

int CAutomatQenBase::OnSeqDone(CSequence *seq, long msg, unsigned long wParam, unsigned long value, int lParam,
                               unsigned short stateWord, bool keep)
{
    // The unsigned long value is narrowed to 32 bits when it is stored.
    m_nLastResult = static_cast<std::int32_t>(value);
    SendToFrame(WM_DEVICESTATE, stateWord, device_state::SetBoth, device_state::NoAnswer);
    platform::postMessage(m_pParent, static_cast<MessageId>(msg), wParam, lParam);
    // keep leaves the sequence alive, for example so that it can go on after reporting.
    if (!keep && seq)
        seq->DestroyWindow();
    return 0;
}

int CAutomatQenBase::GetAutomatName(CStringB *name)
{
    CParamInfoValue entry;
    const bool found = m_BlockData.GetParam(101, &entry, 0);
    // The map's entry carries no value until a page read fills it; the name the start-up read
    // then stands in, so that a backup's unload file names its unit.
    const CStringB &value = found && !entry.data.sValue.isEmpty() ? entry.data.sValue : m_Ident.sAutomatName;
    if (name)
        *name = value;
    // Returns 0 when the model has the entry or a fallback name exists, and 1 only when both are
    // missing.
    return found || !value.isEmpty() ? 0 : 1;
}

int CAutomatQenBase::GetAutomatNumber(CStringB *number)
{
    if (number)
        *number = m_sAutomatNumber;
    return 0;
}

bool CAutomatQenBase::GetHWInfoParams(std::vector<std::uint16_t> &list)
{
    list = {101, 102, 103, 105, 107, 113};
    return true;
}

// Returns 1 for empty text and 2 for the literal text "burnErId" or any character outside the set.
// The '\0' test is needed because strchr finds the terminator. For example, "12Ab" gives 0, but
// "12ab" gives 2 because lowercase 'a' is not in the set.
int CAutomatQenBase::IsBurnerIdValid(std::uint32_t, const CStringB &text)
{
    if (text.isEmpty())
        return 1;
    if (text == "burnErId")
        return 2;
    for (const char c : text) {
        if (c == '\0' || !std::strchr(BurnerIdCharacters, c))
            return 2;
    }
    return 0;
}

std::int32_t CAutomatQenBase::GetCalcValue(std::int32_t value, std::uint8_t unit)
{
    // The unit is passed on as a char, and the model's result is narrowed to 32 bits.
    return static_cast<std::int32_t>(m_BlockData.GetCalcValue(value, static_cast<char>(unit)));
}

void CAutomatQenBase::InitUnLockSeqPtr()
{
    // std::exchange clears the slot before ReleaseExclusive is called with the old pointer.
    ReleaseExclusive(std::exchange(m_pUnLockSeq, nullptr));
}

void CAutomatQenBase::SetNullUnlockSeq()
{
    m_pUnLockSeq = nullptr;
}

void CAutomatQenBase::InitFastDataSeqPtr()
{
    m_pFastDataSeq = nullptr;
}

void CAutomatQenBase::InitPeriodPagesSeqPtr()
{
    m_pPeriodPagesSeq = nullptr;
}

void CAutomatQenBase::PostInitSeq()
{
    m_BlockData.SetNotifyWnd(m_pMainFrame);
}

// The model lock is held only while block 11's presence flag is read. The result is false only
// when that block is present and state is neither 0 nor 1; for example, present with state 2 gives
// false, and absent gives true.
bool CAutomatQenBase::IsLocked(std::uint8_t state)
{
    bool present = false;
    {
        std::lock_guard lock(m_BlockData.Lock());
        present = m_BlockData.Blocks().b11.cPresent != 0;
    }
    return !(present && state != 0 && state != 1);
}

int CAutomatQenBase::GetErrorHistory(Window window, MessageId msg)
{
    // The close and connection checks apply only online; offline the history comes straight from
    // the model.
    if (m_bModeOnline) {
        if (IsCloseRequest())
            return -1;
        if (!IsDeviceConnected())
            return -8;
    }
    auto history = std::make_unique<tErrorHistory>();
    m_BlockData.GetErrorHistoryInfos(history.get());
    platform::postMessage(window, msg, 0, 4, platform::Payload::owned(std::move(history)));
    return 0;
}

int CAutomatQenBase::DecToBCD(int value)
{
    return IntToBcd(value);
}

void CAutomatQenBase::InitializeCurveTypes() {}

bool CAutomatQenBase::CheckValueRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                                      std::int32_t &max)
{
    // The bus device's check with the marker accepted; its one family rule is the Vut family's.
    return CAutomatHul::IsOutOfRange(nParNr, nIx, value, v, min, max, true);
}

// Types other than 6 and 7, or an unknown element, are left unchanged. Each string is reversed
// only after head and only when at least two bytes follow it; for example, with head 1,
// "\x02\x12\x34" becomes "\x02\x34\x12".
void CAutomatQenBase::TurnUnitOrder(int nParNr, int nIx, CStringB &value, CStringB &valueInv, qsizetype head)
{
    CParamInfo info;
    if (!GetParamInfo(nParNr, &info, nIx) || (info.cType != 6 && info.cType != 7))
        return;
    for (CStringB *bytes : {&value, &valueInv}) {
        if (bytes->size() > head + 1)
            std::reverse(bytes->begin() + head, bytes->end());
    }
}

// When the element is unknown, the type stays 0 and the size stays 1.
CStringB CAutomatQenBase::InvalidValue(int nParNr, int nIx)
{
    CStringB value(1, static_cast<char>(nIx & 0xFF));
    CParamInfo info;
    std::uint8_t type = 0;
    std::uint8_t edit = 0;
    int size = 1;
    if (GetParamInfo(nParNr, &info, nIx)) {
        type = info.cType;
        edit = info.cEdit;
        size = GetTypeSize(type, info.cElements);
    }
    std::int32_t marker = 0;
    // A text has no marker: its element stays empty.
    if (type == 11 || !GetInvalidVal(type, edit, marker))
        return value;
    // The first four bytes are the marker, low byte first, and any further bytes are 0xFF. For
    // example, marker 0x1234 with size 6 gives 34 12 00 00 FF FF after the index byte.
    for (int i = 0; i < size; ++i)
        value += static_cast<char>((i < 4 ? static_cast<std::uint32_t>(marker) >> (8 * i) : 0xFFu) & 0xFFu);
    return value;
}
