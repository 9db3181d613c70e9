/*
 * Turns a descriptor into the 20-byte record of page 5, gives the byte size and data-page stride
 * used to place values, and looks up descriptors and reference numbers. Bytes 2, 3, 18 and 19 of a
 * record stay zero.
 */
#include "tests/sim/vut_model.h"

#include "tests/sim/memory_layout.h"

#include <algorithm>

namespace sim {

Bytes encode(const VutDescriptor &d)
{
    Bytes record(20, 0);
    // Type in the low five bits and resolution in the top three, e.g. type 2 with resolution 2
    // gives 0x42.
    record[0] = static_cast<std::uint8_t>((d.type & 0x1F) | d.resolution << 5);
    record[1] = static_cast<std::uint8_t>((d.unit & 0x1F) | d.ecode << 5);
    const Bytes min = lowFirst(static_cast<std::uint32_t>(d.min), 4);
    const Bytes max = lowFirst(static_cast<std::uint32_t>(d.max), 4);
    std::copy(min.begin(), min.end(), record.begin() + 4);
    std::copy(max.begin(), max.end(), record.begin() + 8);
    // Write level in the low nibble and read level in the high one.
    record[12] = static_cast<std::uint8_t>((d.writeLevel & 0x0F) | d.readLevel << 4);
    record[13] = d.filter;
    record[14] = d.count;
    record[15] = d.page;
    record[16] = static_cast<std::uint8_t>(d.offset & 0xFF);
    record[17] = static_cast<std::uint8_t>(d.offset >> 8);
    return record;
}

std::size_t vutValueSize(const VutDescriptor &d)
{
    switch (d.type) {
    case 2: case 3: case 6: case 8: case 9: case 17: case 23:
        return 2;
    case 4: case 7:
        return 4;
    case 11:
        return d.count;
    case 12: case 13:
        return 3;
    default:
        // Types 24 and up take no bytes; any other unlisted type, such as 5, takes one.
        return d.type >= 24 ? 0 : 1;
    }
}

std::size_t vutStride(const VutDescriptor &d)
{
    constexpr std::size_t HistoryEntry = 13;
    // The whole range 701 to 799 is treated as error-history fields.
    return d.number >= 701 && d.number <= 799 ? HistoryEntry : vutValueSize(d);
}

const VutDescriptor *VutModel::descriptor(int number) const
{
    const auto it = std::find_if(descriptors.begin(), descriptors.end(),
                                 [number](const VutDescriptor &d) { return d.number == number; });
    return it == descriptors.end() ? nullptr : &*it;
}

int VutModel::reference(int index) const
{
    // An index outside the table reads as 0, the same as an unused slot.
    return index >= 0 && std::size_t(index) < references.size() ? references[std::size_t(index)] : 0;
}

} // namespace sim
