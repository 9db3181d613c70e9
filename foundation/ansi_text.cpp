/*
 * Converts between narrow Windows-1252 bytes and wide text with one fixed table: bytes below 0x80
 * and from 0xA0 up map to the code point of the same value, and only 0x80..0x9F go through
 * kHighControls. ConvertToWide indexes that table directly by byte, while WideToAnsi asks byteOf,
 * which searches it the other way.
 */
#include "foundation/ansi_text.h"

#include <array>

namespace {

// Bytes 0x80..0x9F; the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Returns the byte that holds c, or -1 when none does; a table hit at position i gives the byte
// 0x80 + i.
int byteOf(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i) {
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace

QString ConvertToWide(QByteArrayView narrow)
{
    const qsizetype end = narrow.indexOf('\0');
    const qsizetype length = end < 0 ? narrow.size() : end;
    // Sized to the bytes before the first zero and then filled in place, so each byte yields
    // exactly one character.
    QString wide(length, Qt::Uninitialized);
    char16_t *out = reinterpret_cast<char16_t *>(wide.data());
    for (qsizetype i = 0; i < length; ++i) {
        const auto b = static_cast<unsigned char>(narrow[i]);
        // Example: 0x41 stays U+0041 and 0xE9 becomes U+00E9; only 0x80..0x9F are looked up in the
        // table.
        out[i] = b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b);
    }
    return wide;
}

QByteArray WideToAnsi(const QString &wide, int *replaced)
{
    QByteArray narrow;
    narrow.reserve(wide.size());
    int count = 0;
    for (qsizetype i = 0; i < wide.size(); ++i) {
        const char16_t c = wide.at(i).unicode();
        if (c == 0)
            break;
        const int b = byteOf(c);
        if (b >= 0) {
            narrow.append(static_cast<char>(b));
            continue;
        }
        // A surrogate pair is one character and becomes one "?".
        if (QChar::isHighSurrogate(c) && i + 1 < wide.size() && wide.at(i + 1).isLowSurrogate())
            ++i;
        // The count reaches *replaced even when the text stops early at a zero character.
        narrow.append('?');
        ++count;
    }
    if (replaced)
        *replaced = count;
    return narrow;
}
