#pragma once

#include "device/qen/memory_chunks.h"
#include "device/string_b.h"

#include <cstdint>
#include <vector>

// The read of one parameter-information page of a Qen78 unit out of its memory, as the
// exchanges that change such a page read it again afterwards: the page's address at its
// directory entry, the page's head (its length is 14 bytes per record after a two-byte
// head), then the page in chunks of at most 30 bytes.
class CInfoPageRead {
public:
    static constexpr int RecordSize = 14;

    void Begin(std::uint16_t directory);
    // The memory read to make next.
    std::uint16_t Address() const { return m_nAddress; }
    std::uint16_t Length() const { return m_nLength; }
    // Takes the answer of that read: false when it is too short to go on with, or announces a
    // page beyond the unit's memory; Done() tells whether the page is complete.
    bool Take(const CStringB &bytes);
    bool Done() const { return m_Stage == Stage::Done; }
    bool AtPointer() const { return m_Stage == Stage::Pointer; }
    std::uint16_t PageAddress() const { return m_nPageAddress; }
    const CStringB &Page() const { return m_Page; }

private:
    enum class Stage { Pointer, Head, Data, Done };

    Stage m_Stage = Stage::Pointer;
    std::uint16_t m_nAddress = 0;
    std::uint16_t m_nLength = 0;
    std::uint16_t m_nPageAddress = 0;
    CMemoryChunks m_Chunks;
    CStringB m_Page;
};

// The records of a parameter-information page (after its two-byte head) as log lines of
// fourteen hexadecimal bytes; a last record one byte short is shown with a 00 for it.
std::vector<CStringB> InfoPageRecordLines(const CStringB &page);
