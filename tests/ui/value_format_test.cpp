/*
 * Tests the value formatting of CPropPage: FormatValue turns a raw value, a type code and a
 * resolution code into text, FormatCellValue adds limits, units, enumeration texts and password
 * masking, and ReadCellValue parses such text back. FormatInfoValue, FormatCheckedValue and
 * RefreshListValues are checked on top of the same texts. The FormatTest fixture installs the
 * parameter texts, a main window whose register reports the device family, and a NamedAutomat as
 * the frame's device object. The family starts at 1, and the load-stage tests switch it to 0.
 */
#include "ui/prop_page.h"

#include "device/app_main_window.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/window_messages.h"
#include "tests/common/frame_double.h"
#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/frame_objects.h"
#include "ui/main_window.h"
#include "ui/tree_item_data.h"


#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <optional>
#include <utility>

namespace {

using ui_testing::FrameDouble;
using ui_testing::ParameterTexts;

// One row of the format table. decimals carries a resolution code, not only a count: 1 to 3 imply
// decimals, and 4 to 6 multiply, as in 12345 with code 4 giving "123450" and 7 with code 5 giving
// "700". Codes 0, 9 and -1 leave the number as it is.
struct FormatCase {
    int value;
    int type;
    int decimals;
    const char *text;
};

// Every type code with its edge values; with a device object that scales types 18 to 22 by ten.
const FormatCase kFormatCases[] = {
    // No value shows as "---" in every type but the hexadecimal 7.
    {INT_MIN, 0, 0, "---"},
    {INT_MIN, 1, 1, "---"},
    {INT_MIN, 8, 0, "---"},
    {INT_MIN, 9, 0, "---"},
    {INT_MIN, 11, 0, "---"},
    {INT_MIN, 23, 0, "---"},
    {INT_MIN, 7, 0, "0x80000000"},
    // Decimal types with the resolution codes: implied decimals, factors, none.
    {12345, 1, 1, "1234.5"},
    {12345, 0, 2, "123.45"},
    {12345, 2, 3, "12.345"},
    {-5, 3, 1, "-0.5"},
    {0, 4, 2, "0.00"},
    {12345, 1, 4, "123450"},
    {7, 15, 5, "700"},
    {-7, 16, 6, "-7000"},
    {7, 0, 0, "7"},
    {7, 0, 9, "7"},
    {7, 0, -1, "7"},
    {INT_MAX, 0, 0, "2147483647"},
    {INT_MIN + 1, 0, 0, "-2147483647"},
    // A factor takes a large value beyond 32 bits instead of wrapping it.
    {INT_MAX, 0, 6, "2147483647000"},
    {INT_MIN + 1, 0, 5, "-214748364700"},
    // Codes out of 0..23 are formatted as type 0.
    {123, -1, 1, "12.3"},
    {123, 24, 1, "12.3"},
    {123, 127, 0, "123"},
    // Hexadecimal.
    {0x1A, 5, 0, "0x1A"},
    {-1, 5, 0, "0xFFFFFFFF"},
    {0x1A, 6, 0, "0x001A"},
    {255, 7, 0, "0x000000FF"},
    {-1, 7, 0, "0xFFFFFFFF"},
    // Load stages above 10000, else a decimal.
    {10003, 8, 0, "P2 on "},
    {10001, 8, 1, "P0 "},
    {10009, 8, 0, "--- "},
    {10000, 8, 1, "1000.0"},
    {250, 8, 1, "25.0"},
    // Durations in fifths of a second.
    {49, 9, 0, "9.8 s"},
    {50, 9, 0, "10 s"},
    {4999, 9, 0, "999 s"},
    {5000, 9, 0, "16 min"},
    {-1, 9, 0, "14316557 min"},
    // Plain numbers.
    {-42, 10, 1, "-42"},
    {123456, 14, 3, "123456"},
    // A character; 0 is none.
    {65, 11, 0, "A"},
    {0x141, 11, 0, "A"},
    {0, 11, 0, ""},
    // Date (year of the century, month, day), time, two bytes, version low byte first.
    {8803, 12, 0, "23-08-31"},
    {0, 12, 0, "00-01-01"},
    {10 * 65536 + 30 * 256 + 5, 13, 0, "10:30:05"},
    {10 * 256 + 11, 17, 0, "1011"},
    {3 * 256 + 4, 23, 0, "04.03"},
    // Scaled by the device.
    {12, 18, 1, "12.0"},
    {-3, 22, 0, "-30"},
};

// FormatValue takes signed char codes, so each row is narrowed first; 24, 127 and -1 survive the
// cast and exercise the out-of-range branch. The helper is shared so the same table can run again
// under another locale.
void expectFormatTable()
{
    // The streamed text names the failing row, since EXPECT_EQ alone would only show the two
    // strings.
    for (const FormatCase &c : kFormatCases)
        EXPECT_EQ(CPropPage::FormatValue(c.value, static_cast<signed char>(c.type), static_cast<signed char>(c.decimals)),
                  QByteArray(c.text))
            << "value " << c.value << ", type " << c.type << ", decimals " << c.decimals;
}

// The main window behind the formatting: the device-state register says which family is there.
class FormatTest : public ::testing::Test {
protected:
    // The main window and its handle let cell formatting ask the register for the device family.
    // The automat makes types 18 to 22 scale by ten.
    FormatTest()
    {
        SetMainWindow(&widget, register_.handle());
        SetAppMainWindow(register_.handle());
        SetFrameAutomat(&automat);
        register_.family = 1;
    }
    // Clears the globals in reverse order before the members die, so no global is left pointing at
    // the widget, the register or the automat.
    ~FormatTest() override
    {
        SetFrameAutomat(nullptr);
        SetAppMainWindow(platform::WindowHandle::None);
        SetMainWindow(nullptr, platform::WindowHandle::None);
    }

    // Fills only the fields that cell formatting reads; decimals goes into nResolution as a
    // resolution code.
    static tTreeItemData record(int number, int type, int decimals, int unit, int minimum, int maximum)
    {
        tTreeItemData r;
        r.nParNr = number;
        r.nType = type;
        r.nResolution = decimals;
        r.nUnit = unit;
        r.nMin = minimum;
        r.nMax = maximum;
        return r;
    }

    // The text starts as "old" so a test can see whether FormatCellValue wrote it. raw is the text
    // that type-11 parameters show.
    static QString cell(int value, const tTreeItemData &r, bool withUnit = true, const QByteArray &raw = {})
    {
        QString text = QStringLiteral("old");
        CPropPage::FormatCellValue(value, raw, &r, &text, withUnit);
        return text;
    }

    // Declared first so the parameter table and unit texts are loaded before the window and device
    // object exist.
    ParameterTexts texts;
    QWidget widget;
    // Its family field chooses how load stages show, and errorInvers collects the parameter
    // numbers reported for broken limits.
    testing_support::FrameDouble register_;
    ui_testing::NamedAutomat automat;
};

} // namespace

// Runs with the C locale and the automat installed, so types 18 to 22 scale.
TEST_F(FormatTest, EveryTypeCodeWithItsEdgeValues)
{
    expectFormatTable();
}

TEST_F(FormatTest, NumbersAreWrittenTheSameInAGermanLocale)
{
    // Without the built locale the test would prove nothing, so it stops here.
    ui_testing::GermanLocale german;
    ASSERT_TRUE(german.ok()) << "the German locale built for the tests";
    char written[16];
    std::snprintf(written, sizeof written, "%.1f", 1.5);
    // The comma confirms that the locale is active, so the table's points show that formatting
    // ignores the C library's locale.
    ASSERT_STREQ(written, "1,5") << "the C library writes a comma now";
    expectFormatTable();
}

// Without a device object only the scaled types lose their value; type 0 still applies its code:
// 12 with code 1 gives "1.2".
TEST_F(FormatTest, WithoutADeviceObjectScaledTypesHaveNoValue)
{
    SetFrameAutomat(nullptr);
    EXPECT_EQ(CPropPage::FormatValue(12, 18, 1), QByteArray("---"));
    EXPECT_EQ(CPropPage::FormatValue(12, 0, 1), QByteArray("1.2"));
}

// The limits are inclusive: -100 and 1000 show, while 1001 and -101 give "---" and keep the unit.
// 123 with code 1 gives "12.3".
TEST_F(FormatTest, ACellShowsAValueInsideItsLimitsWithItsUnit)
{
    const tTreeItemData pressure = record(200, 0, 1, 5, -100, 1000);
    EXPECT_EQ(cell(123, pressure), QStringLiteral("12.3 mbar"));
    EXPECT_EQ(cell(123, pressure, false), QStringLiteral("12.3"));
    EXPECT_EQ(cell(-100, pressure), QStringLiteral("-10.0 mbar")) << "the limits belong to the range";
    EXPECT_EQ(cell(1000, pressure), QStringLiteral("100.0 mbar"));
    EXPECT_EQ(cell(1001, pressure), QStringLiteral("--- mbar"));
    EXPECT_EQ(cell(-101, pressure), QStringLiteral("--- mbar"));
    EXPECT_EQ(cell(CPropPage::NoValue, pressure), QStringLiteral("--- mbar"));

    // A text with a blank gets no unit; a unit without a text gives the text alone.
    EXPECT_EQ(cell(25, record(201, 9, 0, 3, 0, 1000)), QStringLiteral("5.0 s"));
    // Both unit codes end in a bare trailing blank.
    EXPECT_EQ(cell(5, record(202, 0, 0, 11, 0, 9)), QStringLiteral("5 "));
    EXPECT_EQ(cell(5, record(202, 0, 0, 0, 0, 9)), QStringLiteral("5 "));

    // The enumeration text comes first, without a unit; a text parameter shows its raw text.
    EXPECT_EQ(cell(2, record(123, 0, 0, 5, 0, 9)), QStringLiteral("High"));
    // Parameter 123 has an enumeration text for 2 but none for 3, so 3 falls back to number and
    // unit.
    EXPECT_EQ(cell(3, record(123, 0, 0, 5, 0, 9)), QStringLiteral("3 mbar"));
    // The raw bytes are read as Latin-1: 0xC4 becomes U+00C4.
    EXPECT_EQ(cell(0, record(203, 11, 0, 5, 0, 0), true, QByteArray("Burner \xC4")), QStringLiteral("Burner \u00c4"));
    EXPECT_EQ(cell(0, record(203, 11, 0, 5, 0, 0), true, QByteArray()), QString());

    // A null output must be tolerated, and a null record empties the text.
    CPropPage::FormatCellValue(1, {}, nullptr, nullptr, true);
    QString text = QStringLiteral("old");
    CPropPage::FormatCellValue(1, {}, nullptr, &text, true);
    EXPECT_TRUE(text.isEmpty());
}

TEST_F(FormatTest, HexadecimalValuesAndTheLoadStagesOfAVutDeviceIgnoreTheLimits)
{
    // Type 7 shows 0x1234 above its maximum of 10, while type 6 keeps to the limits.
    EXPECT_EQ(cell(0x1234, record(210, 7, 0, 0, 0, 10)), QStringLiteral("0x00001234 "));
    EXPECT_EQ(cell(0x1234, record(210, 6, 0, 0, 0, 10)), QStringLiteral("--- "));

    const tTreeItemData stage = record(211, 8, 0, 2, 0, 100);
    // Family 1 treats 10003 as an ordinary value above the maximum of 100.
    EXPECT_EQ(cell(10003, stage), QStringLiteral("--- %")) << "a Qen device has no load stages";
    register_.family = 0;
    EXPECT_EQ(cell(10003, stage), QStringLiteral("P2 on ")) << "no unit behind the stage";
    EXPECT_EQ(cell(10008, stage), QStringLiteral("P3 "));
    EXPECT_EQ(cell(10009, stage), QStringLiteral("--- %"));
    // With family 0, -1 below the minimum of 0 still shows with its unit.
    EXPECT_EQ(cell(-1, stage), QStringLiteral("-1 %")) << "below its limits a Vut stage value still shows";
    EXPECT_EQ(cell(50, stage), QStringLiteral("50 %"));

    // Stays cleared until the destructor clears it again.
    SetMainWindow(nullptr, platform::WindowHandle::None);
    EXPECT_EQ(cell(10003, stage), QStringLiteral("--- %")) << "without a main window there is no family to ask";
}

TEST_F(FormatTest, ACellTextThatIsNoPlainNumberReadsAsTheValueItWasMadeFrom)
{
    register_.family = 0;
    // Family 0 lets the stage texts parse. Types 12 and 13 pack their fields: the date value is
    // year*372 + (month-1)*31 + (day-1), so 24*372+4*31+30 shows "24-05-31", and 23*65536+59*256+7
    // shows "23:59:07".
    const std::pair<tTreeItemData, int> shown[] = {
        {record(2, 5, 0, 0, 0, 255), 0x12},
        {record(3, 6, 0, 0, 0, 0xFFFF), 0xBEEF},
        {record(4, 7, 0, 0, 0, 10), -1},
        {record(211, 8, 0, 2, 0, 100), 10001},
        {record(211, 8, 0, 2, 0, 100), 10008},
        {record(5, 12, 0, 0, 0, 40000), 24 * 372 + 4 * 31 + 30},
        {record(6, 13, 0, 0, 0, 0xFFFFFF), 23 * 65536 + 59 * 256 + 7},
        {record(7, 17, 0, 0, 0, 0xFFFF), 12 * 256 + 30},
        {record(8, 23, 0, 0, 0, 0xFFFF), 7 * 256 + 15},
        {record(123, 0, 0, 5, 0, 9), 2},
    };
    // Each value is formatted and read back and must return unchanged; the message prints the cell
    // text.
    for (const auto &[r, value] : shown)
        EXPECT_EQ(CPropPage::ReadCellValue(cell(value, r), r), value) << cell(value, r).toStdString();

    // Each text fails its type's pattern: a non-hex digit, month 13, a time without two digits, an
    // unknown stage, a number left to the caller, and a word that is no enumeration text.
    const std::pair<tTreeItemData, const char *> unread[] = {
        {record(4, 7, 0, 0, 0, 10), "0x1G"},
        {record(5, 12, 0, 0, 0, 40000), "24-13-01"},
        {record(6, 13, 0, 0, 0, 0xFFFFFF), "7:5:3"},
        {record(211, 8, 0, 2, 0, 100), "P9"},
        {record(200, 0, 1, 5, -100, 1000), "12.3 mbar"}, // a plain number is the caller's
        {record(123, 0, 0, 5, 0, 9), "Highest"},
    };
    for (const auto &[r, text] : unread)
        EXPECT_EQ(CPropPage::ReadCellValue(QString::fromLatin1(text), r), std::nullopt) << text;
}

TEST_F(FormatTest, APasswordShowsAsStarsInEveryKindOfCell)
{
    // The passwords of the access levels 2 to 4; their neighbours show their values.
    for (const int number : {41, 42, 43}) {
        // Parameters 41 to 43 are masked whatever the value, the raw text or the path taken.
        EXPECT_EQ(cell(4711, record(number, 0, 0, 0, 0, 9999)), QStringLiteral("***")) << number;
        EXPECT_EQ(cell(0, record(number, 11, 0, 0, 0, 0), true, QByteArray("1234___")), QStringLiteral("***"))
            << number;
        CParamData data;
        data.nParNr = number;
        data.sValue = "\x12\x67";
        tValueFormat row;
        row.nMax = 9999;
        QString text;
        CPropPage::FormatInfoValue(4711, &data, row, &text, true);
        EXPECT_EQ(text, QStringLiteral("***")) << number;
        CParamInfo info;
        info.nParNr = number;
        info.SetMin(0);
        info.SetMax(9999);
        CPropPage::FormatCheckedValue(4711, &data, &info, &text, true);
        EXPECT_EQ(text, QStringLiteral("***")) << number;
    }
    // The neighbours 40 and 44 show their value, with the blank of unit 0.
    for (const int number : {40, 44})
        EXPECT_EQ(cell(4711, record(number, 0, 0, 0, 0, 9999)), QStringLiteral("4711 ")) << number;
}

// The row supplies type, resolution, unit and limits, while data supplies the enumeration. With
// code 1, 215 gives "21.5", 501 exceeds the maximum of 500, and 1 finds "Low" through parameter
// 123. Type 11 shows data's text, and null data empties it.
TEST_F(FormatTest, AnInformationValueFollowsTheRowsLimitsAndTheValuesNumber)
{
    CParamData data;
    data.nParNr = 123;
    data.sValue = "Text";
    tValueFormat row;
    row.cType = 0;
    row.cResolution = 1;
    row.cUnit = 3;
    row.nMin = 0;
    row.nMax = 500;
    QString text;
    CPropPage::FormatInfoValue(215, &data, row, &text, true);
    EXPECT_EQ(text, QStringLiteral("21.5 \u00b0C"));
    CPropPage::FormatInfoValue(501, &data, row, &text, true);
    EXPECT_EQ(text, QStringLiteral("--- \u00b0C"));
    CPropPage::FormatInfoValue(1, &data, row, &text, true);
    EXPECT_EQ(text, QStringLiteral("Low")) << "the enumeration of the value's parameter";
    row.cType = 11;
    CPropPage::FormatInfoValue(7, &data, row, &text, true);
    EXPECT_EQ(text, QStringLiteral("Text"));
    CPropPage::FormatInfoValue(7, nullptr, row, &text, true);
    EXPECT_TRUE(text.isEmpty());
}

// SetMin and SetMax store each limit with its complement. An intact pair formats normally and
// posts nothing, so errorInvers stays empty after delivery.
TEST_F(FormatTest, ACheckedValueWithABrokenLimitIsReportedAndShownOutOfRange)
{
    CParamData data;
    data.nParNr = 300;
    CParamInfo info;
    info.nParNr = 300;
    info.cType = 0;
    info.cResolution = 0;
    info.cUnit = 5;
    info.SetMin(0);
    info.SetMax(100);
    QString text;
    CPropPage::FormatCheckedValue(42, &data, &info, &text, true);
    EXPECT_EQ(text, QStringLiteral("42 mbar"));
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(register_.errorInvers.empty());

    info.nMinInv = 5; // no longer the complement of 0
    // A broken pair makes the value out of range and posts the parameter number, which the
    // register records once delivered.
    CPropPage::FormatCheckedValue(42, &data, &info, &text, true);
    EXPECT_EQ(text, QStringLiteral("--- mbar"));
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(register_.errorInvers, std::vector<platform::WParam>{300});

    // Restores the minimum pair and breaks the maximum pair, because 0 is not the complement of
    // 100.
    info.SetMin(0);
    info.nMaxInv = 0;
    CPropPage::FormatCheckedValue(42, &data, &info, &text, true);
    EXPECT_EQ(text, QStringLiteral("--- mbar"));
}

TEST_F(FormatTest, RefreshingAListRewritesNamesAndUnitsInTheCurrentLanguage)
{
    ui_testing::RecordListPage page;
    tTreeItemData fan;
    fan.nParNr = 123;
    fan.nUnit = 5;
    tTreeItemData valve;
    valve.nParNr = 130;
    valve.nParIdx = 1;
    valve.cIndexElement = 1;
    valve.nUnit = 3;
    tTreeItemData time;
    time.nParNr = 150;
    time.nType = 9;
    time.nUnit = 7;
    time.nValue = 4999;
    tTreeItemData timeWithout = time;
    timeWithout.nValue = CPropPage::NoValue;
    const QString name = QStringLiteral("old name");
    page.addRow(fan, {name, QStringLiteral("12.5 bar")});
    page.addRow(valve, {name, QStringLiteral("3")});
    page.addRow(time, {name, QStringLiteral("1 h")});
    page.addRow(timeWithout, {name, QStringLiteral("7 h")});
    page.addPlainRow({QStringLiteral("separator"), QStringLiteral("  ")});

    // Name column 0 and value column 1. Names become "number:name", with "[index]" for indexed
    // rows. A value text keeps its number and swaps the unit after the blank, or is reformatted
    // from the record's value when it has one: 4999 fifths gives "999 s". A text without a blank,
    // or a row without a record, stays as it is.
    page.RefreshListValues(0, 1, &page.list, false);
    EXPECT_EQ(page.text(0, 0), QStringLiteral("123:Fan speed"));
    EXPECT_EQ(page.text(1, 0), QStringLiteral("130:[1]Ignition valve"));
    EXPECT_EQ(page.text(2, 0), QStringLiteral("150:Burner state"));
    EXPECT_EQ(page.text(0, 1), QStringLiteral("12.5 mbar"));
    EXPECT_EQ(page.text(1, 1), QStringLiteral("3")) << "no unit without a blank";
    EXPECT_EQ(page.text(2, 1), QStringLiteral("999 s"));
    EXPECT_EQ(page.text(3, 1), QStringLiteral("7 s"));
    EXPECT_EQ(page.text(4, 0), QStringLiteral("separator")) << "a row without a record stays";
    EXPECT_EQ(page.text(4, 1), QStringLiteral("  "));
    EXPECT_TRUE(page.list.updatesEnabled());

    // -1 leaves the names alone; true writes only the unit into the value column.
    page.RefreshListValues(-1, 1, &page.list, true);
    EXPECT_EQ(page.text(0, 1), QStringLiteral("mbar"));
    EXPECT_EQ(page.text(1, 1), QStringLiteral("\u00b0C"));

    page.model.item(0, 0)->setText(QStringLiteral("kept"));
    // -1 for both columns and a null view must both leave the list untouched.
    page.RefreshListValues(-1, -1, &page.list, false);
    page.RefreshListValues(0, 1, nullptr, false);
    EXPECT_EQ(page.text(0, 0), QStringLiteral("kept"));
}
