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
    for (std::size_t i = 1; i < table.size(); ++i)
        EXPECT_LT(table[i - 1].id, table[i].id);
}
