/*
 * Serialises a CTrendProfile through profile_archive in a fixed order: tag, version, description,
 * record name, record flag, row count, and then six cells per row. Read checks the tag and the
 * version before any other field. It turns any Damaged exception into a status and fills the
 * profile only on success. The file functions wrap the byte-level Write and Read.
 */
#include "pages/monitoring/trend_profile.h"

#include "pages/monitoring/profile_archive.h"

#include <cstdint>

namespace trend_profile {
namespace {

using profile_archive::Reader;
using profile_archive::Writer;

const QString kTag = QStringLiteral("TrendingSetting file");
constexpr std::int32_t kVersion = 2;
constexpr int kNameColumn = 1;

} // namespace

QByteArray Write(const CTrendProfile &profile)
{
    Writer out;
    out.string(kTag);
    out.i32(kVersion);
    out.string(profile.sDescription);
    out.string(profile.sRecordName);
    // Read treats any nonzero value as true.
    out.i32(profile.bRecord ? 1 : 0);
    out.i32(static_cast<std::int32_t>(profile.rows.size()));
    for (const tTrendRowCells &row : profile.rows)
        for (const QString &cell : row)
            out.string(cell);
    return out.take();
}

ReadResult Read(const QByteArray &data)
{
    ReadResult result;
    try {
        Reader in(data);
        // The || evaluates left to right, so the version is read only after the tag matches. A
        // file that does not start with an archived string throws and reports Damaged, not
        // WrongType.
        if (in.string() != kTag || in.i32() != kVersion) {
            result.status = ReadStatus::WrongType;
            return result;
        }
        CTrendProfile p;
        p.sDescription = in.string();
        p.sRecordName = in.string();
        p.bRecord = in.i32() != 0;
        // Each row needs at least 24 bytes (6 cells of 4). With 100 bytes left, for example, more
        // than 4 rows, or more than MaxRows, throws Damaged.
        const int n = in.count(Reader::MinStringBytes * kTrendColumns, MaxRows);
        p.rows.resize(static_cast<std::size_t>(n));
        for (tTrendRowCells &row : p.rows)
            for (QString &cell : row)
                cell = in.string();
        // The profile is moved in only after every cell has been read, so a failure leaves the
        // default profile.
        result.profile = std::move(p);
        result.status = ReadStatus::Ok;
    } catch (const profile_archive::Damaged &) {
        result.status = ReadStatus::Damaged;
    }
    return result;
}

bool WriteFile(const QString &path, const CTrendProfile &profile)
{
    return profile_archive::WriteFile(path, Write(profile));
}

ReadResult ReadFile(const QString &path)
{
    return profile_archive::ReadFileWith<ReadResult>(path, &Read);
}

QString InfoText(const CTrendProfile &profile, const QString &descriptionLabel)
{
    QString text;
    for (const tTrendRowCells &row : profile.rows)
        text += row[kNameColumn] + QStringLiteral("\r\n");
    text += QStringLiteral("\r\n");
    if (!profile.sDescription.isEmpty())
        text += descriptionLabel + QStringLiteral(": \r\n") + profile.sDescription;
    return text;
}

} // namespace trend_profile
