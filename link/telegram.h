#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

// Request telegrams of the burner bus: long frames 0x68 L L 0x68 C A <sub-telegrams>
// <checksum, low byte first> 0x16, one sub-telegram (code, length, tag, fields) per job.
namespace hul {

inline constexpr std::uint8_t LongStart = 0x68;
inline constexpr std::uint8_t ShortStart = 0x10;
inline constexpr std::uint8_t FrameStop = 0x16;
inline constexpr std::uint8_t SendUserData = 0x43;    // control byte when the first job writes
inline constexpr std::uint8_t RequestUserData = 0x4A; // control byte when the first job reads
inline constexpr std::uint16_t FrameChecksumStart = 0x238;

// The device's 16-bit frame check over any number of bytes. Its word counter is 8 bits wide:
// of the words before the final one only the first (count modulo 256) are folded in.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes, std::uint16_t start = FrameChecksumStart);

// The two data bytes that carry a new password: the frame check of its exactly 7 characters
// from a start value the device shares. Nothing for any other length.
std::optional<std::uint16_t> PasswordHash(std::span<const std::uint8_t> password, std::uint16_t start);

// The job layer's kinds of job as far as a telegram is concerned.
enum class JobKind : int {
    Ping = 2,
    Page = 3,
    PageNode = 4,
    Parameter = 5,
    Password = 12,
    Image = 13,              // carried out block by block; never a telegram itself
    ImageBlockBackup = 14,
    ImageBlockRestore = 15,
    Eeprom = 16,
};

namespace jobflag {
inline constexpr std::uint32_t Write = 0x1;
inline constexpr std::uint32_t Read = 0x2;
inline constexpr std::uint32_t OpenPage = 0x8;
inline constexpr std::uint32_t Password = 0x100;
inline constexpr std::uint32_t PasswordLogout = 0x200;
inline constexpr std::uint32_t Ram = 0x400;
// The data is a code or key of the unit: the trace masks it.
inline constexpr std::uint32_t Secret = 0x800;
} // namespace jobflag

// Password level words whose high byte is this log out.
inline constexpr int LogoutLevel = 0x6300;

// What the sub-telegram of one job is built from.
struct TelegramJob {
    JobKind kind = JobKind::Ping;
    std::uint32_t flags = 0;
    std::uint8_t node = 0;
    std::uint8_t tag = 0;
    // Parameter number, page, EEPROM address or image block offset, as the device codes them.
    std::uint16_t number = 0;
    // Parameter index.
    std::uint8_t index = 0;
    // Page node: the first and second node field and the offset in the node.
    std::uint8_t nodeField1 = 0;
    std::uint8_t nodeField2 = 0;
    std::uint16_t nodeOffset = 0;
    // Password level word (high byte first on the wire).
    int level = 0;
    // Written bytes: value, page, EEPROM bytes, password, image block; a backup block's
    // status byte.
    std::span<const std::uint8_t> data;
    // Bytes a read asks for (page node, EEPROM); sizes the reply estimate of read jobs.
    int wanted = 0;

    bool reads() const { return (flags & jobflag::Read) != 0; }
    // The data length the size rules use.
    int dataLength() const { return reads() ? wanted : static_cast<int>(data.size()); }
};

// The room a job takes in a request frame and in its reply (both the same estimate).
int JobEstimate(const TelegramJob &job);

enum class AddResult : int {
    Added = 0,
    NoRoom = 1,       // the sub-telegram does not fit into the frame
    BadPassword = 2,  // a password of more than 8 bytes
};

// The request frame being built.
class RequestFrame {
public:
    static constexpr int MaxL = 255;
    static constexpr int MaxSize = MaxL + 7;

    bool empty() const { return m_l == 0; }
    void clear();
    // A job with this estimate may join: always into an empty frame, else while estimate plus
    // L (plus the reply estimate) stays below 256.
    bool fitsRequest(int estimate) const;
    bool fitsReply(int estimate) const;
    // Appends the job's sub-telegram; the first job fixes control byte and address. A refused
    // job leaves the frame as it was. Kinds without a telegram add nothing and answer Added.
    AddResult add(const TelegramJob &job);
    // L into both length bytes, the checksum and the stop byte; the frame stays open for more
    // jobs and may be closed again. Empty while no job is in the frame.
    std::span<const std::uint8_t> close();

    std::uint8_t node() const { return m_node; }
    int l() const { return m_l; }
    int replyEstimate() const { return m_replyEstimate; }

private:
    // The frame's bytes end at the head (start, L, L, start) plus L.
    int frameEnd() const { return 4 + m_l; }

    std::array<std::uint8_t, MaxSize> m_bytes{};
    int m_l = 0;
    int m_replyEstimate = 0;
    std::uint8_t m_node = 0;
};

} // namespace hul
