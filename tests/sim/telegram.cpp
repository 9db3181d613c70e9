/*
 * Turns bus telegrams into bytes and back, for both the simulator and the tests. encodeFrame wraps
 * a payload in the long-frame head, checksum and stop byte; FrameScanner does the reverse on a
 * stream, keeping partial input across feed calls and rejecting noise in chunks. decodeRequests
 * cuts a frame's payload into jobs and has decodeFields check each job's size by code and fill its
 * fields; encodeReplies and decodeReplies do the same for answers. describe gives the short texts
 * used in the call logs, and the BCD helpers convert parameter numbers between packed BCD and
 * decimal.
 */
#include "tests/sim/telegram.h"

#include "tests/sim/checksum.h"

#include <cstdio>

namespace sim {
namespace {

// snprintf truncates anything over 159 characters, so the result is at most that long.
std::string format(const char *pattern, auto... args)
{
    char text[160];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// Reads two bytes low first: 0x13 then 0x01 give 0x0113. The caller must have checked that at + 1
// is inside b.
std::uint16_t lowFirst(const Bytes &b, std::size_t at)
{
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// The size rules of the request sub-telegrams, by code; fills the fields of a well-formed job.
std::string decodeFields(SubRequest &r)
{
    // Returns an empty string for a well-formed job, otherwise the reason, which decodeRequests
    // stores in malformed.
    const Bytes &b = r.body;
    const std::size_t n = b.size(); // length byte minus the tag
    // Checks that the bytes after a header of the given size match the count the job announces: a
    // restore block announcing 4 bytes must have n = 3 + 4 = 7. Only on a match does data get the
    // carried bytes.
    auto carried = [&](std::size_t header, std::uint8_t count) -> std::string {
        if (n != header + count)
            return format("carries %zu bytes, announces %u", n - header, unsigned(count));
        r.data.assign(b.begin() + static_cast<long>(header), b.end());
        return {};
    };
    switch (r.code) {
    case code::Ping:
        // The messages report n + 1, the value of the length byte as sent, since that byte also
        // counts the tag.
        return n == 2 ? std::string() : format("ping of length %zu", n + 1);
    case code::Password:
        // No password at all is the login of the open level "IS".
        if (n < 4 || n > 12)
            return format("password of %d bytes", int(n) - 4);
        r.field1 = b[0];
        r.field2 = b[1];
        r.data.assign(b.begin() + 4, b.end());
        return {};
    case code::Logout:
        return n == 0 ? std::string() : format("log-out of length %zu", n + 1);
    case code::BackupBlock:
        if (n != 3)
            return format("backup block of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.status = b[2];
        return {};
    case code::RestoreBlock:
        if (n < 3)
            return format("restore block of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.count = b[2];
        return carried(3, r.count);
    case code::ReadPage:
        if (n != 2)
            return format("page read of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        return {};
    case code::WritePage:
        if (n < 2)
            return format("page write of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.data.assign(b.begin() + 2, b.end());
        return {};
    case code::ReadPageNode:
    case code::WritePageNode:
    case code::OpenPage:
        // All three page-node jobs share a 6-byte header; a read must be exactly that, while
        // writes and opens carry count more bytes.
        if (n < 6 || (r.code == code::ReadPageNode && n != 6))
            return format("page-node job of length %zu", n + 1);
        // The two node fields come in swapped order, and word repeats field1 so that code using
        // word for a page number sees the page.
        r.field2 = b[0];
        r.field1 = b[1];
        r.word = b[1];
        r.offset = lowFirst(b, 2);
        r.count = b[5];
        return r.code == code::ReadPageNode ? std::string() : carried(6, r.count);
    case code::ReadParam:
        if (n != 3)
            return format("parameter read of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.index = b[2];
        return {};
    case code::WriteParam:
    case code::WriteParamRam:
        // At least one value byte must follow the 3 bytes of number and index.
        if (n < 4)
            return format("parameter write of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.index = b[2];
        r.data.assign(b.begin() + 3, b.end());
        return {};
    case code::ReadEeprom:
        if (n != 3)
            return format("memory read of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.count = b[2];
        return {};
    case code::WriteEeprom:
        if (n < 3)
            return format("memory write of length %zu", n + 1);
        r.word = lowFirst(b, 0);
        r.count = b[2];
        return carried(3, r.count);
    // An unknown code still decodes as a job, so the unit can refuse that job alone instead of the
    // whole frame.
    default:
        return format("unknown code 0x%02X", unsigned(r.code));
    }
}

} // namespace

// The length byte counts C and A plus the payload, so the payload must stay at or below 253 bytes
// to fit in it. The checksum covers C, A and the payload and is sent low byte first before the
// stop byte.
Bytes encodeFrame(std::uint8_t control, std::uint8_t address, std::span<const std::uint8_t> payload)
{
    const auto length = static_cast<std::uint8_t>(payload.size() + 2);
    Bytes frame{FrameStart, length, length, FrameStart, control, address};
    frame.insert(frame.end(), payload.begin(), payload.end());
    const std::uint16_t check = frameChecksum(std::span(frame).subspan(4));
    frame.push_back(static_cast<std::uint8_t>(check & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(check >> 8));
    frame.push_back(FrameStop);
    return frame;
}

// Bytes that do not complete a frame stay in m_buffer and are joined with the next feed, so a
// frame split over several reads comes out whole.
std::vector<FrameScanner::Item> FrameScanner::feed(std::span<const std::uint8_t> bytes)
{
    m_buffer.insert(m_buffer.end(), bytes.begin(), bytes.end());
    std::vector<Item> items;
    auto reject = [&](std::size_t count, std::string reason) {
        Item item;
        item.raw.assign(m_buffer.begin(), m_buffer.begin() + static_cast<long>(count));
        item.reason = std::move(reason);
        items.push_back(std::move(item));
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(count));
    };
    while (!m_buffer.empty()) {
        // Noise is thrown out up to the next start byte in one rejected chunk, not byte by byte.
        if (m_buffer[0] != FrameStart) {
            std::size_t noise = 1;
            while (noise < m_buffer.size() && m_buffer[noise] != FrameStart)
                ++noise;
            reject(noise, "no start byte");
            continue;
        }
        // The head needs four bytes to check; with fewer, wait for more input.
        if (m_buffer.size() < 4)
            break;
        const std::uint8_t length = m_buffer[1];
        // Only the first byte is dropped on a bad head, so a start byte later in the buffer can
        // still begin a valid frame.
        if (length < 2 || m_buffer[2] != length || m_buffer[3] != FrameStart) {
            reject(1, "bad frame head");
            continue;
        }
        // Total size is 4 head bytes, length bytes of C, A and payload, 2 checksum bytes and the
        // stop byte; a length of 8 gives 15 bytes.
        const std::size_t total = 7u + length;
        if (m_buffer.size() < total)
            break;
        const auto body = std::span(m_buffer).subspan(4, length);
        const std::uint16_t sent = static_cast<std::uint16_t>(m_buffer[4 + length]
                                                              | m_buffer[5 + length] << 8);
        // A missing stop byte is checked before the checksum, and either rejects the whole frame's
        // span at once.
        if (m_buffer[total - 1] != FrameStop) {
            reject(total, "no stop byte");
            continue;
        }
        if (frameChecksum(body) != sent) {
            reject(total, format("checksum 0x%04X, expected 0x%04X", unsigned(sent),
                                 unsigned(frameChecksum(body))));
            continue;
        }
        Item item;
        item.raw.assign(m_buffer.begin(), m_buffer.begin() + static_cast<long>(total));
        // The body's first two bytes are C and A; the rest becomes the payload.
        item.frame = Frame{body[0], body[1], Bytes(body.begin() + 2, body.end())};
        items.push_back(std::move(item));
        m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<long>(total));
    }
    return items;
}

std::optional<std::vector<SubRequest>> decodeRequests(std::span<const std::uint8_t> payload,
                                                      std::string *why, Numbering numbering)
{
    std::vector<SubRequest> requests;
    std::size_t at = 0;
    // An empty payload yields an empty list, not nothing.
    while (at < payload.size()) {
        // Each job needs code, length and tag, a length of at least 1 to cover the tag, and a
        // length that fits in what remains after code and length. Any failure makes the whole
        // payload unreadable.
        if (payload.size() - at < 3 || payload[at + 1] < 1
            || payload.size() - at - 2 < payload[at + 1]) {
            if (why)
                *why = format("job at byte %zu runs past the frame", at);
            return std::nullopt;
        }
        SubRequest r;
        r.numbering = numbering;
        r.code = payload[at];
        r.tag = payload[at + 2];
        const std::size_t length = payload[at + 1];
        // The body runs from after the tag to the end of the job, length - 1 bytes.
        r.body.assign(payload.begin() + static_cast<long>(at + 3),
                      payload.begin() + static_cast<long>(at + 2 + length));
        // Malformed jobs are kept with their reason so the unit can answer them individually.
        r.malformed = decodeFields(r);
        requests.push_back(std::move(r));
        at += 2 + length;
    }
    return requests;
}

int SubRequest::parameterNumber() const
{
    // A BCD word of 0x0113 gives 113; a binary word is taken as it stands.
    return numbering == Numbering::Binary ? word : fromBcd(word);
}

int SubRequest::parameterIndex() const
{
    return numbering == Numbering::Binary ? index : fromBcd(index);
}

// Rebuilt only from code, tag and body; the decoded fields are ignored, so changes to them are not
// sent.
Bytes encodeRequest(const SubRequest &request)
{
    Bytes bytes{request.code, static_cast<std::uint8_t>(request.body.size() + 1), request.tag};
    bytes.insert(bytes.end(), request.body.begin(), request.body.end());
    return bytes;
}

std::string describe(const SubRequest &r)
{
    // A malformed job is described by its reason alone, since its fields may be unset.
    if (!r.malformed.empty())
        return format("malformed 0x%02X: ", unsigned(r.code)) + r.malformed;
    switch (r.code) {
    case code::Ping:
        return "ping";
    case code::Password:
        return format("login L%u ", unsigned(r.field1))
               + std::string(r.data.begin(), r.data.end());
    case code::Logout:
        return "logout";
    case code::BackupBlock:
        return format("backup-block 0x%04X s%u", unsigned(r.word), unsigned(r.status));
    case code::RestoreBlock:
        return format("restore-block 0x%04X %u", unsigned(r.word), unsigned(r.count));
    case code::ReadPage:
        return format("read-page %u", unsigned(r.word));
    case code::WritePage:
        return format("write-page %u ", unsigned(r.word)) + hex(r.data);
    case code::ReadPageNode:
        return format("read-node %u/%u +%u %u", unsigned(r.field1), unsigned(r.field2),
                      unsigned(r.offset), unsigned(r.count));
    case code::WritePageNode:
    case code::OpenPage:
        return format(r.code == code::OpenPage ? "open-node %u/%u +%u " : "write-node %u/%u +%u ",
                      unsigned(r.field1), unsigned(r.field2), unsigned(r.offset))
               + hex(r.data);
    case code::ReadParam:
        // These forms, such as "read 113[0]", are what callLog holds and what the tests compare
        // against.
        return format("read %d[%d]", r.parameterNumber(), r.parameterIndex());
    case code::WriteParam:
    case code::WriteParamRam:
        return format(r.code == code::WriteParam ? "write %d[%d] " : "write-ram %d[%d] ",
                      r.parameterNumber(), r.parameterIndex())
               + hex(r.data);
    case code::ReadEeprom:
        return format("read-eeprom %u %u", unsigned(r.word), unsigned(r.count));
    case code::WriteEeprom:
        return format("write-eeprom %u ", unsigned(r.word)) + hex(r.data);
    default:
        return format("code 0x%02X", unsigned(r.code));
    }
}

Bytes encodeReplies(std::span<const SubReply> replies)
{
    Bytes bytes;
    for (const SubReply &r : replies) {
        bytes.push_back(r.code);
        // A nonzero declaredLength replaces the true length byte, so a reply can carry a length
        // that does not match its body.
        bytes.push_back(r.declaredLength ? r.declaredLength
                                         : static_cast<std::uint8_t>(r.body.size() + 1));
        bytes.push_back(r.tag);
        bytes.insert(bytes.end(), r.body.begin(), r.body.end());
    }
    return bytes;
}

std::optional<std::vector<SubReply>> decodeReplies(std::span<const std::uint8_t> payload)
{
    std::vector<SubReply> replies;
    std::size_t at = 0;
    while (at < payload.size()) {
        // The same bounds rules as for requests; one overrunning reply makes the whole payload
        // undecodable.
        if (payload.size() - at < 3 || payload[at + 1] < 1
            || payload.size() - at - 2 < payload[at + 1])
            return std::nullopt;
        SubReply r;
        r.code = payload[at];
        r.tag = payload[at + 2];
        r.body.assign(payload.begin() + static_cast<long>(at + 3),
                      payload.begin() + static_cast<long>(at + 2 + payload[at + 1]));
        replies.push_back(std::move(r));
        at += 2 + payload[at + 1];
    }
    return replies;
}

std::string describe(const SubReply &r)
{
    return format("0x%02X #%u ", unsigned(r.code), unsigned(r.tag)) + hex(r.body);
}

// Reads nibbles from the lowest up, each worth ten times the last: 0x0113 gives 3 + 10 + 100 =
// 113, 0x1A gives -1, and 0 gives 0.
int fromBcd(unsigned value)
{
    int result = 0;
    int weight = 1;
    for (; value != 0; value >>= 4, weight *= 10) {
        const unsigned digit = value & 0xF;
        if (digit > 9)
            return -1;
        result += static_cast<int>(digit) * weight;
    }
    return result;
}

// Puts one decimal digit per nibble from the lowest: 113 gives 0x113. Zero or a negative value
// gives 0.
unsigned toBcd(int value)
{
    unsigned result = 0;
    for (int shift = 0; value > 0; value /= 10, shift += 4)
        result |= static_cast<unsigned>(value % 10) << shift;
    return result;
}

// Upper-case two-digit bytes separated by single spaces, with no trailing space; empty input gives
// an empty string.
std::string hex(std::span<const std::uint8_t> bytes)
{
    std::string text;
    for (std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += format("%02X", unsigned(b));
    }
    return text;
}

} // namespace sim
