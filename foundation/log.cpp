/*
 * Writes a text log whose file name starts with its start time, and shows chosen entries as
 * message boxes through the ILogHost. Init opens the file and, when a limit in months is set,
 * removes this program's older logs. WriteEntry and WriteResEntry filter by level, append one line
 * through WriteLine and, when asked, show the text. SetAppLog and AppLog hold one process-wide
 * pointer, which the destructor clears if it points to that log.
 */
#include "foundation/log.h"

#include "foundation/ansi_text.h"
#include "foundation/local_path.h"
#include "foundation/log_host.h"
#include "foundation/message_box_style.h"
#include "foundation/string_ids.h"
#include "foundation/text_helpers.h"
#include "foundation/translation.h"
#include "res/string_table.h"

#include <QDir>

#include <cerrno>
#include <dirent.h>
#include <exception>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// For a four-digit year timeStamp gives 14 digits: the year and five zero-padded two-digit fields.
// Text order of stamps is then time order.
constexpr int kStampLength = 14;
CLog *g_appLog = nullptr;

QString timeStamp(const QDateTime &time)
{
    const QDate d = time.date();
    const QTime t = time.time();
    return QString::asprintf("%u%02u%02u%02u%02u%02u", unsigned(d.year()), unsigned(d.month()), unsigned(d.day()),
                             unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()));
}

// Only the first 14 characters must be digits; the rest of the name is free.
bool startsWithStamp(const QString &name)
{
    if (name.size() < kStampLength)
        return false;
    for (qsizetype i = 0; i < kStampLength; ++i) {
        if (name.at(i) < u'0' || name.at(i) > u'9')
            return false;
    }
    return true;
}

QString joined(const QString &folder, const QString &name)
{
    return folder.isEmpty() ? name : folder + u'/' + name;
}

// The log holds the unit's identity and the user's actions: it is the user's alone.
constexpr QFileDevice::Permissions kPrivate = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool openForWriting(QFile &file)
{
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, kPrivate))
        return false;
    // A file of the same start time made before keeps its modes otherwise.
    file.setPermissions(kPrivate);
    return true;
}

} // namespace

// Without a clock the current local time is used.
CLog::CLog(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); }))
{
}

CLog::~CLog()
{
    // The global pointer is cleared only if it still points to this log.
    if (g_appLog == this)
        g_appLog = nullptr;
}

int CLog::Init(const QString &fileBase, short level, int deleteAfterMonths)
{
    try {
        m_nLevel = level;
        m_sFilePath = fileBase;
        m_nDeleteAfter = deleteAfterMonths;

        QString folder;
        QString name;
        // The name gets the stamp as prefix, so ".\LOG\Log.txt" becomes "LOG/<stamp>Log.txt".
        SplitAtLast(ToLocalPath(fileBase), u'/', folder, name);
        const QDateTime now = m_clock();
        m_sFilePath = joined(folder, timeStamp(now) + name);

        // Closing first lets Init be called again for a new file.
        m_file.close();
        m_file.setFileName(m_sFilePath);
        // Return codes: 0 opened, -1 no folder could be made, -2 the folder was made but the file
        // still did not open.
        if (!openForWriting(m_file)) {
            // One level only: the folder's parent must exist.
            if (folder.isEmpty() || !QDir().mkdir(folder, kPrivate | QFileDevice::ExeOwner))
                return -1;
            if (!openForWriting(m_file))
                return -2;
        }

        // A negative limit would put the cutoff in the future and delete every file.
        if (m_nDeleteAfter > 0) {
            // A month counts as 31 days, so a limit of 3 removes logs stamped more than 93 days
            // before now.
            const QDate cutoff = now.date().addDays(-31LL * m_nDeleteAfter);
            if (cutoff.isValid() && cutoff.year() >= 1) {
                // The cutoff holds only 8 date digits. Compared as text with a 14-digit stamp, a
                // file of the cutoff day itself sorts after it and is kept.
                RemoveOldFiles(m_sFilePath, QString::asprintf("%u%02u%02u", unsigned(cutoff.year()),
                                                              unsigned(cutoff.month()), unsigned(cutoff.day())));
            }
        }
        return 0;
    } catch (const std::exception &) {
        ShowError(ids::LogInitFailed);
        return 0;
    }
}

int CLog::WriteEntry(bool show, unsigned style, int level, const QString &source, int line, const QString &text,
                     bool keepBusyIndicator)
{
    // Entries above the log level are dropped unless they are to be shown; shown entries are
    // written as well.
    if (level > m_nLevel && !show)
        return 0;
    const unsigned icon = WriteLine(level, source, line, 0, text);
    if (!show)
        return 0;
    // The file gets the raw text, while the box gets its translation with the level's icon and
    // system-modal style.
    return ShowEntry(TranslateString(text), icon | style | MB_SYSTEMMODAL, keepBusyIndicator);
}

int CLog::WriteResEntry(bool show, unsigned style, int level, const QString &source, int line,
                        std::uint16_t resourceId, const QString &text, bool keepBusyIndicator)
{
    if (level > m_nLevel && !show)
        return 0;
    const unsigned icon = WriteLine(level, source, line, resourceId, text);
    if (!show)
        return 0;
    // The box shows the translated resource text, while WriteLine writes the untranslated
    // res::stringText.
    const QString shown = (resourceId != 0 ? TranslateText(resourceId) : QString()) + text;
    return ShowEntry(shown, icon | style | MB_SYSTEMMODAL, keepBusyIndicator);
}

unsigned CLog::WriteLine(int level, const QString &source, int line, std::uint16_t resourceId, const QString &text)
{
    const QDateTime now = m_clock();
    // When the host reports the disk nearly full, nothing is written and 0 is returned, so a shown
    // entry gets no icon.
    if (ILogHost *host = LogHost(); host && host->IsDiskNearlyFull())
        return 0;

    // Level 0 is an error and 1 a warning. Level 2 and every other level use the information icon,
    // and only the letter differs.
    unsigned letter = ids::LetterStatus;
    unsigned icon = MB_ICONINFORMATION;
    if (level == 0) {
        letter = ids::LetterError;
        icon = MB_ICONERROR;
    } else if (level == 1) {
        letter = ids::LetterWarning;
        icon = MB_ICONWARNING;
    } else if (level == 2) {
        letter = ids::LetterInformation;
    }

    // Without an open file the icon is still returned, so a shown message keeps it.
    if (!m_file.isOpen())
        return icon;
    try {
        QString entry = (resourceId != 0 ? res::stringText(resourceId) : QString()) + text;
        // Newlines are flattened so that each entry stays one line of the file.
        entry.replace(u'\n', u' ');
        const QDate d = now.date();
        const QTime t = now.time();
        // A line reads "<date> <hh:mm:ss> <letter>  <source>(<line>):<text>". The date uses the
        // same digits as the file stamp.
        const QByteArray bytes =
            QString::asprintf("%u%02u%02u %02u:%02u:%02u %s  %s(%d):%s\n", unsigned(d.year()), unsigned(d.month()),
                              unsigned(d.day()), unsigned(t.hour()), unsigned(t.minute()), unsigned(t.second()),
                              qUtf8Printable(res::stringText(letter)), qUtf8Printable(source), line,
                              qUtf8Printable(entry))
                .toUtf8();
        const bool written = m_file.write(bytes) == bytes.size() && m_file.flush();
        // Only the first failure in a row is shown, and a successful write re-arms the message.
        if (!written && !m_bWriteFailed)
            ShowError(ids::LogWriteFailed);
        m_bWriteFailed = !written;
    } catch (const std::exception &) {
        ShowError(ids::LogWriteFailed);
    }
    return icon;
}

void CLog::RemoveOldFiles(const QString &path, const QString &cutoff)
{
    static const QString source = QStringLiteral("CLog::RemoveOldFiles");
    QString folder;
    QString name;
    SplitAtLast(ToLocalPath(path), u'/', folder, name);
    // Stripping this log's stamp lets logs of other start times with the same base name match.
    const QString ownName = startsWithStamp(name) ? name.mid(kStampLength) : name;

    // An empty folder means the current one.
    DIR *dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir) {
        WriteEntry(true, 0, 1, source, __LINE__, QString::asprintf("Invalid file handle. Error is %u\n", unsigned(errno)));
        return;
    }
    // Collected first: the folder is not changed while it is being read.
    QStringList old;
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells them apart, so
        // it is reset each time.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                WriteEntry(true, 0, 1, source, __LINE__,
                           QString::asprintf("FindNextFile error. Error is %u\n", unsigned(errno)));
            break;
        }
        const QString entryName = QFile::decodeName(entry->d_name);
        // Only this program's own files: a time stamp followed by the base name.
        if (entryName.size() != kStampLength + ownName.size() || !startsWithStamp(entryName)
            || entryName.mid(kStampLength) != ownName || !(entryName < cutoff))
            continue;
        old.append(joined(folder, entryName));
    }
    ::closedir(dir);

    for (const QString &file : old) {
        const QByteArray native = QFile::encodeName(file);
        struct stat status;
        // lstat rather than stat, so a link or folder with a matching name is skipped.
        if (::lstat(native.constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        // Deletions are logged at level 3, so they reach the file only when the log level is at
        // least 3.
        if (::unlink(native.constData()) == 0) {
            WriteEntry(false, 0, 3, source, __LINE__,
                       QString::asprintf("FindNextFile deleted old file: %s\n", qUtf8Printable(file)));
        } else {
            WriteEntry(false, 0, 1, source, __LINE__,
                       QString::asprintf("Old file not deleted: %s. Error is %u\n", qUtf8Printable(file),
                                         unsigned(errno)));
        }
    }
}

void CLog::WriteSeqLog(const QByteArray &text, int level)
{
    // The bytes are converted to text and logged under the source "SeqLog", never shown.
    WriteEntry(false, 0, level, QStringLiteral("SeqLog"), 0, ConvertToWide(text));
}

int CLog::ShowEntry(const QString &text, unsigned style, bool keepBusyIndicator)
{
    ILogHost *host = LogHost();
    // Without a host nothing is shown and 0 is returned.
    if (!host)
        return 0;
    if (!keepBusyIndicator)
        host->HideBusyIndicator();
    return host->ShowMessageBox(text, style);
}

void CLog::ShowError(std::uint16_t textId)
{
    // Without a host the error still reaches the user through ShowPlainError.
    if (ILogHost *host = LogHost())
        host->ShowMessageBox(TranslateText(textId), MB_ICONERROR);
    else
        ShowPlainError(TranslateText(textId));
}

void SetAppLog(CLog *log)
{
    // The pointer is not owned; the caller keeps the log alive while it is set.
    g_appLog = log;
}

CLog *AppLog()
{
    return g_appLog;
}
