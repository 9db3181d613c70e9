#pragma once

#include "device/device_export.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <type_traits>

// The byte string of the device side: device names and numbers, raw parameter values (low byte
// first), file names. It holds any byte, zero included; build it from a pointer and a length,
// never from a bare char pointer, when the bytes may hold a zero.
using CStringB = QByteArray;

// A copy of s with every byte complemented.
DEVICE_EXPORT CStringB InvertBytes(const CStringB &s);

// The complement rule of every value that decides what the device does: a value is good when
// its stored complement copy is its exact bitwise complement (for strings: the same length and
// every byte complemented).
DEVICE_EXPORT bool IsInverse(const CStringB &value, const CStringB &complement);
DEVICE_EXPORT bool IsInverse(const std::uint8_t *value, const std::uint8_t *complement, std::size_t length);

template<class T>
    requires std::is_integral_v<T>
constexpr bool IsInverse(T value, T complement)
{
    return value == static_cast<T>(~complement);
}
