/*
 * Tests the per-family parameter tables and the CParameters dispatcher, which picks a table from
 * the device type and sub-kind set on it. One parameterised case per lookup lists the expected
 * descriptor fields. A miss must leave the caller's entry as it was. Further tests show that a row
 * without a range keeps the range of the previous lookup into the same entry, which row of 164
 * carries the warm state bit, and the fixed code, flag and unit lookups.
 */
#include "device/parameter_tables.h"
#include "device/parameters.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(ParameterTablesTest, TablesHoldTheirNumbersOnceEach)
{
    // Each table throws at construction when a number is listed twice.
    EXPECT_EQ(CParameterInfo78().NumberCount(), 140u);
    EXPECT_EQ(CParameterInfoBase().NumberCount(), 65u);
}

// One lookup: family byte, sub-kind, number and whether it is found. The remaining fields are the
// expected descriptor values, checked only on a hit; held is the expected cFlag.
struct Lookup {
    std::uint8_t family;
    std::uint8_t subKind;
    int number;
    bool found;
    int count = 0;
    int page = 0;
    int type = 0;
    int edit = 0;
    int passWr = 0;
    int passRd = 0;
    int min = 0;
    int max = 0;
    int held = 0;
};

class ParameterLookupTest : public ::testing::TestWithParam<Lookup> {};

TEST_P(ParameterLookupTest, DispatchesToTheFamilyTable)
{
    const Lookup &c = GetParam();
    CParameters parameters;
    parameters.SetDeviceType(c.family);
    parameters.SetSubKind(c.subKind);
    CParamInfoValue entry;
    entry.data.sValue = "old";
    ASSERT_EQ(parameters.GetParamInfo(entry, c.number), c.found);
    if (!c.found) {
        // A miss leaves nParNr at -1 and the old value "old", so an entry can be reused after a
        // failed lookup.
        EXPECT_EQ(entry.info.nParNr, -1);
        EXPECT_EQ(entry.data.sValue, "old");
        return;
    }
    // A hit writes the number into the descriptor number, the offset and the data number, and
    // empties the value.
    EXPECT_EQ(entry.info.nParNr, c.number);
    EXPECT_EQ(entry.info.nOffset, c.number);
    EXPECT_EQ(entry.data.nParNr, c.number);
    EXPECT_EQ(entry.info.cElements, c.count);
    EXPECT_EQ(entry.info.nPage, c.page);
    EXPECT_EQ(entry.info.cType, c.type);
    EXPECT_EQ(entry.info.cEdit, c.edit);
    EXPECT_EQ(entry.info.cPassWr, c.passWr);
    EXPECT_EQ(entry.info.cPassRd, c.passRd);
    EXPECT_EQ(entry.info.GetMin(), c.min);
    EXPECT_EQ(entry.info.GetMax(), c.max);
    EXPECT_EQ(entry.cFlag, c.held);
    EXPECT_TRUE(entry.data.sValue.isEmpty());
}

// Families 0, 1 and 5 find nothing, even for numbers that other families hold. Family 99 answers
// 961 like family 3, but not 903.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterLookupTest,
    ::testing::Values(
        Lookup{2, 0, 978, true, 14, 0, 5, 0, 5, 4, 0, 255, 1},
        Lookup{2, 0, 657, false},
        Lookup{3, 0, 961, true, 1, 0, 0, 0, 5, 0, 0, 255, 1},
        Lookup{4, 0, 982, true, 180, 18, 5, 0, 5, 4, 0, 255, 1},
        Lookup{4, 0, 124, false},
        Lookup{4, 0, 226, true, 1, 7, 18, 0, 3, 2, 0, 255, 0},
        Lookup{4, 0, 228, false},
        Lookup{4, 0, 112, true, 1, 0, 7, 0, 5, 0, 0, -1, 0},
        Lookup{4, 0, 46, true, 1, 0, 0, 1, 5, 0, 105, 195, 0},
        // A Qad unit is never written: the edit code comes back 0.
        Lookup{99, 4, 164, true, 1, 4, 4, 0, 2, 0, 0, 999999, 0},
        Lookup{99, 0, 903, false},
        Lookup{99, 0, 961, true, 1, 0, 0, 0, 5, 0, 0, 255, 1},
        Lookup{0, 0, 961, false},
        Lookup{1, 0, 41, false},
        Lookup{5, 0, 978, false}));

TEST(ParameterTablesTest, RowsWithoutRangeKeepTheRangeOfTheLookupBefore)
{
    CParameterInfoBase qen;
    CParamInfoValue entry;
    // Both lookups go into the same entry. The row of 42 sets no range, so the bounds left by 103
    // stay: 0 to 0 from the Qen table.
    ASSERT_TRUE(qen.GetParamInfo(entry, 103));
    ASSERT_TRUE(qen.GetParamInfo(entry, 42));
    EXPECT_EQ(entry.info.GetMin(), 0);
    EXPECT_EQ(entry.info.GetMax(), 0);

    CParameterInfo78 qen78;
    CParamInfoValue other;
    ASSERT_TRUE(qen78.GetParamInfo(other, 103));
    ASSERT_TRUE(qen78.GetParamInfo(other, 42));
    EXPECT_EQ(other.info.GetMin(), 0);
    // From the Qen78 table the range of 103, 0 to 25443, stays behind, while 42's own element
    // count of 5 is still written.
    EXPECT_EQ(other.info.GetMax(), 25443);
    EXPECT_EQ(other.info.cElements, 5);
}

TEST(ParameterTablesTest, OnlyTheQen78RowOf164IsWarm)
{
    CParamInfoValue entry;
    ASSERT_TRUE(CParameterInfo78().GetParamInfo(entry, 164));
    // Only the Qen78 row sets the warm state bit; the Qen row of the same number leaves it clear.
    EXPECT_EQ(entry.info.cState & CParamInfo::StateWarm, CParamInfo::StateWarm);
    CParamInfoValue qen;
    ASSERT_TRUE(CParameterInfoBase().GetParamInfo(qen, 164));
    EXPECT_EQ(qen.info.cState & CParamInfo::StateWarm, 0);
}

TEST(ParameterTablesTest, LookupsOfTheFixedCodes)
{
    EXPECT_EQ(CParameters::GetParamNrOfCode(1), 297);
    EXPECT_EQ(CParameters::GetParamNrOfCode(10), 218);
    EXPECT_EQ(CParameters::GetParamNrOfCode(30), 271);
    EXPECT_EQ(CParameters::GetParamNrOfCode(131), 235);
    // Codes with no parameter, 0 and 31 here, give -1.
    EXPECT_EQ(CParameters::GetParamNrOfCode(0), -1);
    EXPECT_EQ(CParameters::GetParamNrOfCode(31), -1);
    EXPECT_EQ(CParameters::GetUnitOfFlag(2), 18);
    EXPECT_EQ(CParameters::GetUnitOfFlag(3), 22);
    CParameters parameters;
    parameters.SetDeviceType(block_family::Qen78);
    // The flag factor depends on the device type set before the call: flag 16 gives 35897 for
    // Qen78 and 358970 for Qen.
    EXPECT_EQ(parameters.GetFactorOfFlag(16), 35897);
    EXPECT_EQ(parameters.GetFactorOfUnit(0x100 + 20), 4851);
    parameters.SetDeviceType(block_family::Qen);
    EXPECT_EQ(parameters.GetFactorOfFlag(16), 358970);
    EXPECT_EQ(parameters.GetFactorOfFlag(32), 1);
}

} // namespace
