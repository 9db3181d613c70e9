#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// The unit's view of the bus telegrams: long frames 0x68 L L 0x68 C A <sub-telegrams>
// <checksum low, high> 0x16, each sub-telegram being code, length, tag, fields.

namespace code {
inline constexpr std::uint8_t Ping = 0x01;
inline constexpr std::uint8_t Password = 0x03;
inline constexpr std::uint8_t Logout = 0x04;
inline constexpr std::uint8_t BackupBlock = 0x11;
inline constexpr std::uint8_t RestoreBlock = 0x12;
inline constexpr std::uint8_t ReadPage = 0x21;
inline constexpr std::uint8_t WritePage = 0x23;
inline constexpr std::uint8_t OpenPage = 0x24;
inline constexpr std::uint8_t ReadPageNode = 0x26;
inline constexpr std::uint8_t WritePageNode = 0x27;
inline constexpr std::uint8_t ReadParam = 0x30;
inline constexpr std::uint8_t WriteParam = 0x32;
inline constexpr std::uint8_t WriteParamRam = 0x34;
inline constexpr std::uint8_t ReadEeprom = 0x45;
inline constexpr std::uint8_t WriteEeprom = 0x46;
inline constexpr std::uint8_t Refused = 0x50;
inline constexpr std::uint8_t ErrorBit = 0x80;
} // namespace code

namespace control {
inline constexpr std::uint8_t SendUserData = 0x43;    // request whose first job writes
inline constexpr std::uint8_t RequestUserData = 0x4A; // request whose first job reads
inline constexpr std::uint8_t Acknowledge = 0x00;
inline constexpr std::uint8_t NegativeAcknowledge = 0x01;
inline constexpr std::uint8_t UserData = 0x08;
inline constexpr std::uint8_t NoData = 0x09;
inline constexpr std::uint8_t LinkNotWorking = 0x0E;
inline constexpr std::uint8_t Primary = 0x40;
} // namespace control

inline constexpr std::uint8_t FrameStart = 0x68;
inline constexpr std::uint8_t FrameStop = 0x16;

struct Frame {
    std::uint8_t control = 0;
    std::uint8_t address = 0;
    Bytes payload; // the sub-telegrams: the L - 2 bytes after C and A
};

Bytes encodeFrame(std::uint8_t control, std::uint8_t address, std::span<const std::uint8_t> payload);

// Cuts long frames out of a byte stream that may hold noise, split frames or several frames
// at once. Bytes that cannot start or complete a valid frame come out as a rejected chunk
// with the reason, so that a transcript can show them.
class FrameScanner {
public:
    struct Item {
        Bytes raw;
        std::optional<Frame> frame; // empty: rejected
        std::string reason;
    };

    std::vector<Item> feed(std::span<const std::uint8_t> bytes);
    bool pending() const { return !m_buffer.empty(); }
    void clear() { m_buffer.clear(); }

private:
    Bytes m_buffer;
};

// How a unit codes parameter numbers and indexes: the Qen families in packed BCD, the Vut
// family in binary.
enum class Numbering { Bcd, Binary };

// One job of a request frame. Which fields mean something depends on the code; body holds
// the bytes after the tag exactly as sent.
struct SubRequest {
    std::uint8_t code = 0;
    std::uint8_t tag = 0;
    Bytes body;

    std::uint16_t word = 0;  // parameter number (as sent), page, EEPROM address, block offset
    std::uint8_t index = 0;  // parameter index (as sent)
    std::uint8_t field1 = 0; // page-node: first node field (the page); password: level high byte
    std::uint8_t field2 = 0; // page-node: second node field; password: level low byte
    std::uint16_t offset = 0;
    std::uint8_t count = 0;  // bytes wanted or carried (page node, EEPROM, image block)
    std::uint8_t status = 0; // backup block acknowledgement
    Bytes data;              // value, page, EEPROM or image bytes; the password

    std::string malformed; // why the unit refuses its shape, empty when it is well formed
    Numbering numbering = Numbering::Bcd;

    // The parameter number and index in decimal; -1 for a BCD nibble above 9.
    int parameterNumber() const;
    int parameterIndex() const;
};

// Splits the frame's payload into jobs. Nothing when a length byte runs past the payload
// (the frame as a whole is then unreadable); a job of a known code with the wrong size is
// returned with its reason in malformed.
std::optional<std::vector<SubRequest>> decodeRequests(std::span<const std::uint8_t> payload,
                                                      std::string *why = nullptr,
                                                      Numbering numbering = Numbering::Bcd);
Bytes encodeRequest(const SubRequest &request); // from code, tag and body
std::string describe(const SubRequest &request);

// One reply sub-telegram: code (bit 0x80 = error for this job), tag, and what follows the tag.
struct SubReply {
    std::uint8_t code = 0;
    std::uint8_t tag = 0;
    Bytes body;
    std::uint8_t declaredLength = 0; // 0: the true length (1 + body size)
};

Bytes encodeReplies(std::span<const SubReply> replies);
std::optional<std::vector<SubReply>> decodeReplies(std::span<const std::uint8_t> payload);
std::string describe(const SubReply &reply);

// Packed BCD as the PC codes parameter numbers and indexes; -1 for a nibble above 9.
int fromBcd(unsigned value);
unsigned toBcd(int value);

std::string hex(std::span<const std::uint8_t> bytes);

} // namespace sim
