/*
 * These tests check CSingleInstance: one holder of the lock file at a time, with an optional wait
 * for a holder to let go, and user-only permissions on the folders it creates. They also check
 * that the pid file is published and withdrawn only while it names this process.
 * KillPreviousInstance reads that file and ends a previous copy of this executable, but leaves
 * other programs alone. The fixture forks real processes, either copies of this test executable
 * parked in pause() or /bin/sleep, and records them so TearDown ends any that a test has not
 * reaped itself.
 */
#include "app/single_instance.h"

#include "tests/common/file_size_limit.h"
#include "tests/common/temporary_settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    // Every child still listed gets SIGKILL and is reaped, so no forked process outlives a failed
    // test. Tests that reap a child themselves remove it first with reaped(), so that pid is not
    // signalled again.
    void TearDown() override
    {
        for (const pid_t pid : m_children) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    // A child of this very program (the same executable) that ignores SIGTERM when asked to.
    pid_t ownProgram(bool ignoreTerm)
    {
        // The pipe makes the parent wait until the child has set its SIGTERM disposition, so a
        // signal sent later cannot arrive before SIG_IGN takes effect.
        int ready[2];
        if (::pipe(ready) != 0)
            return -1;
        // The child keeps running this same executable's image, which is what makes it count as
        // our own program for KillPreviousInstance.
        const pid_t pid = ::fork();
        if (pid == 0) {
            if (ignoreTerm)
                ::signal(SIGTERM, SIG_IGN);
            const char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            for (;;)
                ::pause();
        }
        // The child is recorded before the wait, so TearDown still ends it if the read fails.
        m_children.push_back(pid);
        // The child is ready once its signals are set up.
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }

    // A process of another executable.
    pid_t otherProgram()
    {
        // If exec fails, the child leaves with _exit(127) rather than returning into the test
        // runner.
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execl("/bin/sleep", "sleep", "60", static_cast<char *>(nullptr));
            ::_exit(127);
        }
        m_children.push_back(pid);
        // Until exec has happened the child still runs this program.
        for (int i = 0; i < 2000; ++i) {
            char path[64];
            // The buffer is zero-filled and readlink gets one byte less than its size, because
            // readlink does not add a terminator.
            char target[256] = {};
            std::snprintf(path, sizeof path, "/proc/%d/exe", pid);
            if (::readlink(path, target, sizeof target - 1) > 0 && std::string(target).find("sleep") != std::string::npos)
                break;
            ::usleep(1000);
        }
        return pid;
    }

    void reaped(pid_t pid) { std::erase(m_children, pid); }

    // waitpid with WNOHANG returns 0 only while the child is still running. An ended child is
    // reaped by this call and returns its pid.
    bool alive(pid_t pid) const
    {
        int status = 0;
        return ::waitpid(pid, &status, WNOHANG) == 0;
    }

    // This writes the text straight into the pid file to stage a predecessor's file. A failing
    // ASSERT here ends only this helper, not the test.
    void writePid(const CSingleInstance &instance, const QByteArray &text)
    {
        QFile file(instance.PidPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    QTemporaryDir m_dir;
    std::vector<pid_t> m_children;
    QStringList m_reports;
    // Every text the instance reports is collected here, so tests can count and inspect them.
    CSingleInstance::Reporter m_report = [this](const QString &text) { m_reports << text; };
};

TEST_F(SingleInstanceTest, TheLockFoldersBesideTheSettingsAreTheUsersAlone)
{
    const testing_support::TemporarySettings settings;
    const QString config = settings.root() + QStringLiteral("/.config");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Under umask 022, new folders would be readable by group and others. The test expects Acquire
    // to create all three without group or other read or execute, and the old mask is restored
    // before the checks.
    const mode_t mask = ::umask(022);
    CSingleInstance instance(config + QStringLiteral("/VELTRON/Torva"));
    const bool held = instance.Acquire(std::chrono::milliseconds(0));
    ::umask(mask);
    ASSERT_TRUE(held);
    for (const QString &folder : {config, config + QStringLiteral("/VELTRON"), config + QStringLiteral("/VELTRON/Torva")})
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                     | QFileDevice::ExeOther),
                  QFileDevice::Permissions()) << folder.toStdString();
}

TEST_F(SingleInstanceTest, OnlyOneHolderAtATime)
{
    auto first = std::make_unique<CSingleInstance>(m_dir.path());
    CSingleInstance second(m_dir.path());
    ASSERT_TRUE(first->Acquire());
    EXPECT_TRUE(first->Acquire()) << "a holder keeps what it holds";
    EXPECT_FALSE(second.Acquire());
    first.reset();
    EXPECT_TRUE(second.Acquire()) << "the lock goes with its holder";
}

// A holder that lets go while the successor waits: the lock is taken, not refused.
TEST_F(SingleInstanceTest, ALockLetGoWithinTheWaitIsTaken)
{
    // The temporary instance is used only to learn the lock path. The forked holder takes an
    // exclusive flock on that path and sends 1 only if both open and flock succeeded.
    const QByteArray path = QFile::encodeName(CSingleInstance(m_dir.path()).LockPath());
    int go[2];
    int held[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(held), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT, 0600);
        const char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 1 : 0;
        (void)!::write(held[1], &byte, 1);
        // The holder keeps the lock until a byte arrives on the go pipe; _exit then closes the
        // descriptor and releases it.
        char wait = 0;
        (void)!::read(go[0], &wait, 1);
        ::_exit(0);
    }
    m_children.push_back(holder);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1);
    ASSERT_EQ(byte, 1);

    CSingleInstance successor(m_dir.path());
    EXPECT_FALSE(successor.Acquire()) << "held: refused at once without a wait";
    (void)!::write(go[1], &byte, 1);
    EXPECT_TRUE(successor.Acquire(std::chrono::seconds(10)));
    for (const int fd : {go[0], go[1], held[0], held[1]})
        ::close(fd);
}

// The published file has no group or other read permission and is removed on withdrawal. Once it
// names another pid ("1234567"), withdrawal leaves it in place.
TEST_F(SingleInstanceTest, TheProcessIdIsTakenBackOnlyWhenItIsOurs)
{
    CSingleInstance instance(m_dir.path());
    ASSERT_TRUE(instance.PublishProcessId());
    EXPECT_EQ(QFile::permissions(instance.PidPath()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup), 0);
    instance.WithdrawProcessId();
    EXPECT_FALSE(QFile::exists(instance.PidPath()));

    writePid(instance, "1234567");
    instance.WithdrawProcessId();
    EXPECT_TRUE(QFile::exists(instance.PidPath())) << "a successor's file stays";
}

TEST_F(SingleInstanceTest, AProcessIdTheDiskCannotTakeIsReportedAndLeavesTheOldFile)
{
    CSingleInstance instance(m_dir.path());
    writePid(instance, "9");
    {
        // With the file size limit at 1 byte, publishing fails. The old content "9" survives, and
        // the folder holds nothing else matching torva.pid*.
        testing_support::FileSizeLimit limit(1);
        EXPECT_FALSE(instance.PublishProcessId());
    }
    QFile file(instance.PidPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("9"));
    EXPECT_EQ(QDir(m_dir.path()).entryList({"torva.pid*"}, QDir::Files), QStringList{"torva.pid"});
}

TEST_F(SingleInstanceTest, WithoutAPredecessorNothingHappens)
{
    CSingleInstance instance(m_dir.path());
    EXPECT_FALSE(instance.KillPreviousInstance(m_report));
    EXPECT_TRUE(m_reports.isEmpty());
}

// A non-number, pid 1, this test's own pid and a negative number each give false, delete the file
// and add one report, four in all.
TEST_F(SingleInstanceTest, AFileThatNamesNoOtherProcessIsDropped)
{
    CSingleInstance instance(m_dir.path());
    for (const QByteArray &text : {QByteArray("garbage"), QByteArray("1"), QByteArray::number(::getpid()), QByteArray("-5")}) {
        writePid(instance, text);
        EXPECT_FALSE(instance.KillPreviousInstance(m_report)) << text.constData();
        EXPECT_FALSE(QFile::exists(instance.PidPath()));
    }
    EXPECT_EQ(m_reports.size(), 4);
}

// A live process of another executable is not signalled. The call gives false and one report
// mentioning "another program".
TEST_F(SingleInstanceTest, AnotherProgramIsLeftAlone)
{
    CSingleInstance instance(m_dir.path());
    const pid_t other = otherProgram();
    writePid(instance, QByteArray::number(other));
    EXPECT_FALSE(instance.KillPreviousInstance(m_report, std::chrono::milliseconds(100)));
    EXPECT_TRUE(alive(other));
    ASSERT_EQ(m_reports.size(), 1);
    EXPECT_TRUE(m_reports.front().contains(QStringLiteral("another program"))) << m_reports.front().toStdString();
}

TEST_F(SingleInstanceTest, OurOwnProgramEndsBySigtermOrElseBySigkill)
{
    // With SIGTERM honoured, the child dies of SIGTERM. With it ignored, the instance falls back
    // to SIGKILL after the 200 ms wait. Either way the call returns true and removes the file.
    for (const bool ignoreTerm : {false, true}) {
        CSingleInstance instance(m_dir.path());
        const pid_t hanging = ownProgram(ignoreTerm);
        writePid(instance, QByteArray::number(hanging));
        EXPECT_TRUE(instance.KillPreviousInstance(m_report, std::chrono::milliseconds(200)));
        int status = 0;
        // The child belongs to this test process, so the test reaps it itself to read its signal,
        // then drops it from TearDown's list.
        ASSERT_EQ(::waitpid(hanging, &status, 0), hanging);
        reaped(hanging);
        ASSERT_TRUE(WIFSIGNALED(status));
        EXPECT_EQ(WTERMSIG(status), ignoreTerm ? SIGKILL : SIGTERM);
        EXPECT_FALSE(QFile::exists(instance.PidPath()));
    }
}

// The file names a pid whose process has already been killed and reaped, so the call gives false
// with one report.
TEST_F(SingleInstanceTest, AProcessThatHasEndedIsNotLookedFor)
{
    CSingleInstance instance(m_dir.path());
    const pid_t pid = ownProgram(false);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    reaped(pid);
    writePid(instance, QByteArray::number(pid));
    EXPECT_FALSE(instance.KillPreviousInstance(m_report));
    EXPECT_EQ(m_reports.size(), 1);
}

} // namespace
