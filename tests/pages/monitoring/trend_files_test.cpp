/*
 * Checks the binary trend profile format and the text trend record format against fixed bytes and
 * texts. Profiles are written with trend_profile::Write and read back with Read; the tests then
 * check InfoText's summary and WriteFile's all-or-nothing replacement. Records are parsed in two
 * steps: ReadHead fills the start and end times, names, ratios and colours, and ReadBody then
 * appends the data lines. The damaged-input tables for both formats expect refusal or partial
 * results, never a crash or an overrun.
 */
#include "pages/monitoring/trend_profile.h"
#include "pages/monitoring/trend_record.h"

#include "pages/monitoring/profile_archive.h"
#include "tests/common/file_size_limit.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <optional>
#include <vector>

namespace {

// Builds two rows with six text cells each; the second row has empty third and sixth cells, so
// empty strings are round-tripped too.
CTrendProfile sampleProfile()
{
    CTrendProfile p;
    // The CRLF and the non-ASCII letter check that line breaks and characters outside Latin-1
    // survive the UTF-16 encoding.
    p.sDescription = QStringLiteral("Boiler start\r\nsecond line \u00e4");
    p.sRecordName = QStringLiteral("run");
    p.bRecord = true;
    p.rows.push_back({QStringLiteral("10"), QStringLiteral("1000: Air damper"), QStringLiteral("12.5 %"),
                      QStringLiteral("1"), QStringLiteral("255"), QStringLiteral("12.5")});
    p.rows.push_back({QStringLiteral("01"), QStringLiteral("1001:[2] Fan"), QString(), QStringLiteral("10"),
                      QStringLiteral("65280"), QString()});
    return p;
}

TEST(TrendProfile, WritesTheArchiveLayoutAndReadsItBack)
{
    const CTrendProfile profile = sampleProfile();
    const QByteArray bytes = trend_profile::Write(profile);
    // Tag as an archived wide string: marker, mark, length 20, UTF-16LE; then version 2.
    EXPECT_EQ(bytes.left(6), QByteArray("\xff\xfe\xff\x14T\x00", 6));
    // The tag "TrendingSetting file" has 20 characters, which take 40 bytes in UTF-16LE after the
    // 4-byte prefix, so the version word starts at offset 44.
    EXPECT_EQ(bytes.mid(4 + 40, 4), QByteArray("\x02\x00\x00\x00", 4));
    const trend_profile::ReadResult read = trend_profile::Read(bytes);
    ASSERT_EQ(read.status, trend_profile::ReadStatus::Ok);
    EXPECT_EQ(read.profile, profile);
}

TEST(TrendProfile, LongTextsTakeTheLongerLengthForms)
{
    CTrendProfile profile;
    // 300 characters do not fit a one-byte length and 70000 do not fit a 16-bit one, so both wider
    // length encodings are written and read.
    profile.sDescription = QString(300, u'x');
    profile.sRecordName = QString(70000, u'y');
    const trend_profile::ReadResult read = trend_profile::Read(trend_profile::Write(profile));
    ASSERT_EQ(read.status, trend_profile::ReadStatus::Ok);
    EXPECT_EQ(read.profile, profile);
}

// A damaged or foreign file is refused, never read past its end or into a huge allocation.
TEST(TrendProfile, DamagedAndForeignFilesAreRefused)
{
    const QByteArray good = trend_profile::Write(sampleProfile());
    // Writes a valid head (tag, version 2, two empty strings, a zero word) followed by the given
    // row count and no rows, so only the count decides the result.
    const auto withRowCount = [&](std::int32_t n) {
        profile_archive::Writer w;
        w.string(QStringLiteral("TrendingSetting file"));
        w.i32(2);
        w.string(QString());
        w.string(QString());
        w.i32(0);
        w.i32(n);
        return w.take();
    };
    const auto withVersion = [](std::int32_t version) {
        profile_archive::Writer w;
        w.string(QStringLiteral("TrendingSetting file"));
        w.i32(version);
        // The 40 zero bytes pad the file, so a refusal here comes from the version or tag and not
        // from running out of bytes.
        return w.take() + QByteArray(40, '\0');
    };
    const auto withTag = [](const QString &tag) {
        profile_archive::Writer w;
        w.string(tag);
        w.i32(2);
        return w.take() + QByteArray(40, '\0');
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        trend_profile::ReadStatus status;
    };
    // Truncations and bad counts give Damaged, while a readable file of another kind or an older
    // version gives WrongType; ten rows are refused even with 240 zero bytes (ten rows of six
    // 4-byte cells) behind them.
    const Case cases[] = {
        {"empty", QByteArray(), trend_profile::ReadStatus::Damaged},
        {"cut in the last cell", good.left(good.size() - 1), trend_profile::ReadStatus::Damaged},
        {"cut after the head", good.left(60), trend_profile::ReadStatus::Damaged},
        {"version 1", withVersion(1), trend_profile::ReadStatus::WrongType},
        {"a trigger profile", withTag(QStringLiteral("TriggSetting file")), trend_profile::ReadStatus::WrongType},
        {"negative row count", withRowCount(-1), trend_profile::ReadStatus::Damaged},
        {"huge row count", withRowCount(0x7fffffff), trend_profile::ReadStatus::Damaged},
        {"ten rows", withRowCount(10) + QByteArray(10 * 6 * 4, '\0'), trend_profile::ReadStatus::Damaged},
        {"string length beyond the file", QByteArray("\xff\xfe\xff\xff\xff\xff\xff\xff\xff\x7f", 10),
         trend_profile::ReadStatus::Damaged},
        {"not an archived string", QByteArray("TrendingSetting file"), trend_profile::ReadStatus::Damaged},
    };
    for (const Case &c : cases) {
        const trend_profile::ReadResult read = trend_profile::Read(c.bytes);
        EXPECT_EQ(read.status, c.status) << c.name;
        // On any refusal the profile returned is the default one, so no half-read rows reach the
        // caller.
        EXPECT_EQ(read.profile, CTrendProfile()) << c.name;
    }
}

TEST(TrendProfile, InfoTextListsTheParametersAndTheDescription)
{
    // The expected text holds the second cell of each row, each followed by CRLF, then a blank
    // line, the label with ": ", CRLF and the description.
    EXPECT_EQ(trend_profile::InfoText(sampleProfile(), QStringLiteral("Description")),
              QStringLiteral("1000: Air damper\r\n1001:[2] Fan\r\n\r\nDescription: \r\nBoiler start\r\nsecond line \u00e4"));
    CTrendProfile bare;
    bare.rows.push_back({});
    // One row of empty cells and an empty description give only the row's CRLF and the blank
    // line's CRLF, with no label.
    EXPECT_EQ(trend_profile::InfoText(bare, QStringLiteral("Description")), QStringLiteral("\r\n\r\n"));
}

TEST(TrendProfile, FilesAreReplacedWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/p.ptd");
    ASSERT_TRUE(trend_profile::WriteFile(path, sampleProfile()));
    EXPECT_EQ(trend_profile::ReadFile(path).profile, sampleProfile());
    EXPECT_FALSE(trend_profile::WriteFile(dir.path() + QStringLiteral("/gone/p.ptd"), sampleProfile()));

    CTrendProfile longer = sampleProfile();
    longer.sDescription = QString(300, u'x');
    {
        // With writes capped at 100 bytes the longer profile cannot be written, so WriteFile must
        // fail and keep the old file as it was.
        testing_support::FileSizeLimit limit(100);
        EXPECT_FALSE(trend_profile::WriteFile(path, longer));
    }
    EXPECT_EQ(trend_profile::ReadFile(path).profile, sampleProfile());
    // Only p.ptd remains, so a failed write leaves no temporary file in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"p.ptd"});
    // A missing file gives CannotOpen, which is kept apart from Damaged.
    EXPECT_EQ(trend_profile::ReadFile(dir.path() + QStringLiteral("/none.ptd")).status,
              trend_profile::ReadStatus::CannotOpen);
}

// The vertical tab marks where the data lines begin. The second line has a non-numeric value and
// the gap mark M, and the third has hex words, one of them invalid. The end date is earlier than
// the last line's time.
const QByteArray kRecord = "Torva: V.0x0101\r\n"
                           "Automat typ: Q78\r\n"
                           "File: Trending file\r\n"
                           "\r\n"
                           "Start date: 2026-12-14 21:30:05.125\r\n"
                           "\r\n\r\n"
                           "Data\r\n"
                           "\tTime\t1000:\t1001:[2]\t\r\n"
                           "\tRatio\t1\t10\t\r\n"
                           "\tColor\t255\t65280\t\r\n"
                           "\tName\tAir\tFan\t\r\n"
                           "\tUnit\t[%]\t[s]\t\r\n"
                           "\v\t2026-12-14 21:30:06.125\t12.5\t3\t\r\n"
                           "\t2026-12-14 21:30:07.125\t-1.25\tP1\tM\r\n"
                           "\t2026-12-14 21:30:08.125\t0x00000100\t0x1G\t\r\n"
                           "\r\n\r\n"
                           "End date: 2026-12-14 21:30:07.125\r\n";

double localTime(int h, int m, int s, int ms)
{
    // The record's times are local, so the expected value is built in the local zone: seconds
    // since the epoch, with the milliseconds as the fraction.
    return static_cast<double>(QDateTime(QDate(2026, 12, 14), QTime(h, m, s, ms)).toMSecsSinceEpoch()) / 1000.0;
}

TEST(TrendRecord, TheHeadGivesTimesNamesRatiosAndColours)
{
    CTrendRecord record;
    ASSERT_TRUE(trend_record::ReadHead(kRecord, record));
    EXPECT_EQ(record.sStart, QStringLiteral("2026-12-14 21:30:05.125"));
    EXPECT_EQ(record.sEnd, QStringLiteral("2026-12-14 21:30:07.125"));
    EXPECT_EQ(record.names, QStringList({QStringLiteral("1000:"), QStringLiteral("1001:[2]")}));
    // All ratios come first and then all colours, one of each per parameter, taken from the Ratio
    // and Color rows.
    EXPECT_EQ(record.ratioColors, QStringList({QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("255"),
                                               QStringLiteral("65280")}));
    EXPECT_TRUE(record.hasEnd);
}

TEST(TrendRecord, DataLinesCarryTimeValuesAndGapsReadIndependentOfTheLocale)
{
    // Under a German locale a decimal comma would be expected; the values must still parse with
    // their dots.
    ui_testing::GermanLocale german;
    CTrendRecord record;
    ASSERT_TRUE(trend_record::ReadHead(kRecord, record));
    trend_record::ReadBody(kRecord, record);
    ASSERT_EQ(record.lines.size(), 3u);
    EXPECT_DOUBLE_EQ(record.lines[0].time, localTime(21, 30, 6, 125));
    EXPECT_EQ(record.lines[0].values, std::vector<double>({12.5, 3}));
    EXPECT_FALSE(record.lines[0].gap);
    // P1 is not a number and reads as 0; the trailing M marks the line as a gap.
    EXPECT_EQ(record.lines[1].values, std::vector<double>({-1.25, 0})) << "a text that is no number reads as 0";
    EXPECT_TRUE(record.lines[1].gap);
    // 0x00000100 reads as 256, and the invalid 0x1G reads as 0.
    EXPECT_EQ(record.lines[2].values, std::vector<double>({256, 0})) << "raw words as the writer gives them";
    EXPECT_EQ(record.unreadableLines, 0);
}

TEST(TrendRecord, ValuesReadAsThe32BitWordsTheyWereWrittenFrom)
{
    // Values are cut toward zero. Values in [2^31, 2^32) map to the same bit pattern, so
    // 4294967295 gives -1. Anything beyond 2^32-1, below -2^31, or not finite gives nullopt.
    const std::vector<std::pair<double, std::optional<std::int32_t>>> cases = {
        {0.0, 0},
        {12.7, 12},
        {-12.7, -12},
        {2147483647.0, 2147483647},
        {-2147483648.0, INT32_MIN},
        // Hexadecimal words above the signed range: their bit pattern.
        {4294967295.0, -1},
        {2147483648.0, INT32_MIN},
        {4294967296.0, std::nullopt},
        {-2147483649.0, std::nullopt},
        {1e300, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
    };
    for (const auto &[value, word] : cases)
        EXPECT_EQ(trend_record::Word(value), word) << value;
}

TEST(TrendRecord, ATriggerRecordKeepsTheEventsOfEachLine)
{
    QByteArray trigger = kRecord;
    // A T.Nr. column ahead of Time makes this a trigger record, whose first data cell holds the
    // events.
    trigger.replace("\tTime\t", "T.Nr.\tTime\t");
    trigger.replace("\v\t2026", "\v1,3,\t2026");
    CTrendRecord record;
    ASSERT_TRUE(trend_record::ReadHead(trigger, record));
    trend_record::ReadBody(trigger, record);
    ASSERT_EQ(record.lines.size(), 3u);
    EXPECT_EQ(record.lines[0].trigger, QStringLiteral("1,3,"));
    EXPECT_EQ(record.lines[1].trigger, QString());
}

// A damaged or cut record gives what is whole and counts what is not.
TEST(TrendRecord, DamagedRecordsGiveTheirWholeLines)
{
    struct Case {
        const char *name;
        std::function<QByteArray()> bytes;
        bool head;
        std::size_t lines;
        int unreadable;
        bool hasEnd;
    };
    // Cutting three characters into -1.25 leaves one whole line and one unreadable one, with no
    // end date. Replacing the vertical tab leaves no data start, so no lines are read though the
    // head is fine.
    const Case cases[] = {
        {"cut in the last line", [] { return kRecord.left(kRecord.indexOf("-1.25") + 3); }, true, 1, 1, false},
        {"cut after a whole line", [] { return kRecord.left(kRecord.indexOf("\t2026-12-14 21:30:07")); }, true, 1, 0,
         false},
        {"a line with a value too few",
         [] { return QByteArray(kRecord).replace("\t12.5\t3\t\r\n", "\t12.5\t\r\n"); }, true, 2, 1, true},
        {"a line without a readable time",
         [] { return QByteArray(kRecord).replace("21:30:06.125", "21:3x:06.125"); }, true, 2, 1, true},
        {"no names", [] { return QByteArray(kRecord).replace("\tTime\t1000:\t1001:[2]\t", "\tTime"); }, false, 3,
         0, true},
        {"no start date", [] { return QByteArray(kRecord).replace("Start date:", "Begin:"); }, false, 3, 0, true},
        {"no data mark", [] { return QByteArray(kRecord).replace('\v', ' '); }, true, 0, 0, true},
        {"nothing", [] { return QByteArray(); }, false, 0, 0, false},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = c.bytes();
        CTrendRecord record;
        EXPECT_EQ(trend_record::ReadHead(bytes, record), c.head) << c.name;
        trend_record::ReadBody(bytes, record);
        EXPECT_EQ(record.lines.size(), c.lines) << c.name;
        EXPECT_EQ(record.unreadableLines, c.unreadable) << c.name;
        // hasEnd is checked only when lines were read, since with none the body reading may not
        // reach the end date.
        if (c.lines > 0) {
            EXPECT_EQ(record.hasEnd, c.hasEnd) << c.name;
        }
    }
}

} // namespace
