#pragma once

#include "pages/monitoring/profile_archive.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <vector>

// A trigger profile (.ptg): everything the triggering page defines except the mail recipients.
// The file keeps the layout older program versions wrote: a tag, a version and archived wide
// strings (0xFF, 0xFFFE, a length, UTF-16LE), all little-endian.

// The trigger list's columns: connective, parameter, event, value with unit.
inline constexpr int kTriggerColumns = 4;
using tTriggerRowCells = std::array<QString, kTriggerColumns>;

struct CTriggerProfile {
    QString sDescription;
    QString sRecordFile;
    // The four numbers as their edits hold them.
    QString sRecordCount;
    QString sBefore;
    QString sAfter;
    QString sActivateAfter;
    bool bRecordCount = false;
    bool bMail = false;
    std::vector<tTriggerRowCells> rows;

    bool operator==(const CTriggerProfile &) const = default;
};

namespace trigger_profile {

// The rows the triggering page holds; a file with more is not a profile of this program.
inline constexpr int MaxRows = 7;

using ReadStatus = profile_archive::ReadStatus;

struct ReadResult {
    ReadStatus status = ReadStatus::Damaged;
    // Filled only when status is Ok.
    CTriggerProfile profile;
};

QByteArray Write(const CTriggerProfile &profile);
ReadResult Read(const QByteArray &data);

// The file is replaced only once the whole profile is written; false when it cannot be.
bool WriteFile(const QString &path, const CTriggerProfile &profile);
ReadResult ReadFile(const QString &path);

// The file chooser's preview of a profile: the cells of every row, then the description.
// Empty when the file is not a readable profile.
QString PreviewText(const QByteArray &data);

// The block the record writer puts into a trigger record's head. Its texts are recorded as they
// stand, never translated, so that records read alike in every language.
QString DescriptionBlock(const CTriggerProfile &profile, const QString &recipients);

} // namespace trigger_profile
