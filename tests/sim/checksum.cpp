#include "tests/sim/checksum.h"

namespace sim {
namespace {

std::uint16_t fold(std::uint16_t value, std::uint16_t word)
{
    const bool carry = (value & 0x8000) != 0;
    value = static_cast<std::uint16_t>(value << 1);
    if (carry)
        value ^= 0x8005;
    return value ^ word;
}

} // namespace

std::uint16_t frameChecksum(std::span<const std::uint8_t> bytes, std::uint16_t start)
{
    if (bytes.empty())
        return start;
    // The last word (or the last byte alone, for an odd count) is folded in once more at
    // the end; the unit counts the words before it in a byte, so only count % 256 of them
    // take part. Frames never get there; a whole device image does.
    const bool odd = bytes.size() % 2 != 0;
    const std::size_t bodyBytes = odd ? bytes.size() - 1 : bytes.size() - 2;
    const std::uint16_t last = odd ? bytes.back()
                                   : static_cast<std::uint16_t>(bytes[bytes.size() - 2]
                                                                | bytes.back() << 8);
    const std::size_t words = (bodyBytes / 2) % 256;
    std::uint16_t value = start;
    for (std::size_t i = 0; i < words; ++i)
        value = fold(value, static_cast<std::uint16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8));
    return fold(value, last);
}

std::uint8_t qadChecksum(std::span<const std::uint8_t> bytes)
{
    std::uint8_t check = 0;
    for (std::uint8_t b : bytes) {
        const bool top = (check & 0x80) != 0;
        check = static_cast<std::uint8_t>((check << 1) ^ (top ? 0x19 : 0) ^ b);
    }
    return check;
}

} // namespace sim
