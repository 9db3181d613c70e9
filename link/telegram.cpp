/*
 * Builds the long request frames of the burner bus. Each job becomes one sub-telegram, assembled
 * in a SubTelegram by a builder chosen by its kind. RequestFrame::add checks the room, writes the
 * head on the first job and appends the sub-telegram. close writes the length bytes, the folded
 * checksum and the stop byte. JobEstimate and builderRoom supply size estimates, and the frame
 * keeps L and a running reply estimate between calls, so callers add jobs until one is refused,
 * then close and clear.
 */
#include "link/telegram.h"

#include "foundation/check_value.h"

#include <algorithm>
#include <vector>

namespace hul {
namespace {

// Longest password data add accepts; longer data answers BadPassword before any byte is built.
constexpr std::size_t MaxPassword = 8;

// One sub-telegram as it is being built.
class SubTelegram {
public:
    // Bytes past the buffer are dropped but still counted, so size() reports the full length and
    // add can refuse an oversized sub-telegram by its size.
    void put(std::uint8_t b)
    {
        if (m_size < m_bytes.size())
            m_bytes[m_size] = b;
        ++m_size;
    }
    // Low byte first, as for every 16-bit field of the sub-telegrams.
    void put16(std::uint16_t v)
    {
        put(static_cast<std::uint8_t>(v));
        put(static_cast<std::uint8_t>(v >> 8));
    }
    void put(std::span<const std::uint8_t> bytes)
    {
        for (std::uint8_t b : bytes)
            put(b);
    }
    // The length byte counts what follows it; written once the fields are in.
    void finish() { m_bytes[1] = static_cast<std::uint8_t>(m_size - 2); }

    std::size_t size() const { return m_size; }
    std::span<const std::uint8_t> bytes() const { return {m_bytes.data(), std::min(m_size, m_bytes.size())}; }

private:
    std::array<std::uint8_t, RequestFrame::MaxL + 8> m_bytes{};
    std::size_t m_size = 0;
};

bool isLogout(const TelegramJob &job)
{
    // Only the high byte of the level word is compared, so any level 0x63xx, for example 0x6305,
    // is a logout.
    return ((job.level >> 8) & 0xFF) == (LogoutLevel >> 8);
}

// The first job of a frame sets its control byte. Pings and logouts request data and image blocks
// always send. The other kinds follow the Read flag.
std::uint8_t controlOf(const TelegramJob &job)
{
    switch (job.kind) {
    case JobKind::Ping:
        return RequestUserData;
    case JobKind::Password:
        return isLogout(job) ? RequestUserData : SendUserData;
    case JobKind::ImageBlockBackup:
    case JobKind::ImageBlockRestore:
        return SendUserData;
    default:
        return job.reads() ? RequestUserData : SendUserData;
    }
}

// The head of a sub-telegram: code, a length byte filled in by finish(), tag.
void begin(SubTelegram &s, std::uint8_t code, const TelegramJob &job)
{
    s.put(code);
    s.put(0);
    s.put(job.tag);
}

// A read names the bytes it wants; a write counts its bytes, then carries them.
void putCountAndData(SubTelegram &s, const TelegramJob &job)
{
    s.put(static_cast<std::uint8_t>(job.dataLength()));
    if (!job.reads())
        s.put(job.data);
}

void buildParameter(SubTelegram &s, const TelegramJob &job)
{
    // Reads use 0x30; writes use 0x34 with the Ram flag and 0x32 without it.
    const std::uint8_t code = job.reads() ? 0x30 : (job.flags & jobflag::Ram) ? 0x34 : 0x32;
    begin(s, code, job);
    s.put16(job.number);
    s.put(job.index);
    if (!job.reads())
        s.put(job.data);
}

void buildPage(SubTelegram &s, const TelegramJob &job)
{
    begin(s, job.reads() ? 0x21 : 0x23, job);
    s.put16(job.number);
    if (!job.reads())
        s.put(job.data);
}

void buildPageNode(SubTelegram &s, const TelegramJob &job)
{
    // Node field 2 goes on the wire before field 1, then the offset, a zero byte, the count and
    // any written data.
    const std::uint8_t code = job.reads() ? 0x26 : (job.flags & jobflag::OpenPage) ? 0x24 : 0x27;
    begin(s, code, job);
    s.put(job.nodeField2);
    s.put(job.nodeField1);
    s.put16(job.nodeOffset);
    s.put(0);
    putCountAndData(s, job);
}

void buildPassword(SubTelegram &s, const TelegramJob &job)
{
    if (isLogout(job)) {
        begin(s, 0x04, job);
        return;
    }
    begin(s, 0x03, job);
    s.put(static_cast<std::uint8_t>(job.level >> 8));
    s.put(static_cast<std::uint8_t>(job.level));
    s.put(0);
    s.put(0);
    s.put(job.data);
}

void buildEeprom(SubTelegram &s, const TelegramJob &job)
{
    begin(s, job.reads() ? 0x45 : 0x46, job);
    s.put16(job.number);
    putCountAndData(s, job);
}

void buildImageBlock(SubTelegram &s, const TelegramJob &job)
{
    if (job.kind == JobKind::ImageBlockBackup) {
        // The block's status answer to the device.
        begin(s, 0x11, job);
        s.put16(job.number);
        // A backup block with no data sends status 0.
        s.put(job.data.empty() ? 0 : job.data[0]);
        return;
    }
    begin(s, 0x12, job);
    s.put16(job.number);
    s.put(static_cast<std::uint8_t>(job.data.size()));
    s.put(job.data);
}

// The room the builders of image blocks, page jobs and passwords ask for in a frame that holds
// jobs already; 0 for builders that rely on the estimates alone.
int builderRoom(const TelegramJob &job)
{
    switch (job.kind) {
    case JobKind::ImageBlockBackup:
    case JobKind::ImageBlockRestore:
        // Example: a page write of 30 bytes asks for 35, which is exactly its sub-telegram (3 head
        // bytes, 2 page bytes, 30 data bytes).
        return 6 + job.dataLength();
    case JobKind::Page:
    case JobKind::PageNode:
    case JobKind::Password:
        return 5 + job.dataLength();
    default:
        return 0;
    }
}

} // namespace

// Example: 600 bytes give tail 2 and (600-2)/2 = 299 leading words; 299 % 256 = 43, so the first
// 86 bytes and the last 2 are checksummed.
std::uint16_t FrameChecksum(std::span<const std::uint8_t> bytes, std::uint16_t start)
{
    // The final value is a lone last byte for odd counts, else the last word.
    const std::size_t tail = bytes.size() % 2 != 0 ? 1 : 2;
    const std::size_t words = bytes.size() < tail ? 0 : (bytes.size() - tail) / 2;
    // Below 256 leading words nothing is dropped, so the whole span goes to Crc16Words unchanged.
    if (words < 256)
        return Crc16Words(start, bytes.data(), static_cast<int>(bytes.size()));
    std::vector<std::uint8_t> folded(bytes.begin(), bytes.begin() + static_cast<long>(2 * (words % 256)));
    folded.insert(folded.end(), bytes.end() - static_cast<long>(tail), bytes.end());
    return Crc16Words(start, folded.data(), static_cast<int>(folded.size()));
}

std::optional<std::uint16_t> PasswordHash(std::span<const std::uint8_t> password, std::uint16_t start)
{
    // Any length other than 7, empty included, gives nullopt.
    if (password.size() != 7)
        return std::nullopt;
    return FrameChecksum(password, start);
}

int JobEstimate(const TelegramJob &job)
{
    int base = 0;
    switch (job.kind) {
    case JobKind::Ping:
        base = 4;
        break;
    case JobKind::Page:
    case JobKind::PageNode:
        base = 9;
        break;
    case JobKind::Eeprom:
        base = 6;
        break;
    case JobKind::Password:
        base = 3;
        break;
    case JobKind::Parameter:
    case JobKind::ImageBlockBackup:
    case JobKind::ImageBlockRestore:
        base = 5;
        break;
    case JobKind::Image:
        break;
    }
    // Every estimate counts at least one data byte, so a ping without data estimates 5 and a
    // parameter read wanting 0 bytes estimates 6.
    return base + std::max(job.dataLength(), 1);
}

void RequestFrame::clear()
{
    m_l = 0;
    m_replyEstimate = 0;
}

bool RequestFrame::fitsRequest(int estimate) const
{
    // An empty frame takes any estimate, so a single large job is still tried and left for add to
    // refuse.
    return empty() || estimate + m_l < 256;
}

bool RequestFrame::fitsReply(int estimate) const
{
    return empty() || estimate + m_replyEstimate < 256;
}

AddResult RequestFrame::add(const TelegramJob &job)
{
    SubTelegram s;
    switch (job.kind) {
    case JobKind::Parameter:
        buildParameter(s, job);
        break;
    case JobKind::Page:
        buildPage(s, job);
        break;
    case JobKind::PageNode:
        buildPageNode(s, job);
        break;
    case JobKind::Password:
        if (job.data.size() > MaxPassword)
            return AddResult::BadPassword;
        buildPassword(s, job);
        break;
    case JobKind::Ping:
        begin(s, 0x01, job);
        s.put(0x55);
        s.put(0x55);
        break;
    case JobKind::Eeprom:
        buildEeprom(s, job);
        break;
    case JobKind::ImageBlockBackup:
    case JobKind::ImageBlockRestore:
        buildImageBlock(s, job);
        break;
    case JobKind::Image:
        // Returns before the frame is touched, so an Image job never opens a frame or fixes its
        // control byte.
        return AddResult::Added;
    }

    // An empty frame counts from L = 2, for its control and address bytes.
    const int l = empty() ? 2 : m_l;
    // builderRoom applies only to a frame that already holds jobs; the first job is checked
    // against its own size alone.
    if (!empty() && l + builderRoom(job) > MaxL)
        return AddResult::NoRoom;
    // L is one byte: a sub-telegram that would carry it past 255 would corrupt the frame,
    // whatever the estimates said.
    if (l + static_cast<int>(s.size()) > MaxL)
        return AddResult::NoRoom;
    s.finish();

    // The head goes in with L = 2 placeholders; close writes the real L later.
    if (empty()) {
        m_bytes[0] = LongStart;
        m_bytes[1] = 2;
        m_bytes[2] = 2;
        m_bytes[3] = LongStart;
        m_bytes[4] = controlOf(job);
        m_bytes[5] = job.node;
        m_node = job.node;
        m_l = 2;
        m_replyEstimate = 2;
    }
    // frameEnd is 4 + L, just behind the last byte so far; for the first job L already counts C
    // and A, so its sub-telegram starts at offset 6.
    std::copy(s.bytes().begin(), s.bytes().end(), m_bytes.begin() + frameEnd());
    m_l += static_cast<int>(s.size());
    m_replyEstimate += JobEstimate(job);
    return AddResult::Added;
}

std::span<const std::uint8_t> RequestFrame::close()
{
    if (empty())
        return {};
    // Both length bytes carry L, and the checksum runs over C, A and the sub-telegrams, which are
    // the L bytes from offset 4.
    m_bytes[1] = static_cast<std::uint8_t>(m_l);
    m_bytes[2] = static_cast<std::uint8_t>(m_l);
    const std::uint16_t sum = FrameChecksum(std::span<const std::uint8_t>(m_bytes).subspan(4, m_l));
    m_bytes[frameEnd()] = static_cast<std::uint8_t>(sum);
    m_bytes[frameEnd() + 1] = static_cast<std::uint8_t>(sum >> 8);
    m_bytes[frameEnd() + 2] = FrameStop;
    // Size is head 4 + L + checksum 2 + stop 1. A later add overwrites this trailer, and the next
    // close writes it again behind the new end.
    return {m_bytes.data(), static_cast<std::size_t>(frameEnd() + 3)};
}

} // namespace hul
