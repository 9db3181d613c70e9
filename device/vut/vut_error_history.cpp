// The error history of a Vut unit, a ring of fixed-size entries in page 13, and the names of
// the operating phases.
#include "device/vut/automat_vut.h"

#include "device/vut/page_seq_vut.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

#include <map>

namespace {

// The entry fields: the history parameter and the eight after it; the first seven are shown.
constexpr int EntryFields = 9;
// Only the first seven of the nine entry fields get a column, but the entry size below sums all
// nine, so the unshown fields still count toward the stride between entries.
constexpr int ShownColumns = 7;

} // namespace

// Online, the history is read from the unit by a page sequence started on the heap; -8 means no
// unit is connected. Offline, page 13 comes from the unload file (-1 when it is absent), is
// decoded here and posted as an owned payload with lParam 4, and 0 is returned.
int CAutomatVut::GetErrorHistory(Window window, MessageId msg)
{
    // The ring slot of the newest entry, as the status store last saw it; GetErrorInfoAndMinIndex
    // rejects it when it lies outside the ring.
    const int newest = m_pStatus->GetValue(CAutomatStatus::NewestError);
    if (m_bModeOnline) {
        if (!IsDeviceConnected())
            return -8;
        return (new CPgSeqVut(this, true))->StartErrorHistory(window, msg, newest);
    }
    CStringB page;
    if (!m_UnloadFile.GetValue(PageTag(PageErrorHistory), page)) {
        LogLine("GetErrorHistory", __LINE__, "The unload file holds no error history.");
        return -1;
    }
    auto history = std::make_unique<tErrorHistory>();
    // When this check fails, the history is still posted, empty, so the receiver gets an answer in
    // every offline case that reaches here.
    if (m_tPageData.size() < static_cast<std::size_t>(PARANRDEFPAGE))
        LogLine("GetErrorHistory", __LINE__, "!!! Error: m_tPageData.GetCount() < PARANRDEFPAGE. !!!");
    else
        GetErrorInfoAndMinIndex(newest, page, *history);
    platform::postMessage(window, msg, 0, 4, platform::Payload::owned(std::move(history)));
    return 0;
}

// The phase codes are sparse: an unlisted code such as 3 gives an empty string, while 60 gives
// "E_PM_OPERATION".
CStringB CAutomatVut::GetPhaseName(int phase)
{
    static const std::map<int, const char *> Names = {
        {0, "E_PM_LOCKOUT"},
        {1, "E_PM_LOW_POWER"},
        {2, "E_PM_SAFETY"},
        {8, "E_PM_TEST"},
        {10, "E_PM_HOMING"},
        {12, "E_PM_STANDBY"},
        {21, "E_PM_START_RELEASE"},
        {22, "E_PM_FAN_ON"},
        {24, "E_PM_DRIVE_TO_PREPURGE"},
        {30, "E_PM_PREPURGE_1"},
        {32, "E_PM_PREPURGE_2"},
        {34, "E_PM_PREPURGE_3"},
        {36, "E_PM_DRIVE_TO_IGNITION"},
        {38, "E_PM_IGNITION_ON"},
        {39, "E_PM_TEST_DW_MIN"},
        {40, "E_PM_TSA1_VALVE_ON"},
        {42, "E_PM_TSA1_IGNITION_OFF"},
        {44, "E_PM_INTERVAL_1"},
        {50, "E_PM_TSA2"},
        {52, "E_PM_INTERVAL_2"},
        {54, "E_PM_DRIVE_TO_LOWFIRE"},
        {60, "E_PM_OPERATION"},
        {62, "E_PM_OPERATION_TO_MINLOAD"},
        {70, "E_PM_POSTBURNE"},
        {72, "E_PM_DRIVE_TO_POSTPURGE"},
        {74, "E_PM_POSTPURGE_1"},
        {76, "E_PM_POSTPURGE_2"},
        {78, "E_PM_POSTPURGE_3"},
        {79, "E_PM_HOMING_2"},
        {80, "E_PM_VP_EVACUATE"},
        {81, "E_PM_VP_TEST_ATM"},
        {82, "E_PM_VP_FILL"},
        {83, "E_PM_VP_TEST_PRESS"},
        {90, "E_PM_LACK_OF_GAS"},
    };
    const auto it = Names.find(phase);
    return it == Names.end() ? CStringB() : CStringB(it->second);
}

// Gives the column width for an error-history field by parameter number; any number outside 701 to
// 709 gets 10. For example, 705 gets 24.
std::uint8_t CAutomatVut::GetFixWidth(int nParNr)
{
    switch (nParNr) {
    case 701:
    case 703:
    case 704:
        return 11;
    case 702:
    case 706:
        return 14;
    case 705:
        return 24;
    case 707:
        return 15;
    case 708:
        return 13;
    case 709:
        return 9;
    default:
        return 10;
    }
}

// Copies the raw bytes of one value and moves position past them. It fails, leaving out empty, for
// sizes below 1, for type 17, for types above 22 and for a value past the page end. For example,
// position 40 with size 4 in a 43-byte page gives 44 > 43, so it fails.
bool CAutomatVut::DecodeRAWValue(const CStringB &source, std::uint16_t &position, std::uint8_t length,
                                 CStringB &out, std::uint8_t type)
{
    out.clear();
    const int size = GetTypeSize(type, length);
    if (size < 1 || type == 17 || type > 22)
        return false;
    // A value that runs past the page is not there.
    if (position + size > source.size())
        return false;
    out = source.mid(position, size);
    position = static_cast<std::uint16_t>(position + size);
    return true;
}

bool CAutomatVut::GetErrorInfoAndMinIndex(int newest, const CStringB &page, tErrorHistory &history)
{
    CParamInfo ring;
    if (!GetParamInfo(GetParaNrRef(RefErrorHistory), &ring, 0) || ring.cElements == 0)
        return false;
    const int size = ring.cElements;
    // A newest entry outside the ring (not read yet, or damaged) points at no entry.
    if (newest < 0 || newest >= size) {
        LogLine("GetErrorInfoAndMinIndex", __LINE__,
                hul::Format("Newest error-history entry %d lies outside the ring of %d.", newest, size));
        return false;
    }
    // The oldest entry is the slot after the newest, wrapping. In a ring of 10, newest 3 gives
    // oldest 4, and newest 9 gives oldest 0.
    return GetErrorInfos(static_cast<std::uint16_t>((newest + 1) % size), static_cast<std::uint16_t>(newest),
                         static_cast<std::uint16_t>(size), page, history);
}

// Each shown column walks the ring backward from newest to oldest, appending its values, so Values
// holds one run per column. The first column can move oldest forward at the first empty entry, so
// later columns stop at the same place. For example, with a ring of 10, newest 3 and entry 1
// empty, column one takes entries 3 and 2 and sets oldest to 2, and every later column also takes
// entries 3 and 2.
bool CAutomatVut::GetErrorInfos(std::uint16_t oldest, std::uint16_t newest, std::uint16_t size, const CStringB &page,
                                tErrorHistory &history)
{
    history.Infos.clear();
    history.Values.clear();
    history.Words.clear();
    if (size == 0 || newest >= size)
        return false;
    const int first = GetParaNrRef(RefErrorHistory);
    int entrySize = 0;
    // One missing descriptor among the nine fields fails the whole decode, because the entry
    // stride would be wrong.
    for (int field = first; field < first + EntryFields; ++field) {
        CParamInfo info;
        if (!GetParamInfo(field, &info, 0))
            return false;
        entrySize += GetTypeSize(info.cType, info.cElements);
    }

    // An empty newest entry leaves the whole history empty.
    bool empty = false;
    for (int column = first; column < first + ShownColumns; ++column) {
        CParamInfo info;
        if (!GetParamInfo(column, &info, 0))
            return false;
        history.Infos.push_back(info);
        history.Words.push_back(GetFixWidth(column));
        // When the newest entry was found empty, this loop never runs for later columns, so Infos
        // and Words are filled while Values stays empty.
        for (int e = newest; !empty;) {
            // Entry e starts at e times the entry size, and each field sits at its descriptor
            // offset within it.
            auto position = static_cast<std::uint16_t>(e * entrySize + info.nOffset);
            CParamData value;
            if (!DecodeRAWValue(page, position, info.cElements, value.sValue, info.cType))
                return false;
            value.nParNr = column;
            value.nParIdx = e;
            value.MakeInverse();
            // The oldest slot is taken before the empty test, so it is pushed even if its first
            // byte is 0.
            if (e == oldest) {
                history.Values.push_back(value);
                break;
            }
            // The first field of an entry that holds no error is 0: the ring's older entries
            // are empty from there on, in every column.
            if (column == first && static_cast<std::uint8_t>(value.sValue[0]) == 0) {
                oldest = static_cast<std::uint16_t>((e + 1) % size);
                empty = e == newest;
                break;
            }
            history.Values.push_back(value);
            // Steps back one slot with wrap-around: from slot 0 in a ring of 10 it goes to 9.
            e = (e + size - 1) % size;
        }
    }
    return true;
}
