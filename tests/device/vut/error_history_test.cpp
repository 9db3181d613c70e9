// The error history ring of page 13 and the phase names.
#include "tests/device/vut/vut_fixture.h"

namespace vut_testing {
namespace {

// Decodes the error history from a hand-built page of ten entries through GetErrorInfoAndMinIndex,
// and separately checks DecodeRAWValue, GetPhaseName and GetFixWidth. The fixture points the
// history reference at 701, installs descriptors for fields 701 to 709, and turns them into
// parameter info with GenerateParamInfo before filling the page. Every case starts from that full
// ring, with entry codes 1 to 10. The cases then check the order from the newest entry, the stop
// at an empty entry, and the refusals for a bad newest index, a short page or a missing field.
constexpr int Ring = 10;
// 2 + 4 + 3 + 1 + 6 + 2 + 2 + 1 + 1 = 22 bytes, which matches the offsets in Fields.
constexpr int EntrySize = 22;

class HistoryTest : public VutTest {
protected:
    HistoryTest()
    {
        SetReferences(device->m_tPageData, {{CAutomatVut::RefErrorHistory, 701}});
        SetDescriptorPages(device->m_tPageData, Fields(true));
        device->GenerateParamInfo();
        for (int e = 0; e < Ring; ++e)
            page += Entry(e, static_cast<std::uint8_t>(e + 1));
    }

    // The nine fields of an entry: code, two more numbers, a date, a byte, a text of six, two
    // words, two bytes.
    static std::vector<Rec> Fields(bool withLast)
    {
        // Only 701 carries the ring count of 10, and 705 carries a text count of 6. With withLast
        // false, 709 is dropped to build a descriptor set with a missing field.
        std::vector<Rec> fields = {
            {.number = 701, .type = 2, .count = Ring, .offset = 0},  {.number = 702, .type = 4, .offset = 2},
            {.number = 703, .type = 12, .offset = 6},                {.number = 704, .type = 5, .offset = 9},
            {.number = 705, .type = 11, .count = 6, .offset = 10},   {.number = 706, .type = 2, .offset = 16},
            {.number = 707, .type = 2, .offset = 18},                {.number = 708, .type = 5, .offset = 20},
            {.number = 709, .type = 5, .offset = 21},
        };
        if (!withLast)
            fields.pop_back();
        return fields;
    }

    // A code of 0 marks an entry empty, which is why the fixture uses e + 1. For example, entry 2
    // with code 3 holds word 3, long 1002, three bytes of 2, byte 42, "Text2!", words 2002 and
    // 3002, and bytes 52 and 62.
    static CStringB Entry(int e, std::uint8_t code)
    {
        CStringB entry;
        PutWord(entry, code);
        PutLong(entry, 1000 + e);
        entry += CStringB(3, static_cast<char>(e));
        entry += static_cast<char>(40 + e);
        entry += CStringB("Text") + static_cast<char>('0' + e) + '!';
        PutWord(entry, 2000 + e);
        PutWord(entry, 3000 + e);
        entry += static_cast<char>(50 + e);
        entry += static_cast<char>(60 + e);
        EXPECT_EQ(entry.size(), EntrySize);
        return entry;
    }

    // The indexes one column lists, in the order the history gives them.
    std::vector<int> Indexes(const tErrorHistory &history, int number) const
    {
        std::vector<int> indexes;
        for (const CParamData &value : history.Values)
            if (value.nParNr == number)
                indexes.push_back(value.nParIdx);
        return indexes;
    }

    CStringB page;
};

TEST_F(HistoryTest, AFullRingRunsFromTheNewestEntryBackToTheOldestInEveryColumn)
{
    tErrorHistory history;
    // With newest entry 3 in a full ring, each column runs 3 down to 0 and then wraps from 9 down
    // to 4, the oldest entry.
    ASSERT_TRUE(device->GetErrorInfoAndMinIndex(3, page, history));
    ASSERT_EQ(history.Infos.size(), 7u);
    // Only 701 to 707 are described, with one width per column, for example 24 for the text 705.
    // Column 708 gets no values.
    EXPECT_EQ(history.Words, (std::vector<std::uint32_t>{11, 14, 11, 11, 24, 14, 15}));
    const std::vector<int> expected = {3, 2, 1, 0, 9, 8, 7, 6, 5, 4};
    for (int column = 701; column <= 707; ++column)
        EXPECT_EQ(Indexes(history, column), expected) << column;
    EXPECT_TRUE(Indexes(history, 708).empty());
    // The values are the raw field bytes of their entry.
    for (const CParamData &value : history.Values) {
        if (value.nParNr == 705 && value.nParIdx == 2) {
            EXPECT_EQ(value.sValue, CStringB("Text2!"));
        }
        if (value.nParNr == 702 && value.nParIdx == 9) {
            // Field 702 of entry 9 is the four bytes starting at 9 * 22 + 2 = 200.
            EXPECT_EQ(value.sValue, page.mid(9 * EntrySize + 2, 4));
        }
        EXPECT_TRUE(value.IsConsistent());
    }
}

TEST_F(HistoryTest, AnEmptyEntryEndsEveryColumnBeforeIt)
{
    // Emptying entry 1 leaves only 3 and 2 in each column. Nothing older than an empty entry is
    // listed.
    page.replace(1 * EntrySize, EntrySize, Entry(1, 0));
    tErrorHistory history;
    ASSERT_TRUE(device->GetErrorInfoAndMinIndex(3, page, history));
    for (int column = 701; column <= 707; ++column)
        EXPECT_EQ(Indexes(history, column), (std::vector<int>{3, 2})) << column;
}

TEST_F(HistoryTest, AnEmptyNewestEntryLeavesTheHistoryEmpty)
{
    // An empty newest entry still yields the seven column infos, but no values.
    page.replace(3 * EntrySize, EntrySize, Entry(3, 0));
    tErrorHistory history;
    ASSERT_TRUE(device->GetErrorInfoAndMinIndex(3, page, history));
    EXPECT_EQ(history.Infos.size(), 7u);
    EXPECT_TRUE(history.Values.empty());
}

TEST_F(HistoryTest, AMissingFieldANewestOutsideTheRingOrAShortPageDecodeNothingFurther)
{
    tErrorHistory history;
    // The newest index has to lie inside the ring, so 10 and 0xFFFF fail. A page cut to five
    // entries, 110 bytes, also fails.
    EXPECT_FALSE(device->GetErrorInfoAndMinIndex(Ring, page, history));
    EXPECT_FALSE(device->GetErrorInfoAndMinIndex(0xFFFF, page, history));
    EXPECT_FALSE(device->GetErrorInfoAndMinIndex(3, page.left(5 * EntrySize), history));

    CAutomatVut lacking;
    lacking.m_tPageData = device->m_tPageData;
    SetDescriptorPages(lacking.m_tPageData, Fields(false));
    lacking.GenerateParamInfo();
    // Without 709 the decoder refuses and leaves the infos empty.
    EXPECT_FALSE(lacking.GetErrorInfoAndMinIndex(3, page, history));
    EXPECT_TRUE(history.Infos.empty());
}

TEST_F(VutTest, RawValuesTakeTheSizeOfTheirType)
{
    const CStringB source("ABCDEFGH");
    std::uint16_t position = 1;
    CStringB out;
    // Type 4 takes four bytes from position 1, "BCDE", and moves the position to 5. Type 11 takes
    // the count given, here three bytes, "FGH".
    ASSERT_TRUE(CAutomatVut::DecodeRAWValue(source, position, 0, out, 4));
    EXPECT_EQ(out, CStringB("BCDE"));
    EXPECT_EQ(position, 5);
    ASSERT_TRUE(CAutomatVut::DecodeRAWValue(source, position, 3, out, 11));
    EXPECT_EQ(out, CStringB("FGH"));
    // Types 17, 23 and 24 are refused. Type 11 with count 0 fails, and a two-byte type at position
    // 7 of eight bytes fails and leaves the position where it was.
    for (const std::uint8_t type : {17, 23, 24}) {
        position = 0;
        EXPECT_FALSE(CAutomatVut::DecodeRAWValue(source, position, 1, out, type)) << int(type);
    }
    position = 0;
    EXPECT_FALSE(CAutomatVut::DecodeRAWValue(source, position, 0, out, 11));
    position = 7;
    EXPECT_FALSE(CAutomatVut::DecodeRAWValue(source, position, 0, out, 2));
    EXPECT_EQ(position, 7);
}

TEST_F(VutTest, PhaseNamesAndColumnWidths)
{
    // Unnamed phases such as 45, 91 and -1 give an empty name.
    const std::vector<std::pair<int, const char *>> names = {
        {0, "E_PM_LOCKOUT"}, {12, "E_PM_STANDBY"}, {45, ""}, {60, "E_PM_OPERATION"}, {79, "E_PM_HOMING_2"},
        {90, "E_PM_LACK_OF_GAS"}, {91, ""}, {-1, ""},
    };
    for (const auto &[phase, name] : names)
        EXPECT_EQ(device->GetPhaseName(phase), CStringB(name)) << phase;
    // Each number has a fixed width, and 700 and 710, on either side of the history fields, give
    // 10.
    const std::vector<std::pair<int, int>> widths = {{700, 10}, {701, 11}, {702, 14}, {705, 24},
                                                     {707, 15}, {708, 13}, {709, 9},  {710, 10}};
    for (const auto &[number, width] : widths)
        EXPECT_EQ(CAutomatVut::GetFixWidth(number), width) << number;
}

} // namespace
} // namespace vut_testing
