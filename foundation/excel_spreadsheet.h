#pragma once

#include "foundation/translation_row.h"

#include <QList>
#include <QString>
#include <QStringList>

// Reads one worksheet of a workbook for the translation tables and the language settings.
// As the spreadsheet driver it replaces did, the sheet's first row holds column titles and the
// records start at the second row: record 0 is sheet row 2. Every cell is text
// (platform/workbook.h says how numbers become text). One object serves one read.
class CExcelSpreadsheet {
public:
    CExcelSpreadsheet(const QString &file, const QString &sheet);
    ~CExcelSpreadsheet();
    CExcelSpreadsheet(const CExcelSpreadsheet &) = delete;
    CExcelSpreadsheet &operator=(const CExcelSpreadsheet &) = delete;

    // Reads every record and keeps the listed columns, in list order; a listed column that the
    // sheet does not have stays empty.
    bool ReadColumns(const QList<int> &columns);
    // Reads every record and keeps, with all columns, the records first..last counted from 1.
    bool ReadRows(int first, int last);
    // Replaces the table with {row[keySlot], row[textSlot]} of every kept record from firstRecord
    // on whose row[checkSlot] is not empty. Slots are positions in the list of columns read.
    bool FillTable(TranslationTable &table, int firstRecord, int keySlot, int textSlot, int checkSlot) const;
    // All columns of one kept record.
    bool GetRow(QStringList &row, int record);

    int GetRowCount() const { return static_cast<int>(m_rows.size()); }
    int GetColumnCount() const { return m_columnCount; }
    QString GetLastError() const { return m_lastError; }
    const QList<QStringList> &rows() const { return m_rows; }

private:
    // Reads the sheet; keep(record) says which records stay, columns which cells (empty: all).
    template<class Keep>
    bool read(const QList<int> &columns, Keep keep);

    QList<QStringList> m_rows;
    QString m_lastError;
    int m_columnCount = 0;
    QString m_sheet;
    QString m_file;
};
