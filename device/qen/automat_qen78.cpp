/*
 * Gives the Qen78 device its behaviour on the shared base, using the generic sequence classes.
 * Phase and state come from the fast-data packet and blocks 11, 18 and 24, read under the image
 * model's lock. Values are written as one list online and one by one offline. The backup queues
 * parameter 701 and the four history parameters for each entry before the tree reads. The offline
 * load and UnloadFromModel share their tags, and the unload adds every parameter of the model's
 * map.
 */
#include "device/qen/automat_qen78.h"

#include "device/qen/all_pages_seq.h"
#include "device/login_seq.h"
#include "device/qen/page_seq.h"
#include "device/qen/period_pages_seq.h"
#include "device/qen/period_tt_seq.h"
#include "device/qen/read_param_seq.h"
#include "device/tag_file.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

#include <cctype>
#include <mutex>

namespace {

// Byte 21 of the fast-data packet reads 100 while the device shows no program phase.
constexpr int PhaseByte = 21;
constexpr int NoPhase = 100;

} // namespace

CAutomatQen78::CAutomatQen78()
    : CAutomatQenBase(block_family::Qen78)
{
}

CAutomatQen78::~CAutomatQen78() = default;

CLoginSeq *CAutomatQen78::NewLoginSeq() { return new CLoginSeq(this); }
CRParamSeq *CAutomatQen78::NewReadSeq() { return new CRParamSeq(this); }
CPeriodTTSeq *CAutomatQen78::NewTrendSeq() { return new CPeriodTTSeq(this); }
CPgSeq *CAutomatQen78::NewPageSeq() { return new CPgSeq(this); }
CPeriodPagesSeq *CAutomatQen78::NewPeriodPagesSeq() { return new CPeriodPagesSeq(this); }
CAllPgSeq *CAutomatQen78::NewAllPagesSeq(int controlId) { return new CAllPgSeq(this, controlId); }

bool CAutomatQen78::IndexMatches(const CStringB &value, int nIx) const
{
    // An index of 0 or below matches any value; otherwise only the low byte counts, so index 0x105
    // matches a first byte of 0x05.
    if (nIx <= 0)
        return true;
    const int first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    return first == (nIx & 0xFF);
}

bool CAutomatQen78::PeriodicBlocksPresent()
{
    std::lock_guard lock(m_BlockData.Lock());
    const CImageBlocks &b = m_BlockData.Blocks();
    // All three blocks are needed; the Qen family also accepts b09 with b10 in place of b18 with
    // b24.
    return b.b11.cPresent && b.b18.cPresent && b.b24.cPresent;
}

bool CAutomatQen78::GetPhaseAndState(int &phase, int &state)
{
    std::lock_guard lock(m_BlockData.Lock());
    const CImageBlocks &b = m_BlockData.Blocks();
    const CStringB &packet = m_BlockData.FastDataPacket();
    if (packet.size() <= PhaseByte)
        return false;
    phase = static_cast<std::int8_t>(packet[PhaseByte]);
    // Any value other than 100 is replaced by the byte two past block 11's fast-data position; 100
    // is returned as it stands.
    if (phase != NoPhase) {
        const int at = b.b11.cFastDataPos + 2;
        if (at >= packet.size())
            return false;
        phase = static_cast<std::int8_t>(packet[at]);
    }
    // Blinking information 2 and write position 5 give 205.
    state = b.b24.State.BlinkingInformation * 100 + b.b18.cWritePos;
    return true;
}

void CAutomatQen78::AddPacketStatusParams(CStringB *packet)
{
    if (!packet)
        return;
    m_BlockData.AddPacketStatusParams(*packet);
    // The periodic data is reported only after the model holds the new status values.
    ReportPeriodicData();
}

bool CAutomatQen78::SetParamValue(Window window, MessageId msg, const std::vector<CParamData> &values)
{
    if (m_bModeOnline)
        return StartListWrite(window, msg, values);
    // Every value is tried even after one fails, because the call stands before && taken. The
    // result is true only for a non-empty list in which every value was taken.
    bool taken = !values.empty();
    for (const CParamData &value : values)
        taken = SetParamValue(window, msg, value.sValue, value.sValueInv, value.nParNr, value.nParNrInv,
                              value.nParIdx, value.nParIdxInv, 0, -1)
                && taken;
    return taken;
}

int CAutomatQen78::GetBurnerID(CStringB *burnerId)
{
    if (!burnerId)
        return 0;
    CStringB id = m_sBurnerID;
    // Trailing whitespace is cut, so "X1 \t" gives "X1".
    while (!id.isEmpty() && std::isspace(static_cast<unsigned char>(id.back())))
        id.chop(1);
    *burnerId = id;
    return 0;
}

int CAutomatQen78::GetParamPageInfoList(std::vector<std::uint16_t> &list)
{
    const int level = m_Login.nUsr;
    // Level 2 adds the pages from 903 to 944 except 920 and 940. Those two need level 4, as do 81,
    // 82, 105, 107 and 962 to 982.
    list = {10000};
    if (level >= 4)
        list.insert(list.end(), {81, 82});
    list.insert(list.end(), {101, 102, 103});
    if (level >= 4)
        list.insert(list.end(), {105, 107});
    list.insert(list.end(), {113, 164, 166, 170, 171, 11000});
    if (level >= 2) {
        list.insert(list.end(), {903, 908});
        if (level >= 4)
            list.push_back(920);
        list.insert(list.end(), {922, 923, 935, 936});
        if (level >= 4)
            list.push_back(940);
        list.push_back(944);
    }
    if (level >= 4)
        list.insert(list.end(), {962, 977, 978, 981, 982});
    return 0;
}

std::uint8_t CAutomatQen78::GetTabMask()
{
    return 0x7B;
}

void CAutomatQen78::InitializeCurveTypes()
{
    CParamMap *map = nullptr;
    // The lock is held for the whole marking. A failed map fetch or a null map leaves every type
    // as it is, and numbers absent from the map are skipped.
    std::lock_guard lock(m_BlockData.Lock());
    if (m_BlockData.GetParamMap(&map) || !map)
        return;
    const auto mark = [map](std::uint16_t number, std::uint32_t type) {
        const auto it = map->find(number);
        if (it != map->end())
            it->second.info.nReserved = type;
    };
    mark(961, 1);
    mark(962, 1);
    for (const std::uint16_t number : {3007, 3008, 3033, 3034, 3035, 3036, 3039, 3088, 3089, 3090, 3091, 3092, 3133})
        mark(number, 4);
}

bool CAutomatQen78::IsOutOfRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                                 std::int32_t &max)
{
    return CheckValueRange(nParNr, nIx, value, v, min, max);
}

void CAutomatQen78::BackupParams()
{
    m_PendingReads.clear();
    if (m_BlockData.GetParam(701, nullptr, 0)) {
        // Indices 0 to 3 are queued, where the Qen family queues only 1 and 2.
        for (int ix = 0; ix < 4; ++ix)
            AddPendingRead(701, ix);
    }
    const bool history = m_BlockData.GetParam(761, nullptr, 0) && m_BlockData.GetParam(762, nullptr, 0)
        && m_BlockData.GetParam(763, nullptr, 0) && m_BlockData.GetParam(764, nullptr, 0);
    if (history) {
        int entries = 0;
        {
            std::lock_guard lock(m_BlockData.Lock());
            // A count of 2 gives three entries and twelve reads, queued entry by entry as 761,
            // 762, 763, 764.
            entries = m_BlockData.Blocks().b18.cCount + 1;
        }
        for (int ix = 0; ix < entries; ++ix) {
            for (const int number : {761, 762, 763, 764})
                AddPendingRead(number, ix);
        }
    }
    AddTreeReads(false);
    StartUnloadReads();
}

int CAutomatQen78::GetAllPagesOffline(Window window)
{
    CStringB value;
    // A file without the end tag only posts WM_EEPROMADDR (9, 0) to a given window; the load still
    // goes on.
    if (!m_UnloadFile.GetValue(unload_tag::EndOfUnloadFile, value) && window != Window::None)
        platform::postMessage(window, WM_EEPROMADDR, 9, 0);
    if (m_UnloadFile.GetValue("<AutomatNumber>", value))
        m_sAutomatNumber = value;
    // A missing burner ID fails the load with -7 before the image is read.
    if (!m_UnloadFile.GetValue("<BurnerID>", value))
        return -7;
    m_sBurnerID = value;
    if (!LoadUnloadImage())
        return -8;
    // Each page is decoded on its own, and only when the file holds it.
    for (const int page : {14, 19, 20, 21, 22}) {
        CStringB bytes;
        if (m_UnloadFile.GetValue(hul::Format("<PageNumber%d>", page), bytes))
            m_BlockData.AddParamInfo78(reinterpret_cast<const std::uint8_t *>(bytes.constData()),
                                       static_cast<int>(bytes.size()), false);
    }
    CStringB fastData;
    if (m_UnloadFile.GetValue("<FastData84>", fastData))
        m_BlockData.AddPacketParams(fastData);
    PostOfflineLoaded(window);
    return 0;
}

void CAutomatQen78::UnloadFromModel(CTagFile &file)
{
    CStringB burnerId;
    // The trimmed ID from GetBurnerID is written, not the raw member.
    GetBurnerID(&burnerId);
    file.SetValue("<BurnerID>", burnerId);
    file.SetValue("<FastData84>", m_BlockData.FastDataPacket());
    file.SetValue("<PageNumber1to11>", PatchedReference({4, 24, 18}));
    // These pages are copied from the device's current unload file into the target, each only when
    // present there.
    for (const int page : {14, 19, 20, 21, 22}) {
        const CStringB tag = hul::Format("<PageNumber%d>", page);
        CStringB bytes;
        if (m_UnloadFile.GetValue(tag, bytes))
            file.SetValue(tag, bytes);
    }
    file.SetValue("<ParameterNumber112Index0>", Int32ToBytes(static_cast<int>(m_Ident.nSoftwareVersion)));
    CParamMap *map = nullptr;
    // The lock covers the map walk to the end. If the map cannot be had, the fixed tags above are
    // already written.
    std::lock_guard lock(m_BlockData.Lock());
    if (m_BlockData.GetParamMap(&map) || !map)
        return;
    for (const auto &[number, entry] : *map)
        file.SetValue(hul::Format("<ParameterNumber%dIndex%d>", entry.info.nParNr, entry.info.nParIdx),
                      entry.data.sValue);
}
