#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class CAutomat;

// What the program-module dialog reads from the unit and decides from it, without a window.
namespace pm_module {

// Actions, by the index of parameter 60 that requests them.
enum Action { Restore = 0, Backup = 1, OemBackup = 2 };

// Result codes parameter 60 reads after an action.
inline constexpr int RestoreDone = 41;
inline constexpr int RestoreFailed = 47;
inline constexpr int BackupDone = 59;
inline constexpr int BackupFailed = 63;
inline constexpr int OemBackupDone = 83;
inline constexpr int OemBackupFailed = 95;

// Only these three count as success, whatever action was started.
bool IsSuccess(int resultCode);

// Page 86 (the module as the unit reports it) or 88 (read from the module).
struct Page {
    QString ident;   // bytes 4..7 "%02u", byte 8 "%02u" or "--" for 255
    QString version; // bytes 10, 11 "%02d.%02d"
    QString asn;     // bytes 17..32 as they stand (fewer when the page is shorter)
};
// Fields the page is too short for stay empty.
Page ParsePage(const QByteArray &bytes);

// The user levels and module states in which an action may start (the buttons' rules).
bool IsActionEnabled(int action, int userLevel, int pmStatus);

// A unit with a program module: a Qen7..8 device whose number reads, as text, "0x0101" or later.
bool HasProgramModule(CAutomat &automat);

// The OEM number of the OEM ASN dialog: exactly two digits from 70 to 99.
std::optional<int> ParseOemNumber(const QString &text);

// A string-table error text without its "ErrorNNNN: " head; a text without a colon loses its
// first character.
QString WithoutErrorNumber(const QString &text);

} // namespace pm_module
