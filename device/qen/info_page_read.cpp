#include "device/qen/info_page_read.h"

#include "link/seq_log.h"

#include <algorithm>

void CInfoPageRead::Begin(std::uint16_t directory)
{
    m_Stage = Stage::Pointer;
    m_nAddress = directory;
    m_nLength = 2;
    m_Page.clear();
}

bool CInfoPageRead::Take(const CStringB &bytes)
{
    const auto byte = [&bytes](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    switch (m_Stage) {
    case Stage::Pointer:
        if (bytes.size() < 2)
            return false;
        m_nPageAddress = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
        m_Stage = Stage::Head;
        m_nAddress = m_nPageAddress;
        m_nLength = 2;
        return true;
    case Stage::Head:
        if (bytes.size() < 2)
            return false;
        m_nPageLength = static_cast<std::uint16_t>(RecordSize * byte(1) + 2);
        m_Stage = Stage::Data;
        m_Page.clear();
        m_nAddress = m_nPageAddress;
        m_nLength = static_cast<std::uint16_t>(std::min<int>(m_nPageLength, ChunkSize));
        return true;
    case Stage::Data:
        if (bytes.size() != m_nLength)
            return false;
        m_Page += bytes;
        NextChunk();
        return true;
    case Stage::Done:
        return false;
    }
    return false;
}

void CInfoPageRead::NextChunk()
{
    const int end = m_nPageAddress + m_nPageLength;
    if (m_nAddress + m_nLength >= end) {
        m_Stage = Stage::Done;
        return;
    }
    m_nAddress = static_cast<std::uint16_t>(m_nAddress + ChunkSize);
    m_nLength = static_cast<std::uint16_t>(std::min(end - m_nAddress, ChunkSize));
}

std::vector<CStringB> CInfoPageRead::RecordLines() const
{
    std::vector<CStringB> lines;
    for (qsizetype at = 2; at + RecordSize <= m_Page.size(); at += RecordSize) {
        CStringB line;
        for (int i = 0; i < RecordSize; ++i)
            line += hul::Format(i == 0 ? "%.2X" : " %.2X", static_cast<unsigned>(static_cast<std::uint8_t>(m_Page[at + i])));
        lines.push_back(line);
    }
    return lines;
}
