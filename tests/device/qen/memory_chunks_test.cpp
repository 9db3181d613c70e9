// The chunks in which a range of a unit's memory is read.
#include "device/qen/memory_chunks.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Chunks = std::vector<std::pair<int, int>>;

// One row of the table: the range given to Begin and the (address, length) pairs expected from it,
// in order.
struct Range {
    const char *name;
    int address;
    int length;
    Chunks chunks; // empty: refused
    friend void PrintTo(const Range &r, std::ostream *os) { *os << r.name; }
};

class MemoryChunksTest : public ::testing::TestWithParam<Range> {};

TEST_P(MemoryChunksTest, ReadsTheRangeOnceInChunksOfThirty)
{
    const Range &r = GetParam();
    CMemoryChunks read;
    // For a refused range only Begin's false result is checked; Address and Length are not read.
    if (r.chunks.empty()) {
        EXPECT_FALSE(read.Begin(r.address, r.length));
        return;
    }
    ASSERT_TRUE(read.Begin(r.address, r.length));
    // The first chunk is current right after Begin, before any Next, so even the empty range
    // yields one pair, {0x100, 0}.
    Chunks got{{read.Address(), read.Length()}};
    // The size bound stops a Next that never returns false after one surplus chunk, so the
    // comparison fails instead of the test hanging.
    while (read.Next() && got.size() <= r.chunks.size())
        got.emplace_back(read.Address(), read.Length());
    EXPECT_EQ(got, r.chunks);
}

// Chunks step by 30: 0x100 plus 30 is 0x11E. A range may end exactly at 0x10000 (0xFFEE plus 18),
// but 0xFFFF plus 2 passes it and is refused.
INSTANTIATE_TEST_SUITE_P(
    Ranges, MemoryChunksTest,
    ::testing::Values(Range{"one", 0x100, 30, {{0x100, 30}}}, Range{"short", 0x100, 7, {{0x100, 7}}},
                      Range{"twoChunks", 0x100, 31, {{0x100, 30}, {0x11E, 1}}},
                      Range{"three", 0x100, 61, {{0x100, 30}, {0x11E, 30}, {0x13C, 1}}},
                      Range{"empty", 0x100, 0, {{0x100, 0}}},
                      Range{"upToTheEnd", 0xFFE2, 30, {{0xFFE2, 30}}},
                      Range{"lastChunkAtTheEnd", 0xFFD0, 48, {{0xFFD0, 30}, {0xFFEE, 18}}},
                      // A page at a damaged pointer would be read round from address 0 for ever.
                      Range{"beyondTheEnd", 0xFFE2, 72, {}}, Range{"oneBeyond", 0xFFFF, 2, {}},
                      Range{"negative", -1, 2, {}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
