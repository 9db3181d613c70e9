/*
 * Fills a CAutomatVut's page directory and page table from a simulated unit model, in the form an
 * all-pages read leaves them, so that tests can build parameter info and write unload files
 * without a link.
 */
#pragma once

// The pages of a simulated Vut unit, as the all-pages read leaves them in the device object.

#include "device/vut/automat_vut.h"

#include "tests/sim/unit_fixtures.h"

namespace vut_testing {

// Passes the length explicitly, so zero bytes inside a page are kept rather than ending the
// string.
inline CStringB ToBytes(const sim::Bytes &bytes)
{
    return CStringB(reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

inline void LoadPages(CAutomatVut &device, const sim::UnitModel &unit)
{
    // Each directory entry is two bytes, low byte first: the bytes 0x05 0x01 become 0x0105. An odd
    // trailing byte is ignored because the loop needs both bytes of a pair.
    const CStringB directory = ToBytes(unit.pageAsRead(CAutomatVut::PageDirectory));
    device.m_PageDir.clear();
    for (qsizetype at = 0; at + 1 < directory.size(); at += 2)
        device.m_PageDir.push_back(static_cast<std::uint16_t>(static_cast<std::uint8_t>(directory[at])
                                                              | (static_cast<std::uint8_t>(directory[at + 1]) << 8)));
    const int last = device.LastUnloadPage();
    // The table is sized last + 1 so that a page number indexes it directly. Slot 0 stays empty
    // and pages 1 to last are copied from the model.
    device.m_tPageData.assign(static_cast<std::size_t>(last + 1), CStringB());
    for (int page = 1; page <= last; ++page)
        device.m_tPageData[static_cast<std::size_t>(page)] = ToBytes(unit.pageAsRead(page));
}

} // namespace vut_testing
