#include "platform/workbook.h"

#include <QFile>

#include <freexl.h>

#include <charconv>
#include <cmath>

namespace platform {

namespace {

// Beyond 2^53 a double no longer holds every whole number; such values keep their exponent.
constexpr double largestExactWhole = 9007199254740992.0;

QString freexlErrorText(int code)
{
    switch (code) {
    case FREEXL_FILE_NOT_FOUND:
        return QStringLiteral("the file does not exist or cannot be opened for reading");
    case FREEXL_INSUFFICIENT_MEMORY:
        return QStringLiteral("not enough memory");
    case FREEXL_INVALID_CFBF_HEADER:
    case FREEXL_CFBF_INVALID_SIGNATURE:
        return QStringLiteral("it is not an Excel 97-2003 workbook (.xls)");
    case FREEXL_BIFF_WORKBOOK_NOT_FOUND:
        return QStringLiteral("the file holds no workbook");
    case FREEXL_UNSUPPORTED_CHARSET:
    case FREEXL_INVALID_CHARACTER:
        return QStringLiteral("its texts use an unsupported character set");
    case FREEXL_BIFF_ILLEGAL_SHEET_INDEX:
        return QStringLiteral("the worksheet cannot be read");
    default:
        return QStringLiteral("the workbook is damaged (error %1)").arg(code);
    }
}

} // namespace

QString numberCellText(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) <= largestExactWhole)
        return QString::number(static_cast<long long>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

Workbook::Workbook(const QString &path)
    : m_path(path)
{
    const QByteArray name = QFile::encodeName(path);
    const int result = freexl_open(name.constData(), &m_handle);
    if (result == FREEXL_OK) {
        m_status = Status::Open;
        return;
    }
    m_status = result == FREEXL_FILE_NOT_FOUND ? Status::FileNotFound : Status::NotAWorkbook;
    m_error = QStringLiteral("Cannot read the workbook %1: %2.").arg(path, freexlErrorText(result));
}

Workbook::~Workbook()
{
    // freexl allocates its handle before it knows whether the file is good.
    if (m_handle)
        freexl_close(m_handle);
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    unsigned count = 0;
    if (!isOpen() || freexl_get_info(m_handle, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK)
        return names;
    for (unsigned i = 0; i < count && i <= 0xFFFF; ++i) {
        const char *name = nullptr;
        if (freexl_get_worksheet_name(m_handle, static_cast<unsigned short>(i), &name) == FREEXL_OK && name)
            names.append(QString::fromUtf8(name));
        else
            names.append(QString());
    }
    return names;
}

bool Workbook::selectSheet(const QString &name)
{
    m_sheetSelected = false;
    m_rows = 0;
    m_columns = 0;
    if (!isOpen())
        return false;
    const qsizetype index = sheetNames().indexOf(name);
    if (index < 0) {
        m_error = QStringLiteral("The workbook %1 has no worksheet \"%2\".").arg(m_path, name);
        return false;
    }
    int result = freexl_select_active_worksheet(m_handle, static_cast<unsigned short>(index));
    unsigned rows = 0;
    unsigned short columns = 0;
    if (result == FREEXL_OK)
        result = freexl_worksheet_dimensions(m_handle, &rows, &columns);
    if (result != FREEXL_OK) {
        m_error = QStringLiteral("Cannot read the worksheet \"%1\" of %2: %3.")
                      .arg(name, m_path, freexlErrorText(result));
        return false;
    }
    m_sheetSelected = true;
    m_rows = rows;
    m_columns = columns;
    return true;
}

QString Workbook::cellText(unsigned row, unsigned column) const
{
    if (!m_sheetSelected || row >= m_rows || column >= m_columns)
        return {};
    FreeXL_CellValue cell;
    if (freexl_get_cell_value(m_handle, row, static_cast<unsigned short>(column), &cell) != FREEXL_OK)
        return {};
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QString::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberCellText(cell.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QString::fromUtf8(cell.value.text_value) : QString();
    default:
        return {};
    }
}

} // namespace platform
