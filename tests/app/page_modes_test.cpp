/*
 * Checks page_modes' planning without a window. PlanTabs turns a page mode and a tConditions into
 * a tTabPlan holding enabled tabs and a focus tab. EffectiveTabMask derives a tab mask from device
 * and link facts. The table cases are named for gtest output, and each compares the enabled set as
 * a digit string.
 */
#include "app/page_modes.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using page_modes::tConditions;
using page_modes::tTabPlan;

// The enabled tabs as digits, "-" for a disabled one: "01-34-6".
std::string tabs(const tTabPlan &plan)
{
    std::string text;
    for (int tab = 0; tab < page_modes::TabCount; ++tab)
        text += plan.enabled[static_cast<std::size_t>(tab)] ? char('0' + tab) : '-';
    return text;
}

struct ModeCase {
    const char *name;
    int mode;
    tConditions conditions;
    const char *enabled;
    int focus;
};

void PrintTo(const ModeCase &c, std::ostream *out)
{
    *out << c.name;
}

class PageModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(PageModeTest, EnablesTheTabsOfTheMode)
{
    const ModeCase &c = GetParam();
    tTabPlan plan;
    // PlanTabs must accept every mode in the table. A rejected mode fails here before the plan is
    // read.
    ASSERT_TRUE(page_modes::PlanTabs(c.mode, c.conditions, plan));
    EXPECT_EQ(tabs(plan), c.enabled);
    EXPECT_EQ(plan.focus, c.focus);
}

// The mask 0xFF sets every tab bit, so in "all" and "noRights" only the three bools decide.
constexpr tConditions all{0xFF, true, true, true};
constexpr tConditions noRights{0xFF, false, false, false};
// A Vut unit: tabs 0 to 5, coupling at a level above 0.
constexpr tConditions vut{63, true, false, true};

INSTANTIATE_TEST_SUITE_P(
    Table, PageModeTest,
    ::testing::Values(ModeCase{"Mode0All", 0, all, "0123456", 0},
                      ModeCase{"Mode0ConditionsHoldBackTheirTabs", 0, noRights, "01-34--", 0},
                      ModeCase{"Mode1NothingEnabled", 1, all, "-------", 0},
                      ModeCase{"Mode2Trending", 2, all, "012-4--", 4},
                      ModeCase{"Mode3BackupByMaskAlone", 3, noRights, "01-3-5-", 0},
                      ModeCase{"Mode4RestoreOnly", 4, noRights, "-----5-", 5},
                      ModeCase{"Mode5TrendingOnly", 5, all, "----4--", 4},
                      ModeCase{"Mode6Parameters", 6, all, "-1-----", 1},
                      ModeCase{"Mode7ModuleByMaskAlone", 7, noRights, "-1----6", 1},
                      ModeCase{"VutInMode0", 0, vut, "012345-", 0},
                      ModeCase{"VutAtLevel0NoCoupling", 0, tConditions{63, false, false, true}, "01-345-", 0},
                      ModeCase{"MaskHoldsBackEveryTab", 0, tConditions{0x00, true, true, true}, "-------", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(PageModePlanTest, ModesOutsideTheTableChangeNoTab)
{
    tTabPlan plan;
    // Modes 8 and -1 are rejected with false. The plan is not read after a rejection.
    EXPECT_FALSE(page_modes::PlanTabs(8, all, plan));
    EXPECT_FALSE(page_modes::PlanTabs(-1, all, plan));
}

TEST(PageModePlanTest, EffectiveMask)
{
    // A Vut unit loaded offline loses the status tab; online keeps it.
    EXPECT_EQ(page_modes::EffectiveTabMask(true, 63, true, true, false), 63 & 0xF7);
    EXPECT_EQ(page_modes::EffectiveTabMask(true, 63, true, true, true), 63);
    // Without a device: nothing while a connection is being set up online, else everything.
    EXPECT_EQ(page_modes::EffectiveTabMask(false, 0, false, true, true), 0);
    EXPECT_EQ(page_modes::EffectiveTabMask(false, 0, false, true, false), 0xFF);
    EXPECT_EQ(page_modes::EffectiveTabMask(false, 0, false, false, false), 0xFF);
}

} // namespace
