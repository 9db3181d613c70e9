#pragma once

#include "tests/sim/telegram.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace sim {

// Builders for what a Qen unit keeps in its memory: the data image (blocks), the
// parameter-information pages, the min/max table, and the memory with its directory of
// pointers through which the program finds each part.

Bytes textBytes(std::string_view text, std::size_t width = 0, std::uint8_t pad = ' ');
Bytes lowFirst(std::uint32_t value, std::size_t bytes);

// A program-module page (86, 88) of a Qen78 unit, 56 bytes. Its reply puts two bytes before
// the page, so the fields that the program counts from the reply's start sit two lower here:
// identity (four numbers and a suffix, 255 for none), structure version, ASN text.
inline constexpr std::size_t ModuleIdentFirst = 2, ModuleIdentLast = 6;
inline constexpr std::size_t ModuleVersionFirst = 8;
inline constexpr std::size_t ModuleAsnFirst = 15, ModuleAsnLast = 30;
Bytes modulePage(std::array<std::uint8_t, 4> ident, std::uint8_t suffix, std::array<std::uint8_t, 2> version,
                 std::string_view asn);

// One block of the data image: the id byte, then the block text whose first byte is its
// own length; data is the rest of the text.
struct ImageBlock {
    std::uint8_t id = 0;
    Bytes data;
};
Bytes blockBytes(const ImageBlock &block);
// Two lead bytes (CR LF in the Qad stream), the total length (low byte first), the blocks.
Bytes buildImage(std::span<const ImageBlock> blocks, std::uint8_t lead0 = 0, std::uint8_t lead1 = 0);
// Offset of the id byte of the first block with that id, or -1.
int blockOffset(const Bytes &image, std::uint8_t id);

// A parameter-information record of the Qen78 family (14 bytes).
struct InfoRecord78 {
    int number = 0;
    std::uint8_t typeClass = 0;  // high nibble of byte 0
    std::uint8_t readLevel = 0;
    std::uint8_t writeLevel = 0;
    std::uint8_t elements = 1;
    std::uint8_t unit = 0;       // the unit's own unit code
    bool warm = false;
    bool first = false;
    std::uint8_t classCode = 0;  // two bits
    std::uint8_t edit = 0;
    std::uint8_t resolution = 0;
    std::uint8_t timeUnit = 0;
    std::uint8_t recordWord = 0;
    std::uint8_t offset = 0;     // 0xFF: a sum parameter
    std::uint16_t min = 0;
    std::uint16_t max = 0xFFFF;
};
Bytes encode(const InfoRecord78 &record);
Bytes infoPage78(int page, std::span<const InfoRecord78> records); // page, count, records

// A parameter-information record of the Qen family (12 bytes).
struct InfoRecordQen {
    int number = 0;
    std::uint8_t readLevel = 0;
    std::uint8_t writeLevel = 0;
    std::uint8_t elements = 1;
    std::uint8_t edit = 0;
    std::uint8_t limitIndex = 0; // 0xFF: a sum parameter
    std::uint8_t flags = 0;
};
Bytes encode(const InfoRecordQen &record);
Bytes infoPageQen(int page, std::span<const InfoRecordQen> records); // page, length, records

Bytes minMaxTable(std::span<const std::uint8_t> minimums, std::span<const std::uint8_t> maximums);

// Places parts one after the other behind the directory and writes their pointers.
class MemoryBuilder {
public:
    explicit MemoryBuilder(std::size_t size = 5000, std::uint16_t firstPart = 0x0100);
    std::uint16_t place(const Bytes &part);                      // answers its address
    std::uint16_t place(const Bytes &part, std::uint16_t directory);
    void pointer(std::uint16_t directory, std::uint16_t address); // low byte first
    void put(std::uint16_t address, const Bytes &bytes);
    std::uint16_t next() const { return m_next; }
    const Bytes &bytes() const { return m_memory; }

private:
    Bytes m_memory;
    std::uint16_t m_next;
};

namespace qen78_directory {
inline constexpr std::uint16_t MinMax = 150, Image = 154, Block12 = 156, PeriodicA = 176,
                               Block7 = 182, PeriodicB = 186, PeriodicC = 188, Page14 = 194,
                               Block16 = 198, Block17 = 200, Page19 = 202, Page20 = 204,
                               Page21 = 206, Page22 = 208, Block25 = 210;
}
namespace qen_directory {
inline constexpr std::uint16_t DeviceNumber = 7, MinMax = 22, Image = 26, BurnerId = 28,
                               PeriodicA = 48, Block7 = 54, PeriodicB = 58, PeriodicC = 60,
                               Page14 = 66;
}

struct Qen78Memory {
    Bytes image;                                   // pages 1 to 11 (buildImage)
    std::array<std::uint8_t, 3> periodic{4, 24, 18}; // blocks re-read periodically
    Bytes minMax, page14, block15, page19, page20, page21, page22;
    Bytes block7, block12, block16, block17, block25; // each as its head byte, length byte, rest
};
Bytes layOut(const Qen78Memory &memory, std::size_t size = 5000);

struct QenMemory {
    Bytes image;
    std::array<std::uint8_t, 3> periodic{4, 9, 10};
    Bytes minMax, page14, block15;
    Bytes block7Text; // length byte first; empty: the image's own block 7
    Bytes burnerId;
    Bytes deviceNumber; // two bytes at its fixed address
};
Bytes layOut(const QenMemory &memory, std::size_t size = 5000);

} // namespace sim
