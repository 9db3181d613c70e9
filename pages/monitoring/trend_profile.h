#pragma once

#include "pages/monitoring/profile_archive.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <vector>

// A trending profile (.ptd): the trending page's rows with their ratio, colour, symbol and check
// state, the description, the record file's name and whether the trend is recorded to it. The
// file keeps the layout older program versions wrote (see profile_archive.h): a tag, a version,
// the texts and the cells of every row.

inline constexpr int kTrendColumns = 6;
using tTrendRowCells = std::array<QString, kTrendColumns>;

struct CTrendProfile {
    QString sDescription;
    // Empty unless the trend is recorded to a file.
    QString sRecordName;
    bool bRecord = false;
    // Check digit and symbol, parameter text, value, ratio, colour, plain value.
    std::vector<tTrendRowCells> rows;

    bool operator==(const CTrendProfile &) const = default;
};

namespace trend_profile {

// More rows than the page's list can hold mark a file that is not a profile of this program.
inline constexpr int MaxRows = 9;

using ReadStatus = profile_archive::ReadStatus;

struct ReadResult {
    ReadStatus status = ReadStatus::Damaged;
    // Filled only when status is Ok.
    CTrendProfile profile;
};

QByteArray Write(const CTrendProfile &profile);
ReadResult Read(const QByteArray &data);

// The file is replaced only once the whole profile is written; false when it cannot be.
bool WriteFile(const QString &path, const CTrendProfile &profile);
ReadResult ReadFile(const QString &path);

// The file chooser's information: each row's parameter text on a line, an empty line, then the
// description under its label.
QString InfoText(const CTrendProfile &profile, const QString &descriptionLabel);

} // namespace trend_profile
