#pragma once

#include <QByteArray>

// Narrow byte strings of the device side: they may hold zero bytes, so every operation
// here works with explicit lengths.

// Packed BCD of the four lowest decimal digits (the digit weights are cut to 16 bits):
// 1234 -> 0x1234, 12345 -> 0x2345; 0 and negative values give 0.
int IntToBcd(int value);

// The low 16 bits, low byte first; zero bytes are kept.
QByteArray Int16ToBytes(int value);
// All 32 bits, lowest byte first.
QByteArray Int32ToBytes(int value);
