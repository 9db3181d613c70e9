/*
 * Checks CLog, the log file writer, against a fixed clock and a recording host that captures
 * message boxes, answers them and can report a nearly full disk. Init creates one log file per
 * start in the base path's folder, named by the start time, and can delete old log files.
 * WriteLine, WriteEntry, WriteResEntry and WriteSeqLog then append lines filtered by level, and
 * shown entries also go to a box. The tests read the file back through GetFilePath and the host's
 * records.
 */
#include "foundation/log.h"

#include "foundation/message_box_style.h"
#include "tests/common/recording_log_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Each CLog here gets this time from its clock, so file names start with 20240305070809 and each
// line starts with 20240305 07:08:09.
const QDateTime kStart(QDate(2024, 3, 5), QTime(7, 8, 9));

class LogTest : public ::testing::Test {
protected:
    // The clock is a callable that returns the current time; a fixed one makes file names and line
    // stamps predictable.
    LogTest()
        : m_log([] { return kStart; })
    {
    }

    QString folder() const { return m_dir.path() + QStringLiteral("/LOG"); }
    QString base() const { return folder() + QStringLiteral("/Log.txt"); }

    // Reads the whole current log file, or returns an empty array when it cannot be opened, as
    // after a failed Init.
    QByteArray content() const
    {
        QFile file(m_log.GetFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Creates an empty file in the LOG folder, which must already exist. ASSERT_TRUE here ends
    // only this helper, not the calling test.
    void touch(const QString &name) const
    {
        QFile file(folder() + u'/' + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    // Lists files and sub-folders sorted by name, so expected lists are written in alphabetical
    // order.
    QStringList files() const { return QDir(folder()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name); }

    QTemporaryDir m_dir;
    testing_support::RecordingLogHost m_host;
    // Declared after m_host, so the host is constructed before the log and destroyed after it.
    CLog m_log;
};

// Runs in the folder for its lifetime: the program finds LOG/ in its current folder.
class CurrentFolder {
public:
    // Switches the process's current folder and restores it on destruction, so a relative base
    // resolves inside the temporary folder and later tests are unaffected.
    explicit CurrentFolder(const QString &path)
        : m_previous(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentFolder() { QDir::setCurrent(m_previous); }

private:
    QString m_previous;
};

} // namespace

TEST_F(LogTest, OneFilePerStartNamedByTheStartTime)
{
    // Init(base, level limit, months) returns 0 on success; months 0 skips deleting old files.
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // The start time in yyyyMMddhhmmss form goes in front of the base file name.
    EXPECT_EQ(m_log.GetFilePath(), folder() + QStringLiteral("/20240305070809Log.txt"));
    EXPECT_TRUE(QFile::exists(m_log.GetFilePath()));
}

TEST_F(LogTest, TheLogAndTheFolderItMakesAreTheUsersAlone)
{
    // A umask of 022 alone would leave read bits for group and others. The expected 0700 and 0600
    // show that the folder and file still deny them. The old mask is restored right after Init.
    const mode_t mask = ::umask(022);
    const int result = m_log.Init(base(), 4, 0);
    ::umask(mask);
    ASSERT_EQ(result, 0);
    const auto modeOf = [](const QString &path) {
        struct stat s {};
        ::stat(QFile::encodeName(path).constData(), &s);
        return s.st_mode & 0777;
    };
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(m_log.GetFilePath()), 0600u);
}

TEST_F(LogTest, WindowsFormBaseIsRelativeToTheCurrentFolder)
{
    CurrentFolder here(m_dir.path());
    // The Windows form becomes LOG/Log.txt and the path stays relative, as GetFilePath shows.
    ASSERT_EQ(m_log.Init(QStringLiteral(".\\LOG\\Log.txt"), 4, 0), 0);
    EXPECT_EQ(m_log.GetFilePath(), QStringLiteral("LOG/20240305070809Log.txt"));
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/LOG/20240305070809Log.txt")));
}

TEST_F(LogTest, BaseWithoutFolderStaysInTheCurrentFolder)
{
    CurrentFolder here(m_dir.path());
    ASSERT_EQ(m_log.Init(QStringLiteral("Log.txt"), 4, 0), 0);
    EXPECT_EQ(m_log.GetFilePath(), QStringLiteral("20240305070809Log.txt"));
    EXPECT_TRUE(QFile::exists(m_dir.path() + QStringLiteral("/20240305070809Log.txt")));
}

TEST_F(LogTest, OnlyOneFolderLevelIsCreated)
{
    // Only the last folder level is created, so the missing folder a makes Init fail with -1.
    EXPECT_EQ(m_log.Init(m_dir.path() + QStringLiteral("/a/b/Log.txt"), 4, 0), -1);
    // The program runs on without a file; a shown entry is still shown.
    EXPECT_EQ(m_log.WriteEntry(false, 0, 0, QStringLiteral("CTest::Run"), 1, QStringLiteral("lost")), 0);
    // The host answers the box with IDYES, and WriteEntry returns that answer.
    m_host.answer = IDYES;
    EXPECT_EQ(m_log.WriteEntry(true, MB_YESNO, 0, QStringLiteral("CTest::Run"), 2, QStringLiteral("asked")), IDYES);
    ASSERT_EQ(m_host.boxes.size(), 1u);
    // Level 0 adds the error icon to the caller's buttons, and the box style also gets
    // MB_SYSTEMMODAL.
    EXPECT_EQ(m_host.boxes[0].style, MB_ICONERROR | MB_YESNO | MB_SYSTEMMODAL);
}

TEST_F(LogTest, LineFormatWithAFixedClock)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    struct Case {
        int level;
        unsigned icon;
        const char *letter;
    };
    const Case cases[] = {
        {0, MB_ICONERROR, "E"}, {1, MB_ICONWARNING, "W"},     {2, MB_ICONINFORMATION, "I"},
        {3, MB_ICONINFORMATION, "S"}, {4, MB_ICONINFORMATION, "S"},
    };
    QByteArray expected;
    for (const Case &c : cases) {
        EXPECT_EQ(m_log.WriteLine(c.level, QStringLiteral("CMainFrame::OnExclusive"), 100 + c.level, 0,
                                  QStringLiteral("Exclusive started.")),
                  c.icon);
        // The line is the date, time, level letter and two blanks, then the function, the source
        // line in parentheses, a colon, the text and a newline.
        expected += QByteArray("20240305 07:08:09 ") + c.letter + "  CMainFrame::OnExclusive(" +
                    QByteArray::number(100 + c.level) + "):Exclusive started.\n";
    }
    EXPECT_EQ(content(), expected);
}

TEST_F(LogTest, LineFeedsBecomeBlanksAndCarriageReturnsStay)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // Each \n becomes a blank, including the one in \r\n. So the \r stays before "three", and a
    // trailing blank comes before the final newline.
    m_log.WriteEntry(false, 0, 2, QStringLiteral("C::M"), 7, QStringLiteral("one\ntwo\r\nthree\n"));
    EXPECT_EQ(content(), QByteArray("20240305 07:08:09 I  C::M(7):one two\r three \n"));
}

TEST_F(LogTest, LevelFilterAndShownEntries)
{
    // A level limit of 0 drops the level-1 entry but writes the level-0 one.
    ASSERT_EQ(m_log.Init(base(), 0, 0), 0);
    EXPECT_EQ(m_log.WriteEntry(false, 0, 1, QStringLiteral("C::M"), 1, QStringLiteral("filtered")), 0);
    EXPECT_EQ(m_log.WriteEntry(false, 0, 0, QStringLiteral("C::M"), 2, QStringLiteral("error")), 0);
    m_host.answer = IDNO;
    // A shown level-3 entry is written despite the limit of 0, and its box uses the information
    // icon with the caller's buttons and default.
    EXPECT_EQ(m_log.WriteEntry(true, MB_YESNO | MB_DEFBUTTON2, 3, QStringLiteral("C::M"), 3,
                               QStringLiteral("Continue?")),
              IDNO);

    EXPECT_EQ(content(), QByteArray("20240305 07:08:09 E  C::M(2):error\n"
                                    "20240305 07:08:09 S  C::M(3):Continue?\n"));
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Continue?"));
    EXPECT_EQ(m_host.boxes[0].style, MB_ICONINFORMATION | MB_YESNO | MB_DEFBUTTON2 | MB_SYSTEMMODAL);
    // Showing the box hid the busy indicator once.
    EXPECT_EQ(m_host.hides, 1);
}

TEST_F(LogTest, TheCallerMayKeepTheBusyIndicator)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // Passing true as the last argument keeps the busy indicator: no hide is recorded, but the box
    // is still shown.
    m_log.WriteEntry(true, 0, 2, QStringLiteral("C::M"), 1, QStringLiteral("busy stays"), true);
    EXPECT_EQ(m_host.hides, 0);
    EXPECT_EQ(m_host.boxes.size(), 1u);
}

TEST_F(LogTest, ResourceEntriesPutTheStringTableTextInFront)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // The string table text for 65054 goes first, then the given text; id 0 writes the given text
    // alone. The box shows the same combined text.
    m_log.WriteResEntry(true, 0, 1, QStringLiteral("CConfiguration::WriteRegistry"), 9, 65054, QStringLiteral(" (3)"));
    m_log.WriteResEntry(false, 0, 1, QStringLiteral("C::M"), 10, 0, QStringLiteral("text alone"));
    EXPECT_EQ(content(),
              QByteArray("20240305 07:08:09 W  CConfiguration::WriteRegistry(9):Error2133: Failed to write the registry! (3)\n"
                         "20240305 07:08:09 W  C::M(10):text alone\n"));
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Error2133: Failed to write the registry! (3)"));
}

TEST_F(LogTest, NothingIsWrittenWhileTheDiskIsNearlyFull)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // With the disk reported nearly full, WriteLine returns 0 instead of an icon and writes no
    // line.
    m_host.diskNearlyFull = true;
    EXPECT_EQ(m_log.WriteLine(0, QStringLiteral("C::M"), 1, 0, QStringLiteral("dropped")), 0u);
    m_log.WriteEntry(true, MB_OKCANCEL, 0, QStringLiteral("C::M"), 2, QStringLiteral("still shown"));
    EXPECT_TRUE(content().isEmpty());
    ASSERT_EQ(m_host.boxes.size(), 1u);
    // Shown without an icon.
    EXPECT_EQ(m_host.boxes[0].style, MB_OKCANCEL | MB_SYSTEMMODAL);
}

TEST_F(LogTest, SequenceEntriesCarryTheirSourceNumberAndLevel)
{
    ASSERT_EQ(m_log.Init(base(), 3, 0), 0);
    m_log.WriteSeqLog(QByteArray("Gr\xFC\xDF" "e"), 2);
    m_log.WriteSeqLog(QByteArray("too detailed"), 4);
    EXPECT_EQ(content(), QByteArray("20240305 07:08:09 I  SeqLog(0):Gr\xC3\xBC\xC3\x9F" "e\n"));
}

TEST_F(LogTest, CleanUpDeletesOnlyThisProgramsOldLogFiles)
{
    // A folder named like an old log file, and a matching file inside a sub-folder, must both
    // survive the clean-up.
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/20200101000000Log.txt")));   // a folder
    ASSERT_TRUE(QDir().mkpath(folder() + QStringLiteral("/sub")));
    QFile(folder() + QStringLiteral("/sub/20200101000000Log.txt")).open(QIODevice::WriteOnly);
    const char *names[] = {
        "20240101120000Log.txt", // old: goes
        "20240202235959Log.txt", // the day before the cutoff: goes
        "20240203000000Log.txt", // the cutoff day: stays
        "20240304000000Log.txt", // new: stays
        "1abc.txt",              // sorts below the cutoff, but not ours
        "notes.txt",             // foreign
        "20200101000000Other.txt", // a time stamp with another name
        "2020010100000Log.txt",  // 13 digits
        "20200101000000Log.txt.bak",
    };
    for (const char *name : names)
        touch(QString::fromLatin1(name));

    // 31 days before 5 March 2024 is 3 February.
    ASSERT_EQ(m_log.Init(base(), 4, 1), 0);

    // What remains is the files on or after the cutoff day, the new log file, and the names that
    // do not match 14 digits followed by Log.txt.
    EXPECT_EQ(files(), QStringList({
                           QStringLiteral("1abc.txt"),
                           QStringLiteral("20200101000000Log.txt"),
                           QStringLiteral("20200101000000Log.txt.bak"),
                           QStringLiteral("20200101000000Other.txt"),
                           QStringLiteral("2020010100000Log.txt"),
                           QStringLiteral("20240203000000Log.txt"),
                           QStringLiteral("20240304000000Log.txt"),
                           QStringLiteral("20240305070809Log.txt"),
                           QStringLiteral("notes.txt"),
                           QStringLiteral("sub"),
                       }));
    EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/sub/20200101000000Log.txt")));
    const QByteArray log = content();
    // Each deletion is logged as an S entry from CLog::RemoveOldFiles, ending in a blank before
    // the newline, and no box is shown.
    EXPECT_TRUE(log.contains("S  CLog::RemoveOldFiles("));
    EXPECT_TRUE(log.contains("):FindNextFile deleted old file: " + folder().toUtf8() + "/20240101120000Log.txt \n"));
    EXPECT_TRUE(log.contains("/20240202235959Log.txt \n"));
    EXPECT_TRUE(m_host.boxes.empty());
}

TEST_F(LogTest, NoAgeLimitOrANegativeOneDeletesNothing)
{
    // A fresh CLog per pass, so each Init runs its clean-up step anew; neither 0 nor -3 deletes
    // the old file.
    for (const int months : {0, -3}) {
        ASSERT_TRUE(QDir().mkpath(folder()));
        touch(QStringLiteral("20000101000000Log.txt"));
        CLog log([] { return kStart; });
        ASSERT_EQ(log.Init(base(), 4, months), 0);
        EXPECT_TRUE(QFile::exists(folder() + QStringLiteral("/20000101000000Log.txt"))) << months;
    }
}

TEST_F(LogTest, AFolderThatCannotBeReadIsReported)
{
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    // RemoveOldFiles takes a base path and a cutoff date as yyyyMMdd text; a missing folder shows
    // a warning box with the error number.
    m_log.RemoveOldFiles(m_dir.path() + QStringLiteral("/missing/Log.txt"), QStringLiteral("20240203"));
    ASSERT_EQ(m_host.boxes.size(), 1u);
    EXPECT_EQ(m_host.boxes[0].text, QStringLiteral("Invalid file handle. Error is 2"));
    EXPECT_EQ(m_host.boxes[0].style & MB_ICONMASK, MB_ICONWARNING);
}

TEST_F(LogTest, AFileThatResistsDeletionIsReportedAsNotDeleted)
{
    // Root ignores the folder's permissions and would delete the file, so the deletion could not
    // be made to fail.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root deletes every file";
    ASSERT_TRUE(QDir().mkpath(folder()));
    ASSERT_EQ(m_log.Init(base(), 4, 0), 0);
    const QString old = m_dir.path() + QStringLiteral("/locked");
    ASSERT_TRUE(QDir().mkpath(old));
    QFile(old + QStringLiteral("/20000101000000Log.txt")).open(QIODevice::WriteOnly);
    ::chmod(QFile::encodeName(old).constData(), 0500);
    m_log.RemoveOldFiles(old + QStringLiteral("/Log.txt"), QStringLiteral("20240203"));
    ::chmod(QFile::encodeName(old).constData(), 0700);
    EXPECT_TRUE(QFile::exists(old + QStringLiteral("/20000101000000Log.txt")));
    // The failed deletion is logged as a warning, not as a deletion.
    EXPECT_TRUE(content().contains("W  CLog::RemoveOldFiles("));
    EXPECT_TRUE(content().contains("Old file not deleted: "));
    EXPECT_FALSE(content().contains("deleted old file"));
}
