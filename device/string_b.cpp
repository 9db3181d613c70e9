/*
 * Byte-complement helpers for values stored beside an inverted copy.
 */
#include "device/string_b.h"

CStringB InvertBytes(const CStringB &s)
{
    // Same length as s, with each byte then replaced by its complement.
    CStringB inverse(s.size(), '\0');
    for (qsizetype i = 0; i < s.size(); ++i)
        inverse[i] = static_cast<char>(~static_cast<unsigned char>(s[i]));
    return inverse;
}

bool IsInverse(const CStringB &value, const CStringB &complement)
{
    // Different lengths fail before any byte is compared; 0x12 against 0xED passes, since their
    // XOR is 0xFF.
    return value.size() == complement.size()
        && IsInverse(reinterpret_cast<const std::uint8_t *>(value.constData()),
                     reinterpret_cast<const std::uint8_t *>(complement.constData()),
                     static_cast<std::size_t>(value.size()));
}

bool IsInverse(const std::uint8_t *value, const std::uint8_t *complement, std::size_t length)
{
    // A zero length counts as inverse.
    for (std::size_t i = 0; i < length; ++i) {
        if (static_cast<std::uint8_t>(value[i] ^ complement[i]) != 0xFF)
            return false;
    }
    return true;
}
