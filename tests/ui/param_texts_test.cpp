/*
 * Tests CPropPage's static text lookups against the test workbook that ParameterTexts loads:
 * parameter titles with index and description, enumeration entries and their reverse lookup, combo
 * filling by bit mask, unit texts and unit replacement, and the load-stage texts with their plot
 * levels. Tests that read parameter texts create a ParameterTexts first, because every lookup
 * reads the texts it loads. The stage-level test also installs a NamedAutomat as the frame's
 * automat and removes it at the end, so the current fuel's stage count can be varied.
 */
#include "ui/prop_page.h"

#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace {

using ui_testing::ParameterTexts;

// Joins each item's shown text and its data as "text=value", e.g. "Gas=1", so one comparison
// checks both.
QStringList itemTexts(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i) + u'=' + combo.itemData(i).toString();
    return texts;
}

} // namespace

TEST(ParamTextTest, TheTextIsNumberIndexAndTheDescriptionOrTheElementsLine)
{
    ParameterTexts texts;
    // Without a loaded workbook every later case would fail for the wrong reason.
    ASSERT_TRUE(texts.crcOk) << "the test workbook is loaded";
    struct Case {
        unsigned number;
        int index;
        bool withIndex, withDescription, firstLineOnly, byIndex;
        const char16_t *text;
    };
    // withIndex adds "[index]", withDescription adds the text, firstLineOnly cuts at the first
    // newline, and byIndex takes the element's own line over the parameter's description: 130
    // index 1 gives "Ignition valve" with it and "Burner valves" without it. An unknown number
    // such as 999 gives only the prefix.
    const Case cases[] = {
        {123, 0, false, false, false, false, u"123:"},
        {45, 2, true, false, true, true, u"45:[2]"},
        {123, 0, false, true, true, false, u"123:Fan speed"},
        {123, 0, false, true, false, false, u"123:Fan speed\n1=Low\n2=High"},
        {123, 3, true, true, true, true, u"123:[3]Fan speed"},
        // The element's own line replaces the description.
        {130, 0, false, true, false, true, u"130:Main valve"},
        {130, 1, true, true, false, true, u"130:[1]Ignition valve\n-1=Ignition valve|0=closed|1=open"},
        {130, 1, true, true, true, true, u"130:[1]Ignition valve"},
        // Entries without a title entry -1 get a blank as their title.
        {130, 2, false, true, false, true, u"130: \nPilot|0=off|1=on"},
        {130, 4, false, true, true, true, u"130:Burner valves"},
        {130, 1, false, true, true, false, u"130:Burner valves"},
        {999, 0, true, true, true, true, u"999:[0]"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPropPage::GetParamText(c.number, c.index, c.withIndex, c.withDescription, c.firstLineOnly, c.byIndex),
                  QString::fromUtf16(c.text))
            << c.number << "[" << c.index << "]";
}

TEST(ParamTextTest, EnumerationEntriesCountOnlyWithAPlainDecimalKey)
{
    ParameterTexts texts;
    struct Case {
        unsigned number;
        int index;
        int value;
        const char *text;
    };
    // An unknown parameter, or one without entries such as 150, gives an empty text rather than an
    // error, and the -1 entry of 130 index 1 is read like any other key.
    const Case cases[] = {
        {123, 0, 1, "Low"},
        {123, 0, 2, "High"},
        {123, 0, 3, ""},
        {124, 0, 1, ""}, // "01" and "1a" are no keys
        {124, 0, 2, "Two"}, // " 2 " is
        {124, 0, 3, "Three"}, // the first entry of a key
        {124, 0, -1, "Minus one"},
        {124, 0, 7, "Seven"},
        {130, 1, 1, "open"},
        {130, 1, -1, "Ignition valve"},
        {130, 2, 0, "off"},
        {150, 0, 0, ""},
        {999, 0, 0, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CPropPage::GetEnumText(c.number, c.index, c.value), QString::fromLatin1(c.text))
            << c.number << "[" << c.index << "] = " << c.value;

    // The reverse lookup needs an exact, case-sensitive text match and returns its key, or
    // std::nullopt when no keyed entry has that text.
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("Two")), 2);
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("Three")), 3);
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("Seven")), 7);
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("Minus one")), -1);
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("three")), std::nullopt) << "case counts";
    EXPECT_EQ(CPropPage::GetEnumValue(124, 0, QStringLiteral("Zero one")), std::nullopt) << "not behind a key";
    EXPECT_EQ(CPropPage::GetEnumValue(130, 1, QStringLiteral("open")), 1);
}

TEST(ParamTextTest, TheComboShowsTheEntriesOfTheMaskAndKeepsEveryText)
{
    ParameterTexts texts;
    // The page keeps the full text list of the last fill in EnumTexts, while the combo shows only
    // the entries the mask lets through.
    CPropPage page(100);
    QComboBox combo;
    // The left-over item shows that FillEnumCombo clears the combo first.
    combo.addItem(QStringLiteral("left over"));

    // Mask 5 holds bits 0 and 2: entries 1 and 3.
    page.FillEnumCombo(&combo, 141, 5, 3);
    // Bit 0 lets key 1 through and bit 2 lets key 3 through; the value 3 then selects "Dual", the
    // second item shown.
    EXPECT_EQ(itemTexts(combo), (QStringList{QStringLiteral("Gas=1"), QStringLiteral("Dual=3")}));
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(page.EnumTexts(), (QStringList{QStringLiteral("Gas"), QStringLiteral("Oil"), QStringLiteral("Dual")}));

    // Entry 0 is bit 0 as entry 1 is; a negative key names no bit; a key above 32 ends the list;
    // an entry's text ends at a second "=".
    page.FillEnumCombo(&combo, 140, -1, 2);
    // Mask -1 sets every bit, so keys 0 to 2 and 32 are shown; "Minus two" has a negative key and
    // stays out of the combo but stays in EnumTexts; the value 2 selects index 2.
    EXPECT_EQ(itemTexts(combo), (QStringList{QStringLiteral("Off=0"), QStringLiteral("One=1"), QStringLiteral("Two=2"),
                                             QStringLiteral("Last bit=32")}));
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(page.EnumTexts(), (QStringList{QStringLiteral("Off"), QStringLiteral("One"), QStringLiteral("Two"),
                                             QStringLiteral("Minus two"), QStringLiteral("Last bit")}));

    // A value whose entry is not shown selects nothing, rather than the entry in its place.
    page.FillEnumCombo(&combo, 141, 1 | 4, 2);
    // Value 2 ("Oil") is not shown under mask 5, so no item is selected; value -1 matches no shown
    // key either.
    EXPECT_EQ(itemTexts(combo), (QStringList{QStringLiteral("Gas=1"), QStringLiteral("Dual=3")}));
    EXPECT_EQ(combo.currentIndex(), -1);
    page.FillEnumCombo(&combo, 141, 7, -1);
    EXPECT_EQ(combo.currentIndex(), -1);

    // An unknown parameter empties both the combo and the text list.
    page.FillEnumCombo(&combo, 999, -1, 0);
    EXPECT_EQ(combo.count(), 0);
    EXPECT_TRUE(page.EnumTexts().isEmpty());
}

TEST(ParamTextTest, UnitTextsAreTheRecordedTranslationsOfTheUnitKeys)
{
    ParameterTexts texts;
    // Key 0, keys without a recorded text and keys beyond the table all give an empty text.
    EXPECT_EQ(CPropPage::GetUnitText(7), QStringLiteral("s"));
    EXPECT_EQ(CPropPage::GetUnitText(3), QStringLiteral("\u00b0C"));
    EXPECT_TRUE(CPropPage::GetUnitText(0).isEmpty());
    EXPECT_TRUE(CPropPage::GetUnitText(13).isEmpty()) << "a slot without a text";
    EXPECT_TRUE(CPropPage::GetUnitText(11).isEmpty()) << "not recorded";
    EXPECT_TRUE(CPropPage::GetUnitText(20).isEmpty());

    QString text = QStringLiteral("21.5 mbar and more");
    // The part up to the first blank is kept and the unit text follows it, so " mbar and more" is
    // dropped; a text without a blank is left as it is.
    CPropPage::ReplaceUnitText(3, text);
    EXPECT_EQ(text, QStringLiteral("21.5 \u00b0C"));
    text = QStringLiteral("21.5");
    CPropPage::ReplaceUnitText(3, text);
    EXPECT_EQ(text, QStringLiteral("21.5"));
}

TEST(ParamTextTest, LoadStagesMapToTheirPlotLevelsByTheCurrentFuelsStageCount)
{
    const char *const stages[] = {"P0", "P1", "P2 on", "P2 off", "P2", "P3 on", "P3 off", "P3"};
    // Values 10001 to 10008 map in order onto the eight stage names; the values next to that range
    // give "---".
    for (unsigned value = 10001; value <= 10008; ++value)
        EXPECT_EQ(CPropPage::GetStageText(value), QString::fromLatin1(stages[value - 10001]));
    EXPECT_EQ(CPropPage::GetStageText(10000), QStringLiteral("---"));
    EXPECT_EQ(CPropPage::GetStageText(10009), QStringLiteral("---"));

    struct Case {
        const char *text;
        const char *threeStages;
        const char *otherCount;
    };
    // The columns give the level with three stages and with two; the text is trimmed but case
    // counts ("p1" gives nothing), and stages above the count (P3 with two) give an empty text.
    // E.g. " P1 " gives 30 with three stages and 50 with two.
    const Case cases[] = {
        {"P0", "10", "10"},        {" P1 ", "30", "50"},   {"P2 on", "40", "75"}, {"P2 off", "40", "75"},
        {"P2", "50", "100"},       {"P3 on", "75", ""},    {"P3 off", "75", ""},  {"P3", "100", ""},
        {"---", "", ""},           {"p1", "", ""},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(CPropPage::GetStageLevelText(QString::fromLatin1(c.text), 3), QString::fromLatin1(c.threeStages))
            << c.text;
        EXPECT_EQ(CPropPage::GetStageLevelText(QString::fromLatin1(c.text), 2), QString::fromLatin1(c.otherCount))
            << c.text;
    }

    ui_testing::NamedAutomat automat;
    SetFrameAutomat(&automat);
    // Without a Vut status the level follows the two-stage column, so P1 gives 50.
    EXPECT_EQ(CPropPage::GetStageLevelText(QStringLiteral("P1")), QStringLiteral("50")) << "no Vut device";
    // The arguments are the current fuel, then the stage counts of fuel 0 and fuel 1: with fuel 0
    // current its three stages apply and P1 gives 30, with fuel 1 its two stages give 50.
    automat.SetVutStatus(0, 3, 2);
    EXPECT_EQ(CPropPage::GetStageLevelText(QStringLiteral("P1")), QStringLiteral("30")) << "fuel 0";
    automat.SetVutStatus(1, 3, 2);
    EXPECT_EQ(CPropPage::GetStageLevelText(QStringLiteral("P1")), QStringLiteral("50")) << "fuel 1";
    automat.SetVutStatus(1, 2, 3);
    EXPECT_EQ(CPropPage::GetStageLevelText(QStringLiteral("P3")), QStringLiteral("100"));
    // Clearing the automat keeps later tests from reading this one's status.
    SetFrameAutomat(nullptr);
}
