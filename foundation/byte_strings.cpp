/*
 * Packs integers into the byte forms the device side uses: packed BCD digits and little-endian 16-
 * and 32-bit byte strings.
 */
#include "foundation/byte_strings.h"

#include <cstdint>

int IntToBcd(int value)
{
    int result = 0;
    std::uint32_t weight = 1;
    while (value > 0) {
        result += static_cast<int>((value % 10) * weight);
        value /= 10;
        // From the fifth digit on the weight no longer fits in 16 bits and becomes 0.
        weight = (weight * 16) & 0xFFFFu;
    }
    return result;
}

QByteArray Int16ToBytes(int value)
{
    // A negative value keeps its two's-complement bits, so -1 gives the bytes FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    QByteArray bytes(2, '\0');
    bytes[0] = static_cast<char>(v & 0xFFu);
    bytes[1] = static_cast<char>((v >> 8) & 0xFFu);
    return bytes;
}

QByteArray Int32ToBytes(int value)
{
    const auto v = static_cast<std::uint32_t>(value);
    // The low half comes first: 0x12345678 gives the bytes 78 56 34 12.
    return Int16ToBytes(static_cast<int>(v & 0xFFFFu)) + Int16ToBytes(static_cast<int>(v >> 16));
}
