#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

// The backups of the backup folder: a pair of files with one path stem, the stem plus ".bkp"
// (the device image the device families write) and the stem plus ".unl" (the unload file
// with the description and the device's identity). Stems the program makes begin with the
// 14-digit local time stamp of the backup. Paths here are local (ToLocalPath of the settings).
namespace backup_files {

// One row of the backup list, its cells as shown.
struct tBackupRow {
    QString date;        // "YYYY-MM-DD hh:mm:ss"
    QString automatName;
    QString burnerId;
    QString userLevel;   // "IS", "SO", "OEM", "VLT"
    QString description; // line breaks as "|"
    QString unloadFile;
    QString backupFile;  // empty when no backup file lies beside the unload file
    QString family;      // the backed-up device's family code as decimal text
    QString field2;
    QString field3;
    QString field4;
};

// The clock of backup names and dates; the system's local time unless a test sets one.
void SetClock(std::function<QDateTime()> clock);
QDateTime Now();

// "%u%02u%02u%02u%02u%02u": year, month, day, hour, minute, second.
QString TimeStamp(const QDateTime &time);
// A "<LastSaveDate>" text padded with "0" to 14 characters, shown as year-month-day
// hour:minute:second.
QString DateCell(const QByteArray &lastSaveDate);
// The name of the access level a "<UserID>" names; empty for none.
QString UserLevelName(const QByteArray &userId);
// The description as the list shows it: "|" becomes a blank, a CR LF pair "|".
QString DescriptionCell(const QByteArray &stored);
// A free field as the list shows it.
QString FieldCell(const QByteArray &stored);
// A description or free field as the unload file stores it; line breaks as CR LF.
QByteArray StoredText(const QString &text);

// The rows of the unload files in the folder, newest first; equal dates keep the order in
// which the folder gave them. A file without a device name or a known access level is left
// out and named in skipped. 0 when the folder was read, else the system's error
// (platform::folderListingError); the rows are then left as they were.
int ReadRows(const QString &folder, std::vector<tBackupRow> &rows, QStringList *skipped = nullptr);
// The index before which a row of this date goes: the first row whose date is lower.
int FindDatePosition(const std::vector<tBackupRow> &rows, const QString &date);

// The backup file beside an unload file: its last four characters become ".bkp".
QString BackupFileOf(const QString &unloadFile);
// The unload file of a backup file: its last four characters become ".unl".
QString UnloadFileOf(const QString &backupFile);
// The text before the last "/" (empty without one).
QString FolderOf(const QString &path);

// The folder the backups go to by the settings: the default directory, else the folder of
// the file base.
QString DefaultFolder(const QString &fileBase, const QString &defaultDir);

struct tBackupPaths {
    QString backupFile;
    QString unloadFile;
};
// The files of a backup started at the stamp: a chosen backup file and its unload file, or,
// with none chosen, the stem made of the folder (the default directory unless empty or
// relative with a leading ".", else the file base's folder), the stamp and the file base's
// name part.
tBackupPaths MakePaths(const QString &chosen, const QString &fileBase, const QString &defaultDir,
                       const QString &stamp);
// The backup file the description dialog proposes.
QString ProposedFile(const QString &fileBase, const QString &defaultDir, const QDateTime &now);

// The time-stamp text below which backups are old: now less the months of 31 days.
QString RetentionCutoff(const QDateTime &now, int months);
// This program's backup files in the file base's folder (a 14-digit stamp, the file base's
// name part, ".bkp" or ".unl") whose stamp is lower than the cutoff, except those named in
// keep. Other files of the folder are never named.
QStringList OldBackupFiles(const QString &fileBase, const QString &cutoff, const QStringList &keep);

} // namespace backup_files
