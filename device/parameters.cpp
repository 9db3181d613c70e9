/*
 * Keeps a device's parameters in a map keyed by 16-bit number and answers lookups on it:
 * GetParamInfo fills an entry from the fixed table of the device's family, AddParamInfo stores it,
 * and GetParam returns an entry or one of its per-index copies made by ExpandIndexes. The
 * remaining functions convert unit codes and flags to factors, error codes to parameter numbers,
 * and image range blocks to lists of range numbers.
 */
#include "device/parameters.h"

#include "device/app_main_window.h"
#include "device/block_data.h"

CParameters::CParameters() = default;

CParameters::~CParameters() = default;

bool CParameters::GetParamInfo(CParamInfoValue &entry, int number) const
{
    const IParameterInfo *table = nullptr;
    // Family 3 shares the Qen table; a Qad unit of sub-kind 4 uses the Qen78 table, any other Qad
    // unit the Qen table; any other family gets false with the entry untouched.
    switch (m_cFamily) {
    case block_family::Qen:
    case 3:
        table = &CParameterInfoBase::Shared();
        break;
    case block_family::Qen78:
        table = &CParameterInfo78::Shared();
        break;
    case block_family::Qad:
        table = m_cSubKind == 4 ? static_cast<const IParameterInfo *>(&CParameterInfo78::Shared())
                                : &CParameterInfoBase::Shared();
        break;
    default:
        return false;
    }
    // For a Qad unit the edit code is cleared even when the number was not found.
    const bool found = table->GetParamInfo(entry, number);
    // A Qad unit is only listened to, never written.
    if (m_cFamily == block_family::Qad)
        entry.info.cEdit = 0;
    return found;
}

void CParameters::AddParamInfo(const CParamInfoValue &entry, bool replace)
{
    const auto key = static_cast<std::uint16_t>(entry.info.nParNr);
    // With replace the old entry is destroyed first, so the new one is copy-constructed; otherwise
    // an existing entry is overwritten through the record's copy assignment.
    if (replace)
        m_Map.erase(key);
    m_Map.insert_or_assign(key, entry);
}

bool CParameters::GetParam(int number, CParamInfoValue &out, int index) const
{
    if (number < 1 || number > 0xFFFF)
        return false;
    const auto it = m_Map.find(static_cast<std::uint16_t>(number));
    if (it == m_Map.end())
        return false;
    const CParamInfoValue &entry = it->second;
    if (index <= 0) {
        out = entry;
        return true;
    }
    const int count = entry.info.cElements;
    // Example with 4 elements: any family accepts indexes 1 to 3 here; Qen also lets 4 pass, which
    // the check on the copies below then refuses.
    const int limit = m_cFamily == block_family::Qen ? count : count - 1;
    if (count < 2 || index > limit)
        return false;
    const std::vector<CParamInfo> &copies = entry.info.Children();
    if (copies.empty()) {
        // An entry without copies answers every accepted index with the whole entry.
        out = entry;
        return true;
    }
    // The copy for index i is the i-th: its own index need not be i (a Qen unit numbers the
    // elements it describes from 1, so the entry is element 1 and copy i element i + 1), and a
    // page decoded again appends its elements behind the first c - 1. An index past those has
    // no copy (the Qen family's index equal to the count).
    if (index > count - 1 || static_cast<std::size_t>(index) > copies.size())
        return false;
    CParamInfoValue result;
    result.info.CopyFrom(copies[static_cast<std::size_t>(index) - 1]);
    // The copy's descriptor comes with the entry's value and flag, which all indexes share.
    result.data = entry.data;
    result.cFlag = entry.cFlag;
    out = result;
    return true;
}

bool CParameters::GetParamData(const std::vector<std::uint16_t> &numbers, std::vector<CParamData> &out) const
{
    for (const std::uint16_t number : numbers) {
        const auto it = m_Map.find(number);
        if (it == m_Map.end())
            return false;
        // Values are appended to what out already holds; a missing number stops the loop with the
        // earlier values left in out.
        out.push_back(it->second.data);
    }
    return true;
}

bool CParameters::GetParamMap(CParamMap **out)
{
    if (out)
        *out = &m_Map;
    // True means the map holds no entries; the pointer handed out lets the caller change the live
    // map.
    return m_Map.empty();
}

void ExpandIndexes(CParamInfo &info)
{
    info.nParIdx = 0;
    info.Children().clear();
    info.Children().reserve(info.cElements);
    // Copies carry indexes 1 to cElements - 1 and the entry itself is index 0: with 4 elements the
    // copies are 1, 2, 3; with 0 or 1 element none.
    for (int i = 1; i < info.cElements; ++i) {
        CParamInfo copy(info);
        copy.nParIdx = i;
        copy.SetMainWindow(AppMainWindow());
        info.Children().push_back(std::move(copy));
    }
}

int CParameters::GetFactorOfUnit(int unit) const
{
    return FactorOfUnit(unit, m_cFamily == block_family::Qen78);
}

int CParameters::FactorOfUnit(int unit, bool qen78)
{
    // Only the low byte counts: unit 0x113 is read as 19 and gives 294.
    switch (unit & 0xFF) {
    case 18: return 147;
    case 19: return 294;
    case 20: return 4851;
    case 21: return qen78 ? 35897 : 358970;
    default: return 1;
    }
}

std::uint8_t CParameters::GetUnitOfFlag(std::uint8_t flag)
{
    switch (flag) {
    case 1:
    // Flags 1 and 2 share a unit; any other value, including 0 or a combination such as 3, gives
    // 22.
    case 2: return 18;
    case 4: return 19;
    case 8: return 20;
    case 16: return 21;
    default: return 22;
    }
}

int CParameters::GetFactorOfFlag(std::uint8_t flag) const
{
    const std::uint8_t unit = GetUnitOfFlag(flag);
    // Example: flag 16 gives unit 21, so a factor of 35897 on Qen78 and 358970 otherwise.
    return unit == 22 ? 1 : GetFactorOfUnit(unit);
}

int CParameters::GetParamNrOfCode(std::uint8_t code)
{
    static constexpr int first30[30] = {
        297, 274, 256, 234, 267, 227, 273, 233, 224, 218, //  1 to 10
        296, 270, 272, 219, 266, 226, 230, 232, 295, 257, // 11 to 20
        255, 265, 225, 259, 260, 298, 299, 264, 231, 271, // 21 to 30
    };
    static constexpr int from128[4] = {280, 240, 258, 235};
    // Codes 1 to 30 index the first table (code 10 gives 218), codes 128 to 131 the second (129
    // gives 240); any other code gives -1.
    if (code >= 1 && code <= 30)
        return first30[code - 1];
    if (code >= 128 && code <= 131)
        return from128[code - 128];
    return -1;
}

CStringB CParameters::GetRangeList(const CBlockData &image, std::uint8_t value)
{
    CStringB list;
    const auto &ranges = image.Blocks().b11.Ranges;
    // Range 0 is never checked; each present range i with low <= value <= high adds the byte i, in
    // ascending order: value 5 with ranges 2 (3 to 7) and 9 (5 to 5) gives the two bytes 2 and 9.
    for (int i = 1; i <= 255; ++i) {
        if (ranges[i].cPresent && ranges[i].cLow <= value && value <= ranges[i].cHigh)
            list.append(static_cast<char>(i));
    }
    return list;
}
