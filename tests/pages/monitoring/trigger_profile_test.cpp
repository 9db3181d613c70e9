/*
 * Tests the trigger profile format and the texts made from it. Write turns a CTriggerProfile into
 * bytes, and Read parses them back into a status plus a profile. ReadFile and WriteFile do the
 * same through files, and PreviewText and DescriptionBlock render the profile as text. The helpers
 * WideString and Int32 build the expected bytes by hand so the layout can be checked byte by byte.
 * Refusals must give WrongType or Damaged together with a default profile, never a partly filled
 * one.
 */
#include "pages/monitoring/trigger_profile.h"

#include "tests/common/file_size_limit.h"
#include "tests/common/qt_printers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using namespace trigger_profile;

// Every field is set to a non-default value. The description holds CRLF and characters outside
// Latin-1, and one cell holds a line break, so a round trip exercises each of these.
CTriggerProfile ThreeRows()
{
    CTriggerProfile p;
    p.sDescription = QStringLiteral("Flame off\r\nat low fire äö€");
    p.sRecordFile = QStringLiteral("flame");
    p.sRecordCount = QStringLiteral("3");
    p.sBefore = QStringLiteral("10");
    p.sAfter = QStringLiteral("20");
    p.sActivateAfter = QStringLiteral("2");
    p.bRecordCount = true;
    p.bMail = false;
    p.rows = {
        {QString(), QStringLiteral("12:Flame signal\n[0]"), QStringLiteral(">"), QStringLiteral("12.3 uA")},
        {QStringLiteral("&"), QStringLiteral("150:Air damper[1]"), QStringLiteral("<="), QStringLiteral("-4 %")},
        {QStringLiteral("|"), QStringLiteral("161:Phase[0]"), QStringLiteral("changes"), QString()},
    };
    return p;
}

// The wide form is the mark FF FE FF, a length, then UTF-16 code units in little-endian order.
// Only the one-byte length is written here, so this helper fits strings shorter than 255
// characters.
QByteArray WideString(const QString &s)
{
    QByteArray out("\xFF\xFE\xFF", 3);
    out.append(static_cast<char>(s.size()));
    for (QChar c : s) {
        char b[2];
        qToLittleEndian<quint16>(c.unicode(), b);
        out.append(b, 2);
    }
    return out;
}

// Four bytes, little-endian, as the format stores its 32-bit values.
QByteArray Int32(qint32 v)
{
    char b[4];
    qToLittleEndian(v, b);
    return QByteArray(b, 4);
}

TEST(TriggerProfileTest, RoundTripRestoresEveryField)
{
    const CTriggerProfile p = ThreeRows();
    const ReadResult r = Read(Write(p));
    ASSERT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.profile, p);
}

TEST(TriggerProfileTest, RoundTripKeepsStringsOfEveryLengthForm)
{
    // One length byte below 255, a 16-bit length below 0xFFFE, a 32-bit length above.
    for (qsizetype n : {0, 254, 255, 0xFFFD, 0xFFFE, 0x10005}) {
        CTriggerProfile p;
        // The lengths 0, 254 and 255, 0xFFFD and 0xFFFE, and 0x10005 sit on each side of the
        // switches between length forms.
        p.sDescription = QString(n, u'x');
        p.bMail = true;
        const ReadResult r = Read(Write(p));
        ASSERT_EQ(r.status, ReadStatus::Ok) << n;
        EXPECT_EQ(r.profile, p) << n;
    }
}

TEST(TriggerProfileTest, WritesTheArchivedLayout)
{
    CTriggerProfile p;
    p.sRecordFile = QStringLiteral("rec");
    p.bMail = true;
    p.rows = {{QString(), QStringLiteral("12:A[0]"), QStringLiteral(">"), QStringLiteral("1")}};
    // The layout is the tag and version 2, six strings (the description, "rec" and four empty
    // ones), two 32-bit flags, the row count 1, then the row's four cells.
    QByteArray expected = WideString(QStringLiteral("TriggSetting file")) + Int32(2);
    expected += WideString(QString()) + WideString(QStringLiteral("rec"));
    for (int i = 0; i < 4; ++i)
        expected += WideString(QString());
    expected += Int32(0) + Int32(1) + Int32(1);
    for (const QString &cell : p.rows[0])
        expected += WideString(cell);
    EXPECT_EQ(Write(p).toHex(' '), expected.toHex(' '));

    // Long lengths: 0xFF then 16 bits; 0xFF, 0xFFFF then 32 bits.
    p.sDescription = QString(300, u'a');
    // The offset is that of the version plus 4, where the description starts. For 300 (0x12C) this
    // gives the mark, then FF to announce 16 bits, then 2C 01. For 0x10000 it gives FF and FFFF,
    // then 00 00 01 00.
    EXPECT_EQ(Write(p).mid(expected.indexOf(Int32(2)) + 4, 6).toHex(' '), "ff fe ff ff 2c 01");
    p.sDescription = QString(0x10000, u'a');
    EXPECT_EQ(Write(p).mid(expected.indexOf(Int32(2)) + 4, 10).toHex(' '), "ff fe ff ff ff ff 00 00 01 00");
}

TEST(TriggerProfileTest, RefusesAFileOfAnotherType)
{
    // Everything after the tag and version, reused behind each wrong head.
    const QByteArray body = Write(ThreeRows()).mid(WideString(QStringLiteral("TriggSetting file")).size() + 4);
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"version 1", WideString(QStringLiteral("TriggSetting file")) + Int32(1) + body},
        {"version 3", WideString(QStringLiteral("TriggSetting file")) + Int32(3) + body},
        {"other tag", WideString(QStringLiteral("TrendSetting file")) + Int32(2) + body},
        {"empty tag", WideString(QString()) + Int32(2) + body},
    };
    for (const auto &c : cases) {
        const ReadResult r = Read(c.data);
        EXPECT_EQ(r.status, ReadStatus::WrongType) << c.name;
        EXPECT_EQ(r.profile, CTriggerProfile()) << c.name;
        // A file of another type gives no preview at all.
        EXPECT_TRUE(PreviewText(c.data).isEmpty()) << c.name;
    }
}

TEST(TriggerProfileTest, RefusesEveryTruncation)
{
    const QByteArray full = Write(ThreeRows());
    // Each prefix shorter than the whole file, the empty one included, must be refused as damaged.
    for (qsizetype n = 0; n < full.size(); ++n) {
        const ReadResult r = Read(full.left(n));
        EXPECT_EQ(r.status, ReadStatus::Damaged) << n;
        EXPECT_EQ(r.profile, CTriggerProfile()) << n;
    }
}

TEST(TriggerProfileTest, RefusesDamagedFields)
{
    // A valid file is built from parts: the head, six strings "1", two flag values, a row count,
    // and one row of four cells. Each case damages exactly one part.
    const QByteArray head = WideString(QStringLiteral("TriggSetting file")) + Int32(2);
    QByteArray strings;
    for (int i = 0; i < 6; ++i)
        strings += WideString(QStringLiteral("1"));
    const QByteArray checks = Int32(1) + Int32(0);
    const QByteArray cells = WideString(QString()) + WideString(QStringLiteral("12:A[0]")) +
                             WideString(QStringLiteral(">")) + WideString(QStringLiteral("1"));
    const struct {
        const char *name;
        QByteArray data;
    } cases[] = {
        {"narrow string", head + QByteArray("\x01" "1", 2) + strings.mid(5) + checks + Int32(0)},
        {"wrong wide mark", head + QByteArray("\xFF\xFD\xFF\x01\x31\x00", 6) + strings.mid(5) + checks + Int32(0)},
        {"16-bit length past the end", head + QByteArray("\xFF\xFE\xFF\xFF\x00\x10", 6) + strings},
        {"32-bit length past the end", head + QByteArray("\xFF\xFE\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x7F", 10) + strings},
        {"negative row count", head + strings + checks + Int32(-1) + cells},
        {"row count past the end", head + strings + checks + Int32(2) + cells},
        {"huge row count", head + strings + checks + Int32(0x7FFFFFFF) + cells},
        {"row cut short", head + strings + checks + Int32(1) + cells.left(cells.size() - 1)},
        // More rows than the page holds, each of them whole.
        {"eight rows", head + strings + checks + Int32(8) + cells.repeated(8)},
        {"5000 rows", head + strings + checks + Int32(5000) + cells.repeated(5000)},
    };
    for (const auto &c : cases) {
        const ReadResult r = Read(c.data);
        EXPECT_EQ(r.status, ReadStatus::Damaged) << c.name;
        EXPECT_EQ(r.profile, CTriggerProfile()) << c.name;
    }
    // The same fields whole read as a profile, up to the page's seven rows.
    EXPECT_EQ(Read(head + strings + checks + Int32(1) + cells).status, ReadStatus::Ok);
    // Seven whole rows are the most the page holds and all read back; the eight-row case above is
    // refused.
    EXPECT_EQ(Read(head + strings + checks + Int32(7) + cells.repeated(7)).profile.rows.size(), 7u);
}

TEST(TriggerProfileTest, FileRoundTripAndFailures)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("flame.ptg"));
    ASSERT_TRUE(WriteFile(path, ThreeRows()));
    ReadResult r = ReadFile(path);
    ASSERT_EQ(r.status, ReadStatus::Ok);
    EXPECT_EQ(r.profile, ThreeRows());

    CTriggerProfile other;
    other.sDescription = QStringLiteral("other");
    // Writing over an existing file replaces its content.
    ASSERT_TRUE(WriteFile(path, other));
    EXPECT_EQ(ReadFile(path).profile, other);

    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("missing.ptg"))).status, ReadStatus::CannotOpen);
    EXPECT_FALSE(WriteFile(dir.filePath(QStringLiteral("no/such/folder/x.ptg")), other));

    {
        // With the size limit the write fails partway. Afterwards the old profile still reads back
        // and the folder holds only flame.ptg, so a failed write leaves neither a damaged file nor
        // a stray file.
        testing_support::FileSizeLimit limit(20);
        EXPECT_FALSE(WriteFile(path, ThreeRows()));
    }
    EXPECT_EQ(ReadFile(path).profile, other);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"flame.ptg"});
}

TEST(TriggerProfileTest, PreviewListsTheCellsThenTheDescription)
{
    CTriggerProfile p = ThreeRows();
    p.rows.resize(2);
    p.sDescription = QStringLiteral("Flame off");
    // Each row's cells are joined by two spaces and end with CRLF. A blank line follows, then
    // "Description: " and the description, with a cell's line break kept as it is.
    EXPECT_EQ(PreviewText(Write(p)),
              QStringLiteral("  12:Flame signal\n[0]  >  12.3 uA  \r\n"
                             "&  150:Air damper[1]  <=  -4 %  \r\n"
                             "\r\n"
                             "Description: \r\nFlame off"));
    p.sDescription.clear();
    p.rows.clear();
    // An empty profile previews as just CRLF, and once one byte is cut off the file is unreadable,
    // so the preview is empty.
    EXPECT_EQ(PreviewText(Write(p)), QStringLiteral("\r\n"));
    EXPECT_TRUE(PreviewText(Write(p).chopped(1)).isEmpty());
}

TEST(TriggerProfileTest, DescriptionBlockListsRowsAndNumbers)
{
    CTriggerProfile p = ThreeRows();
    p.rows.resize(2);
    // The recipients passed in appear on the E-Mail line. Each row is numbered from 1 with its
    // connective, and the line break in a cell becomes a space here.
    EXPECT_EQ(DescriptionBlock(p, QStringLiteral("a@example.org;b@example.org")),
              QStringLiteral("Trigger desc.:\tFlamme aus\n"
                             "Nr.\t&/|\tParameter\tEvent\tValue\n"
                             "1\t\t12:Flame signal [0]\t>\t12.3 uA\t\n"
                             "2\t&\t150:Air damper[1]\t<=\t-4 %\t\n"
                             "\n\n\n"
                             "Activate after:\t2\n"
                             "Record count of events:\t3\n"
                             "Before:\t10\t[s]\n"
                             "After:\t20\t[s]\n"
                             "E-Mail:\t\ta@example.org;b@example.org\n"
                             "\n\n\n"));
}

} // namespace
