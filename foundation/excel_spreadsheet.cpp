/*
 * Loads one worksheet into m_rows as lists of cell text through platform::Workbook, then serves
 * those rows. The constructor checks the file name and leaves m_sheet empty when the name does not
 * end in .xls, so read fails later without opening the file. ReadColumns and ReadRows both go
 * through read, which picks records with a predicate and cells with a column list. FillTable,
 * GetRow and the getters only look at what the last read kept.
 */
#include "foundation/excel_spreadsheet.h"

#include "platform/workbook.h"
#include "res/string_table.h"

namespace {

constexpr unsigned notAWorkbookText = 4603;
constexpr unsigned noSuchRowText = 145;
constexpr unsigned readErrorText = 166;

} // namespace

CExcelSpreadsheet::CExcelSpreadsheet(const QString &file, const QString &sheet)
    : m_file(file)
{
    // Only the last four characters are compared, without case: "Data.XLS" passes, "Data.xlsx"
    // does not.
    if (file.isEmpty() || !file.right(4).toLower().endsWith(QLatin1String(".xls")))
        m_lastError = res::stringText(notAWorkbookText);
    else
        m_sheet = sheet;
}

CExcelSpreadsheet::~CExcelSpreadsheet() = default;

template<class Keep>
bool CExcelSpreadsheet::read(const QList<int> &columns, Keep keep)
{
    m_rows.clear();
    if (m_sheet.isEmpty()) {
        // Not a .xls name: refused before the file is touched.
        if (m_lastError.isEmpty())
            m_lastError = res::stringText(readErrorText);
        // The file name follows whatever error text stands, so the message names the file.
        m_lastError += m_file;
        return false;
    }
    platform::Workbook book(m_file);
    if (!book.isOpen() || !book.selectSheet(m_sheet)) {
        // A failure to open the file or select the sheet replaces any earlier text with the
        // workbook's error.
        m_lastError = book.errorText();
        return false;
    }
    const int sheetColumns = static_cast<int>(book.columnCount());
    // The sheet's first row holds the column titles, so record r is sheet row r + 1.
    for (unsigned sheetRow = 1; sheetRow < book.rowCount(); ++sheetRow) {
        // keep receives the zero-based record number, not the sheet row.
        if (!keep(static_cast<int>(sheetRow - 1)))
            continue;
        QStringList row;
        if (columns.isEmpty()) {
            for (int c = 0; c < sheetColumns; ++c)
                row << book.cellText(sheetRow, static_cast<unsigned>(c));
        } else {
            // Each listed column yields exactly one cell, so a slot equals the position in the
            // list. A negative column yields an empty cell.
            for (int c : columns)
                row << (c >= 0 ? book.cellText(sheetRow, static_cast<unsigned>(c)) : QString());
        }
        m_rows.append(row);
    }
    // This is the width of every kept row: the sheet's width, or the number of listed columns.
    m_columnCount = columns.isEmpty() ? sheetColumns : static_cast<int>(columns.size());
    return true;
}

bool CExcelSpreadsheet::ReadColumns(const QList<int> &columns)
{
    // Inside read an empty list means every column, so it is refused here.
    if (columns.isEmpty()) {
        m_lastError = res::stringText(readErrorText);
        return false;
    }
    return read(columns, [](int) { return true; });
}

bool CExcelSpreadsheet::ReadRows(int first, int last)
{
    // first and last count from 1. For example, ReadRows(1, 2) keeps records 0 and 1, which are
    // sheet rows 2 and 3.
    return read({}, [first, last](int record) { return record + 1 >= first && record + 1 <= last; });
}

bool CExcelSpreadsheet::FillTable(TranslationTable &table, int firstRecord, int keySlot, int textSlot,
                                  int checkSlot) const
{
    table.clear();
    // A slot outside the row gives an empty text, so a negative checkSlot keeps no record.
    const auto cell = [](const QStringList &row, int slot) { return slot >= 0 && slot < row.size() ? row[slot] : QString(); };
    // A negative firstRecord starts at record 0. The table is rebuilt from the rows kept by the
    // last read.
    for (int record = std::max(firstRecord, 0); record < m_rows.size(); ++record) {
        const QStringList &row = m_rows[record];
        if (!cell(row, checkSlot).isEmpty())
            table.push_back({cell(row, keySlot), cell(row, textSlot)});
    }
    return true;
}

bool CExcelSpreadsheet::GetRow(QStringList &row, int record)
{
    if (record < 0 || record >= m_rows.size()) {
        m_lastError = res::stringText(noSuchRowText);
        return false;
    }
    row = m_rows[record];
    return true;
}
