/*
 * Exercises platform::replaceFile on files in a fresh temporary folder. It covers replacing a
 * file's whole content, failures that leave the old file as it was with an error text, missing
 * folders, kept or private permission bits, and writing through a symbolic link. The fixture's
 * helpers write, read and stat files by name inside the folder. files() lists every entry, hidden
 * ones included, so a leftover temporary file fails a test.
 */
#include "platform/file_replace.h"

#include "tests/common/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using platform::FileAccess;
using platform::replaceFile;

namespace {

class FileReplaceTest : public ::testing::Test {
protected:
    QString path(const QString &name) const { return m_dir.filePath(name); }

    // chmod runs after the file is closed and sets mode as given, so the starting permissions do
    // not depend on the umask.
    void write(const QString &name, const QByteArray &content, mode_t mode = 0644) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        ::chmod(QFile::encodeName(path(name)).constData(), mode);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(path(name));
        // A file that cannot be opened reads as "<unreadable>", so a missing file never compares
        // equal to expected empty content.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

    mode_t modeOf(const QString &name) const
    {
        struct stat s {};
        ::stat(QFile::encodeName(path(name)).constData(), &s);
        // Only the permission bits, including setuid, setgid and sticky, are compared; the file
        // type bits are dropped.
        return s.st_mode & 07777;
    }

    QStringList files() const { return QDir(m_dir.path()).entryList(QDir::Files | QDir::System | QDir::Hidden); }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(FileReplaceTest, ReplacesTheFileWhole)
{
    write("history.pmh", QByteArray(5000, 'o'));
    QString error = QStringLiteral("stale");
    ASSERT_TRUE(replaceFile(path("history.pmh"), "new\r\n", &error));
    EXPECT_EQ(read("history.pmh"), QByteArray("new\r\n"));
    EXPECT_EQ(files(), QStringList{"history.pmh"});

    ASSERT_TRUE(replaceFile(path("empty.unl"), QByteArray()));
    EXPECT_EQ(read("empty.unl"), QByteArray());
}

TEST_F(FileReplaceTest, AFailureAtAnySizeKeepsTheOldFileAndSaysWhy)
{
    const QByteArray old = "<A>good</A>\r\n";
    // Below the size of any write buffer, the data fails only at the flush before the rename.
    for (const qsizetype size : {613, 20000, 200000}) {
        write("backup.bkp", old);
        QString error;
        {
            // The limit lasts only for this block, so the later reads and the next round's write
            // run without it.
            testing_support::FileSizeLimit limit(400);
            EXPECT_FALSE(replaceFile(path("backup.bkp"), QByteArray(size, 'x'), &error)) << size;
        }
        EXPECT_FALSE(error.isEmpty()) << size;
        EXPECT_EQ(read("backup.bkp"), old) << size;
        EXPECT_EQ(files(), QStringList{"backup.bkp"}) << size;
    }
}

TEST_F(FileReplaceTest, AMissingFolderIsAFailure)
{
    QString error;
    EXPECT_FALSE(replaceFile(path("gone/file.ptd"), "x", &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(path("gone")));
}

TEST_F(FileReplaceTest, ModesAreKeptOrMadePrivate)
{
    write("shared.unl", "old", 0640);
    ASSERT_TRUE(replaceFile(path("shared.unl"), "new"));
    EXPECT_EQ(modeOf("shared.unl"), 0640u);

    write("secret.conf", "old", 0644);
    ASSERT_TRUE(replaceFile(path("secret.conf"), "new", nullptr, FileAccess::Private));
    EXPECT_EQ(modeOf("secret.conf"), 0600u);
    ASSERT_TRUE(replaceFile(path("fresh.conf"), "new", nullptr, FileAccess::Private));
    EXPECT_EQ(modeOf("fresh.conf"), 0600u);

    const mode_t mask = ::umask(027);
    ASSERT_TRUE(replaceFile(path("fresh.unl"), "new"));
    ::umask(mask);
    // A new file without Private follows the umask: 027 clears group write and every bit for
    // others, leaving the expected 0640.
    EXPECT_EQ(modeOf("fresh.unl"), 0640u);
}

TEST_F(FileReplaceTest, ALinkIsWrittenThroughToItsTarget)
{
    write("target.bkp", "old");
    ASSERT_TRUE(QFile::link(path("target.bkp"), path("link.bkp")));
    ASSERT_TRUE(replaceFile(path("link.bkp"), "new"));
    EXPECT_TRUE(QFileInfo(path("link.bkp")).isSymLink());
    EXPECT_EQ(read("target.bkp"), QByteArray("new"));
}
