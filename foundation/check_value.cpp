/*
 * Computes the program's 16-bit check value: each little-endian word is folded in after a
 * shift-and-XOR step of the running value, and TextCrc16 chains pieces of 255 bytes through
 * Crc16Words, each piece starting from the previous result.
 */
#include "foundation/check_value.h"

namespace {

std::uint16_t shiftStep(std::uint16_t c)
{
    const bool carry = (c & 0x8000u) != 0;
    c = static_cast<std::uint16_t>(c << 1);
    return carry ? static_cast<std::uint16_t>(c ^ 0x8005u) : c;
}

} // namespace

std::uint16_t Crc16Words(std::uint16_t start, const void *bytes, int length)
{
    if (length <= 0)
        return start;
    const auto *d = static_cast<const unsigned char *>(bytes);
    // The last value is a lone byte for odd lengths, else the last little-endian word.
    const int bodyLength = (length % 2 != 0) ? length - 1 : length - 2;
    const std::uint16_t last = (length % 2 != 0)
        ? d[length - 1]
        : static_cast<std::uint16_t>(d[length - 2] | (d[length - 1] << 8));
    std::uint16_t c = start;
    for (int i = 0; i < bodyLength; i += 2)
        c = shiftStep(c) ^ static_cast<std::uint16_t>(d[i] | (d[i + 1] << 8));
    return shiftStep(c) ^ last;
}

std::uint16_t TextCrc16(const QByteArray &text)
{
    constexpr int piece = 255;
    std::uint16_t c = 0;
    for (qsizetype offset = 0;; offset += piece) {
        const int length = static_cast<int>(qMin<qsizetype>(piece, text.size() - offset));
        c = Crc16Words(c, text.constData() + offset, length);
        // A text of 510 bytes runs a third, empty piece that returns c unchanged; an empty text
        // gives 0.
        if (length < piece)
            break;
    }
    return c;
}
