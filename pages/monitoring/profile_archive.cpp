/*
 * Reads and writes the archived profile layout. WriteFile and ReadFile move whole byte arrays to
 * and from disk. Writer appends little-endian integers and marked wide strings to its own buffer,
 * and take() hands that buffer over. Reader walks a borrowed byte array through take(), which
 * throws Damaged on any overrun, so the byte array must outlive the Reader. Callers catch Damaged
 * and turn it into a status.
 */
#include "pages/monitoring/profile_archive.h"

#include "platform/file_replace.h"

#include <QFile>
#include <QtEndian>

namespace profile_archive {
namespace {

// Marker byte and 16-bit marker of a wide archived string.
constexpr std::uint8_t kWideByte = 0xFF;
constexpr std::uint16_t kWideMark = 0xFFFE;

} // namespace

bool WriteFile(const QString &path, const QByteArray &bytes)
{
    // The replacement itself is left to platform::replaceFile; its result is returned unchanged.
    return platform::replaceFile(path, bytes);
}

bool ReadFile(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

void Writer::u8(std::uint8_t v)
{
    m_data.append(static_cast<char>(v));
}

void Writer::u16(std::uint16_t v)
{
    char b[2];
    qToLittleEndian(v, b);
    m_data.append(b, 2);
}

void Writer::u32(std::uint32_t v)
{
    char b[4];
    qToLittleEndian(v, b);
    m_data.append(b, 4);
}

// The length prefix escapes through 0xFF and 0xFFFF. For example, 10 chars write the single byte
// 10, 300 chars write 0xFF then 300 as 16 bits, and 70000 chars write 0xFF, 0xFFFF and then 70000
// as 32 bits.
void Writer::string(const QString &s)
{
    u8(kWideByte);
    u16(kWideMark);
    const auto n = static_cast<std::uint32_t>(s.size());
    if (n < 0xFF) {
        u8(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        u8(0xFF);
        u16(static_cast<std::uint16_t>(n));
    } else {
        u8(0xFF);
        u16(0xFFFF);
        u32(n);
    }
    // size() and this loop both count UTF-16 code units, so a surrogate pair is written as two
    // units and the length matches.
    for (QChar c : s)
        u16(c.unicode());
}

std::uint8_t Reader::u8()
{
    return static_cast<std::uint8_t>(*take(1));
}

std::uint16_t Reader::u16()
{
    return qFromLittleEndian<std::uint16_t>(take(2));
}

std::uint32_t Reader::u32()
{
    return qFromLittleEndian<std::uint32_t>(take(4));
}

QString Reader::string()
{
    if (u8() != kWideByte || u16() != kWideMark)
        throw Damaged();
    std::uint32_t n = u8();
    if (n == 0xFF) {
        n = u16();
        if (n == 0xFFFF)
            n = u32();
    }
    // The length is checked against half the bytes left before the string is allocated, so a
    // damaged prefix such as 0xFFFFFFFF throws instead of allocating gigabytes. The 64-bit cast
    // keeps the comparison unsigned on both sides.
    if (n > static_cast<std::uint64_t>(left()) / 2)
        throw Damaged();
    const char *p = take(static_cast<qsizetype>(n) * 2);
    QString s(static_cast<qsizetype>(n), Qt::Uninitialized);
    for (std::uint32_t i = 0; i < n; ++i)
        s[i] = QChar(qFromLittleEndian<std::uint16_t>(p + 2 * i));
    return s;
}

int Reader::count(qsizetype itemBytes, int limit)
{
    const std::int32_t n = i32();
    // Passing itemBytes 0 skips the bytes-left check, so only the sign and the limit bound the
    // count.
    if (n < 0 || n > limit || (itemBytes > 0 && n > left() / itemBytes))
        throw Damaged();
    return n;
}

const char *Reader::take(qsizetype n)
{
    // The returned pointer points into m_data, and m_pos advances only after the bounds check
    // passes.
    if (n < 0 || n > left())
        throw Damaged();
    const char *p = m_data.constData() + m_pos;
    m_pos += n;
    return p;
}

} // namespace profile_archive
