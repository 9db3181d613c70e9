// The backups of a folder: the list's cells, the names of new backups and which old ones go.
#include "pages/params/backup_files.h"

#include "device/tag_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using namespace backup_files;

// The ASSERT inside a void helper stops only this helper, not the calling test, so a failed open
// just leaves the file missing.
void write(const QString &path, const QByteArray &text)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Builds an unload file with every tag a row reads. Field2 holds an escaped ampersand, and Field3
// is left empty.
QByteArray unload(const QByteArray &name, const QByteArray &user, const QByteArray &date,
                  const QByteArray &description = "desc")
{
    return "<AutomatName>" + name + "</AutomatName>\r\n<AutomatNumber>0x0101</AutomatNumber>\r\n"
           "<AutomatID>4</AutomatID>\r\n<BurnerID>4711</BurnerID>\r\n<UserID>"
        + user + "</UserID>\r\n<LastSaveDate>" + date + "</LastSaveDate>\r\n<BackupDescription>" + description
        + "</BackupDescription>\r\n<Field2>a&ampb</Field2>\r\n<Field3></Field3>\r\n<Field4>x</Field4>\r\n";
}

TEST(BackupCells, DatesAreShownAsDateAndTimeAndShortOnesGetMidnight)
{
    // A 14-digit stamp is split into date and time. With only 8 digits the time becomes 00:00:00.
    EXPECT_EQ(DateCell("20261214183005"), QStringLiteral("2026-12-14 18:30:05"));
    EXPECT_EQ(DateCell("20261214"), QStringLiteral("2026-12-14 00:00:00"));
}

TEST(BackupCells, OnlyKnownAccessLevelsHaveAName)
{
    // Only 0, 2, 3 and 4 have a name. Level 1, an empty value, text and anything above 4 all map
    // to an empty name.
    const std::vector<std::pair<QByteArray, QString>> cases = {
        {"0", "IS"}, {"2", "SO"}, {"3", "OEM"}, {"4", "VLT"}, {"1", ""}, {"", ""}, {"x", ""}, {"5", ""}};
    for (const auto &[id, name] : cases)
        EXPECT_EQ(UserLevelName(id), name) << id.constData();
}

TEST(BackupCells, DescriptionsKeepTheirLinesAndABarBecomesABlank)
{
    // Storing replaces the line break with character references and escapes the angle brackets,
    // but leaves the bar unchanged.
    const QByteArray stored = StoredText(QStringLiteral("Boiler 2\nafter <service> | check"));
    EXPECT_EQ(stored, QByteArray("Boiler 2&#x0d&#x0aafter &ltservice&gt | check"));
    // For display the references turn back into CR LF and the brackets come back, while the bar
    // becomes a blank, so " | " shows as three blanks.
    EXPECT_EQ(DescriptionCell(stored), QStringLiteral("Boiler 2\r\nafter <service>   check"));
    // A file that holds its line ends plainly shows them as bars.
    EXPECT_EQ(DescriptionCell("one\r\ntwo|three"), QStringLiteral("one|two three"));
    // Ampersands and quotes survive a trip through storing and back into a cell.
    EXPECT_EQ(FieldCell(StoredText(QStringLiteral("a&b \"c\""))), QStringLiteral("a&b \"c\""));
}

TEST(BackupRows, NewestFirstEqualDatesInFolderOrderIncompleteFilesSkipped)
{
    QTemporaryDir dir;
    write(dir.filePath("a.unl"), unload("Unit A", "2", "20260101120000"));
    // The upper-case extension is still read as an unload file, and b.bkp next to it becomes the
    // row's image.
    write(dir.filePath("b.UNL"), unload("Unit B", "3", "20261201080000"));
    write(dir.filePath("b.bkp"), "image");
    write(dir.filePath("c.unl"), unload("", "2", "20261201090000"));
    write(dir.filePath("d.unl"), unload("Unit D", "1", "20261201090000"));
    write(dir.filePath("e.unl.bak"), unload("Unit E", "2", "20261201090000"));
    write(dir.filePath("f.unl"), unload("Unit F", "0", "20260101120000"));
    std::vector<tBackupRow> rows;
    QStringList skipped;
    // On success ReadRows returns 0. Files c, d and e give no row, and two of them are reported in
    // skipped.
    ASSERT_EQ(ReadRows(dir.path(), rows, &skipped), 0);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].automatName, QStringLiteral("Unit B"));
    EXPECT_EQ(rows[0].backupFile, dir.filePath("b.bkp"));
    EXPECT_EQ(rows[0].unloadFile, dir.filePath("b.UNL"));
    EXPECT_EQ(rows[0].userLevel, QStringLiteral("OEM"));
    EXPECT_EQ(rows[0].family, QStringLiteral("4"));
    EXPECT_EQ(rows[0].field2, QStringLiteral("a&b"));
    // Without a backup file beside it the row cannot be restored.
    EXPECT_TRUE(rows[1].backupFile.isEmpty());
    const QStringList names = {rows[1].automatName, rows[2].automatName};
    EXPECT_TRUE(names.contains(QStringLiteral("Unit A")) && names.contains(QStringLiteral("Unit F")));
    EXPECT_EQ(skipped.size(), 2);

    std::vector<tBackupRow> untouched = rows;
    // A folder that does not exist and a path that is a file give the matching errno, and the rows
    // already there are left unchanged.
    EXPECT_EQ(ReadRows(dir.filePath("missing"), untouched), ENOENT);
    EXPECT_EQ(ReadRows(dir.filePath("a.unl"), untouched), ENOTDIR) << "a file is no folder to list";
    EXPECT_EQ(untouched.size(), 3U);
}

TEST(BackupRows, AnEqualDateGoesAfterTheRowsOfThatDate)
{
    std::vector<tBackupRow> rows(3);
    rows[0].date = "2026-12-02 00:00:00";
    rows[1].date = "2026-12-01 00:00:00";
    rows[2].date = "2026-11-01 00:00:00";
    // Rows go newest first, and a new row with an equal date goes after the rows of that date. A
    // newer date gives 0, and an older one than all rows gives the end, here 3.
    EXPECT_EQ(FindDatePosition(rows, "2026-12-01 00:00:00"), 2);
    EXPECT_EQ(FindDatePosition(rows, "2026-12-03 00:00:00"), 0);
    EXPECT_EQ(FindDatePosition(rows, "2026-01-01 00:00:00"), 3);
}

TEST(BackupNames, FilesOfANewBackup)
{
    struct Case {
        const char *chosen;
        const char *fileBase;
        const char *defaultDir;
        const char *backup;
        const char *unload;
    };
    // Each case is the chosen file, the settings' file base, the default folder, and the image and
    // unload paths expected for the same stamp.
    const Case cases[] = {
        // The settings' defaults: the folder of the file base, no leading "./".
        {"", ".\\bkp\\.bkp", "", "bkp/20261214183005.bkp", "bkp/20261214183005.unl"},
        {"", ".\\bkp\\Unit.bkp", "/data/backups", "/data/backups/20261214183005Unit.bkp",
         "/data/backups/20261214183005Unit.unl"},
        // A relative default directory with a leading "." is not used; "..\x" keeps its dots.
        {"", "..\\x\\.bkp", ".\\other", "../x/20261214183005.bkp", "../x/20261214183005.unl"},
        {"/tmp/b/mine.bkp", ".\\bkp\\.bkp", "", "/tmp/b/mine.bkp", "/tmp/b/mine.unl"},
        // A name without ".bkp" loses its last four characters for the unload file.
        {"/tmp/b/backup1", ".\\bkp\\.bkp", "", "/tmp/b/backup1", "/tmp/b/bac.unl"},
    };
    for (const Case &c : cases) {
        // With no chosen file the stamp goes in front of the file base's name; a chosen file is
        // used as it is.
        const tBackupPaths paths = MakePaths(c.chosen, c.fileBase, c.defaultDir, "20261214183005");
        EXPECT_EQ(paths.backupFile, QString::fromLatin1(c.backup)) << c.fileBase << " " << c.chosen;
        EXPECT_EQ(paths.unloadFile, QString::fromLatin1(c.unload)) << c.fileBase << " " << c.chosen;
    }
    const QDateTime now(QDate(2026, 12, 14), QTime(18, 30, 5));
    // Without a default folder the proposal uses the file base's folder with the leading dot
    // dropped and forward slashes. A default folder takes its place.
    EXPECT_EQ(ProposedFile(".\\bkp\\.bkp", "", now), QStringLiteral("bkp/20261214183005.bkp"));
    EXPECT_EQ(ProposedFile(".\\bkp\\.bkp", "/srv/b", now), QStringLiteral("/srv/b/20261214183005.bkp"));
}

TEST(BackupRetention, OnlyTheProgramsOldBackupsGoBothFilesTogether)
{
    QTemporaryDir dir;
    const QString base = dir.filePath(".bkp");
    const QStringList files = {"20260101120000.bkp", "20260101120000.unl", "20261201120000.bkp",
                               "20261201120000.unl", "19991231000000.unl", "1notes.bkp",
                               "notes.txt",          "20260101120000.txt", "20260101120000x.bkp",
                               "20260101120000.bkp.bak"};
    for (const QString &name : files)
        write(dir.filePath(name), "x");
    const QDateTime now(QDate(2026, 12, 14), QTime(18, 0));
    // With a span of 1, the expected cutoff is 31 days before now, at the same time of day.
    const QString cutoff = RetentionCutoff(now, 1);
    EXPECT_EQ(cutoff, QStringLiteral("20261113180000"));
    // Only names of exactly 14 digits with .bkp or .unl, older than the cutoff and not in the
    // excluded list, are returned. Each image goes together with its unload file.
    QStringList old = OldBackupFiles(base, cutoff, {dir.filePath("19991231000000.unl")});
    old.sort();
    EXPECT_EQ(old, (QStringList{dir.filePath("20260101120000.bkp"), dir.filePath("20260101120000.unl")}));
}

} // namespace
