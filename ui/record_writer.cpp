/*
 * Writes trend and trigger records as code-page text with CR LF line ends. WriteTrHeadToFile has
 * to run first: it creates the folder, rewrites the unload tag file and writes a new head. The
 * head holds title lines and five column rows built from the record list, and ends in a vertical
 * tab. WriteTrBodyToFile then appends one line per sample in m_aTriggParamData to that file. It
 * can cut the file's last line first, and given an end time it closes the record with an "End
 * date:" line. The helpers find the last line by reading back from the file's end, at most
 * kReadBack bytes at a time.
 */
#include "device/automat.h"
#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/text_helpers.h"
#include "ui/frame_objects.h"
#include "ui/item_view_cells.h"
#include "ui/main_window.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cmath>

namespace {

constexpr std::uint16_t kCannotOpenFile = 140;
constexpr std::uint16_t kUnableDelete = 4614;
// How far back from its end a record is read to find its last lines.
constexpr qint64 kReadBack = 1000;
constexpr char kEndDate[] = "End date:";

void reportFailure(bool show, const char *source, int line, const QString &path)
{
    if (CLog *log = AppLog())
        log->WriteResEntry(show, 0, 1, QString::fromLatin1(source), line, kCannotOpenFile, QStringLiteral(": ") + path);
}

// Records are text files of the Windows code page with CR LF line ends.
QByteArray recordBytes(const QString &text)
{
    // The text is converted first, then each LF is widened to CR LF, since the head and body
    // strings are built with LF only.
    QByteArray bytes = WideToAnsi(text);
    bytes.replace("\n", "\r\n");
    return bytes;
}

QString automatText(int (CAutomat::*get)(CStringB *))
{
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    CStringB text;
    // A missing automat, or a non-zero result from the getter, gives an empty text.
    if (!automat || ((*automat).*get)(&text) != 0)
        return {};
    return ConvertToWide(text);
}

// A row's name as the chart shows it: without its number and index.
QString nameText(QString text)
{
    // Everything up to the first colon is dropped; if a '[' follows it, everything up to the first
    // ']' goes too. So "4:[2]Speed" and "4:Speed" both give "Speed".
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        if (text.mid(colon + 1, 1) == QLatin1String("["))
            text = text.mid(text.indexOf(u']') + 1);
        else
            text = text.mid(colon + 1);
    }
    // A line feed would split the head's name row, and a vertical tab would look like the data
    // mark, so both become blanks.
    text.replace(u'\n', u' ');
    text.replace(u'\v', u' ');
    return text;
}

QString unitText(const tTreeItemData &record)
{
    // For type 9, the unit is part of the duration text: it is whatever follows the first blank.
    // So "12 s" gives "s", and a text with no blank gives no unit.
    if (record.nType != 9)
        return CPropPage::GetUnitText(static_cast<unsigned>(record.nUnit));
    const QString duration = ConvertToWide(CPropPage::FormatDuration(static_cast<unsigned>(record.nValue)));
    const qsizetype blank = duration.indexOf(u' ');
    return blank < 0 ? QString() : duration.mid(blank + 1);
}

// Where the file's last line starts (after a line end of its own, if it has one), as lines of
// text go: read back from the end as far as needed, never before the start.
qint64 lastTextLineStart(QFile &file)
{
    const qint64 size = file.size();
    qint64 end = size;
    // The last line's own line end is part of it.
    if (end > 0 && file.seek(end - 1) && file.read(1) == "\n")
        --end;
    // Each pass reads at most kReadBack bytes ending at from, moving back until a line feed turns
    // up. With no line feed the answer is 0, as it is for an empty file. For "ab\r\ncd\r\n" the
    // final LF is skipped, the chunk's last LF is at 3, and the result is 4.
    for (qint64 from = end; from > 0;) {
        const qint64 start = std::max<qint64>(0, from - kReadBack);
        // A failed seek gives -1, which lastLineStart passes on unchanged and WriteTrBodyToFile
        // treats as a failure.
        if (!file.seek(start))
            return -1;
        const QByteArray chunk = file.read(from - start);
        const qsizetype lineEnd = chunk.lastIndexOf('\n');
        if (lineEnd >= 0)
            return start + lineEnd + 1;
        from = start;
    }
    return 0;
}

// Where the file's last line starts; the head's data mark in front of the first data line is
// no part of that line.
qint64 lastLineStart(QFile &file)
{
    const qint64 start = lastTextLineStart(file);
    // Skipping the mark means that cutting the file at this position keeps the head's vertical
    // tab, so the next data line still follows it.
    return start >= 0 && file.seek(start) && file.read(1) == "\v" ? start + 1 : start;
}

// The lines of the file's last bytes, the first one left out when it may be cut.
QList<QByteArray> lastLines(QFile &file)
{
    // Only the last kReadBack bytes are read. When they do not start at the file's beginning, the
    // first piece may begin mid-line and is dropped. A file ending in a line end yields a final
    // empty entry.
    const qint64 start = std::max<qint64>(0, file.size() - kReadBack);
    if (!file.seek(start))
        return {};
    QList<QByteArray> lines = file.readAll().split('\n');
    if (start > 0 && !lines.isEmpty())
        lines.removeFirst();
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);
    return lines;
}

} // namespace

int CPropPage::WriteTrHeadToFile(int page, double start)
{
    static const char source[] = "CPropPage::WriteTrHeadToFile";
    // which 1 picks the record path of the page's kind.
    const QString path = GetRecordFilePath(1, page);
    QString folder;
    QString name;
    SplitAtLast(path, u'/', folder, name);
    // A missing folder is created one level deep. A path with no name part, or a folder that
    // cannot be made, is reported and nothing is written.
    if (name.isEmpty() || (!folder.isEmpty() && !QDir(folder).exists() && !QDir().mkdir(folder))) {
        reportFailure(true, source, __LINE__, path);
        return 0;
    }
    // The unload file is rewritten before the record; if that fails, the record is left untouched,
    // and the failure has already been logged there.
    if (!WriteTrHeadToUnlFile(path, page, start))
        return 0;

    const bool triggering = page == PageTriggering;
    QString head = QStringLiteral("Torva: V.") + automatText(&CAutomat::GetAutomatNumber) + u'\n';
    const QString automatName = automatText(&CAutomat::GetAutomatName);
    head += QStringLiteral("Automat typ:") + (FrameAutomat() ? u' ' + automatName : QString()) + u'\n';
    head += triggering ? QStringLiteral("File: Triggering file") : QStringLiteral("File: Trending file");
    // A start of 0 writes no start date; any other start gets its own line between blank lines.
    if (start != 0)
        head += QStringLiteral("\n\nStart date: ") + FormatTimestamp(start) + QStringLiteral("\n\n");
    head += u'\n';
    if (triggering)
        WriteTriggerDesc(head);
    head += QStringLiteral("Data\n");

    QAbstractItemView *list = GetRecordList();
    const int rows = ListRowCount(list);
    const int nameColumn = GetNameColumn();
    // Each column row starts with cells for the trigger-number and time columns, then has one cell
    // per list row, in the same layout as the body lines. Only the triggering identity row names
    // the first column.
    QString identity = triggering ? QStringLiteral("T.Nr.\tTime\t") : QStringLiteral("\tTime\t");
    QString ratio = QStringLiteral("\tRatio\t");
    QString color = QStringLiteral("\tColor\t");
    QString names = QStringLiteral("\tName\t");
    QString units = QStringLiteral("\tUnit\t");
    for (int row = 0; row < rows; ++row) {
        // Ratio, color and name come from list columns 3 and 4 and the name column; a name column
        // of -1 leaves the name cells empty.
        ratio += ListCellText(list, row, 3) + u'\t';
        color += ListCellText(list, row, 4) + u'\t';
        names += (nameColumn == -1 ? QString() : nameText(ListCellText(list, row, nameColumn))) + u'\t';
        // Identity and unit cells are added only for rows whose parameter info is found.
        if (const tTreeItemData *record = GetParamInfo(row, list)) {
            identity += GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx, record->cIndexElement != 0,
                                     false, false, false)
                      + u'\t';
            units += u'[' + unitText(*record) + QStringLiteral("]\t");
        }
    }
    head += identity + u'\n' + ratio + u'\n' + color + u'\n' + names + u'\n' + units + u'\n';
    // The first data line follows the vertical tab directly.
    head += u'\v';

    QFile file(path);
    // The file is truncated, so a head always starts a new record and drops any earlier body.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QApplication::beep();
        reportFailure(true, source, __LINE__, path);
        return 0;
    }
    const QByteArray bytes = recordBytes(head);
    // A short write or a failed flush counts as failure, and the file may then hold part of the
    // head.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        reportFailure(true, source, __LINE__, path);
        return 0;
    }
    return 1;
}

int CPropPage::WriteTrHeadToUnlFile(const QString &recordPath, int, double start)
{
    static const char source[] = "CPropPage::WriteTrHeadToUnlFile";
    const QString path = GetUnloadFilePath(recordPath);
    // An unload file that exists is deleted first; if that fails, the path is logged and 0 is
    // returned before any tag is set.
    if (QFileInfo::exists(path) && !QFile::remove(path)) {
        if (CLog *log = AppLog())
            log->WriteResEntry(true, 0, 1, QString::fromLatin1(source), __LINE__, kUnableDelete, path);
        return 0;
    }
    CTagFile unload;
    // Each step runs only while every earlier one succeeded, so after the first failure written
    // stays false and LastError is logged.
    bool written = unload.Load(path);
    // The start is rounded to the millisecond as in FormatTimestamp, then stored as a local
    // yyyyMMddhhmmss string.
    const QDateTime startTime = QDateTime::fromMSecsSinceEpoch(std::llround(start * 1000.0));
    written = written && unload.SetValue("<LastSaveDate>", startTime.toString(QStringLiteral("yyyyMMddhhmmss")).toLatin1());
    if (const std::shared_ptr<CAutomat> automat = FrameAutomat()) {
        CStringB name;
        CStringB number;
        automat->GetAutomatName(&name);
        automat->GetAutomatNumber(&number);
        written = written && unload.SetValue("<AutomatName>", name) && unload.SetValue("<AutomatNumber>", number);
    }
    written = written && unload.Save();
    if (!written) {
        if (CLog *log = AppLog())
            log->WriteEntry(true, 0, 1, QString::fromLatin1(source), __LINE__,
                            unload.LastError() + QStringLiteral(": ") + path);
        return 0;
    }
    return 1;
}

int CPropPage::WriteTrBodyToFile(int page, double end, bool replaceLastLine, bool mark)
{
    static const char source[] = "CPropPage::WriteTrBodyToFile";
    // Nothing is written unless the main window handle is a live window.
    if (!platform::isWindow(MainWindowHandle()))
        return 0;
    // The record has to exist already from WriteTrHeadToFile; a missing file is reported, not
    // created.
    const QString path = GetRecordFilePath(1, page);
    QFile file(path);
    // Appended to, never written anew: whatever an earlier write left stays readable.
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadWrite)) {
        QApplication::beep();
        reportFailure(true, source, __LINE__, path);
        return 0;
    }

    const bool triggering = page == PageTriggering;
    QAbstractItemView *list = GetRecordList();
    const int rows = ListRowCount(list);
    const std::shared_ptr<CAutomat> automat = FrameAutomat();
    const bool vut = IsVutDevice();
    QString data;
    QString leadingZero;
    QString trailingZero;
    for (const tTriggParamData &sample : m_aTriggParamData) {
        QString line;
        // Trigger numbers are written one-based, each followed by a comma: triggers 0 and 2 give
        // "1,3,".
        for (std::uint16_t trigger : sample.aTriggers)
            line += QString::number(trigger + 1) + u',';
        line += u'\t' + FormatTimestamp(sample.dTime) + u'\t';
        // zero starts with the same trigger and time cells and gets "0.0" for each row that gets a
        // value, so it is a zero line for the same moment.
        QString zero = line;
        for (int row = 0; automat && row < rows; ++row) {
            const tTreeItemData *record = GetParamInfo(row, list);
            if (!record)
                continue;
            // A parameter missing from the sample shows "0.0"; a password parameter shows the
            // fixed password text, whatever was sampled.
            QString value = QStringLiteral("0.0");
            const auto it = sample.mapValues.find(static_cast<std::uint32_t>(automat->GetParamKey(record->nParNr, record->nParIdx)));
            if (CAutomat::IsPasswordParameter(record->nParNr)) {
                value = QString::fromLatin1(CAutomat::PasswordText);
            } else if (it != sample.mapValues.end()) {
                value = ConvertToWide(FormatValue(it->second, static_cast<signed char>(record->nType),
                                                  static_cast<signed char>(record->nResolution)));
                // When IsVutDevice is true, type 8 values whose text is not a number are turned
                // into stage level text.
                if (vut && record->nType == 8 && !IsFloatText(value))
                    value = GetStageLevelText(value);
            }
            line += value + u'\t';
            zero += QStringLiteral("0.0\t");
        }
        if (mark)
            line += u'M';
        data += line + u'\n';
        zero += u'\n';
        // The first sample's zero line becomes the leading line, and the last sample's becomes the
        // trailing one.
        if (leadingZero.isEmpty())
            leadingZero = zero;
        trailingZero = zero;
    }

    if (replaceLastLine) {
        // The file is cut at the start of its last line, so the new data replaces that line; a
        // failed seek or resize stops before anything is appended.
        const qint64 lineStart = lastLineStart(file);
        if (lineStart < 0 || !file.resize(lineStart)) {
            reportFailure(false, source, __LINE__, path);
            return 0;
        }
    }

    // A non-zero end closes the record. Its date is the time cell of the last data line, taken
    // from this batch or, when the batch is empty, from the file.
    if (end != 0) {
        QString lastLine;
        if (!data.isEmpty()) {
            lastLine = data.left(data.size() - 1);
            lastLine = lastLine.mid(lastLine.lastIndexOf(u'\n') + 1);
        } else {
            // If the file's last lines already hold "End date:", the call returns 0 and appends
            // nothing. Otherwise lines with at least two tabs count as data lines, and the last
            // one wins.
            for (const QByteArray &line : lastLines(file)) {
                if (line.contains(kEndDate))
                    return 0;
                if (line.count('\t') >= 2)
                    lastLine = ConvertToWide(line);
            }
        }
        // In a trigger record, the trailing zero line goes before the end date. It is prefixed
        // with a tab and trimmed of its line end, then cleared so it is not written again.
        if (triggering && !trailingZero.isEmpty()) {
            data += u'\t' + trailingZero.trimmed() + u'\n';
            trailingZero.clear();
        }
        // section 1 is the text between the first and second tab, the time cell: for
        // "1,<tab>T<tab>0.0" the end date is T.
        data += QStringLiteral("\n\n") + QLatin1String(kEndDate) + u' ' + lastLine.section(u'\t', 1, 1) + u'\n';
    }

    // Only trigger records put zero lines around their samples.
    if (!triggering) {
        leadingZero.clear();
        trailingZero.clear();
    }
    const QByteArray bytes = recordBytes(leadingZero + data + trailingZero);
    // The bytes go at the end of the file, after any cut made above.
    if (!file.seek(file.size()) || file.write(bytes) != bytes.size() || !file.flush()) {
        reportFailure(false, source, __LINE__, path);
        return 0;
    }
    return 1;
}
