/*
 * Checks CExcelSpreadsheet against fixture workbooks. A sheet is opened by file and sheet name,
 * and ReadColumns or ReadRows loads a slice of it. GetRow, GetRowCount, GetColumnCount and
 * FillTable then read that slice back. Failed reads are checked through GetLastError and an empty
 * row set.
 */
#include "foundation/excel_spreadsheet.h"
#include "res/string_table.h"

#include <gtest/gtest.h>

namespace {

// Builds the path of a fixture workbook by joining the TORVA_TEST_WORKBOOKS string literal, a
// slash and the file name.
QString fixture(const char *name)
{
    return QStringLiteral(TORVA_TEST_WORKBOOKS "/") + QLatin1String(name);
}

} // namespace

TEST(ExcelSpreadsheetTest, ReadColumnsKeepsTheListedColumnsInListOrderFromTheSecondSheetRow)
{
    CExcelSpreadsheet sheet(fixture("parameters_point.xls"), QStringLiteral("Tabelle1"));
    // Columns come back in the listed order, not sorted, so sheet column 4 comes before column 1
    // in each row. Index 9 lies beyond the sheet's columns.
    ASSERT_TRUE(sheet.ReadColumns({0, 2, 4, 1, 9})) << sheet.GetLastError().toStdString();
    EXPECT_EQ(sheet.GetColumnCount(), 5);
    QStringList row;
    ASSERT_TRUE(sheet.GetRow(row, 0));
    EXPECT_EQ(row, (QStringList{"", "12", "Brenner-ID", "B", ""})) << "a column the sheet lacks stays empty";
    // The last row is the check row; its second cell is sheet column 2, because that column was
    // listed second.
    ASSERT_TRUE(sheet.GetRow(row, sheet.GetRowCount() - 1));
    EXPECT_EQ(row[1], QStringLiteral("0.9")) << "the check row's number cell";
}

TEST(ExcelSpreadsheetTest, FillTableKeepsRecordsFromTheFirstOnWhoseCheckSlotIsFilled)
{
    CExcelSpreadsheet sheet(fixture("language_good.xls"), QStringLiteral("Torva_LNG"));
    ASSERT_TRUE(sheet.ReadColumns({1, 0, 2}));
    // Starting with one record shows that FillTable does not leave earlier content at the front of
    // the table.
    TranslationTable table{{QStringLiteral("old"), QStringLiteral("row")}};
    EXPECT_TRUE(sheet.FillTable(table, 10, 1, 2, 1));
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(table.front().key, QStringLiteral("Error2150: General error!"));
    EXPECT_EQ(table.back().key, QStringLiteral("LANGUAGE_CRC"));
    for (const auto &row : table)
        EXPECT_FALSE(row.key.isEmpty());
    EXPECT_EQ(table.size(), 11u) << "ten texts and the check row; the header records are skipped";
}

TEST(ExcelSpreadsheetTest, ReadRowsKeepsTheLanguageNamesAndIconRecords)
{
    CExcelSpreadsheet sheet(fixture("language_good.xls"), QStringLiteral("Torva_LNG"));
    // The range is inclusive, so rows 9 and 10 give two rows; the column count of 4 comes from the
    // sheet itself.
    ASSERT_TRUE(sheet.ReadRows(9, 10));
    EXPECT_EQ(sheet.GetRowCount(), 2);
    EXPECT_EQ(sheet.GetColumnCount(), 4);
    QStringList names;
    ASSERT_TRUE(sheet.GetRow(names, 0));
    // The first two cells are not language names, so only the cells from the third on are
    // compared.
    EXPECT_EQ(names.mid(2), (QStringList{"English", "Deutsch"}));
    QStringList none;
    // Index 2 is one past the last row, so GetRow fails and leaves string table text 145 as the
    // last error.
    EXPECT_FALSE(sheet.GetRow(none, 2));
    EXPECT_EQ(sheet.GetLastError(), res::stringText(145));
}

TEST(ExcelSpreadsheetTest, FailuresLeaveAnErrorTextAndNoRows)
{
    // Each case gives a file, a sheet and a part the error text must contain. The wrong extension
    // and an empty path both report Error2000, unreadable files name the file, and a missing sheet
    // names the sheet in quotes.
    const struct {
        const char *file;
        const char *sheet;
        const char *errorPart;
    } cases[] = {
        {"language_good.txt", "Torva_LNG", "Error2000"},
        {"", "Torva_LNG", "Error2000"},
        {"does_not_exist.xls", "Torva_LNG", "does_not_exist.xls"},
        {"not_a_workbook.xls", "Torva_LNG", "not_a_workbook.xls"},
        {"truncated.xls", "Torva_LNG", "truncated.xls"},
        {"wrong_sheet.xls", "Torva_LNG", "\"Torva_LNG\""},
    };
    for (const auto &c : cases) {
        // An empty file name is passed as a null QString rather than as a fixture path.
        CExcelSpreadsheet sheet(*c.file ? fixture(c.file) : QString(), QLatin1String(c.sheet));
        EXPECT_FALSE(sheet.ReadColumns({0, 1})) << c.file;
        EXPECT_TRUE(sheet.GetLastError().contains(QLatin1String(c.errorPart))) << sheet.GetLastError().toStdString();
        EXPECT_EQ(sheet.GetRowCount(), 0);
    }
}
