#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// One finished program-module action, as the history list and the *.pmh file hold it.
struct PmActionItem {
    QString action;      // "0" Restore, "1" Backup, "2" OEM Backup
    QString date;        // "%Y-%m-%d %H:%M:%S"
    QString ggAsnGg;     // device ASN (parameter 101)
    QString ggAsnPm;     // module ASN as the device reports it
    QString ggIdentPm;   // module identity as the device reports it
    QString pmAsnGg;     // device ASN the module holds; "---" unless OEM Backup
    QString pmIdentPm;   // identity read from the module; "---" unless OEM Backup
    QString user;        // user level, -1 without a main frame
    QString result;      // result code read back from parameter 60
    QString description; // free text of the dialog

    bool operator==(const PmActionItem &) const = default;
};

namespace pm_history {

inline constexpr int DefaultMaxEntries = 100;
// No history the program writes comes near this; anything larger is not one of ours.
inline constexpr qsizetype MaxFileSize = 16 * 1024 * 1024;

// A new history file beside the log files: "<log folder>/<time stamp>.pmh", the hour counted
// to 24 or, as the file chooser proposes it, to 12.
QString DefaultName(const QString &logFileBase, const QDateTime &now, bool twentyFourHour);

// Lines 1..6 of the file: the title, the column captions and the entry marker.
QByteArray Header(const QStringList &captions);
// The entry lines, newest first: at most maxEntries + 1 of them, as the file always held.
QByteArray Body(const QList<PmActionItem> &entries, int maxEntries);

// Writes header and entries through a temporary file that replaces the old one only when
// complete, so a crash or a full disk leaves the previous history readable. A missing last
// folder level is created. Fails with the text "Can not open file: <name>" and the system's
// reason (in error).
bool Write(const QString &path, const QStringList &captions, const QList<PmActionItem> &entries,
           int maxEntries, QString *error);

struct ReadResult {
    QList<PmActionItem> entries; // entries read before any damage
    QString error;               // empty when the whole file was sound
    bool ok() const { return error.isEmpty(); }
};

// Called with the row and percent whenever the percent changes.
using Progress = std::function<void(int row, int percent)>;

// Parses the bytes of a history file. A file that is too large, lacks the title or the
// marker, or holds a damaged entry (too few cells, an unterminated line, an action, result
// or user outside its range) is refused with a text; entries before the damage are kept.
ReadResult Parse(const QByteArray &bytes, int maxEntries, const Progress &progress = {});
// Reads the file; a missing file gives an empty, sound history, a folder or a file that
// cannot be read an error.
ReadResult Read(const QString &path, int maxEntries, const Progress &progress = {});

} // namespace pm_history
