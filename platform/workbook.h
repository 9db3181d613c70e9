#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace platform {

// The text of a numeric cell. Whole numbers come without a decimal point ("5", "-3"), all
// others in the shortest form that reads back to the same double, always with a point
// ("0.9", "1e+300"), whatever the locale.
QString numberCellText(double value);

// A .xls (BIFF8) workbook read whole, every cell as text: empty cells are empty, numbers
// follow numberCellText, texts come as stored (blanks kept), dates and times as "YYYY-MM-DD",
// "YYYY-MM-DD hh:mm:ss" or "hh:mm:ss".
//
// The file is parsed by libfreexl in a short-lived child process, which always closes it:
// the library can crash or loop on a damaged file, and that must not take the program with it.
class Workbook {
public:
    enum class Status { Open, FileNotFound, NotAWorkbook };

    explicit Workbook(const QString &path, std::chrono::milliseconds timeout = std::chrono::seconds(30));

    Status status() const { return m_status; }
    bool isOpen() const { return m_status == Status::Open; }
    // What went wrong with the last open or sheet selection, in words for a person.
    QString errorText() const { return m_error; }

    QStringList sheetNames() const;
    // Makes the named worksheet (exact name) the one that the cell reads below see.
    bool selectSheet(const QString &name);

    // Size of the selected sheet: rows and columns from the first up to the last used one.
    unsigned rowCount() const;
    unsigned columnCount() const;
    // Empty outside the sheet.
    QString cellText(unsigned row, unsigned column) const;

    struct Sheet {
        QString name;
        unsigned rows = 0;
        unsigned columns = 0;
        QHash<quint64, QString> cells; // row << 16 | column, non-empty cells only
    };

private:
    void read(const QString &path, std::chrono::milliseconds timeout);

    Status m_status = Status::NotAWorkbook;
    QString m_path;
    QString m_error;
    QList<Sheet> m_sheets;
    qsizetype m_selected = -1;
};

} // namespace platform
