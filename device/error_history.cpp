#include "device/block_data.h"

#include <mutex>

namespace {

// A one-byte value whose byte is 0 is an empty value.
CStringB oneByte(std::uint8_t b)
{
    return b == 0 ? CStringB() : CStringB(1, static_cast<char>(b));
}

CStringB threeBytesAndZero(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    CStringB text;
    for (const std::uint8_t v : {a, b, c, std::uint8_t(0)})
        text.append(static_cast<char>(v));
    return text;
}

CParamData valueOf(int number, int index, const CStringB &value)
{
    CParamData d;
    d.nParNr = number;
    d.nParIdx = index;
    d.sValue = value;
    d.MakeInverse();
    return d;
}

// The history value of one stored entry (bytes 0..5 of block 10, 0..17 of block 18).
template<std::size_t N>
CStringB historyValue(int number, const std::array<std::uint8_t, N> &entry)
{
    switch (number) {
    case 761: return oneByte(entry[5]);
    case 762: return threeBytesAndZero(entry[4], entry[3], entry[2]);
    case 763: return oneByte(entry[13 % N]);
    default: return oneByte(entry[17 % N]);
    }
}

// Newest first: from the entry before the write position backwards round the ring, ending
// with the entry at the write position, at the first unused entry, or after every entry once.
template<std::size_t N>
void walkRing(int number, const std::vector<std::array<std::uint8_t, N>> &entries, int writePos,
              tErrorHistory &out)
{
    const int count = static_cast<int>(entries.size());
    int pos = writePos - 1 < 0 ? count - 1 : writePos - 1;
    for (int step = 0; step < count; ++step) {
        const auto &entry = entries[pos];
        if (entry[5] == 0)
            return;
        out.Values.push_back(valueOf(number, pos, historyValue(number, entry)));
        if (pos == writePos)
            return;
        pos = pos - 1 < 0 ? count - 1 : pos - 1;
    }
}

} // namespace

bool CBlockData::GetErrorHistoryInfos(tErrorHistory *out)
{
    std::lock_guard lock(m_Lock);
    const CImageBlocks &b = m_Blocks;
    if (!out || (!b.b04.cPresent && !b.b09.cPresent && !b.b10.cPresent && !b.b18.cPresent))
        return false;
    if (b.b10.cCount == 0 && b.b18.cCount == 0)
        return true;
    const bool ring10 = b.b10.cPresent;
    if (!ring10 && !b.b18.cPresent)
        return true;
    const int count = ring10 ? b.b10.cCount : b.b18.cCount;
    const int writePos = ring10 ? b.b10.cWritePos : b.b18.cWritePos;
    // A write position at the count itself means the ring was written to its end; beyond
    // that it points at nothing the block holds.
    if (writePos > count) {
        Log("CBlockData::GetErrorHistoryInfos", "\thistory refused: its write position lies outside its entries");
        return false;
    }
    const int last = ring10 ? 762 : 764;
    const auto &r = b.b04.ReleaseCounter;
    for (int number = 761; number <= last; ++number) {
        CParamInfoValue entry;
        if (!m_Params.GetParamInfo(entry, number))
            return false;
        out->Infos.push_back(entry.info);
        out->Words.push_back(24);
        CStringB current;
        switch (number) {
        case 761: current = oneByte(ring10 ? b.b09.State.BlinkingInformation : b.b24.State.BlinkingInformation); break;
        case 762: current = threeBytesAndZero(r[0], r[1], r[2]); break;
        case 763: current = oneByte(b.b24.PerformanceValue); break;
        default: current = oneByte(b.b24.PhaseMMI); break;
        }
        out->Values.push_back(valueOf(number, 0, current));
        if (ring10)
            walkRing(number, b.b10.Entries, writePos, *out);
        else
            walkRing(number, b.b18.Entries, writePos, *out);
    }
    return true;
}
