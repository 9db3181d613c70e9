/*
 * Checks lookup in the resource string table: known ids give their exact text, unknown ids give an
 * empty string, and the table stays strictly sorted by id.
 */
#include "res/string_table.h"

#include <gtest/gtest.h>

TEST(StringTableTest, TextsAreFoundByIdAndUnknownIdsAreEmpty)
{
    EXPECT_EQ(res::stringText(268), QStringLiteral("Error2200: Inverse check failed!"));
    EXPECT_EQ(res::stringText(57344), QStringLiteral("Torva"));
    EXPECT_TRUE(res::stringText(1).isEmpty());
}

TEST(StringTableTest, TableIsSortedWithoutDuplicates)
{
    const auto table = res::stringTable();
    ASSERT_FALSE(table.empty());
    // A strict less-than between neighbours proves both the order and the absence of duplicate
    // ids.
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].id, table[i].id);
}

TEST(StringTableTest, EscapesAndBlanksComeThroughExactly)
{
    // Newlines, backslashes, a leading blank and printf-style %d and %% must come through
    // literally.
    EXPECT_EQ(res::stringText(141), QStringLiteral("Error2002: Error occurred while reading from Excel. No description\n"));
    EXPECT_EQ(res::stringText(65051), QStringLiteral("DATA\\Torva_LNG.xls"));
    EXPECT_EQ(res::stringText(447), QStringLiteral("DATA\\report_Qen78.xml"));
    EXPECT_EQ(res::stringText(246), QStringLiteral(" - Overwrite an existing file?"));
    EXPECT_EQ(res::stringText(412), QStringLiteral("reading file...     Row: %d     Percent:   %d %%"));
}
