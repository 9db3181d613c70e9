#pragma once

#include <QByteArray>

#include <cstdint>

// The program's own 16-bit check value: word-wise shift and XOR with 0x8005. It is not a
// standard CRC, but backup files and the translation workbooks carry it, so it must stay
// exactly as it is.

// One piece of at most 255 bytes (the device's word counter is 8 bits wide); longer data is
// cut into pieces of 255 bytes and chained, as TextCrc16 does.
std::uint16_t Crc16Words(std::uint16_t start, const void *bytes, int length);

// The whole text in pieces of 255 bytes, chained from 0.
std::uint16_t TextCrc16(const QByteArray &text);
