/*
 * Decodes one block text of a device image into its CImageBlocks record. DecodeBlock wraps the
 * bytes in Text, whose out-of-range reads yield 0, picks the decoder by id and hands it to run.
 * run stamps the header and sets cPresent once the decoder accepts the text. Decoders read from
 * byte 1, byte 0 being the length; those of blocks 4, 8 and 24 also log.
 */
#include "device/image_blocks.h"

#include "link/seq_log.h"

// Other elements start at offset 0xFF and factor 1. These two start at offset 1 and factor 0xFF
// until a block 6 entry names them.
CBlock06::CBlock06()
{
    // Elements 7 and 8 scale the other way round.
    Scaling[7] = {1, 0xFF, 0};
    Scaling[8] = {1, 0xFF, 0};
}

namespace image_blocks {
namespace {

// The block text with reads that cannot leave it.
class Text {
public:
    Text(const std::uint8_t *bytes, int length)
        : m_bytes(bytes)
        , m_length(length)
    {
    }
    int length() const { return m_length; }
    bool has(int i) const { return i >= 0 && i < m_length; }
    // Callers check has() first; the fallback keeps a slip from reading outside the text.
    std::uint8_t operator[](int i) const { return has(i) ? m_bytes[i] : 0; }
    CStringB mid(int from, int count) const
    {
        // Empty unless both the first and the last byte lie inside the text, so a three-byte block
        // 1 yields an empty name.
        if (count <= 0 || !has(from) || !has(from + count - 1))
            return {};
        return CStringB(reinterpret_cast<const char *>(m_bytes + from), count);
    }
    CStringB whole() const { return mid(0, m_length); }

private:
    const std::uint8_t *m_bytes;
    int m_length;
};

// Only the low three bits count: 0x2B gives 1 << 3 = 0x08.
std::uint8_t bit(int value) { return static_cast<std::uint8_t>(1u << (value & 7)); }

bool decode01(CBlock01 &b, const Text &t)
{
    // Length 10 gives name bytes 1 to 7, key byte 8 and family byte 9; length 3 gives an empty
    // name.
    const int length = t.length();
    if (length < 3)
        return false;
    b.sName = t.mid(1, length - 3);
    b.cInternalKey = t[length - 2];
    b.cToolFamily = t[length - 1];
    return true;
}

bool decode02(CBlock02 &b, const Text &t)
{
    if (!t.has(5))
        return false;
    b.cYear = t[1];
    b.cMonth = t[2];
    b.cDay = t[3];
    b.nProductNumber = static_cast<std::uint16_t>(t[5] * 256 + t[4]);
    return true;
}

CStatusDescriptor outputDescriptor(std::uint8_t a)
{
    return {a, static_cast<std::uint8_t>(a >> 4), bit(a), static_cast<std::uint8_t>((a >> 3) & 1), 1};
}

bool decode03(CBlock03 &b, const Text &t)
{
    int pos = 1;
    // A zero byte is padding. Elements 1 to 127 take one descriptor byte, and 128 to 255 take a
    // signed count and that many bytes. Elements the text does not name keep their earlier
    // descriptors, and a repeated element overwrites.
    while (pos < t.length()) {
        const int e = t[pos];
        if (e == 0) {
            ++pos;
        } else if (e < 128) {
            if (!t.has(pos + 1))
                return false;
            // (raw & 0xF0)/15 is the high nibble for nibbles 0 to 14, e.g. 0x35 gives 48/15 = 3,
            // but 16 for nibble 15.
            const std::uint8_t raw = t[pos + 1];
            // The device packs the position into the high nibble and reads it back this way.
            const CStatusDescriptor d{raw, static_cast<std::uint8_t>((raw & 0xF0) / 15), bit(raw),
                                      static_cast<std::uint8_t>((raw >> 3) & 1), 1};
            // Bit 3, or position 3 for elements 7 and 8, picks the indicator slot, which exists
            // only up to element 32; above that the descriptor goes to First.
            const bool second = (raw & 0x08) != 0 || ((e == 7 || e == 8) && d.cPosition == 3);
            if (e <= 32 && second)
                b.Second[e] = d;
            else
                b.First[e] = d;
            pos += 2;
        } else {
            if (!t.has(pos + 1))
                return false;
            const auto count = static_cast<std::int8_t>(t[pos + 1]);
            // A count byte of 0x80 or more reads negative and marks the block damaged. Element 130
            // at byte 5 with count 2 needs bytes up to 8, and decoding continues at 9.
            if (count < 0 || !t.has(pos + 1 + count))
                return false;
            COutputElement &out = b.Outputs[e];
            out.cPresent = 1;
            out.Descriptors.clear();
            for (int k = 0; k < count; ++k)
                out.Descriptors.push_back(outputDescriptor(t[pos + 2 + k]));
            pos += 2 + count;
        }
    }
    return true;
}

bool decode04(CBlock04 &b, const Text &t, const LogFn &log)
{
    if (!t.has(7))
        return false;
    for (int i = 0; i < 3; ++i) {
        b.ReleaseCounter[i] = t[1 + i];
        b.ServiceCounterState[i] = t[4 + i];
    }
    b.ServiceCounterInterrupt = t[7];
    // Only a text of exactly 29 bytes carries the words (bytes 8 to 27, low byte first) and byte
    // 28; otherwise both keep their earlier values.
    if (t.length() == 29) {
        for (int w = 0; w < 5; ++w) {
            const int at = 8 + 4 * w;
            b.Words[w] = std::uint32_t(t[at]) | std::uint32_t(t[at + 1]) << 8
                         | std::uint32_t(t[at + 2]) << 16 | std::uint32_t(t[at + 3]) << 24;
        }
        b.cByte28 = t[28];
    }
    auto s = [](std::uint8_t v) { return int(static_cast<std::int8_t>(v)); };
    log("Block04 : " + hul::Format(" ReleaseCount(%d)(%d)(%d)", s(t[1]), s(t[2]), s(t[3])));
    log("Block04 : " + hul::Format(" ServiceCount(%d)(%d)(%d)", s(t[4]), s(t[5]), s(t[6])));
    return true;
}

bool decode05(CBlock05 &b, const Text &t)
{
    b.Entries.clear();
    // One or two trailing bytes are ignored: length 8 yields entries at bytes 1 and 4, and the
    // block is never damaged.
    for (int i = 1; i <= t.length() - 3; i += 3)
        b.Entries.push_back({static_cast<std::uint16_t>(t[i + 1] * 256 + t[i]), t[i + 2]});
    return true;
}

// Three-byte entries from `from` on: element, then two bytes for it; element 0 is passed over.
template<class Entry>
void decodeElementPairs(std::array<Entry, 256> &into, const Text &t, int from)
{
    // The two bytes become offset and factor for block 6, low and high for block 11; elements not
    // named keep their earlier values.
    for (int i = from; i <= t.length() - 3; i += 3) {
        const int e = t[i];
        if (e != 0)
            into[e] = {t[i + 1], t[i + 2], 1};
    }
}

bool decode06(CBlock06 &b, const Text &t)
{
    decodeElementPairs(b.Scaling, t, 1);
    return true;
}

bool decode07(CBlock07 &b, const Text &t)
{
    b.sText = t.whole();
    b.Values = t.mid(1, t.length() - 1);
    return true;
}

bool decode08(CBlock08 &b, const Text &t, const LogFn &log)
{
    const int length = t.length();
    int pos = 1;
    // Each timer is a number byte, a slot count and that many slots, low byte first. Bytes 3, 2,
    // 01 05, 02 06 from byte 1 on give timer 3 with slots 0x0501 and 0x0602.
    while (pos < length - 2) {
        const int number = t[pos];
        // Timer 0 does not exist; its slots are passed over.
        CBlock08Timer scratch;
        CBlock08Timer &timer = number == 0 ? scratch : b.Timers[number];
        timer.cSlots = t[pos + 1];
        timer.Slots.clear();
        pos += 2;
        for (int s = 0; s < timer.cSlots; ++s) {
            // A text ending inside a timer's slots is not damaged; cSlots then exceeds
            // Slots.size().
            if (pos > length - 2)
                return true;
            const CBlock08TimerSlot slot{static_cast<std::uint16_t>(t[pos] | t[pos + 1] << 8)};
            timer.Slots.push_back(slot);
            log("Block08 : "
                + hul::Format(" Timer #%02d (slots=%d) (cnt=%x) (Off7=%x)", number, timer.cSlots, slot.Flag(),
                              slot.Index()));
            pos += 2;
        }
    }
    return true;
}

bool decodeState(CStateBytes &s, const Text &t)
{
    if (!t.has(13))
        return false;
    s = {t[1], t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], t[10], t[11], t[12], t[13]};
    return true;
}

bool decode09(CBlock09 &b, const Text &t)
{
    b.sText = t.whole();
    return decodeState(b.State, t);
}

bool decode10(CBlock10 &b, const Text &t)
{
    if (!t.has(2))
        return false;
    b.sText = t.whole();
    // Read signed: a count of 0x80 or more makes the block damaged, while count 0 leaves Entries
    // empty.
    b.cCount = static_cast<std::int8_t>(t[1]);
    b.cWritePos = t[2];
    b.Entries.clear();
    if (b.cCount < 0 || !t.has(2 + 6 * b.cCount))
        return false;
    for (int k = 0; k < b.cCount; ++k) {
        const int o = 6 * k;
        // Entry k takes text bytes 3, 4, 7, 6, 5, 8 plus 6k, so entry bytes 2 to 4 come reversed.
        b.Entries.push_back({t[3 + o], t[4 + o], t[7 + o], t[6 + o], t[5 + o], t[8 + o]});
    }
    return true;
}

bool decode11(CBlock11 &b, const Text &t)
{
    if (!t.has(1))
        return false;
    b.cFastDataPos = t[1];
    decodeElementPairs(b.Ranges, t, 2);
    return true;
}

bool decode18(CBlock18 &b, const Text &t)
{
    if (!t.has(3))
        return false;
    b.sText = t.whole();
    b.cCount = t[1];
    b.cWritePos = t[2];
    b.cEntrySize = t[3];
    // Count 2 with entry size 18 needs byte 39, the second entry's last byte; count 0 needs
    // nothing more.
    b.Entries.clear();
    // Each entry is read from the 18 bytes at 4 + s k on.
    if (b.cCount > 0 && !t.has(21 + b.cEntrySize * (b.cCount - 1)))
        return false;
    // As in block 10, the entry's bytes 2 to 4 are taken in reverse.
    static constexpr std::array<int, 18> order{4, 5, 8, 7, 6, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21};
    for (int k = 0; k < b.cCount; ++k) {
        std::array<std::uint8_t, 18> entry{};
        for (std::size_t j = 0; j < order.size(); ++j)
            entry[j] = t[order[j] + b.cEntrySize * k];
        b.Entries.push_back(entry);
    }
    return true;
}

bool decode24(CBlock24 &b, const Text &t, const LogFn &log)
{
    b.sText = t.whole();
    if (!decodeState(b.State, t))
        return false;
    // Without blinking information both values are 0xFF and 14 bytes suffice. Otherwise bytes 14
    // and 18 give them, and bytes 15 to 17 go unread.
    if (b.State.BlinkingInformation == 0) {
        b.PerformanceValue = 0xFF;
        b.PhaseMMI = 0xFF;
    } else {
        if (!t.has(18))
            return false;
        b.PerformanceValue = t[14];
        b.PhaseMMI = t[18];
    }
    log("Block24 : "
        + hul::Format(" BI(%d) PV(%d) Phase(%d)", b.State.BlinkingInformation, b.PerformanceValue, b.PhaseMMI));
    return true;
}

void setHeader(CBlockHeader &h, std::uint8_t id, int length, std::uint32_t offset)
{
    h.cLength = static_cast<std::uint8_t>(length);
    h.cId = id;
    // The first decoding of the kind fills nFirstOffset; every later one overwrites nSecondOffset.
    if (h.nFirstOffset == 0)
        h.nFirstOffset = offset;
    else
        h.nSecondOffset = offset;
}

template<class Block, class Decoder>
DecodeResult run(Block &b, std::uint8_t id, const Text &t, std::uint32_t offset, Decoder decoder)
{
    // A damaged block still gets its header. cPresent is never cleared here, so a record decoded
    // successfully before stays flagged.
    setHeader(b, id, t.length(), offset);
    if (!decoder(b, t))
        return DecodeResult::Damaged;
    b.cPresent = 1;
    return DecodeResult::Decoded;
}

} // namespace

DecodeResult DecodeBlock(CImageBlocks &b, std::uint8_t id, const std::uint8_t *bytes, int length,
                         std::uint32_t offset, const LogFn &log)
{
    const Text t(bytes, length);
    // Adapts the three-argument decoders to the two-argument call that run makes, passing log by
    // reference.
    auto withLog = [&log](auto decoder) { return [&log, decoder](auto &block, const Text &text) { return decoder(block, text, log); }; };
    switch (id) {
    case 1: return run(b.b01, id, t, offset, decode01);
    case 2: return run(b.b02, id, t, offset, decode02);
    case 3: return run(b.b03, id, t, offset, decode03);
    case 4: return run(b.b04, id, t, offset, withLog(decode04));
    case 5: return run(b.b05, id, t, offset, decode05);
    case 6: return run(b.b06, id, t, offset, decode06);
    case 7: return run(b.b07, id, t, offset, decode07);
    case 8: return run(b.b08, id, t, offset, withLog(decode08));
    case 9: return run(b.b09, id, t, offset, decode09);
    case 10: return run(b.b10, id, t, offset, decode10);
    case 11: return run(b.b11, id, t, offset, decode11);
    case 18: return run(b.b18, id, t, offset, decode18);
    case 24: return run(b.b24, id, t, offset, withLog(decode24));
    default: return DecodeResult::Unknown;
    }
}

} // namespace image_blocks
