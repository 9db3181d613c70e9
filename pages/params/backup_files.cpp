/*
 * Builds the names and list cells of device backups, where each backup is a ".bkp" and ".unl" file
 * pair. ReadRows lists a folder's ".unl" files and reads each header through
 * CTagFile::ReadBackupHeader. It turns the header fields into text cells and inserts each row
 * newest first through FindDatePosition. MakePaths and ProposedFile build new names by putting a
 * TimeStamp in front of the file base's name part. RetentionCutoff and OldBackupFiles use those
 * stamps, compared as text, to find old pairs. Now reads one process-wide clock, which SetClock
 * may replace.
 */
#include "pages/params/backup_files.h"

#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/local_path.h"
#include "foundation/text_helpers.h"
#include "platform/folder_listing.h"

#include <QDir>
#include <QFileInfo>

#include <array>

namespace backup_files {

namespace {

// A TimeStamp of a four-digit year has 4+2+2+2+2+2 = 14 digits.
constexpr int kStampLength = 14;

// A function-local static, so the clock exists on first use; it stays empty until SetClock sets
// it.
std::function<QDateTime()> &clock()
{
    static std::function<QDateTime()> c;
    return c;
}

// Folder and name of a local path.
void splitPath(const QString &path, QString &folder, QString &name)
{
    SplitAtLast(path, u'/', folder, name);
}

QString joined(const QString &folder, const QString &name)
{
    // An empty folder gives the bare name, so "a.unl" stays "a.unl" and does not become "/a.unl".
    return folder.isEmpty() ? name : folder + u'/' + name;
}

QString withoutLastFour(const QString &text)
{
    // Drops a four-character extension such as ".unl". A text shorter than four characters becomes
    // empty instead of taking a negative length.
    return text.left(std::max<qsizetype>(0, text.size() - 4));
}

bool isStamp(const QString &text)
{
    // Only the first 14 characters must be digits; whatever follows them is not checked here.
    return text.size() >= kStampLength && IsAllDigits(text.left(kStampLength));
}

} // namespace

void SetClock(std::function<QDateTime()> c)
{
    clock() = std::move(c);
}

QDateTime Now()
{
    // An empty std::function tests false, so without SetClock the system's local time is used.
    return clock() ? clock()() : QDateTime::currentDateTime();
}

QString TimeStamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    // Month through second are padded to two digits (hour 9 gives "09"). The year is not padded,
    // so only four-digit years give 14 characters.
    return QString::asprintf("%u%02u%02u%02u%02u%02u", unsigned(d.year()), unsigned(d.month()), unsigned(d.day()),
                             unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()));
}

QString DateCell(const QByteArray &lastSaveDate)
{
    QString text = ConvertToWide(lastSaveDate);
    // Padding keeps every insert below in range. A text longer than 14 characters is not cut.
    while (text.size() < kStampLength)
        text.append(u'0');
    // The inserts run from right to left, so each position still refers to the unshifted text:
    // "YYYYMMDDhhmmss" becomes "YYYY-MM-DD hh:mm:ss".
    text.insert(12, u':');
    text.insert(10, u':');
    text.insert(8, u' ');
    text.insert(6, u'-');
    text.insert(4, u'-');
    return text;
}

QString UserLevelName(const QByteArray &userId)
{
    // An empty or non-digit ID gives an empty name before toInt runs. Empty names, including those
    // of ID 1 and unlisted numbers, make ReadRows skip the file.
    if (userId.isEmpty() || !IsAllDigits(QString::fromLatin1(userId)))
        return {};
    switch (userId.toInt()) {
    case 0:
        return QStringLiteral("IS");
    case 2:
        return QStringLiteral("SO");
    case 3:
        return QStringLiteral("OEM");
    case 4:
        return QStringLiteral("VLT");
    default:
        return {};
    }
}

QString DescriptionCell(const QByteArray &stored)
{
    QByteArray text = stored;
    // Existing '|' characters become blanks first, so that afterwards every '|' in the cell stands
    // for a CR LF.
    text.replace('|', ' ');
    text.replace("\r\n", "|");
    return XmlUnescape(ConvertToWide(text));
}

QString FieldCell(const QByteArray &stored)
{
    return XmlUnescape(ConvertToWide(stored));
}

QByteArray StoredText(const QString &text)
{
    QString lines = text;
    // Normalising to LF first keeps an existing CR LF from becoming CR CR LF: "a\r\nb" gives
    // "a\nb" and then "a\r\nb" again.
    lines.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lines.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    QString escaped;
    XmlEscape(escaped, lines);
    return WideToAnsi(escaped);
}

int FindDatePosition(const std::vector<tBackupRow> &rows, const QString &date)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // All date cells share one layout, so comparing them as text orders them by time. A row
        // goes before the first strictly older row, so a new row with an equal date lands after
        // the earlier ones.
        if (rows[i].date < date)
            return static_cast<int>(i);
    }
    // No older row exists, or the list is empty, so the row goes at the end.
    return static_cast<int>(rows.size());
}

int ReadRows(const QString &folder, std::vector<tBackupRow> &rows, QStringList *skipped)
{
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // This check comes before rows.clear, so a folder that cannot be listed leaves the caller's
    // rows unchanged.
    if (const int error = platform::folderListingError(dir.path()))
        return error;
    rows.clear();
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
    for (const QString &name : names) {
        // The extension test ignores case, so "A.UNL" is read as well.
        if (name.right(4).toLower() != QLatin1String(".unl"))
            continue;
        const QString path = joined(folder, name);
        tUnloadHeader header;
        CTagFile::ReadBackupHeader(path, &header);
        tBackupRow row;
        row.userLevel = UserLevelName(header.UserID);
        // A file without a device name or a known level gets no row. It is named in skipped only
        // when the caller passes a list.
        if (header.AutomatName.isEmpty() || row.userLevel.isEmpty()) {
            if (skipped)
                skipped->append(path);
            continue;
        }
        row.date = DateCell(header.LastSaveDate);
        row.automatName = ConvertToWide(header.AutomatName);
        row.burnerId = ConvertToWide(header.BurnerID);
        row.description = DescriptionCell(header.BackupDescription);
        row.unloadFile = path;
        const QString backup = BackupFileOf(path);
        // The backup cell is empty when no ".bkp" file lies beside the ".unl" file.
        row.backupFile = QFileInfo::exists(backup) ? backup : QString();
        row.family = ConvertToWide(header.AutomatID);
        row.field2 = FieldCell(header.Field2);
        row.field3 = FieldCell(header.Field3);
        row.field4 = FieldCell(header.Field4);
        rows.insert(rows.begin() + FindDatePosition(rows, row.date), std::move(row));
    }
    return 0;
}

QString BackupFileOf(const QString &unloadFile)
{
    return withoutLastFour(unloadFile) + QLatin1String(".bkp");
}

QString UnloadFileOf(const QString &backupFile)
{
    return withoutLastFour(backupFile) + QLatin1String(".unl");
}

QString FolderOf(const QString &path)
{
    QString folder;
    QString name;
    splitPath(path, folder, name);
    return folder;
}

QString DefaultFolder(const QString &fileBase, const QString &defaultDir)
{
    return defaultDir.isEmpty() ? FolderOf(ToLocalPath(fileBase)) : ToLocalPath(defaultDir);
}

tBackupPaths MakePaths(const QString &chosen, const QString &fileBase, const QString &defaultDir,
                       const QString &stamp)
{
    if (!chosen.isEmpty()) {
        const QString backup = ToLocalPath(chosen);
        // A chosen file is taken as the backup file, and the unload file is derived from it:
        // "d/b.bkp" gives "d/b.unl".
        return {backup, UnloadFileOf(backup)};
    }
    QString folder;
    QString name;
    // The file base's extension is dropped before the split: "d/base.xyz" gives folder "d" and
    // name "base".
    splitPath(ToLocalPath(withoutLastFour(fileBase)), folder, name);
    // A default directory that begins with '.' is ignored, so the file base's folder is kept.
    if (!defaultDir.isEmpty() && !defaultDir.startsWith(u'.'))
        folder = ToLocalPath(defaultDir);
    // The stamp goes in front of the name part: folder "d", stamp S and name "base" give
    // "d/Sbase.bkp" and "d/Sbase.unl".
    const QString stem = joined(folder, stamp + name);
    return {stem + QLatin1String(".bkp"), stem + QLatin1String(".unl")};
}

QString ProposedFile(const QString &fileBase, const QString &defaultDir, const QDateTime &now)
{
    QString folder;
    QString name;
    // Unlike MakePaths, this keeps the file base's extension and takes any non-empty default
    // directory, even one beginning with '.'.
    splitPath(ToLocalPath(fileBase), folder, name);
    if (!defaultDir.isEmpty())
        folder = ToLocalPath(defaultDir);
    return joined(folder, TimeStamp(now) + name);
}

QString RetentionCutoff(const QDateTime &now, int months)
{
    // Every month counts as 31 days, so 6 months reach back 186 days.
    return TimeStamp(now.addDays(-31LL * months));
}

QStringList OldBackupFiles(const QString &fileBase, const QString &cutoff, const QStringList &keep)
{
    QString folder;
    QString name;
    // Uses the same folder and name part that MakePaths gives a backup made without a chosen file.
    splitPath(ToLocalPath(withoutLastFour(fileBase)), folder, name);
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QStringList kept;
    for (const QString &path : keep)
        kept.append(QFileInfo(path).absoluteFilePath());
    QStringList old;
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        // Only the program's own names: a stamp, the base's name part and one of the two
        // extensions, so that nothing else in the folder is ever taken for a backup.
        const QString extension = entry.right(4);
        // Unlike ReadRows, this extension test is case-sensitive.
        if (extension != QLatin1String(".bkp") && extension != QLatin1String(".unl"))
            continue;
        // The length must be exactly stamp, name and extension: name "base" needs 14+4+4 = 22
        // characters. A stamp "lower" than the cutoff, compared as text, is older.
        if (!isStamp(entry) || entry.size() != kStampLength + name.size() + 4
            || entry.mid(kStampLength, name.size()) != name || !(entry.left(kStampLength) < cutoff))
            continue;
        const QString path = joined(folder, entry);
        if (!kept.contains(QFileInfo(path).absoluteFilePath()))
            old.append(path);
    }
    return old;
}

} // namespace backup_files
