/*
 * Fills and checks the records that carry a request to the job layer. Set and the Make functions
 * write each value next to its bitwise complement. IsConsistent and the Agree functions accept a
 * record only when every pair still complements and the size bytes still hold their defaults.
 */
#include "link/job_records.h"

void AuftrDataStruct::Set(std::uint8_t n, std::uint32_t f, std::uint32_t combine)
{
    node = n;
    // The cast keeps the complement to eight bits: node 0x12 gives nodeInv 0xED, and IsConsistent
    // undoes it the same way.
    nodeInv = static_cast<std::uint8_t>(~n);
    flags = f;
    flagsInv = ~f;
    tsammel = combine;
    tsammelInv = ~combine;
}

bool AuftrDataStruct::IsConsistent() const
{
    // Besides the pairs, both key pointers must be non-null and must differ, so the job number and
    // its complement land in two separate places.
    return size == 35 && node == static_cast<std::uint8_t>(~nodeInv) && flags == ~flagsInv
        && tsammel == ~tsammelInv && key && keyInv && key != keyInv;
}

void MakeParamBlocks(std::uint16_t number, const std::uint8_t *data, const std::uint8_t *dataInv, int length,
                     int index, tParamBlock &block, tParamBlock &inverse)
{
    block.number = number;
    block.data = const_cast<std::uint8_t *>(data);
    block.length = length;
    block.index = index;
    inverse.number = static_cast<std::uint16_t>(~number);
    inverse.data = const_cast<std::uint8_t *>(dataInv);
    // Length and index are plain ints and are complemented without a cast, so length 4 gives -5.
    inverse.length = ~length;
    inverse.index = ~index;
}

void MakeNodeBlocks(std::uint8_t field1, std::uint8_t field2, std::uint16_t offset, tNodeBlock &block,
                    tNodeBlock &inverse)
{
    block.field1 = field1;
    block.field2 = field2;
    block.offset = offset;
    block.end = 0;
    inverse.field1 = static_cast<std::uint8_t>(~field1);
    inverse.field2 = static_cast<std::uint8_t>(~field2);
    inverse.offset = static_cast<std::uint16_t>(~offset);
    // The end bytes are fixed markers, 0 and 255, which NodeBlocksAgree requires exactly.
    inverse.end = 255;
}

bool ParamBlocksAgree(const tParamBlock &block, const tParamBlock &inverse)
{
    return block.size == 15 && inverse.size == 15 && block.number == static_cast<std::uint16_t>(~inverse.number)
        && block.length == ~inverse.length && block.index == ~inverse.index;
}

bool NodeBlocksAgree(const tNodeBlock &block, const tNodeBlock &inverse)
{
    return block.size == 6 && inverse.size == 6 && block.field1 == static_cast<std::uint8_t>(~inverse.field1)
        && block.field2 == static_cast<std::uint8_t>(~inverse.field2)
        && block.offset == static_cast<std::uint16_t>(~inverse.offset) && block.end == 0 && inverse.end == 255;
}
