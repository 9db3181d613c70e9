#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

// The layout of the profile files older program versions wrote: little-endian integers and
// archived wide strings (0xFF, 0xFFFE, a length of one byte, or 0xFF and 16 bits, or 0xFFFF
// and 32 bits, then UTF-16LE).
namespace profile_archive {

enum class ReadStatus {
    Ok,
    // The tag or the version is not a profile's of the kind asked for.
    WrongType,
    // Truncated, a bad string or a count that the file cannot hold.
    Damaged,
    // The file cannot be opened or read.
    CannotOpen,
};

// The file is replaced only once all the bytes are written; false when it cannot be.
bool WriteFile(const QString &path, const QByteArray &bytes);
// False when the file cannot be opened.
bool ReadFile(const QString &path, QByteArray *bytes);
// Reads the file through a profile kind's reader; a file that cannot be opened gives CannotOpen.
template<class Result>
Result ReadFileWith(const QString &path, Result (*read)(const QByteArray &))
{
    QByteArray bytes;
    if (!ReadFile(path, &bytes)) {
        Result result;
        result.status = ReadStatus::CannotOpen;
        return result;
    }
    return read(bytes);
}

class Writer {
public:
    void u8(std::uint8_t v);
    void u16(std::uint16_t v);
    void u32(std::uint32_t v);
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void string(const QString &s);
    QByteArray take() { return std::move(m_data); }

private:
    QByteArray m_data;
};

// Thrown by the reader for anything the bytes cannot hold.
struct Damaged : std::runtime_error {
    Damaged() : std::runtime_error("damaged profile file") {}
};

// Every read checks against the bytes left, so a damaged length never reads past the end or
// allocates more than the file holds.
class Reader {
public:
    // The smallest archived string: marker, mark and a one-byte length.
    static constexpr qsizetype MinStringBytes = 4;

    explicit Reader(const QByteArray &data) : m_data(data) {}

    qsizetype left() const { return m_data.size() - m_pos; }
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    QString string();
    // A count of items of at least itemBytes each that the bytes left can hold, at most limit.
    int count(qsizetype itemBytes, int limit);

private:
    const char *take(qsizetype n);

    const QByteArray &m_data;
    qsizetype m_pos = 0;
};

} // namespace profile_archive
