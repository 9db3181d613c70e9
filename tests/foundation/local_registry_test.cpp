/*
 * Checks CLocalRegistry, which keeps profile sections and values in a settings file. Each test
 * works on a fresh temporary store, writes and reads through the registry, and inspects the file
 * itself through a SettingsStore. The tests pin down defaults, typed values, deletion by a missing
 * name or value, sub-section lists, and sharing between two registry objects.
 */
#include "foundation/local_registry.h"

#include "tests/common/temporary_settings.h"

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

using platform::SettingsStore;

namespace {

class LocalRegistryTest : public ::testing::Test {
protected:
    // Set before any read or write. The second object in TwoObjectsNeverUndoEachOthersWrites uses
    // the same name to reach the same store.
    LocalRegistryTest() { m_registry.SetCompanyAndApp(QStringLiteral("VELTRON")); }

    // Opens the temporary program file directly, so checks look at what was actually written to
    // it.
    SettingsStore store() const { return SettingsStore(m_settings.programFile()); }

    // Declared before m_registry, so it is constructed before the registry and destroyed after it.
    testing_support::TemporarySettings m_settings;
    CLocalRegistry m_registry;
};

} // namespace

TEST_F(LocalRegistryTest, ReadingAnEmptyStoreCreatesTheSectionAndAnswersDefaults)
{
    // A read with no stored value answers the default and, as the checks below show, still creates
    // its section.
    EXPECT_EQ(m_registry.GetProfileInt(QStringLiteral("Common"), QStringLiteral("PosX"), 42), 42);
    EXPECT_EQ(m_registry.GetProfileString(QStringLiteral("OEM"), QStringLiteral("URL"), QStringLiteral("d")),
              QStringLiteral("d"));
    const SettingsStore written = store();
    EXPECT_TRUE(written.hasSection(QStringLiteral("Common")));
    EXPECT_TRUE(written.hasSection(QStringLiteral("OEM")));
}

TEST_F(LocalRegistryTest, NumbersAndTextsDoNotStandInForEachOther)
{
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Common"), QStringLiteral("PosX"), 17));
    ASSERT_TRUE(m_registry.WriteProfileString(QStringLiteral("Common"), QStringLiteral("Name"), QStringLiteral("17")));
    EXPECT_EQ(m_registry.GetProfileInt(QStringLiteral("Common"), QStringLiteral("PosX"), 0), 17);
    // A text that looks like a number is not read back as an int, and an int is not read back as a
    // text; both reads fall back to the default.
    EXPECT_EQ(m_registry.GetProfileInt(QStringLiteral("Common"), QStringLiteral("Name"), -1), -1);
    EXPECT_EQ(m_registry.GetProfileString(QStringLiteral("Common"), QStringLiteral("PosX"), QStringLiteral("d")),
              QStringLiteral("d"));
}

TEST_F(LocalRegistryTest, ATextEndsAtItsFirstZeroCharacter)
{
    // QChar(0) cuts the stored text: only the part before it comes back.
    ASSERT_TRUE(m_registry.WriteProfileString(QStringLiteral("PM"), QStringLiteral("LastHistFile"),
                                              QStringLiteral("a.pmh") + QChar(0) + QStringLiteral("rest")));
    EXPECT_EQ(m_registry.GetProfileString(QStringLiteral("PM"), QStringLiteral("LastHistFile"), QString()),
              QStringLiteral("a.pmh"));
}

TEST_F(LocalRegistryTest, WritingWithoutTextOrNameDeletes)
{
    // A backslash in the section name makes Sub a sub-section of Trend.
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Trend\\Sub"), QStringLiteral("A"), 1));
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Trend"), QStringLiteral("B"), 2));

    // A missing value deletes only that entry, and the later read falls back to the default.
    EXPECT_TRUE(m_registry.WriteProfileString(QStringLiteral("Trend"), QStringLiteral("B"), std::nullopt));
    EXPECT_EQ(m_registry.GetProfileInt(QStringLiteral("Trend"), QStringLiteral("B"), -1), -1);
    // A section with sub-sections cannot go.
    EXPECT_FALSE(m_registry.WriteProfileString(QStringLiteral("Trend"), std::nullopt, std::nullopt));
    // With the sub-section deleted first, a missing name and value then remove the whole Trend
    // section.
    EXPECT_TRUE(m_registry.WriteProfileString(QStringLiteral("Trend\\Sub"), std::nullopt, std::nullopt));
    EXPECT_TRUE(m_registry.WriteProfileString(QStringLiteral("Trend"), std::nullopt, std::nullopt));
    EXPECT_FALSE(store().hasSection(QStringLiteral("Trend")));
}

TEST_F(LocalRegistryTest, SubKeyValueListPairsNamesWithTheirNumbers)
{
    // With no sub-sections yet, the list is an empty string.
    EXPECT_EQ(m_registry.GetSubKeyValueList(QStringLiteral("Automat"), QStringLiteral("AutomatID")), QString());

    ASSERT_TRUE(m_registry.OpenSectionKey(QStringLiteral("Automat\\Alpha"))); // no number: 0 for the first
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Automat\\Beta"), QStringLiteral("AutomatID"), 4));
    ASSERT_TRUE(m_registry.OpenSectionKey(QStringLiteral("Automat\\Gamma"))); // repeats the one before
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Automat\\Vut"), QStringLiteral("AutomatID"), 0));
    // Names and numbers alternate, separated by commas. Gamma has no number and repeats Beta's 4.
    // Alpha has nothing before it and gets 0. Vut's written 0 is kept.
    EXPECT_EQ(m_registry.GetSubKeyValueList(QStringLiteral("Automat"), QStringLiteral("AutomatID")),
              QStringLiteral("Alpha,0,Beta,4,Gamma,4,Vut,0"));
}

TEST_F(LocalRegistryTest, TwoObjectsNeverUndoEachOthersWrites)
{
    // A second object on the same company and application. A write through one must be visible
    // through the other and must not drop the other's earlier writes.
    CLocalRegistry second;
    second.SetCompanyAndApp(QStringLiteral("VELTRON"));
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Common"), QStringLiteral("PosX"), 5));
    ASSERT_TRUE(second.WriteProfileInt(QStringLiteral("Common"), QStringLiteral("PosY"), 6));
    ASSERT_TRUE(m_registry.WriteProfileInt(QStringLiteral("Common"), QStringLiteral("PosW"), 7));
    EXPECT_EQ(second.GetProfileInt(QStringLiteral("Common"), QStringLiteral("PosX"), 0), 5);
    EXPECT_EQ(m_registry.GetProfileInt(QStringLiteral("Common"), QStringLiteral("PosY"), 0), 6);
    EXPECT_EQ(second.GetProfileInt(QStringLiteral("Common"), QStringLiteral("PosW"), 0), 7);
}
