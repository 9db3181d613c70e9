// The program-module action history file: what is written, what is read back, and what a
// damaged or foreign file gives.
#include "pages/params/pm_history_file.h"

#include "tests/common/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace pm_history;

const QStringList captions{"Action", "Date", "Result", "GG : ASN GG", "GG : ASN PM", "GG : Ident PM",
                           "PM : ASN GG", "PM : Ident PM", "User", "Description"};

// Builds an entry that differs by action: the date ends in the action digit and only action 2
// fills the two PM fields, while callers vary the result and the description, which defaults to
// "desc".
PmActionItem entry(int action, int result, const QString &description = "desc")
{
    return {.action = QString::number(action),
            .date = "2026-12-14 19:50:0" + QString::number(action),
            .ggAsnGg = "0x1234",
            .ggAsnPm = "0x0042",
            .ggIdentPm = "77",
            .pmAsnGg = action == 2 ? "0x1234" : "---",
            .pmIdentPm = action == 2 ? "78" : "---",
            .user = "3",
            .result = QString::number(result),
            .description = description};
}

// Gives an empty array when the file cannot be opened, so a file that was never written compares
// equal to no bytes.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(PmHistoryFile, WritesHeaderCaptionsMarkerAndEntriesNewestFirst)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.pmh");
    const QList<PmActionItem> entries{entry(2, 83), entry(1, 63), entry(0, 41)};
    QString error;
    // The list is passed newest first (action 2 first), and the file must keep that order.
    ASSERT_TRUE(Write(path, captions, entries, DefaultMaxEntries, &error)) << error.toStdString();

    const QByteArray bytes = readAll(path);
    EXPECT_TRUE(bytes.startsWith("\r\nFile: Action History file\r\n\r\n\tName\tAction\tDate\tResult\t"));
    // After the caption line come an empty line and a single \x0b marker byte, and then the first
    // entry line.
    EXPECT_TRUE(bytes.contains("\tDescription\t\r\n\r\n\x0b\t2\t"));
    EXPECT_TRUE(bytes.endsWith("\t0\t2026-12-14 19:50:00\t41\t0x1234\t0x0042\t77\t---\t---\t3\tdesc\t\r\n"));
    // The count is three line ends in the title block, two for the caption line and the empty line
    // after it, and one for each of the three entries.
    EXPECT_EQ(bytes.count("\r\n"), 3 + 2 + 3);

    const ReadResult read = Read(path, DefaultMaxEntries);
    EXPECT_TRUE(read.ok()) << read.error.toStdString();
    // Reading gives back equal items in the same order, so a write followed by a read loses
    // nothing for these plain values.
    EXPECT_EQ(read.entries, entries);
}

TEST(PmHistoryFile, RewritingAfterANewEntryKeepsTheOthers)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.pmh");
    QList<PmActionItem> entries{entry(0, 41)};
    ASSERT_TRUE(Write(path, captions, entries, DefaultMaxEntries, nullptr));
    // New history is made by reading the file, prepending the newest entry and writing the whole
    // list again.
    entries = Read(path, DefaultMaxEntries).entries;
    entries.prepend(entry(1, 59));
    ASSERT_TRUE(Write(path, captions, entries, DefaultMaxEntries, nullptr));
    EXPECT_EQ(Read(path, DefaultMaxEntries).entries, (QList<PmActionItem>{entry(1, 59), entry(0, 41)}));
}

TEST(PmHistoryFile, DescriptionsAreEscapedOntoTheirLineAndComeBack)
{
    const QByteArray body = Body({entry(0, 41, "a<b\r\nc&d\"e'")}, DefaultMaxEntries);
    // Carriage return and line feed become &#x0d and &#x0a, so the description stays on its one
    // line and the only '\n' is the line end. The other escapes shown here carry no semicolon.
    EXPECT_TRUE(body.endsWith("\ta&ltb&#x0d&#x0ac&ampd&quote&apos\t\r\n"));
    EXPECT_EQ(body.count('\n'), 1);

    // Parse undoes each escape and restores the exact original text.
    const ReadResult read = Parse(Header(captions) + body, DefaultMaxEntries);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0].description, "a<b\r\nc&d\"e'");
}

TEST(PmHistoryFile, ATabInTheDescriptionCutsItOnReading)
{
    const ReadResult read = Parse(Header(captions) + Body({entry(0, 41, "left\tright")}, DefaultMaxEntries),
                                  DefaultMaxEntries);
    ASSERT_EQ(read.entries.size(), 1);
    // A tab is written unescaped, and because cells are split at tabs, the read description keeps
    // only the part before it.
    EXPECT_EQ(read.entries[0].description, "left");
}

TEST(PmHistoryFile, KeepsOneEntryMoreThanTheLimit)
{
    const QList<PmActionItem> four{entry(0, 41), entry(1, 59), entry(2, 83), entry(0, 47)};
    // Header(captions) holds five CRLFs, so with a limit of 2 the remaining three line ends show
    // that limit + 1 entries are written.
    const QByteArray bytes = Header(captions) + Body(four, 2);
    EXPECT_EQ(bytes.count("\r\n") - 5, 3);
    // Parse with the same limit keeps the same three entries.
    EXPECT_EQ(Parse(bytes, 2).entries, four.mid(0, 3));
    // A file with more lines than the limit is read only up to it.
    EXPECT_EQ(Parse(Header(captions) + Body(four, 10), 1).entries, four.mid(0, 2));
}

TEST(PmHistoryFile, CharactersWithoutAByteBecomeQuestionMarks)
{
    // "ä" comes back unchanged, while "€" is written as '?' and is read back that way.
    const ReadResult read = Parse(Header(captions) + Body({entry(0, 41, QString::fromUtf8("ä€"))}, 5), 5);
    ASSERT_EQ(read.entries.size(), 1);
    EXPECT_EQ(read.entries[0].description, QString::fromUtf8("ä?"));
}

TEST(PmHistoryFile, AMissingFileIsAnEmptyHistoryAndAMissingFolderLevelIsMade)
{
    QTemporaryDir dir;
    // A path with no file reads as success with no entries, not as an error.
    const ReadResult none = Read(dir.filePath("none.pmh"), DefaultMaxEntries);
    EXPECT_TRUE(none.ok());
    EXPECT_TRUE(none.entries.isEmpty());

    // The "new" folder does not exist yet, and Write makes this single missing level.
    const QString path = dir.filePath("new/h.pmh");
    ASSERT_TRUE(Write(path, captions, {entry(1, 59)}, DefaultMaxEntries, nullptr));
    EXPECT_EQ(Read(path, DefaultMaxEntries).entries.size(), 1);
}

TEST(PmHistoryFile, WriteFailuresNameTheFile)
{
    QTemporaryDir dir;
    // The paths tried are an empty path, a path two missing levels deep and an existing directory.
    // Each must fail with an error that starts with the path.
    for (const QString &path : {QString(), dir.filePath("a/b/h.pmh"), dir.path()}) {
        QString error;
        EXPECT_FALSE(Write(path, captions, {entry(0, 41)}, DefaultMaxEntries, &error)) << path.toStdString();
        EXPECT_TRUE(error.startsWith("Can not open file: " + path)) << error.toStdString();
    }
}

TEST(PmHistoryFile, AWriteTheDiskCannotTakeKeepsTheEarlierHistory)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("h.pmh");
    const QList<PmActionItem> earlier{entry(1, 59), entry(0, 41)};
    ASSERT_TRUE(Write(path, captions, earlier, DefaultMaxEntries, nullptr));
    const QByteArray before = readAll(path);
    QString error;
    {
        // The limit is the size of the current file, and the three-entry content is longer, so
        // this write is expected to fail.
        testing_support::FileSizeLimit limit(before.size());
        EXPECT_FALSE(Write(path, captions, {entry(2, 83), entry(1, 59), entry(0, 41)}, DefaultMaxEntries, &error));
    }
    EXPECT_TRUE(error.startsWith("Can not open file: " + path)) << error.toStdString();
    // The failed write must leave the old bytes as they were and leave no extra file in the
    // folder.
    EXPECT_EQ(readAll(path), before);
    EXPECT_EQ(Read(path, DefaultMaxEntries).entries, earlier);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"h.pmh"});
}

TEST(PmHistoryFile, DamagedOrForeignFilesAreRefusedKeepingEarlierEntries)
{
    const QByteArray good = Header(captions) + Body({entry(0, 41), entry(1, 59)}, DefaultMaxEntries);
    // indexOf finds the CRLF just before the second entry, and adding 2 skips it, so secondLine is
    // where that entry starts.
    const qsizetype secondLine = good.indexOf("\r\n\t1\t") + 2;
    struct Case {
        const char *name;
        QByteArray bytes;
        int kept;
    };
    // badAction changes the second entry's action and badResult the second entry's result, so one
    // entry is kept. badUser matches only the first entry's user cell, which is followed by the
    // second line, so nothing is kept.
    QByteArray badAction = good, badUser = good, badResult = good;
    badAction.replace("\t1\t2026", "\t7\t2026");
    badUser.replace("\t3\tdesc\t\r\n\t1", "\t9\tdesc\t\r\n\t1");
    badResult.replace("\t59\t", "\t99999999999\t");
    // Every case must be refused, but the entries parsed before the fault are still returned, as
    // counted in kept.
    const Case cases[] = {
        {"empty", QByteArray(), 0},
        {"no marker", "\r\nFile: Action History file\r\n\r\n", 0},
        {"no title", QByteArray("\x0b") + Body({entry(0, 41)}, 5), 0},
        {"truncated in the header", good.left(20), 0},
        {"truncated in the first line", good.left(good.indexOf("\t41\t")), 0},
        {"truncated before the last line feed", good.left(good.size() - 1), 1},
        {"cut in the second line", good.left(secondLine + 6), 1},
        {"a line with too few cells", good.left(secondLine) + "\t1\t2\t\r\n", 1},
        {"action out of range", badAction, 1},
        {"user out of range", badUser, 0},
        {"result out of range", badResult, 1},
        {"too large", good + QByteArray(MaxFileSize, 'x'), 0},
    };
    for (const Case &c : cases) {
        const ReadResult read = Parse(c.bytes, DefaultMaxEntries);
        EXPECT_FALSE(read.ok()) << c.name;
        EXPECT_EQ(read.entries.size(), c.kept) << c.name;
    }
}

TEST(PmHistoryFile, ProgressRisesToTheLastRow)
{
    QList<PmActionItem> entries;
    // i % 3 cycles through actions 0, 1 and 2, so all 50 lines are valid.
    for (int i = 0; i < 50; ++i)
        entries.append(entry(i % 3, 41));
    const QByteArray bytes = Header(captions) + Body(entries, DefaultMaxEntries);
    int lastRow = -1, lastPercent = -1;
    // The callback gets a row index and a percent, and both must rise strictly on each call.
    Parse(bytes, DefaultMaxEntries, [&](int row, int percent) {
        EXPECT_GT(row, lastRow);
        EXPECT_GT(percent, lastPercent);
        lastRow = row;
        lastPercent = percent;
    });
    // The last report is for zero-based row 49, the 50th entry, and its percent is no more than
    // 100.
    EXPECT_EQ(lastRow, 49);
    EXPECT_LE(lastPercent, 100);
}

} // namespace
