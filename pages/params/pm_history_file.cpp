/*
 * Stores the action history as a single-byte text file: a header holding the title, the column
 * captions and a marker byte, then one tab-separated line per entry. Write builds Header and Body
 * in memory and hands both to platform::replaceFile. Read checks that the path exists, is a file
 * and is not too large before handing its bytes to Parse. Parse finds the marker after the title
 * and walks the lines until the first damaged one, keeping every entry before it. Write and Parse
 * share Cells, so both use the same cell order, and the description alone goes through XmlEscape
 * on writing and XmlUnescape on reading.
 */
#include "pages/params/pm_history_file.h"

#include "foundation/local_path.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "platform/file_replace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <limits>

namespace pm_history {
namespace {

constexpr char Title[] = "File: Action History file";
constexpr char Marker = '\x0b';
constexpr int CellCount = 10;

// One byte per character; what has no byte of its own becomes '?'.
QByteArray Bytes(const QString &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const QChar c : text)
        out.append(c.unicode() <= 0xff ? static_cast<char>(c.unicode()) : '?');
    return out;
}

constexpr unsigned kCannotOpen = 140;
constexpr unsigned kTooLarge = 65431;
constexpr unsigned kForeign = 65432;
constexpr unsigned kUnterminated = 65433;
constexpr unsigned kTooFewCells = 65434;
constexpr unsigned kOutOfRange = 65435;

QString CannotOpen(const QString &path)
{
    return TranslateText(kCannotOpen) + QStringLiteral(": ") + path;
}

// The file's order of the cells: the list's column order.
std::array<const QString *, CellCount> Cells(const PmActionItem &item)
{
    // The order of these cells is the file's line layout; Parse fills entries through the same
    // order, so changing it makes existing files read wrongly.
    return {&item.action,  &item.date,    &item.result,    &item.ggAsnGg, &item.ggAsnPm,
            &item.ggIdentPm, &item.pmAsnGg, &item.pmIdentPm, &item.user,    &item.description};
}

std::array<QString *, CellCount> Cells(PmActionItem &item)
{
    return {&item.action,  &item.date,    &item.result,    &item.ggAsnGg, &item.ggAsnPm,
            &item.ggIdentPm, &item.pmAsnGg, &item.pmIdentPm, &item.user,    &item.description};
}

bool InRange(const QString &text, long long low, long long high)
{
    bool ok = false;
    const long long value = text.toLongLong(&ok);
    return ok && value >= low && value <= high;
}

// line is the zero-based entry index; the message shows it counted from 1, so the first entry is
// reported as 1.
QString Damaged(int line, unsigned text)
{
    return TranslateText(text).arg(line + 1);
}

} // namespace

QString DefaultName(const QString &logFileBase, const QDateTime &now, bool twentyFourHour)
{
    const QString base = ToLocalPath(logFileBase);
    const qsizetype slash = base.lastIndexOf(u'/');
    const QString folder = slash < 0 ? QString() : base.left(slash + 1);
    int hour = now.time().hour();
    if (!twentyFourHour)
        hour = hour % 12 == 0 ? 12 : hour % 12;
    return folder + now.toString(QStringLiteral("yyyyMMdd")) + QString::asprintf("%02d", hour)
        + now.toString(QStringLiteral("mmss")) + QStringLiteral(".pmh");
}

QByteArray Header(const QStringList &captions)
{
    QByteArray out = "\r\n";
    out += Title;
    out += "\r\n\r\n\tName\t";
    for (QString caption : captions) {
        // A caption holding a newline or the marker byte would break the header's lines or end the
        // header early, so both become spaces.
        caption.replace(QChar('\n'), QChar(' ')).replace(QChar('\x0b'), QChar(' '));
        out += Bytes(caption) + '\t';
    }
    out += "\r\n\r\n";
    out += Marker;
    return out;
}

QByteArray Body(const QList<PmActionItem> &entries, int maxEntries)
{
    QByteArray out;
    // f <= maxEntries writes up to maxEntries + 1 lines; each starts with a tab and each cell ends
    // with one, so splitting a line gives an empty first part and a last part, CellCount + 2 parts
    // in all.
    for (qsizetype f = 0; f < entries.size() && f <= maxEntries; ++f) {
        out += '\t';
        for (const QString *cell : Cells(entries[f])) {
            if (cell == &entries[f].description) {
                QString escaped;
                XmlEscape(escaped, *cell);
                out += Bytes(escaped);
            } else {
                out += Bytes(*cell);
            }
            out += '\t';
        }
        out += "\r\n";
    }
    return out;
}

bool Write(const QString &path, const QStringList &captions, const QList<PmActionItem> &entries, int maxEntries,
           QString *error)
{
    const auto fail = [&](const QString &reason) {
        if (error)
            *error = reason.isEmpty() ? CannotOpen(path) : CannotOpen(path) + QStringLiteral(" (") + reason + u')';
        return false;
    };
    if (path.isEmpty())
        return fail({});
    const QFileInfo info(path);
    // QDir::mkdir creates only the last missing level; a deeper missing path fails with the plain
    // open text.
    if (!info.dir().exists() && !QDir().mkdir(info.dir().path()))
        return fail({});
    QString reason;
    if (!platform::replaceFile(path, Header(captions) + Body(entries, maxEntries), &reason))
        return fail(reason);
    return true;
}

ReadResult Parse(const QByteArray &bytes, int maxEntries, const Progress &progress)
{
    ReadResult result;
    if (bytes.size() > MaxFileSize) {
        result.error = TranslateText(kTooLarge);
        return result;
    }
    const qsizetype marker = bytes.indexOf(Marker);
    if (marker < 0 || !bytes.left(marker).contains(Title)) {
        result.error = TranslateText(kForeign);
        return result;
    }
    const qsizetype length = bytes.size();
    // Progress moves one percent every step bytes: in a 5000-byte file step is 50, so offset 2500
    // reports 50; the percent is capped at 100.
    const qsizetype step = std::max<qsizetype>(1, length / 100);
    int shown = -1;
    qsizetype c = marker;
    // The loop stops once no byte follows the last newline, or after maxEntries + 1 entries; any
    // further lines are ignored without an error.
    for (int f = 0; c < length - 1 && f <= maxEntries; ++f) {
        const int percent = static_cast<int>(std::min<qsizetype>(100, c / step));
        if (progress && percent != shown) {
            shown = percent;
            progress(f, percent);
        }
        const qsizetype end = bytes.indexOf('\n', c + 1);
        if (end < 0) {
            result.error = Damaged(f, kUnterminated);
            return result;
        }
        // The slice runs from the byte after the previous newline to just before the next one, so
        // a '\r' lands in the ignored last part.
        const QList<QByteArray> parts = bytes.mid(c + 1, end - c - 1).split('\t');
        // The text before the first tab and after the last one is no cell.
        if (parts.size() < CellCount + 2) {
            result.error = Damaged(f, kTooFewCells);
            return result;
        }
        PmActionItem item;
        const auto cells = Cells(item);
        for (int i = 0; i < CellCount; ++i)
            *cells[i] = QString::fromLatin1(parts[i + 1]);
        item.description = XmlUnescape(item.description);
        if (!InRange(item.action, 0, 2) || !InRange(item.user, -1, 5)
            || !InRange(item.result, std::numeric_limits<int>::min(), std::numeric_limits<int>::max())) {
            result.error = Damaged(f, kOutOfRange);
            return result;
        }
        result.entries.append(item);
        c = end;
    }
    return result;
}

ReadResult Read(const QString &path, int maxEntries, const Progress &progress)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!QFileInfo(path).isFile())
        return {{}, CannotOpen(path)};
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (file.size() > MaxFileSize)
        return {{}, TranslateText(kTooLarge)};
    if (!file.open(QIODevice::ReadOnly))
        return {{}, CannotOpen(path)};
    return Parse(file.readAll(), maxEntries, progress);
}

} // namespace pm_history
