/*
 * Builds the byte images a simulated Qen or Qen78 unit keeps in memory: padded text, module pages,
 * the block-structured data image, parameter-information pages, the min/max table, and the whole
 * memory with a directory of two-byte pointers. MemoryBuilder keeps a cursor that starts at
 * firstPart and moves past each placed part. place writes the part at the cursor and, when given a
 * directory slot, stores the part's address there low byte first. The two layOut functions check
 * the parts, then place them in a fixed order, so each address depends on the sizes of every part
 * placed before it.
 */
#include "tests/sim/memory_layout.h"

#include <algorithm>
#include <stdexcept>

namespace sim {
namespace {

std::uint8_t byte(unsigned v) { return static_cast<std::uint8_t>(v & 0xFF); }

// Writes the value toBcd gives into bytes 5 and 6, low byte first; both record encodings keep the
// number there.
void setBcdNumber(Bytes &record, int number)
{
    const unsigned bcd = toBcd(number);
    record[5] = byte(bcd);
    record[6] = byte(bcd >> 8);
}

// A part with a head of two bytes whose second one the program turns into its length.
void requirePart(const Bytes &part, const char *what)
{
    // The layOut functions call this for every part before placing any, so a short part throws
    // before memory is touched.
    if (part.size() < 2)
        throw std::invalid_argument(std::string("memory part too short: ") + what);
}

// The image part starts two bytes before the image; its length word is image bytes 2, 3.
// The periodic pointers lead to blocks inside it.
void placeImage(MemoryBuilder &memory, const Bytes &image, std::uint16_t directory,
                std::span<const std::uint8_t> periodicIds,
                std::array<std::uint16_t, 3> periodicDirectory)
{
    // Two zero bytes precede the image, so the image starts two past the placed address, and each
    // periodic pointer is that start plus the block's offset. With the part at 0x0100 and block 4
    // at offset 4, the pointer reads 0x0106.
    Bytes part{0x00, 0x00};
    part.insert(part.end(), image.begin(), image.end());
    const auto imageAt = static_cast<std::uint16_t>(memory.place(part, directory) + 2);
    for (std::size_t i = 0; i < periodicIds.size(); ++i) {
        const int at = blockOffset(image, periodicIds[i]);
        // Throws on the first periodic id the image lacks; pointers for the earlier ids are
        // already written by then.
        if (at < 0)
            throw std::invalid_argument("image lacks periodic block "
                                        + std::to_string(periodicIds[i]));
        memory.pointer(periodicDirectory[i], static_cast<std::uint16_t>(imageAt + at));
    }
}

// Block 15 follows page 14 behind one spare byte.
void placePage14(MemoryBuilder &memory, const Bytes &page14, const Bytes &block15,
                 std::uint16_t directory)
{
    // Only page 14 gets a directory pointer; block 15 is reached by its position after the spare
    // byte.
    memory.place(page14, directory);
    memory.place(Bytes{0x00});
    memory.place(block15);
}

} // namespace

Bytes textBytes(std::string_view text, std::size_t width, std::uint8_t pad)
{
    // Text longer than width is kept whole, not cut; shorter text is padded up to width.
    // modulePage does its own cutting before calling this.
    Bytes bytes(text.begin(), text.end());
    if (bytes.size() < width)
        bytes.resize(width, pad);
    return bytes;
}

Bytes modulePage(std::array<std::uint8_t, 4> ident, std::uint8_t suffix, std::array<std::uint8_t, 2> version,
                 std::string_view asn)
{
    Bytes page(56, 0);
    std::copy(ident.begin(), ident.end(), page.begin() + ModuleIdentFirst);
    page[ModuleIdentLast] = suffix;
    std::copy(version.begin(), version.end(), page.begin() + ModuleVersionFirst);
    // The ASN text is cut to the 16 bytes from ModuleAsnFirst to ModuleAsnLast and padded with
    // spaces, so it never spills past that field.
    const Bytes text = textBytes(asn.substr(0, ModuleAsnLast - ModuleAsnFirst + 1), ModuleAsnLast - ModuleAsnFirst + 1);
    std::copy(text.begin(), text.end(), page.begin() + ModuleAsnFirst);
    return page;
}

Bytes lowFirst(std::uint32_t value, std::size_t bytes)
{
    Bytes out;
    // Low byte first: lowFirst(0x1234, 2) gives 34 12.
    for (std::size_t i = 0; i < bytes; ++i)
        out.push_back(byte(value >> (8 * i)));
    return out;
}

Bytes blockBytes(const ImageBlock &block)
{
    // The length byte counts itself plus the data, so a block with three data bytes is the id, 4,
    // then the data. blockOffset steps by this value plus one.
    Bytes bytes{block.id, static_cast<std::uint8_t>(block.data.size() + 1)};
    bytes.insert(bytes.end(), block.data.begin(), block.data.end());
    return bytes;
}

Bytes buildImage(std::span<const ImageBlock> blocks, std::uint8_t lead0, std::uint8_t lead1)
{
    Bytes image{lead0, lead1, 0, 0};
    for (const ImageBlock &b : blocks) {
        const Bytes bytes = blockBytes(b);
        image.insert(image.end(), bytes.begin(), bytes.end());
    }
    // Bytes 2 and 3 are filled last with the total length, including the four head bytes. An image
    // holding one block with 3 data bytes is 4 + 5 = 9 bytes, so they read 09 00.
    image[2] = byte(image.size());
    image[3] = byte(image.size() >> 8);
    return image;
}

int blockOffset(const Bytes &image, std::uint8_t id)
{
    // Walks from the first block behind the four head bytes, each step jumping over the id byte
    // plus the length byte's value. The walk stops once fewer than two bytes remain.
    for (std::size_t at = 4; at + 1 < image.size(); at += 1u + image[at + 1])
        if (image[at] == id)
            return static_cast<int>(at);
    return -1;
}

Bytes encode(const InfoRecord78 &r)
{
    Bytes record(14, 0);
    // Fields that share a byte are packed by nibble: the first is shifted into the high nibble,
    // the second masked to the low one, and byte() drops anything above eight bits. A readLevel of
    // 0x12 ends up as 0x2.
    record[0] = byte(r.typeClass << 4);
    record[1] = byte(r.readLevel << 4 | (r.writeLevel & 0xF));
    record[2] = byte(r.elements << 4 | (r.unit & 0xF));
    // Byte 3 holds warm in bit 7, first in bit 6, the two class bits in bits 5 and 4, and edit in
    // the low nibble.
    record[3] = byte((r.warm ? 0x80 : 0) | (r.first ? 0x40 : 0) | (r.classCode & 3) << 4
                     | (r.edit & 0xF));
    record[4] = byte(r.resolution << 4 | (r.timeUnit & 0xF));
    setBcdNumber(record, r.number);
    record[7] = r.recordWord;
    record[8] = r.offset;
    // The limits go low byte first, so a max of 0xFFFF fills bytes 11 and 12 with FF; byte 13
    // stays zero.
    record[9] = byte(r.min);
    record[10] = byte(r.min >> 8);
    record[11] = byte(r.max);
    record[12] = byte(r.max >> 8);
    return record;
}

Bytes infoPage78(int page, std::span<const InfoRecord78> records)
{
    // The second byte is the record count, whereas infoPageQen stores a byte length there.
    Bytes bytes{byte(unsigned(page)), byte(records.size())};
    for (const InfoRecord78 &r : records) {
        const Bytes record = encode(r);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    return bytes;
}

Bytes encode(const InfoRecordQen &r)
{
    // Bytes 0, 2, 7, 8 and 11 stay zero.
    Bytes record(12, 0);
    record[1] = byte(r.readLevel << 4 | (r.writeLevel & 0xF));
    record[3] = r.elements;
    record[4] = r.edit;
    setBcdNumber(record, r.number);
    record[9] = r.limitIndex;
    record[10] = r.flags;
    return record;
}

Bytes infoPageQen(int page, std::span<const InfoRecordQen> records)
{
    Bytes bytes{byte(unsigned(page)), 0};
    for (const InfoRecordQen &r : records) {
        const Bytes record = encode(r);
        bytes.insert(bytes.end(), record.begin(), record.end());
    }
    // The length byte is the whole page size, head included, so a page of two records reads 2 + 24
    // = 26.
    bytes[1] = byte(bytes.size());
    return bytes;
}

Bytes minMaxTable(std::span<const std::uint8_t> minimums, std::span<const std::uint8_t> maximums)
{
    Bytes bytes{byte(minimums.size()), byte(maximums.size())};
    bytes.insert(bytes.end(), minimums.begin(), minimums.end());
    bytes.insert(bytes.end(), maximums.begin(), maximums.end());
    return bytes;
}

// Memory starts zeroed, and parts go upward from firstPart. Both directories and the Qen device
// number sit below the default 0x0100.
MemoryBuilder::MemoryBuilder(std::size_t size, std::uint16_t firstPart)
    : m_memory(size, 0)
    , m_next(firstPart)
{
}

std::uint16_t MemoryBuilder::place(const Bytes &part)
{
    const std::uint16_t at = m_next;
    put(at, part);
    m_next = static_cast<std::uint16_t>(at + part.size());
    return at;
}

std::uint16_t MemoryBuilder::place(const Bytes &part, std::uint16_t directory)
{
    const std::uint16_t at = place(part);
    pointer(directory, at);
    return at;
}

void MemoryBuilder::pointer(std::uint16_t directory, std::uint16_t address)
{
    put(directory, lowFirst(address, 2));
}

void MemoryBuilder::put(std::uint16_t address, const Bytes &bytes)
{
    // The whole range is checked before copying, so a part that would run past the end writes
    // nothing.
    if (address + bytes.size() > m_memory.size())
        throw std::length_error("memory part beyond the end of the unit's memory");
    std::copy(bytes.begin(), bytes.end(), m_memory.begin() + address);
}

Bytes layOut(const Qen78Memory &m, std::size_t size)
{
    using namespace qen78_directory;
    for (const Bytes *part : {&m.minMax, &m.page14, &m.block15, &m.page19, &m.page20, &m.page21,
                              &m.page22, &m.block7, &m.block12, &m.block16, &m.block17,
                              &m.block25})
        requirePart(*part, "Qen78");
    MemoryBuilder memory(size);
    // The image goes first, so it begins at firstPart + 2, and each later place follows the parts
    // before it in this order.
    placeImage(memory, m.image, Image, m.periodic, {PeriodicA, PeriodicB, PeriodicC});
    memory.place(m.minMax, MinMax);
    placePage14(memory, m.page14, m.block15, Page14);
    memory.place(m.page19, Page19);
    memory.place(m.page20, Page20);
    memory.place(m.page21, Page21);
    memory.place(m.page22, Page22);
    memory.place(m.block7, Block7);
    memory.place(m.block12, Block12);
    memory.place(m.block16, Block16);
    memory.place(m.block17, Block17);
    memory.place(m.block25, Block25);
    return memory.bytes();
}

Bytes layOut(const QenMemory &m, std::size_t size)
{
    using namespace qen_directory;
    for (const Bytes *part : {&m.minMax, &m.page14, &m.block15})
        requirePart(*part, "Qen");
    MemoryBuilder memory(size);
    // Taken before the image is placed, this is where the image itself will begin, two past the
    // cursor; block 7's pointer may lead into it.
    const auto imageAt = static_cast<std::uint16_t>(memory.next() + 2);
    placeImage(memory, m.image, Image, m.periodic, {PeriodicA, PeriodicB, PeriodicC});
    memory.place(m.minMax, MinMax);
    placePage14(memory, m.page14, m.block15, Page14);
    // The burner ID starts two bytes behind its pointer, the block-7 text one byte behind.
    Bytes burner{0x00, static_cast<std::uint8_t>(m.burnerId.size())};
    burner.insert(burner.end(), m.burnerId.begin(), m.burnerId.end());
    memory.place(burner, BurnerId);
    // With no separate text, block 7's pointer leads to the image's own block 7. Otherwise a new
    // part of 0x07 followed by the text is placed and pointed at.
    if (m.block7Text.empty()) {
        // The block of the image itself, as the unit keeps it.
        const int at = blockOffset(m.image, 7);
        if (at < 0)
            throw std::invalid_argument("Qen image lacks block 7");
        memory.pointer(Block7, static_cast<std::uint16_t>(imageAt + at));
    } else {
        Bytes block7{0x07};
        block7.insert(block7.end(), m.block7Text.begin(), m.block7Text.end());
        memory.place(block7, Block7);
    }
    // The device number is written at its fixed address with no pointer, and put throws if it
    // would pass the end of memory.
    memory.put(DeviceNumber, m.deviceNumber);
    return memory.bytes();
}

} // namespace sim
