/*
 * Builds request jobs as bytes and wraps them into frames through encodeFrame. Each job is its
 * code, a length byte, the tag and its fields; two-byte numbers go low byte first, as BCD or
 * plain. request joins the jobs in order and picks the control byte from the first job's code.
 */
#include "tests/sim/wire.h"

namespace sim::wire {
namespace {

// Wraps above 255: 0x1FF becomes 0xFF.
std::uint8_t b(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }

Bytes job(std::uint8_t code, std::uint8_t tag, const Bytes &fields)
{
    // The length counts the tag and the fields only: ping's two fields give {Ping, 3, tag, 0x55,
    // 0x55}.
    Bytes bytes{code, b(fields.size() + 1), tag};
    bytes.insert(bytes.end(), fields.begin(), fields.end());
    return bytes;
}

unsigned coded(int n, Numbering numbering)
{
    return numbering == Numbering::Bcd ? toBcd(n) : unsigned(n);
}

Bytes number(int n, Numbering numbering)
{
    const unsigned word = coded(n, numbering);
    // 300 with plain numbering is 0x012C and goes out as {0x2C, 0x01}.
    return {b(word), b(word >> 8)};
}

// Codes that make request send SendUserData; all other codes count as reads.
bool writes(std::uint8_t code)
{
    switch (code) {
    case code::Password:
    case code::BackupBlock:
    case code::RestoreBlock:
    case code::WritePage:
    case code::OpenPage:
    case code::WritePageNode:
    case code::WriteParam:
    case code::WriteParamRam:
    case code::WriteEeprom:
        return true;
    default:
        return false;
    }
}

} // namespace

Bytes ping(std::uint8_t tag)
{
    return job(code::Ping, tag, {0x55, 0x55});
}

Bytes login(int level, const std::string &password, std::uint8_t tag)
{
    Bytes fields{b(unsigned(level)), 0x02, 0, 0};
    fields.insert(fields.end(), password.begin(), password.end());
    return job(code::Password, tag, fields);
}

Bytes readParam(int n, int index, std::uint8_t tag, Numbering numbering)
{
    Bytes fields = number(n, numbering);
    // Only the low byte of the coded index is sent.
    fields.push_back(b(coded(index, numbering)));
    return job(code::ReadParam, tag, fields);
}

Bytes writeParam(int n, int index, const Bytes &value, std::uint8_t tag, Numbering numbering)
{
    Bytes fields = number(n, numbering);
    fields.push_back(b(coded(index, numbering)));
    fields.insert(fields.end(), value.begin(), value.end());
    return job(code::WriteParam, tag, fields);
}

Bytes readPageNode(int page, int offset, int count, std::uint8_t tag)
{
    return job(code::ReadPageNode, tag,
               {1, b(unsigned(page)), b(unsigned(offset)), b(unsigned(offset) >> 8), 0, b(unsigned(count))});
}

Bytes readMemory(unsigned address, std::uint8_t count, std::uint8_t tag)
{
    return job(code::ReadEeprom, tag, {b(address), b(address >> 8), count});
}

Bytes request(std::uint8_t node, std::initializer_list<Bytes> jobs)
{
    Bytes payload;
    for (const Bytes &j : jobs)
        payload.insert(payload.end(), j.begin(), j.end());
    // An empty list gives RequestUserData; only the first job's code decides, whatever the later
    // jobs are.
    const std::uint8_t c = jobs.size() && writes(jobs.begin()->front()) ? control::SendUserData
                                                                         : control::RequestUserData;
    return encodeFrame(c, node, payload);
}

} // namespace sim::wire
