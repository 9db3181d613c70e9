/*
 * Converts parameter values between 32-bit integers and the raw little-endian bytes a device uses
 * for each type code, gives each type's byte size and invalid marker, and rounds time values. Each
 * function picks its widths per type code on its own: types 17 and 23, for example, encode to
 * nothing but decode and size as two bytes.
 */
#include "device/automat.h"

namespace {

// A position past the end reads as zero, so a short raw string decodes as if padded with zero
// bytes.
std::uint32_t Byte(const CStringB &raw, qsizetype i)
{
    return i < raw.size() ? static_cast<std::uint8_t>(raw[i]) : 0u;
}

// Byte 0 is least significant: bytes 0x34, 0x12 at width 2 give 0x1234.
std::uint32_t LittleEndian(const CStringB &raw, int width)
{
    std::uint32_t value = 0;
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | Byte(raw, i);
    return value;
}

// Higher bytes are dropped: 0x12345 at width 2 gives 0x45, 0x23.
CStringB LowBytes(std::uint32_t value, int width)
{
    CStringB raw(width, '\0');
    for (int i = 0; i < width; ++i)
        raw[i] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    return raw;
}

CStringB ThreeBytes(std::int32_t b0, std::int32_t b1, std::int32_t b2)
{
    CStringB raw(3, '\0');
    raw[0] = static_cast<char>(b0 & 0xFF);
    raw[1] = static_cast<char>(b1 & 0xFF);
    raw[2] = static_cast<char>(b2 & 0xFF);
    return raw;
}

} // namespace

// Types 17, 23 and every type from 24 up encode to an empty string; any other type not listed
// takes one byte.
CStringB CAutomat::EncodeValue(std::int32_t value, std::uint8_t type)
{
    const auto bits = static_cast<std::uint32_t>(value);
    switch (type) {
    case 2:
    case 3:
    case 6:
    case 8:
        return LowBytes(bits, 2);
    case 4:
    case 7:
        return LowBytes(bits, 4);
    case 9:
        // Time values are rounded first: 1234 is sent as 1230.
        return LowBytes(RoundTimeValue(bits), 2);
    case 12:
        // Splits a count into value/372, month-like (value/31)%12+1 and value%31+1; DecodeValue
        // reverses it. For 400: 1, 1, 29, and 1*372 + 1*31 + 29 - 32 gives 400 again.
        return ThreeBytes(value / 372, (value / 31) % 12 + 1, value % 31 + 1);
    case 13:
        return ThreeBytes(value / 65536, (value / 256) % 256, value % 256);
    case 17:
    case 23:
        return {};
    default:
        return type >= 24 ? CStringB() : LowBytes(bits, 1);
    }
}

// An empty raw string gives 0 for every type.
std::int32_t CAutomat::DecodeValue(const CStringB &raw, std::uint8_t type)
{
    if (raw.isEmpty())
        return 0;
    switch (type) {
    case 1:
        // Sign-extended: 0xFF gives -1.
        return static_cast<std::int8_t>(Byte(raw, 0));
    case 2:
    case 6:
    case 8:
    case 9:
    case 17:
    case 23:
        // Unsigned: 0xFF, 0xFF give 65535.
        return static_cast<std::int32_t>(LittleEndian(raw, 2));
    case 3:
        // Signed: 0xFF, 0xFF give -1.
        return static_cast<std::int16_t>(LittleEndian(raw, 2));
    case 4:
    case 7:
        return static_cast<std::int32_t>(LittleEndian(raw, 4));
    case 12:
        return static_cast<std::int32_t>(Byte(raw, 0) * 372 + Byte(raw, 1) * 31 + Byte(raw, 2)) - 32;
    case 13:
        return static_cast<std::int32_t>((Byte(raw, 0) << 16) | (Byte(raw, 1) << 8) | Byte(raw, 2));
    default:
        // Type 11, types from 24 up and any type not listed read only the first byte, unsigned.
        return static_cast<std::int32_t>(Byte(raw, 0));
    }
}

int CAutomat::GetTypeSize(std::uint8_t type, std::uint8_t length)
{
    switch (type) {
    case 2:
    case 3:
    case 6:
    case 8:
    case 9:
    case 17:
    case 23:
        return 2;
    case 4:
    case 7:
        return 4;
    case 11:
        return length;
    case 12:
    case 13:
        return 3;
    default:
        return type >= 24 ? 0 : 1;
    }
}

bool CAutomat::IsPasswordParameter(int nParNr)
{
    return nParNr >= 41 && nParNr <= 43;
}

// Edit code 4 means 0 for any type; an edit code above 4 or a type from 24 up has no marker and
// leaves -1 with false.
bool CAutomat::GetInvalidVal(std::uint8_t type, std::uint8_t edit, std::int32_t &value)
{
    value = -1;
    if (edit == 4) {
        value = 0;
        return true;
    }
    if (edit > 4 || type >= 24)
        return false;
    switch (type) {
    case 1:
        value = 0x7F;
        break;
    case 2:
    case 6:
    case 9:
    case 17:
    case 23:
        value = 0xFFFF;
        break;
    case 3:
    case 8:
        value = 0x7FFF;
        break;
    case 4:
        value = 0x7FFFFFFF;
        break;
    case 7:
        // All 32 bits set, which is -1 as an int32.
        value = static_cast<std::int32_t>(0xFFFFFFFFu);
        break;
    case 12:
    case 13:
        value = 0xFFFFFF;
        break;
    default:
        value = 0xFF;
        break;
    }
    return true;
}

// Below 50 unchanged, below 5000 down to a multiple of 5, otherwise down to a multiple of 300: 49
// stays 49, 1234 gives 1230, 6100 gives 6000, and 5000 gives 4800.
unsigned CAutomat::RoundTimeValue(unsigned value)
{
    if (value < 50)
        return value;
    if (value < 5000)
        return value - value % 5;
    return value - value % 300;
}
