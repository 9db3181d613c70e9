/*
 * Decodes the device's description pages into parameter descriptors and adds them to the block's
 * parameter map under m_Lock. AddParamInfo78 reads 14-byte Qen78 records through record78.
 * AddParamInfo reads 12-byte Qen records through recordQen and decodes the whole page before
 * locking, so a page with a bad limit index adds nothing. Later elements of a multi-element
 * parameter are attached as children of the map entry with rising indexes instead of becoming
 * entries of their own. Each record is logged as one line.
 */
#include "device/block_data.h"

#include <cstdio>
#include <mutex>
#include <optional>
#include <vector>

namespace {

constexpr int Record78 = 14;
constexpr int RecordQen = 12;

int bcdNumber(std::uint8_t low, std::uint8_t high)
{
    // The number is stored as four BCD digits, high byte first: low 0x34 and high 0x12 give 1234.
    return (high >> 4) * 1000 + (high & 0x0F) * 100 + (low >> 4) * 10 + (low & 0x0F);
}

std::uint8_t editCode(std::uint8_t device)
{
    // Only device codes 1 and 3 are remapped; other codes pass through unchanged.
    switch (device) {
    case 1: return 4;
    case 3: return 1;
    default: return device;
    }
}

std::uint8_t unit78(std::uint8_t device)
{
    // The unit comes from the low nibble of record byte 2, and unknown codes give 0.
    switch (device) {
    case 1: return 17;
    case 2: return 9;
    case 3: return 8;
    case 4: return 7;
    case 5: return 2;
    case 6: return 3;
    case 7:
    case 8:
    case 9: return 15;
    case 10: return 19;
    default: return 0;
    }
}

std::uint8_t typeOfTimeUnit(std::uint8_t selector)
{
    switch (selector) {
    case 1:
    case 2: return 18;
    case 3: return 19;
    case 4: return 20;
    case 5: return 21;
    default: return 22;
    }
}

// The argument is the sum of byte 0's high nibble and the class code. Unlisted sums give type 0.
std::uint8_t typeOfClass(int s)
{
    switch (s) {
    case 0: return 5;
    case 1: return 6;
    case 2:
    case 3: return 7;
    case 9:
    case 10:
    case 11: return 2;
    default: return 0;
    }
}

CParamInfoValue entryOf(int number, std::uint8_t page)
{
    // The number is written to both descriptor and data, so the entry is complete for the map.
    CParamInfoValue e;
    e.info.nParNr = number;
    e.info.nPage = page;
    e.data.nParNr = number;
    return e;
}

CParamInfoValue record78(const std::uint8_t *r, std::uint8_t page)
{
    const int number = bcdNumber(r[5], r[6]);
    CParamInfoValue e = entryOf(number, page);
    CParamInfo &i = e.info;
    i.nParIdx = 0;
    i.cUnit = unit78(r[2] & 0x0F);
    // Bits 4 and 5 of byte 3 are the class code, also kept in state bits 2 and 3.
    const int classCode = (r[3] >> 4) & 3;
    // A time type applies only to unit 7 with a non-zero byte 4. Otherwise, for example, byte 0
    // 0x10 and class 1 give typeOfClass(2), which is 7.
    if (r[4] != 0 && i.cUnit == 7)
        i.cType = typeOfTimeUnit(r[4] & 0x0F);
    else
        i.cType = typeOfClass((r[0] >> 4) + classCode);
    i.cPassRd = r[1] >> 4;
    i.cPassWr = r[1] & 0x0F;
    i.cElements = r[2] >> 4;
    i.cEdit = editCode(r[3] & 0x0F);
    i.cState = static_cast<std::uint8_t>(((r[3] & 0x80) ? CParamInfo::StateWarm : 0)
                                         | ((r[3] & 0x40) ? CParamInfo::StateFirst : 0) | classCode << 2);
    i.cResolution = r[4] >> 4;
    i.nRecord = r[7];
    i.nOffset = r[8];
    // An offset of 0xFF marks a summed value.
    i.cSum = r[8] == 0xFF ? 1 : 0;
    // The limits are little-endian and unsigned, so they range from 0 to 65535: bytes 0x10, 0x27
    // give 10000.
    i.SetMin(r[9] | r[10] << 8);
    i.SetMax(r[11] | r[12] << 8);
    return e;
}

// None when the record's limit index points past the limit table.
std::optional<CParamInfoValue> recordQen(const std::uint8_t *r, std::uint8_t page, const CStringB &limits)
{
    const int number = bcdNumber(r[5], r[6]);
    CParamInfoValue e = entryOf(number, page);
    CParamInfo &i = e.info;
    i.cPassRd = r[1] >> 4;
    i.cPassWr = r[1] & 0x0F;
    i.cElements = r[3];
    i.cEdit = editCode(r[4]);
    // For Qen, the number also serves as the offset.
    i.nOffset = static_cast<std::uint16_t>(number);
    const std::uint8_t flag = r[10];
    i.cType = CParameters::GetUnitOfFlag(flag);
    // Type 22 gets no resolution or unit, while other flag types get resolution 3 and unit 7.
    i.cResolution = i.cType == 22 ? 0 : 3;
    i.cUnit = i.cType == 22 ? 0 : 7;
    const int k = r[9];
    int min = 0;
    int max = 255;
    // Limit index 0xFF means a summed 16-bit value of type 4, ranging from 0 to 0xFFFF.
    if (k == 0xFF) {
        i.cType = 4;
        i.cResolution = 3;
        max = 0xFFFF;
        i.cSum = 1;
    } else {
        // The table starts with the count of minima and the count of maxima, followed by the
        // values. Without a table, only records with index 0xFF pass.
        if (limits.size() < 2)
            return std::nullopt;
        const int m0 = static_cast<std::uint8_t>(limits[0]);
        const int m1 = static_cast<std::uint8_t>(limits[1]);
        // An index below m0 sets the minimum, one below m0 + m1 sets the maximum, and others keep
        // 0 to 255. For example, m0 2, m1 3 and k 3 set the maximum from limits[5].
        if (k < m0 + m1) {
            if (k + 2 >= limits.size())
                return std::nullopt;
            (k < m0 ? min : max) = static_cast<std::uint8_t>(limits[k + 2]);
        }
    }
    i.SetMin(min);
    i.SetMax(max);
    return e;
}

// A page describes a parameter but carries no value: one that the image gave (the device name of
// block 1, the production data) stays with the new descriptor. Whether it is answered from the
// model stays the page's to say.
void KeepImageValue(const CParamMap &map, CParamInfoValue &entry)
{
    // The image's value is only filled in when the new entry has none of its own.
    const auto found = map.find(static_cast<std::uint16_t>(entry.info.nParNr));
    if (found != map.end() && entry.data.sValue.isEmpty())
        entry.data.sValue = found->second.data.sValue;
}

} // namespace

bool CBlockData::AddParamInfo78(const std::uint8_t *page, int length, bool replace)
{
    // For Qen78, page[1] is a record count, and it must equal length / 14: a 30-byte page holds 2
    // records. A page of only its 2-byte head is accepted and adds nothing.
    if (!page || length < 2 || page[1] != length / Record78)
        return false;
    if (length == 2)
        return true;
    std::lock_guard lock(m_Lock);
    CParamMap *map = nullptr;
    m_Params.GetParamMap(&map);
    int counter = 0;
    int previous = -1;
    for (int r = 0, at = 2; r < page[1] && at + Record78 <= length; ++r, at += Record78) {
        CParamInfoValue e = record78(page + at, page[0]);
        const int number = e.info.nParNr;
        CParamInfo &info = e.info;
        const auto found = map->find(static_cast<std::uint16_t>(number));
        // A multi-element record that repeats the previous number becomes the next child, with
        // index counter + 1, of the entry already in the map. If that entry is missing, the record
        // is added without replacing.
        if (info.cElements > 1 && number == previous && found != map->end()) {
            info.nParIdx = ++counter;
            info.cElement = 1;
            found->second.info.Children().push_back(info);
        } else if (info.cElements > 1 && number == previous) {
            counter = 0;
            m_Params.AddParamInfo(e, false);
        } else {
            counter = 0;
            // Only when not replacing is a value from the image carried over.
            if (!replace)
                KeepImageValue(*map, e);
            m_Params.AddParamInfo(e, replace);
        }
        previous = number;
        char line[200];
        // snprintf truncates the line at 200 bytes.
        std::snprintf(line, sizeof line,
                      "#%03d[%d] (t:%d,r:%d,u:%d) (r:%d,w:%d,e:%d) <%ld,%ld> First:%d Warm:%d Sum:%d", number,
                      info.nParIdx, info.cType, info.cResolution, info.cUnit, info.cPassRd, info.cPassWr, info.cEdit,
                      static_cast<long>(info.nMin), static_cast<long>(info.nMax),
                      (info.cState & CParamInfo::StateFirst) ? 1 : 0, (info.cState & CParamInfo::StateWarm) ? 1 : 0,
                      info.cSum);
        Log("CBlockData::AddParamInfo78", line);
    }
    return true;
}

bool CBlockData::AddParamInfo(const CStringB *limits, const std::uint8_t *page, int length)
{
    // The page is a head of two bytes (number, length) and whole records of twelve.
    if (!page || length < 2 || page[1] != length || (length - 2) % RecordQen != 0)
        return false;
    // An empty table refuses every record whose limit index is not 0xFF.
    const CStringB noLimits;
    std::vector<CParamInfoValue> records;
    for (int at = 2; at < length; at += RecordQen) {
        auto e = recordQen(page + at, page[0], limits ? *limits : noLimits);
        if (!e) {
            Log("CBlockData::AddParamInfo", QByteArray("\tpage ") + QByteArray::number(page[0])
                                                + " refused: a limit index lies outside the limit table");
            return false;
        }
        records.push_back(std::move(*e));
    }

    std::lock_guard lock(m_Lock);
    CParamMap *map = nullptr;
    m_Params.GetParamMap(&map);
    int counter = 0;
    for (CParamInfoValue &e : records) {
        CParamInfo &info = e.info;
        const int number = info.nParNr;
        // Any multi-element record whose number is already in the map becomes a child, even if the
        // entry came from an earlier page. For example, three records of number 150 get indexes 1,
        // 2 and 3.
        if (info.cElements > 1) {
            const auto found = map->find(static_cast<std::uint16_t>(number));
            if (found != map->end()) {
                info.nParIdx = ++counter;
                info.cElement = 1;
                found->second.info.Children().push_back(info);
            } else {
                // The first element of a Qen parameter has index 1.
                counter = 1;
                info.nParIdx = 1;
                m_Params.AddParamInfo(e, false);
            }
        } else {
            // Single-element records keep the image's value and never replace an existing entry.
            counter = 0;
            KeepImageValue(*map, e);
            m_Params.AddParamInfo(e, false);
        }
        char line[160];
        std::snprintf(line, sizeof line, "#%03d[%d] (t:%d,r:%d,u:%d) (r:%d,w:%d,e:%d) <%ld,%ld> Sum:%d", number,
                      info.nParIdx, info.cType, info.cResolution, info.cUnit, info.cPassRd, info.cPassWr, info.cEdit,
                      static_cast<long>(info.nMin), static_cast<long>(info.nMax), info.cSum);
        Log("CBlockData::AddParamInfo", line);
    }
    return true;
}
