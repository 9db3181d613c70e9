#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// The text of a numeric cell. Whole numbers come without a decimal point ("5", "-3"), all
// others in the shortest form that reads back to the same double, always with a point
// ("0.9", "1e+300"), whatever the locale.
QString numberCellText(double value);

// A .xls (BIFF8) workbook opened for reading, one worksheet at a time, every cell as text:
// empty cells are empty, numbers follow numberCellText, texts come as stored (blanks kept),
// dates and times as "YYYY-MM-DD", "YYYY-MM-DD hh:mm:ss" or "hh:mm:ss".
// The file is closed when the object goes, also when opening failed half-way.
class Workbook {
public:
    enum class Status { Open, FileNotFound, NotAWorkbook };

    explicit Workbook(const QString &path);
    ~Workbook();
    Workbook(const Workbook &) = delete;
    Workbook &operator=(const Workbook &) = delete;

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // What went wrong with the last open or sheet selection, in words for a person.
    QString errorText() const { return m_error; }

    QStringList sheetNames() const;
    // Makes the named worksheet (exact name) the one that the cell reads below see.
    bool selectSheet(const QString &name);

    // Size of the selected sheet: rows and columns from the first up to the last used one.
    unsigned rowCount() const { return m_rows; }
    unsigned columnCount() const { return m_columns; }
    // Empty outside the sheet and for cells that cannot be read.
    QString cellText(unsigned row, unsigned column) const;

private:
    const void *m_handle = nullptr;
    Status m_status = Status::NotAWorkbook;
    QString m_path;
    QString m_error;
    bool m_sheetSelected = false;
    unsigned m_rows = 0;
    unsigned m_columns = 0;
};

} // namespace platform
