/*
 * Walks a memory range in chunks: Begin sets the first one, and Next steps by 30 and trims the
 * last, so 100+70 gives 100/30, 130/30, 160/10.
 */
#include "device/qen/memory_chunks.h"

#include <algorithm>

bool CMemoryChunks::Begin(int address, int length)
{
    if (address < 0 || length < 0 || address + length > MemorySize)
        return false;
    m_nEnd = address + length;
    m_nAddress = address;
    m_nLength = std::min(length, ChunkSize);
    return true;
}

bool CMemoryChunks::Next()
{
    if (m_nAddress + m_nLength >= m_nEnd)
        return false;
    m_nAddress += ChunkSize;
    m_nLength = std::min(m_nEnd - m_nAddress, ChunkSize);
    return true;
}
