#pragma once

#include <cstdint>

// A range of a Qen unit's memory read in chunks of at most 30 bytes, as one reply carries
// them. The unit's addresses are 16-bit: a range that reaches beyond its memory (a pointer or
// a length read from a damaged memory) is refused rather than read round from address 0 on.
class CMemoryChunks {
public:
    static constexpr int ChunkSize = 30;
    static constexpr int MemorySize = 0x10000;

    // The first chunk of length bytes from address; false for a range beyond the memory.
    bool Begin(int address, int length);
    // The chunk to read now.
    std::uint16_t Address() const { return static_cast<std::uint16_t>(m_nAddress); }
    std::uint16_t Length() const { return static_cast<std::uint16_t>(m_nLength); }
    // Moves to the chunk after the current one: false once the range is complete.
    bool Next();

private:
    int m_nEnd = 0;
    int m_nAddress = 0;
    int m_nLength = 0;
};
