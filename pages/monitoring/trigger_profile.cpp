/*
 * Reads and writes trigger profiles through profile_archive and renders them as text. The archive
 * is a fixed sequence: tag, version, six strings, two flags as 32-bit integers, a row count, then
 * four strings per row. Read follows Write's order field by field. A wrong tag or version yields
 * WrongType, and a profile_archive::Damaged thrown while reading yields Damaged. PreviewText and
 * DescriptionBlock render a profile for the file chooser and for a record's head.
 */
#include "pages/monitoring/trigger_profile.h"

#include "foundation/translation.h"
#include "pages/monitoring/profile_archive.h"

#include <cstdint>

namespace trigger_profile {
namespace {

using profile_archive::Reader;
using profile_archive::Writer;

const QString kTag = QStringLiteral("TriggSetting file");
constexpr std::int32_t kVersion = 2;
constexpr unsigned kDescriptionText = 239;

bool ReadHead(Reader &in)
{
    // The && short-circuits, so the version is read only after the tag matched; any version other
    // than 2 gives WrongType.
    return in.string() == kTag && in.i32() == kVersion;
}

std::vector<tTriggerRowCells> ReadRows(Reader &in)
{
    // The row count is read with two bounds passed along: the least byte size of one row
    // (kTriggerColumns strings of MinStringBytes each) and MaxRows.
    const int n = in.count(Reader::MinStringBytes * kTriggerColumns, MaxRows);
    std::vector<tTriggerRowCells> rows(static_cast<std::size_t>(n));
    for (tTriggerRowCells &row : rows)
        for (QString &cell : row)
            cell = in.string();
    return rows;
}

} // namespace

QByteArray Write(const CTriggerProfile &profile)
{
    Writer out;
    out.string(kTag);
    out.i32(kVersion);
    // Read takes these six strings in the same order; any change of order would load the values
    // into the wrong fields.
    for (const QString *s : {&profile.sDescription, &profile.sRecordFile, &profile.sRecordCount,
                             &profile.sBefore, &profile.sAfter, &profile.sActivateAfter})
        out.string(*s);
    // Flags are stored as 32-bit 1 or 0, matching the integers Read expects.
    out.i32(profile.bRecordCount ? 1 : 0);
    out.i32(profile.bMail ? 1 : 0);
    out.i32(static_cast<std::int32_t>(profile.rows.size()));
    for (const tTriggerRowCells &row : profile.rows)
        for (const QString &cell : row)
            out.string(cell);
    return out.take();
}

ReadResult Read(const QByteArray &data)
{
    ReadResult result;
    // Any profile_archive::Damaged thrown by the reader or ReadRows becomes the Damaged status,
    // and result.profile stays default-built.
    try {
        Reader in(data);
        if (!ReadHead(in)) {
            result.status = ReadStatus::WrongType;
            return result;
        }
        CTriggerProfile p;
        for (QString *s : {&p.sDescription, &p.sRecordFile, &p.sRecordCount, &p.sBefore, &p.sAfter,
                           &p.sActivateAfter})
            *s = in.string();
        // Any non-zero integer reads as true, not only the 1 that Write stores.
        p.bRecordCount = in.i32() != 0;
        p.bMail = in.i32() != 0;
        p.rows = ReadRows(in);
        // The profile is assigned only after every field and row was read, so a partial profile
        // never reaches the result.
        result.profile = std::move(p);
        result.status = ReadStatus::Ok;
    } catch (const profile_archive::Damaged &) {
        result.status = ReadStatus::Damaged;
    }
    return result;
}

bool WriteFile(const QString &path, const CTriggerProfile &profile)
{
    return profile_archive::WriteFile(path, Write(profile));
}

ReadResult ReadFile(const QString &path)
{
    return profile_archive::ReadFileWith<ReadResult>(path, &Read);
}

QString PreviewText(const QByteArray &data)
{
    const ReadResult r = Read(data);
    if (r.status != ReadStatus::Ok)
        return {};
    QString text;
    for (const tTriggerRowCells &row : r.profile.rows) {
        // Each cell is followed by two blanks and each row ends in CRLF; for example, cells "&",
        // "Temp", ">", "5" give "&  Temp  >  5  \r\n".
        for (const QString &cell : row)
            text += cell + QStringLiteral("  ");
        text += QStringLiteral("\r\n");
    }
    text += QStringLiteral("\r\n");
    if (!r.profile.sDescription.isEmpty())
        text += TranslateText(kDescriptionText) + QStringLiteral(": \r\n") + r.profile.sDescription;
    return text;
}

QString DescriptionBlock(const CTriggerProfile &profile, const QString &recipients)
{
    const QChar tab(u'\t');
    const QChar lf(u'\n');
    // These heading texts are fixed and untranslated, so every record carries the same labels.
    QString text = QStringLiteral("Trigger desc.:\tFlamme aus\n");
    text += QStringLiteral("Nr.\t&/|\tParameter\tEvent\tValue\n");
    int r = 0;
    for (const tTriggerRowCells &row : profile.rows) {
        // Line breaks in the parameter cell become blanks, so each row stays on one line of the
        // block.
        QString parameter = row[1];
        parameter.replace(lf, u' ');
        // Rows are numbered from 1 and written as number, connective, parameter, event and value,
        // each line ending in a tab before the newline.
        text += QString::number(++r) + tab + row[0] + tab + parameter + tab + row[2] + tab + row[3] +
                tab + lf;
    }
    text += QStringLiteral("\n\n\n");
    text += QStringLiteral("Activate after:\t") + profile.sActivateAfter + lf;
    text += QStringLiteral("Record count of events:\t") + profile.sRecordCount + lf;
    text += QStringLiteral("Before:\t") + profile.sBefore + QStringLiteral("\t[s]\n");
    text += QStringLiteral("After:\t") + profile.sAfter + QStringLiteral("\t[s]\n");
    text += QStringLiteral("E-Mail:\t\t") + recipients + lf;
    text += QStringLiteral("\n\n\n");
    return text;
}

} // namespace trigger_profile
