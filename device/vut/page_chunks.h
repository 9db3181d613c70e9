#pragma once

#include <cstdint>

// How a unit's page is read: in chunks of at most 236 bytes (what one reply carries), one
// after the other from the start of the page. A page whose length is a multiple of 236 ends
// with its last full chunk; a page of length 0 needs none.
class CPageChunks {
public:
    static constexpr int ChunkSize = 236;

    explicit CPageChunks(int length = 0) : m_nLength(length) {}

    struct Chunk {
        int offset = 0;
        int length = 0;
        // Full chunks requested so far on the page; 0 for its last chunk.
        int count = 0;
        bool last = true;
    };
    bool Done() const { return m_nOffset >= m_nLength; }
    // The next chunk; once Done, a chunk of length 0.
    Chunk Next();
    int Length() const { return m_nLength; }

private:
    int m_nLength = 0;
    int m_nOffset = 0;
    int m_nCount = 0;
};
