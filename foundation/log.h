#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>

// The program's log: one file per start, named by the start time before the configured base
// name, one line per entry; an entry can be shown to the user in the message box at the same
// time. UI thread only: other threads hand their texts to the frame (WM_SEQLOG).
//
// Never pass a password, key or other secret in a log text.
class CLog {
public:
    using Clock = std::function<QDateTime()>;

    // The clock gives the local time of file names, lines and the age limit.
    explicit CLog(Clock clock = {});
    virtual ~CLog();
    CLog(const CLog &) = delete;
    CLog &operator=(const CLog &) = delete;

    // Opens <folder>/<YYYYMMDDhhmmss><name> of the file base (".\LOG\Log.txt" reads as
    // LOG/Log.txt; a base without a folder stays in the current folder) and deletes this
    // program's log files older than the age limit in months of 31 days (0 or less keeps all).
    // 0 on success, -1 when the file failed to open and its folder could not be created, -2
    // when the second open failed.
    int Init(const QString &fileBase, short level, int deleteAfterMonths);

    // Writes the entry when its level is at or below the configured one or when it is shown;
    // a shown entry goes to the message box with the level's icon. Answers the box's button
    // id when shown, else 0.
    int WriteEntry(bool show, unsigned style, int level, const QString &source, int line, const QString &text,
                   bool keepBusyIndicator = false);
    // The same with a string-table text in front of the text.
    int WriteResEntry(bool show, unsigned style, int level, const QString &source, int line, std::uint16_t resourceId,
                      const QString &text, bool keepBusyIndicator = false);
    // Writes one line without the level filter; answers the level's icon style, or 0 when the
    // disk is nearly full and nothing was written.
    unsigned WriteLine(int level, const QString &source, int line, std::uint16_t resourceId, const QString &text);

    // Deletes the files of this program in the path's folder whose names are a 14-digit time
    // stamp followed by the path's name (without its own time stamp) and sort below the cutoff.
    void RemoveOldFiles(const QString &path, const QString &cutoff);

    // An entry relayed by the frame from WM_SEQLOG: a narrow text at the sender's level.
    void WriteSeqLog(const QByteArray &text, int level);

    const QString &GetFilePath() const { return m_sFilePath; }

private:
    int ShowEntry(const QString &text, unsigned style, bool keepBusyIndicator);
    static void ShowError(std::uint16_t textId);

    QString m_sFilePath;
    short m_nLevel = 4;
    int m_nDeleteAfter = 0;
    QFile m_file;
    Clock m_clock;
    // A failed write is shown once, not at every line, until a write succeeds again.
    bool m_bWriteFailed = false;
};

// The frame's log, for the parts that have no frame to ask; null until the frame has one.
void SetAppLog(CLog *log);
CLog *AppLog();
