/*
 * Turns a fast-data packet into parameter-map entries. AddPacketParams stores the bytes that map
 * to single parameters, 977's range list and the payload as 978, then adds the status elements.
 * AddPacketStatusParams refreshes only the Qen78 status bytes and analog elements 7 and 8. Status
 * values come from block 3's descriptors: GetStatusValue reads one packet byte per descriptor and
 * either tests it with mask and polarity or scales it with block 6. StoreStatusEntry gives each
 * value a fixed row, numbered 3300 plus the element for analog values and 3000 plus the element
 * for indicators and outputs. All stores go through StoreValue with one shared working entry.
 */
#include "device/block_data.h"
#include "device/parameters.h"
#include "foundation/byte_strings.h"

#include <cmath>

namespace {

using param_tables::PacketByte;
using param_tables::PacketChar;

// The fast-data packet's one-byte values in the Qen78 status packet, 935 there with its low
// byte only.
constexpr PacketByte qen78StatusBytes[] = {{962, 2},  {903, 19}, {908, 14}, {920, 15}, {922, 17},
                                           {923, 18}, {935, 11}, {936, 13}, {940, 16}, {944, 22}};

// Unit of the analog value entries by element.
std::uint8_t analogUnit(int element)
{
    // Elements without a case get unit 0.
    switch (element) {
    case 1:
    case 2: return 18;
    case 3: return 17;
    case 4: return 3;
    case 7:
    case 8: return 2;
    default: return 0;
    }
}

} // namespace

bool CParameters::AddPacketParams(const CBlockData &image, const CStringB &packet)
{
    const CImageBlocks &b = image.Blocks();
    CParamInfoValue work;
    // A packet too short for a byte leaves that entry as it was.
    const auto storeByte = [&](int number, int at) {
        const std::optional<CStringB> value = PacketChar(packet, at);
        if (value && GetParamInfo(work, number))
            StoreValue(work, number, *value);
    };

    // In Qen78, 935 gets the two bytes 11 and 12, so the packet must have at least 13 bytes.
    if (m_cFamily == block_family::Qen78) {
        for (const PacketByte &p : param_tables::Qen78FastBytes())
            storeByte(p.number, p.at);
        if (packet.size() > 12 && GetParamInfo(work, 935))
            StoreValue(work, 935, packet.mid(11, 2));
    }
    if (m_cFamily == block_family::Qen)
        storeByte(961, 15);
    if (b.b11.cPresent) {
        // The descriptor position is counted past the packet's two leading bytes. For example,
        // cFastDataPos 5 reads byte 7, which needs a packet of at least 8 bytes. Otherwise both
        // 962 and 977 stay as they were.
        const int at = b.b11.cFastDataPos + 2;
        if (at < packet.size()) {
            storeByte(962, at);
            if (GetParamInfo(work, 977))
                StoreValue(work, 977, GetRangeList(image, static_cast<std::uint8_t>(packet[at])));
        }
    }
    // 978 is everything after the first two bytes, and its element count is that length. The count
    // is a byte, so a longer payload leaves 978 unchanged. ExpandIndexes runs after the count is
    // set.
    const CStringB values = packet.mid(2);
    if (values.size() <= 255 && GetParamInfo(work, 978)) {
        work.info.cElements = static_cast<std::uint8_t>(values.size());
        ExpandIndexes(work.info);
        StoreValue(work, 978, values);
    }
    // The status entries take the rest of their descriptor from the working entry, but they
    // are single values: 978's copies stay behind.
    work.info.Children().clear();
    AddStatusElements(image, packet, work);
    return true;
}

bool CParameters::AddPacketStatusParams(const CBlockData &image, const CStringB &packet)
{
    // Other families answer true without touching the map.
    if (m_cFamily != block_family::Qen78)
        return true;
    CParamInfoValue work;
    for (const PacketByte &p : qen78StatusBytes) {
        const std::optional<CStringB> value = PacketChar(packet, p.at);
        if (value && GetParamInfo(work, p.number))
            StoreValue(work, p.number, *value);
    }
    const CBlock03 &table = image.Blocks().b03;
    // Only the analog elements 7 and 8 are refreshed here, and only those that block 3 marks
    // present.
    for (const int e : {7, 8}) {
        if (!table.ValueOf(e).cPresent)
            continue;
        if (const auto v = GetStatusValue(image, packet, table.ValueOf(e), e, true))
            StoreStatusEntry(work, 3300 + e, true, e, *v);
    }
    return true;
}

void CParameters::AddStatusElements(const CBlockData &image, const CStringB &packet, CParamInfoValue &work)
{
    const CBlock03 &table = image.Blocks().b03;
    // Analog values exist only for elements 1 to 32, while indicators are read for all of 1 to
    // 127.
    for (int e = 1; e <= 127; ++e) {
        if (e <= 32 && table.ValueOf(e).cPresent) {
            if (const auto v = GetStatusValue(image, packet, table.ValueOf(e), e, true))
                StoreStatusEntry(work, 3300 + e, true, e, *v);
        }
        if (table.IndicatorOf(e).cPresent) {
            if (const auto v = GetStatusValue(image, packet, table.IndicatorOf(e), e, false))
                StoreStatusEntry(work, 3000 + e, false, e, *v);
        }
    }
    for (int e = 128; e <= 255; ++e) {
        const COutputElement &output = table.Outputs[e];
        if (!output.cPresent)
            continue;
        // An output is on only when every descriptor reads 1. It is stored only when every
        // descriptor gave a value. An output without descriptors is stored as on.
        bool on = true;
        bool served = true;
        for (const CStatusDescriptor &d : output.Descriptors) {
            const auto v = GetStatusValue(image, packet, d, e, false);
            served = served && v.has_value();
            on = on && v.value_or(0) == 1;
        }
        if (served)
            StoreStatusEntry(work, 3000 + e, false, e, on ? 1 : 0);
    }
}

void CParameters::StoreStatusEntry(CParamInfoValue &work, int number, bool analog, int element, int value)
{
    // Columns as in the fixed tables: numbers, count, page, type, res, unit, edit, W, R, min,
    // max, held.
    static constexpr param_tables::Row analogRow{"", 1, 3, 4, 1, 0, 0, 5, 0, 0, 2550, 1};
    static constexpr param_tables::Row indicatorRow{"", 1, 3, 14, 0, 0, 0, 5, 0, 0, 1, 1};
    // The row is copied, so setting the unit leaves the static row unchanged. Analog values are
    // stored as four bytes, indicators as one byte 0 or 1.
    param_tables::Row row = analog ? analogRow : indicatorRow;
    if (analog)
        row.unit = analogUnit(element);
    param_tables::Table::Apply(row, number, work);
    StoreValue(work, number, analog ? Int32ToBytes(value) : CStringB(1, static_cast<char>(value)));
}

std::optional<int> CParameters::GetStatusValue(const CBlockData &image, const CStringB &packet,
                                               const CStatusDescriptor &d, int element, bool analog) const
{
    const int length = static_cast<int>(packet.size());
    // An in-packet position is shifted past the two leading bytes, and any other position falls
    // back to element minus 2. For a 20-byte packet, cPosition 5 reads byte 7, while cPosition 25
    // for element 7 reads byte 5. A position equal to the length reads as 0.
    const int at = d.cPosition < length ? d.cPosition + 2 : element - 2;
    if (at < 0 || at > length)
        return std::nullopt;
    const std::uint8_t v = at == length ? 0 : static_cast<std::uint8_t>(packet[at]);
    if (!analog) {
        const bool on = (v & d.cMask) != 0;
        // With mask 0x04 and byte 0x06 the bit is set, so the result is 1, or 0 when polarity is
        // 0.
        return (d.cPolarity == 0 ? !on : on) ? 1 : 0;
    }
    const CAnalogScaling &scaling = image.Blocks().b06.Scaling[element];
    // For analog values the mask field holds the scaling kind: 2 is unsigned, 4 is signed, and
    // anything else gives the raw byte.
    const std::uint8_t kind = d.cMask;
    if (element == 7 || element == 8) {
        double s = 0;
        double o = 0;
        if (kind == 2) {
            s = scaling.cFactor;
            o = scaling.cOffset;
        } else if (kind == 4) {
            s = static_cast<std::int8_t>(scaling.cFactor);
            o = static_cast<std::int8_t>(scaling.cOffset);
        } else {
            return v;
        }
        // A zero factor would divide by zero, so no value is given.
        if (s == 0)
            return std::nullopt;
        // For example, s 200, o 50 and v 100 give (100 / 200) * 50 * 100 = 2500.
        return static_cast<int>(std::trunc((s - v) / s * o * 100));
    }
    // For example, v 10, offset 0xFE (-2) and factor 3 give 24. With kind 4, v 0xF0 reads as -16.
    if (kind == 2)
        return (v + static_cast<std::int8_t>(scaling.cOffset)) * scaling.cFactor;
    if (kind == 4)
        return (static_cast<std::int8_t>(v) + static_cast<std::int8_t>(scaling.cOffset)) * scaling.cFactor;
    return v;
}
