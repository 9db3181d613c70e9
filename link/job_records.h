#pragma once

#include "platform/message.h"

#include <cstdint>

// The records in which the job interface hands a request to the job layer. Every value that
// decides what goes to the device travels with its complement, and the job layer refuses a
// record whose pair is broken.

// The job itself: node, flags, combine value, where its number goes, whom to tell.
struct AuftrDataStruct {
    std::uint8_t size = 35;
    std::uint8_t node = 0;
    std::uint8_t nodeInv = 0xFF;
    std::uint32_t flags = 0;
    std::uint32_t flagsInv = ~0u;
    std::uint32_t tsammel = 0;
    std::uint32_t tsammelInv = ~0u;
    std::uint32_t *key = nullptr;    // the job number goes here
    std::uint32_t *keyInv = nullptr; // and its complement here
    platform::WindowHandle wnd = platform::WindowHandle::None;
    platform::MessageId msg = 0;

    void Set(std::uint8_t n, std::uint32_t f, std::uint32_t combine);
    bool IsConsistent() const;
};

// The parameter block (number, data, length, index) or its complement block. For a result
// the data pointer is where the bytes go, and length comes back as the bytes delivered.
struct tParamBlock {
    std::uint8_t size = 15;
    std::uint16_t number = 0;
    std::uint8_t *data = nullptr;
    int length = 0;
    int index = 0;
};

// The page-node block (two node fields and an offset) or its complement block.
struct tNodeBlock {
    std::uint8_t size = 6;
    std::uint8_t field1 = 0;
    std::uint8_t field2 = 0;
    std::uint16_t offset = 0;
    std::uint8_t end = 0; // 0 in the block, 255 in the complement block
};

// A block and its complement block built from the same values.
void MakeParamBlocks(std::uint16_t number, const std::uint8_t *data, const std::uint8_t *dataInv, int length,
                     int index, tParamBlock &block, tParamBlock &inverse);
void MakeNodeBlocks(std::uint8_t field1, std::uint8_t field2, std::uint16_t offset, tNodeBlock &block,
                    tNodeBlock &inverse);
// The pairs agree (the data bytes are not compared here).
bool ParamBlocksAgree(const tParamBlock &block, const tParamBlock &inverse);
bool NodeBlocksAgree(const tNodeBlock &block, const tNodeBlock &inverse);

// A read parked behind a serialised read in flight, with the fields of its request.
struct ReqDataStruct {
    int typ = 0;
    std::uint32_t nAuftrag = 1;
    int para1 = 0;
    int para2 = 0;
    platform::WindowHandle wnd = platform::WindowHandle::None;
    platform::MessageId msg = 0;
    int bKey = 0;
    int nPriority = 0;
    int tsammel = 0;
    int nOff = 0;
    int nLen = 0;
    int nNode = 0;
    std::uint32_t ticket = 0;
};
