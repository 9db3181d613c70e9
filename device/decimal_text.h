#pragma once

#include <QByteArray>

#include <cstdint>

// A leading decimal number as the C library's conversion reads it: blanks skipped, an
// optional sign, digits up to the first other character (none read as 0), saturating at the
// 32-bit range.
std::int32_t LeadingDecimal(const QByteArray &text);
