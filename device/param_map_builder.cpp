/*
 * Builds the parameter map from a device image. BuildParamMap walks a per-family order of numbers,
 * looks each one up in the parameter tables into one shared working entry, derives its value from
 * the image blocks or the fast-data packet, and stores it with StoreValue. Negative steps call
 * group builders: the 701 series, the 761 to 764 history group, the sub-kind counters 170 and 171,
 * and the Qad timer part. Because the entry is shared, fields a table row leaves alone carry over
 * from the previous number unless it is reset. StoreValue replaces by number, so a later step
 * overwrites an earlier one.
 */
#include "device/block_data.h"
#include "device/parameters.h"
#include "foundation/byte_strings.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace {

// Steps of the build orders that are groups rather than single numbers.
constexpr int Series701 = -1;
// The group markers are negative, so they cannot clash with parameter numbers.
constexpr int Group761 = -2;
constexpr int SubKindPart = -3;
constexpr int QadPart = -4;

// Numbers that the family's table lacks are skipped by lookUp, so an order may name numbers a
// device does not have.
constexpr int qen78Order[] = {41,  42,  43,  60,  81,  82,  101, 102, 103, 105, 106, 107, 112,
                              113, 119, 120, 164, 166, 170, 171, Series701, 903, 908, 920, 922, 923,
                              935, 936, 940, 944, 961, 962, 977, 978, 981, 982, Group761};
constexpr int qenOrder[] = {41,  42,  43,  50,  51,  83,  105, 106, 107, 113, Series701, 951, 954, 961,
                            977, 978, 962, 981, 982, Group761, SubKindPart, 81, 82, 101, 102, 103, 164, 166};
constexpr int qadOrder[] = {977, 978, 962, 981, 982, Group761, SubKindPart, 81, 82, 101, 102, 103, 164, 166, QadPart};

CStringB bytes(std::initializer_list<std::uint8_t> list)
{
    CStringB text;
    for (const std::uint8_t b : list)
        text.append(static_cast<char>(b));
    return text;
}

CStringB word32(std::uint32_t w)
{
    // The byte order is that of Int32ToBytes.
    return Int32ToBytes(static_cast<int>(w));
}

// One byte of every history entry, in the entries' order.
template<class Entries>
CStringB byteColumn(const Entries &entries, std::size_t at)
{
    CStringB column;
    for (const auto &entry : entries)
        column.append(static_cast<char>(entry[at]));
    return column;
}

// The time stamp of every history entry: its bytes 4, 3, 2 and a zero.
template<class Entries>
CStringB stampColumn(const Entries &entries)
{
    CStringB column;
    for (const auto &entry : entries)
        column += bytes({entry[4], entry[3], entry[2], 0});
    return column;
}

std::int32_t clampToInt(std::int64_t value)
{
    // Out-of-range values saturate: 3,000,000,000 becomes INT_MAX.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

} // namespace

bool CParameters::BuildParamMap(const CBlockData &image)
{
    const CImageBlocks &b = image.Blocks();
    const CStringB &packet = image.FastDataPacket();
    const bool qen78 = m_cFamily == block_family::Qen78;
    std::span<const int> order;
    switch (m_cFamily) {
    case block_family::Qen78: order = qen78Order; break;
    case block_family::Qen: order = qenOrder; break;
    case block_family::Qad: order = qadOrder; break;
    // Families without an order leave the map as it is and still answer true.
    default: return true;
    }

    // One working entry serves every number: a table row sets only its own fields, the rest
    // stays from the number before. Copies of another number never travel along.
    CParamInfoValue work;
    const auto lookUp = [&](int number) {
        work.info.Children().clear();
        return GetParamInfo(work, number);
    };

    for (const int step : order) {
        switch (step) {
        case Series701: BuildSeries701(image, work); continue;
        case Group761: BuildHistoryGroup(image, work); continue;
        case SubKindPart: BuildSubKindPart(image, work); continue;
        case QadPart: BuildQadPart(image, work); continue;
        default: break;
        }
        const int number = step;
        if (!lookUp(number))
            continue;
        // The default is an empty value, not none, so numbers without a case of their own are
        // stored empty. reset() means nothing is stored, and the map keeps what it had.
        std::optional<CStringB> value = CStringB();
        bool expand = false;
        bool resetAfter = false;
        switch (number) {
        case 60:
            expand = true;
            break;
        case 81: value = bytes({b.b01.cInternalKey}); break;
        case 82: value = bytes({b.b01.cToolFamily}); break;
        case 101: value = b.b01.sName; break;
        case 102: value = bytes({b.b02.cYear, b.b02.cMonth, b.b02.cDay}); break;
        case 103:
            // The low byte comes first.
            value = bytes({std::uint8_t(b.b02.nProductNumber), std::uint8_t(b.b02.nProductNumber >> 8)});
            break;
        case 164:
            // Qen78 stores 164 and 166 empty. Other families store the three counter bytes padded
            // to four.
            if (!qen78) {
                const auto &s = b.b04.ServiceCounterState;
                value = bytes({s[0], s[1], s[2], 0});
            }
            break;
        case 166:
            if (!qen78) {
                const auto &r = b.b04.ReleaseCounter;
                value = bytes({r[0], r[1], r[2], 0});
            }
            break;
        case 170: {
            const auto &s = b.b04.ServiceCounterState;
            value = bytes({s[0], s[1], s[2], 0});
            expand = true;
            break;
        }
        case 171: {
            const auto &r = b.b04.ReleaseCounter;
            value = bytes({r[0], r[1], r[2], 0});
            break;
        }
        case 935:
            // 935 needs bytes 11 and 12.
            if (packet.size() <= 12)
                value.reset();
            else
                value = packet.mid(11, 2);
            break;
        case 961: value = param_tables::PacketChar(packet, qen78 ? 21 : 15); break;
        case 962: value = param_tables::PacketChar(packet, qen78 ? 2 : b.b11.cFastDataPos + 2); break;
        case 977: {
            const int at = b.b11.cFastDataPos + 2;
            // If the position lies beyond the packet, 977 is not stored.
            if (at < packet.size())
                value = GetRangeList(image, static_cast<std::uint8_t>(packet[at]));
            else
                value.reset();
            break;
        }
        case 978:
            value = packet.mid(2);
            expand = true;
            break;
        case 981:
            // Qen78 takes block 24's text without its first byte, even when block 24 is absent.
            // Other families prefer block 9, then block 24. If neither block is present, the value
            // is stored empty.
            if (qen78)
                value = b.b24.sText.mid(1);
            else if (b.b09.cPresent)
                value = b.b09.sText;
            else if (b.b24.cPresent)
                value = b.b24.sText.mid(1);
            expand = true;
            resetAfter = qen78;
            break;
        case 982:
            // Without block 10 or 18, 982 is not stored, but the working entry is still reset.
            if (b.b10.cPresent)
                value = b.b10.sText;
            else if (b.b18.cPresent)
                value = b.b18.sText;
            else
                value.reset();
            expand = true;
            resetAfter = true;
            break;
        default:
            // When a number appears more than once, the last match wins. Numbers not in the list
            // are stored empty.
            for (const param_tables::PacketByte &p : param_tables::Qen78FastBytes()) {
                if (p.number == number)
                    value = param_tables::PacketChar(packet, p.at);
            }
            break;
        }
        // The element count of the texts taken whole is their length.
        if (value && (number == 978 || number == 981 || number == 982)) {
            // cElements is one byte, so a 300-byte text, for example, is not stored at all.
            if (value->size() > 255)
                value.reset();
            else
                work.info.cElements = static_cast<std::uint8_t>(value->size());
        }
        if (value) {
            if (expand)
                ExpandIndexes(work.info);
            StoreValue(work, number, *value);
        }
        // The reset keeps the text's element count and children from leaking into the next number.
        if (resetAfter)
            work = CParamInfoValue();
    }
    return true;
}

void CParameters::StoreValue(CParamInfoValue &work, int number, const CStringB &value)
{
    work.data.sValue = value;
    // The whole working entry is stored, children included, so callers clear the children before
    // reusing it.
    m_Map.insert_or_assign(static_cast<std::uint16_t>(number), work);
}

void CParameters::BuildSeries701(const CBlockData &image, CParamInfoValue &work)
{
    const CImageBlocks &b = image.Blocks();
    // The count comes from block 10, else block 18. Without either, no 7xx entry is built: a count
    // of 2 builds 701, 702 and 703.
    int n = 0;
    if (b.b10.cPresent)
        n = b.b10.cCount + 1;
    else if (b.b18.cPresent)
        n = b.b18.cCount + 1;
    for (int k = 701; k <= 700 + n; ++k) {
        work.info.Children().clear();
        if (!GetParamInfo(work, 701))
            return;
        param_tables::SetNumber(work, k);
        ExpandIndexes(work.info);
        // In Qen78, the first child (the second element) becomes type 4 with a maximum of
        // 99999999.
        if (m_cFamily == block_family::Qen78 && !work.info.Children().empty()) {
            CParamInfo &second = work.info.Children().front();
            second.cType = 4;
            second.SetMax(99999999);
        }
        StoreValue(work, k, CStringB());
    }
}

void CParameters::BuildHistoryGroup(const CBlockData &image, CParamInfoValue &work)
{
    const CImageBlocks &b = image.Blocks();
    // Only a table that knows all four numbers gets the group.
    for (int number = 761; number <= 764; ++number) {
        // A separate probe is used so that the check leaves the working entry untouched.
        CParamInfoValue probe;
        if (!GetParamInfo(probe, number))
            return;
    }
    const auto build = [&](int number, int count, bool expand, const CStringB &value) {
        work.info.Children().clear();
        // The probe loop above showed that each number exists, so the result is not checked.
        GetParamInfo(work, number);
        work.info.cElements = static_cast<std::uint8_t>(std::min(count, 255));
        if (expand)
            ExpandIndexes(work.info);
        StoreValue(work, number, value);
    };
    // Block 10 gives only 761 and 762, without expansion. Block 18 gives all four, taken from
    // entry bytes 5, 2 to 4, 13 and 17.
    if (b.b10.cPresent) {
        const int count = b.b10.cCount + 1;
        build(761, count, false, byteColumn(b.b10.Entries, 5));
        build(762, count, false, stampColumn(b.b10.Entries));
    } else if (b.b18.cPresent) {
        const int count = b.b18.cCount + 1;
        const auto &entries = b.b18.Entries;
        build(761, count, true, byteColumn(entries, 5));
        build(762, count, true, stampColumn(entries));
        build(763, count, true, byteColumn(entries, 13));
        build(764, count, true, byteColumn(entries, 17));
    }
}

void CParameters::BuildSubKindPart(const CBlockData &image, CParamInfoValue &work)
{
    // Only sub-kind 4 gets these counters.
    if (m_cSubKind != 4)
        return;
    const auto &words = image.Blocks().b04.Words;
    work.info.Children().clear();
    if (GetParamInfo(work, 170)) {
        ExpandIndexes(work.info);
        // 170 gets the first four words as 16 bytes, and 171 gets the fifth word.
        StoreValue(work, 170, word32(words[0]) + word32(words[1]) + word32(words[2]) + word32(words[3]));
    }
    work.info.Children().clear();
    if (GetParamInfo(work, 171))
        StoreValue(work, 171, word32(words[4]));
}

void CParameters::BuildQadPart(const CBlockData &image, CParamInfoValue &work)
{
    const CImageBlocks &b = image.Blocks();
    work.info.Children().clear();
    if (GetParamInfo(work, 701)) {
        // The value is four zero bytes, the blink byte if block 9 or block 24 has one, three zero
        // bytes, then the three release-counter bytes and a zero.
        CStringB value = bytes({0, 0, 0, 0});
        if (b.b09.cPresent)
            value += bytes({b.b09.State.BlinkingInformation});
        else if (b.b24.cPresent)
            value += bytes({b.b24.State.BlinkingInformation});
        value += bytes({0, 0, 0});
        const auto &r = b.b04.ReleaseCounter;
        value += bytes({r[0], r[1], r[2], 0});
        StoreValue(work, 701, value);
    }

    const CStringB &measured = b.b07.Values;
    for (int code = 1; code <= 255; ++code) {
        const CBlock08Timer &timer = b.b08.Timers[code];
        if (timer.Slots.empty())
            continue;
        // Codes that map to no number (a negative number) are skipped.
        const int number = GetParamNrOfCode(static_cast<std::uint8_t>(code));
        if (number < 0)
            continue;
        // Every field the timer needs is set explicitly below, so nothing carries over from the
        // previous number.
        param_tables::SetNumber(work, number);
        CParamInfo &info = work.info;
        info.Children().clear();
        info.cElements = 1;
        info.nPage = 8;
        info.cResolution = 3;
        info.cUnit = 7;
        info.cEdit = 0;
        info.cPassWr = 5;
        info.cPassRd = 0;
        info.SetMin(0);
        info.SetMax(255);
        work.data.sValue.clear();
        CStringB value;
        if (timer.Slots.size() == 1) {
            const CBlock08TimerSlot slot = timer.Slots.front();
            // A single slot whose index lies outside the measured values skips the whole timer.
            if (slot.Index() >= measured.size())
                continue;
            info.cType = GetUnitOfFlag(slot.Flag());
            value = bytes({static_cast<std::uint8_t>(measured[slot.Index()])});
        } else {
            // The maximum grows by 255 times each factor, and the sum adds the signed byte times
            // that factor. For example, factors 1 and 256 with bytes 0x10 and 0x02 give a sum of
            // 528 and a maximum of 65535.
            info.cType = 4;
            info.SetMax(0);
            std::int64_t sum = 0;
            for (const CBlock08TimerSlot slot : timer.Slots) {
                const int factor = GetFactorOfFlag(slot.Flag());
                // GetMax reports a broken complement and then answers the smallest value.
                info.SetMax(clampToInt(std::int64_t(info.GetMax()) + 255LL * factor));
                // A slot outside the measured values still widens the maximum but adds nothing to
                // the sum.
                if (slot.Index() < measured.size())
                    sum += static_cast<std::int64_t>(static_cast<std::int8_t>(measured[slot.Index()])) * factor;
            }
            value = word32(static_cast<std::uint32_t>(clampToInt(sum)));
        }
        // As in the Qen records, type 22 gets no resolution or unit.
        if (info.cType == 22) {
            info.cResolution = 0;
            info.cUnit = 0;
        }
        StoreValue(work, number, value);
    }
}
