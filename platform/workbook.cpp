/*
 * Reads a .xls workbook by forking a child that opens it with freexl, encodes every sheet into a
 * flat byte stream and writes it to a pipe, while the parent reads the pipe until end of file or
 * the deadline. The stream is a freexl result code, then a sheet count, then per sheet its name,
 * row and column counts and its non-empty cells, ending in a 0xFFFFFFFF marker. The parent decodes
 * it into Sheet values held in memory. Any short, malformed or out-of-range answer discards every
 * sheet. Later cell reads go through selectSheet, which picks the sheet that rowCount, columnCount
 * and cellText serve.
 */
#include "platform/workbook.h"

#include "platform/write_all.h"

#include <QDeadlineTimer>
#include <QFile>

#include <freexl.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <csignal>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// Beyond 2^53 a double no longer holds every whole number; such values keep their exponent.
constexpr double largestExactWhole = 9007199254740992.0;
constexpr int childFailed = 120; // exit code of a child that could not report

// Turns a freexl open result into the reason part of the error text; unlisted codes keep their
// number in the text.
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
    default:
        return QStringLiteral("the workbook is damaged (error %1)").arg(code);
    }
}

// --- what the child sends: 32-bit little-endian numbers and length-prefixed UTF-8 texts ----

void put(std::string &out, std::uint32_t value)
{
    // Least significant byte first, so 5 goes out as 05 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// A 32-bit byte count followed by the raw UTF-8 bytes; the parent reads it back with
// Reader::get(QString&).
void put(std::string &out, const QByteArray &text)
{
    put(out, static_cast<std::uint32_t>(text.size()));
    out.append(text.constData(), static_cast<std::size_t>(text.size()));
}

// Decodes the child's stream in order; it holds a reference to the buffer, which must outlive it.
// Each get fails without moving on when too few bytes remain.
class Reader {
public:
    explicit Reader(const std::string &data) : m_data(data) {}
    bool get(std::uint32_t &value)
    {
        // m_pos never passes the buffer's size, so this subtraction cannot wrap.
        if (m_data.size() - m_pos < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(m_data[m_pos + i])) << (8 * i);
        m_pos += 4;
        return true;
    }
    bool get(QString &text)
    {
        std::uint32_t size = 0;
        // A length that claims more bytes than remain fails the read instead of reading past the
        // end.
        if (!get(size) || m_data.size() - m_pos < size)
            return false;
        text = QString::fromUtf8(m_data.data() + m_pos, static_cast<qsizetype>(size));
        m_pos += size;
        return true;
    }
    // read() uses this to reject an answer with bytes left over after the last sheet.
    bool atEnd() const { return m_pos == m_data.size(); }

private:
    const std::string &m_data;
    std::size_t m_pos = 0;
};

// Integers are printed directly, doubles go through numberCellText, and texts, dates and times
// come as the library's string. Other cell types, and a text cell with a null string, give empty
// bytes, which parse then skips.
QByteArray cellText(const FreeXL_CellValue &cell)
{
    switch (cell.type) {
    case FREEXL_CELL_INT:
        return QByteArray::number(cell.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return numberCellText(cell.value.double_value).toUtf8();
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return cell.value.text_value ? QByteArray(cell.value.text_value) : QByteArray();
    default:
        return {};
    }
}

// Runs in the child: the open result, then per sheet its name, size and non-empty cells.
std::string parse(const char *path)
{
    std::string out;
    const void *handle = nullptr;
    const int result = freexl_open(path, &handle);
    put(out, static_cast<std::uint32_t>(result));
    unsigned sheets = 0;
    if (result == FREEXL_OK && freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheets) == FREEXL_OK) {
        // Sheet indexes are unsigned short for freexl, so at most 0xFFFF sheets are sent.
        sheets = std::min(sheets, 0xFFFFu);
        put(out, sheets);
        for (unsigned s = 0; s < sheets; ++s) {
            const auto index = static_cast<unsigned short>(s);
            const char *name = nullptr;
            unsigned rows = 0;
            unsigned short columns = 0;
            // A sheet whose name or size cannot be read is still sent, with an empty name and 0 by
            // 0 size, so the number of sheet records still matches the count sent before.
            if (freexl_get_worksheet_name(handle, index, &name) != FREEXL_OK
                || freexl_select_active_worksheet(handle, index) != FREEXL_OK
                || freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK) {
                name = nullptr;
                rows = columns = 0;
            }
            put(out, name ? QByteArray(name) : QByteArray());
            put(out, rows);
            put(out, columns);
            for (unsigned r = 0; r < rows; ++r) {
                for (unsigned short c = 0; c < columns; ++c) {
                    FreeXL_CellValue cell;
                    // Unreadable cells and cells with empty text are left out, which keeps the
                    // stream to non-empty cells.
                    if (freexl_get_cell_value(handle, r, c, &cell) != FREEXL_OK)
                        continue;
                    const QByteArray text = cellText(cell);
                    if (text.isEmpty())
                        continue;
                    put(out, r);
                    put(out, c);
                    put(out, text);
                }
            }
            put(out, 0xFFFFFFFFu); // end of the sheet's cells
        }
    }
    // freexl allocates its handle before it knows whether the file is good.
    if (handle)
        freexl_close(handle);
    return out;
}

} // namespace

// -0.0 passes the whole-number test and prints as "0"; NaN and infinities fail isfinite and go to
// to_chars.
QString numberCellText(double value)
{
    if (std::isfinite(value) && std::floor(value) == value && std::fabs(value) <= largestExactWhole)
        return QString::number(static_cast<long long>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

// The path is kept for the selectSheet error text. Reading happens here, so a failed read leaves
// the status at its default NotAWorkbook with errorText set.
Workbook::Workbook(const QString &path, std::chrono::milliseconds timeout)
    : m_path(path)
{
    read(path, timeout);
}

void Workbook::read(const QString &path, std::chrono::milliseconds timeout)
{
    // Sets the status and builds the message; read() returns through it, so every failure leaves
    // by one of its calls.
    const auto fail = [this, &path](Status status, const QString &reason) {
        m_status = status;
        m_error = QStringLiteral("Cannot read the workbook %1: %2.").arg(path, reason);
    };
    const QByteArray name = QFile::encodeName(path);
    int fds[2];
    // Close-on-exec keeps both pipe ends out of programs this process or others later start.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(Status::NotAWorkbook, QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(Status::NotAWorkbook, QString::fromLocal8Bit(std::strerror(errno)));
    }
    // In the child: it parses, writes the whole answer and leaves with _exit, so the parent's
    // atexit handlers and stdio buffers copied by fork are not run or flushed here.
    if (child == 0) {
        ::close(fds[0]);
        const std::string answer = parse(name.constData());
        const bool sent = detail::writeAll(fds[1], answer.data(), answer.size());
        ::_exit(sent ? 0 : childFailed);
    }
    ::close(fds[1]);

    std::string data;
    bool timedOut = false;
    // The parent closed its write end, so read() returns 0 once the child has exited or closed the
    // pipe. Draining while waiting also keeps a large answer from blocking the child on a full
    // pipe.
    QDeadlineTimer deadline(timeout);
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        // Waits at most one second at a time; for a 30 s timeout it wakes about 30 times, checking
        // the deadline each time poll returns nothing.
        const int ready = ::poll(&p, 1, static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
        if (ready < 0 && errno == EINTR)
            continue;
        // A zero from poll before the deadline just waits again; only an expired deadline ends the
        // read as a timeout.
        if (ready == 0) {
            if (deadline.hasExpired()) {
                timedOut = true;
                break;
            }
            continue;
        }
        char buffer[65536];
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        // End of file or a read error ends the answer; whether it is complete is decided by the
        // decoding below.
        if (n <= 0)
            break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fds[0]);
    // A child that overran the deadline is killed so that waitpid below can return.
    if (timedOut)
        ::kill(child, SIGKILL);
    int status = 0;
    // The child is always reaped, also after a kill, so no zombie stays behind; EINTR retries.
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut)
        return fail(Status::NotAWorkbook, QStringLiteral("the reader did not finish with it"));
    // A crash, a signal or the childFailed exit code all end here, before the partial answer is
    // decoded.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(Status::NotAWorkbook, QStringLiteral("the workbook is damaged (the reader stopped on it)"));

    Reader reader(data);
    std::uint32_t result = 0;
    if (!reader.get(result))
        return fail(Status::NotAWorkbook, QStringLiteral("the reader gave no answer"));
    // Only a missing file is told apart by status; every other freexl error is NotAWorkbook.
    if (static_cast<int>(result) != FREEXL_OK)
        return fail(static_cast<int>(result) == FREEXL_FILE_NOT_FOUND ? Status::FileNotFound : Status::NotAWorkbook,
                    freexlErrorText(static_cast<int>(result)));
    std::uint32_t sheets = 0;
    bool ok = reader.get(sheets);
    // Each later read depends on ok, so the first failure stops decoding the remaining fields and
    // sheets.
    for (std::uint32_t s = 0; ok && s < sheets; ++s) {
        Sheet sheet;
        ok = reader.get(sheet.name) && reader.get(sheet.rows) && reader.get(sheet.columns);
        for (;;) {
            std::uint32_t row = 0, column = 0;
            QString text;
            // The 0xFFFFFFFF row marks the end of the sheet's cells; a missing row ends the loop
            // with ok false.
            if (!ok || !(ok = reader.get(row)) || row == 0xFFFFFFFFu)
                break;
            // A cell outside its sheet's stated size fails the whole answer. Its key is row << 16
            // | column, so row 3, column 5 becomes 196613; columns fit in 16 bits since freexl
            // gives them as unsigned short.
            ok = reader.get(column) && reader.get(text) && row < sheet.rows && column < sheet.columns;
            if (ok)
                sheet.cells.insert(static_cast<quint64>(row) << 16 | column, text);
        }
        // A sheet that failed halfway is still appended here, and then dropped by the clear below.
        m_sheets.append(sheet);
    }
    // Succeeds only when every sheet decoded and the buffer was used up exactly.
    if (!ok || !reader.atEnd()) {
        m_sheets.clear();
        return fail(Status::NotAWorkbook, QStringLiteral("the reader's answer was cut short"));
    }
    m_status = Status::Open;
}

QStringList Workbook::sheetNames() const
{
    QStringList names;
    for (const Sheet &sheet : m_sheets)
        names << sheet.name;
    return names;
}

bool Workbook::selectSheet(const QString &name)
{
    // Cleared first, so a failed selection leaves no sheet selected and the cell reads return 0
    // and empty text.
    m_selected = -1;
    // On a workbook that is not open, errorText keeps the open error.
    if (!isOpen())
        return false;
    // With duplicate names, the first sheet of that name is the one selected.
    for (qsizetype i = 0; i < m_sheets.size(); ++i) {
        if (m_sheets[i].name == name) {
            m_selected = i;
            return true;
        }
    }
    m_error = QStringLiteral("The workbook %1 has no worksheet \"%2\".").arg(m_path, name);
    return false;
}

unsigned Workbook::rowCount() const
{
    // Without a selected sheet, every size is 0.
    return m_selected < 0 ? 0 : m_sheets[m_selected].rows;
}

unsigned Workbook::columnCount() const
{
    return m_selected < 0 ? 0 : m_sheets[m_selected].columns;
}

QString Workbook::cellText(unsigned row, unsigned column) const
{
    // The bounds check also covers the no-selection case, since both sizes are then 0.
    if (m_selected < 0 || row >= rowCount() || column >= columnCount())
        return {};
    // Cells left out by the child are absent from the hash, and value() gives an empty string for
    // them.
    return m_sheets[m_selected].cells.value(static_cast<quint64>(row) << 16 | column);
}

} // namespace platform
