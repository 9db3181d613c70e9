/*
 * Next cuts the page into consecutive chunks: length 500 gives 236, 236, then 28, counted 1, 2,
 * then 0 for the last.
 */
#include "device/vut/page_chunks.h"

#include <algorithm>

CPageChunks::Chunk CPageChunks::Next()
{
    Chunk chunk;
    chunk.offset = m_nOffset;
    chunk.length = std::clamp(m_nLength - m_nOffset, 0, ChunkSize);
    m_nOffset += chunk.length;
    chunk.last = Done();
    m_nCount = chunk.last ? 0 : m_nCount + 1;
    chunk.count = m_nCount;
    return chunk;
}
