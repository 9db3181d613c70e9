/*
 * Reads an info page from device memory in stages, with the caller doing each read. Begin sets a
 * 2-byte read at the directory address. Take consumes each answer and sets m_nAddress and
 * m_nLength for the next read. The pointer gives the page address, the head sizes the page and
 * starts the chunk reader, and the data stage appends chunks until the last one.
 * InfoPageRecordLines turns a page into hex lines, one per record.
 */
#include "device/qen/info_page_read.h"

#include "link/seq_log.h"

void CInfoPageRead::Begin(std::uint16_t directory)
{
    m_Stage = Stage::Pointer;
    m_nAddress = directory;
    m_nLength = 2;
    m_Page.clear();
}

// Returns false for a short or wrongly sized answer, and for any answer after Done.
bool CInfoPageRead::Take(const CStringB &bytes)
{
    const auto byte = [&bytes](int i) { return static_cast<std::uint8_t>(bytes[i]); };
    switch (m_Stage) {
    case Stage::Pointer:
        if (bytes.size() < 2)
            return false;
        // Little endian: bytes 0x34 then 0x12 give address 0x1234.
        m_nPageAddress = static_cast<std::uint16_t>(byte(0) | byte(1) << 8);
        m_Stage = Stage::Head;
        m_nAddress = m_nPageAddress;
        m_nLength = 2;
        return true;
    case Stage::Head:
        // The page is RecordSize bytes for each record counted by the second head byte, plus the 2
        // head bytes. For example, a count of 3 gives 3 * RecordSize + 2.
        if (bytes.size() < 2 || !m_Chunks.Begin(m_nPageAddress, RecordSize * byte(1) + 2))
            return false;
        m_Stage = Stage::Data;
        m_Page.clear();
        m_nAddress = m_Chunks.Address();
        m_nLength = m_Chunks.Length();
        return true;
    case Stage::Data:
        // Each chunk must be exactly the length that was asked for.
        if (bytes.size() != m_nLength)
            return false;
        m_Page += bytes;
        if (!m_Chunks.Next()) {
            m_Stage = Stage::Done;
            return true;
        }
        m_nAddress = m_Chunks.Address();
        m_nLength = m_Chunks.Length();
        return true;
    case Stage::Done:
        return false;
    }
    return false;
}

std::vector<CStringB> InfoPageRecordLines(const CStringB &page)
{
    constexpr int RecordSize = CInfoPageRead::RecordSize;
    const auto byte = [&page](qsizetype i) { return i < page.size() ? static_cast<std::uint8_t>(page[i]) : 0u; };
    std::vector<CStringB> lines;
    // Records start after the 2 head bytes. The loop also accepts a last record one byte short,
    // whose missing byte byte() prints as 00.
    for (qsizetype at = 2; at + RecordSize <= page.size() + 1; at += RecordSize) {
        CStringB line;
        for (int i = 0; i < RecordSize; ++i)
            line += hul::Format(i == 0 ? "%.2X" : " %.2X", static_cast<unsigned>(byte(at + i)));
        lines.push_back(line);
    }
    return lines;
}
