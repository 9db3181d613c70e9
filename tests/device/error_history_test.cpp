#include "tests/device/image_fixture.h"

namespace {

using testing_support::Bytes;
using testing_support::ImageTest;

using ErrorHistoryTest = ImageTest;

// Block 10 with n six-byte entries; entry k's byte 8 (stored byte 5) is codes[k], the
// others 0x10 + 6 k + position.
std::vector<std::uint8_t> History10(int writePos, const std::vector<int> &codes)
{
    std::vector<std::uint8_t> data{static_cast<std::uint8_t>(codes.size()), static_cast<std::uint8_t>(writePos)};
    for (std::size_t k = 0; k < codes.size(); ++k) {
        for (int i = 3; i <= 7; ++i)
            data.push_back(static_cast<std::uint8_t>(0x10 + 6 * k + i));
        data.push_back(static_cast<std::uint8_t>(codes[k]));
    }
    return data;
}

std::vector<int> IndexesOf(const tErrorHistory &h, int number)
{
    std::vector<int> indexes;
    for (const CParamData &d : h.Values) {
        if (d.nParNr == number)
            indexes.push_back(d.nParIdx);
    }
    return indexes;
}

TEST_F(ErrorHistoryTest, QenRingIsWalkedNewestFirst)
{
    Load(block_family::Qen, {{4, {1, 2, 3, 4, 5, 6, 7}},
                             {9, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 42, 12, 13}},
                             {10, History10(0, {11, 12, 13, 14, 15})}});
    tErrorHistory h;
    ASSERT_TRUE(m_data.GetErrorHistoryInfos(&h));
    ASSERT_EQ(h.Infos.size(), 2u);
    EXPECT_EQ(h.Infos[1].nParNr, 762);
    EXPECT_EQ(h.Words, std::vector<std::uint32_t>({24, 24}));
    // The current value first (index 0), then positions 4, 3, 2, 1, 0.
    EXPECT_EQ(IndexesOf(h, 761), std::vector<int>({0, 4, 3, 2, 1, 0}));
    EXPECT_EQ(h.Values[0].sValue, Bytes({42}));
    EXPECT_EQ(h.Values[1].sValue, Bytes({15}));
    // 762: stored bytes 4, 3, 2 of the entry (data bytes 5, 6, 7) and a zero.
    const CParamData &current762 = h.Values[6];
    EXPECT_EQ(current762.nParNr, 762);
    EXPECT_EQ(current762.sValue, Bytes({1, 2, 3, 0}));
    EXPECT_EQ(h.Values[7].sValue, Bytes({0x10 + 24 + 5, 0x10 + 24 + 6, 0x10 + 24 + 7, 0}));
    for (const CParamData &d : h.Values)
        EXPECT_TRUE(d.IsConsistent());
}

TEST_F(ErrorHistoryTest, WalkStopsAtTheFirstUnusedEntry)
{
    Load(block_family::Qen, {{9, std::vector<std::uint8_t>(13, 0)}, {10, History10(3, {11, 0, 13, 14, 15})}});
    tErrorHistory h;
    ASSERT_TRUE(m_data.GetErrorHistoryInfos(&h));
    EXPECT_EQ(IndexesOf(h, 761), std::vector<int>({0, 2}));
    EXPECT_EQ(h.Values[0].sValue, ""); // a current byte of 0 is an empty value
}

TEST_F(ErrorHistoryTest, FullRingWithTheWritePositionAtItsEndEnds)
{
    // A write position equal to the count: every entry once, newest first, then the walk ends.
    Load(block_family::Qen, {{10, History10(3, {11, 12, 13})}});
    tErrorHistory h;
    ASSERT_TRUE(m_data.GetErrorHistoryInfos(&h));
    EXPECT_EQ(IndexesOf(h, 761), std::vector<int>({0, 2, 1, 0}));
}

TEST_F(ErrorHistoryTest, WritePositionBeyondTheRingIsRefused)
{
    Load(block_family::Qen, {{10, History10(4, {11, 12, 13})}});
    tErrorHistory h;
    EXPECT_FALSE(m_data.GetErrorHistoryInfos(&h));
    EXPECT_TRUE(h.Values.empty());
}

TEST_F(ErrorHistoryTest, Qen78FixtureHistoryFromBlock18)
{
    // The unit flashes fault 1: the current entry holds its performance value and phase.
    Load(block_family::Qen78, sim::qen78ImageBlocks("Qen78 SIM", 1));
    tErrorHistory h;
    ASSERT_TRUE(m_data.GetErrorHistoryInfos(&h));
    ASSERT_EQ(h.Infos.size(), 4u);
    EXPECT_EQ(IndexesOf(h, 761), std::vector<int>({0, 1, 0}));
    EXPECT_EQ(IndexesOf(h, 764), std::vector<int>({0, 1, 0}));
    // 763 current: PerformanceValue of block 24; history: stored byte 13 of each entry.
    EXPECT_EQ(h.Values[6].nParNr, 763);
    EXPECT_EQ(h.Values[6].sValue, Bytes({55}));
    EXPECT_EQ(h.Values[7].sValue, Bytes({0x6D}));
}

TEST_F(ErrorHistoryTest, EmptyOrMissingHistory)
{
    tErrorHistory h;
    EXPECT_FALSE(m_data.GetErrorHistoryInfos(&h));
    Load(block_family::Qen, {{9, std::vector<std::uint8_t>(13, 1)}, {10, {0, 0}}});
    EXPECT_TRUE(m_data.GetErrorHistoryInfos(&h));
    EXPECT_TRUE(h.Infos.empty());
    // The descriptor of a family without a table cannot be found.
    CBlockData other;
    other.SetDeviceType(0);
    other.SetRawData(testing_support::Image({{10, History10(0, {1})}}));
    EXPECT_FALSE(other.GetErrorHistoryInfos(&h));
}

} // namespace
