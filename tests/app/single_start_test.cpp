// One program per user: a second start is refused, and a predecessor that hangs in its shutdown
// is ended, but only when it is this program.
#include "tests/app/harness/app_harness.h"

#include "app/torva_app.h"
#include "ui/status_static.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using app_testing::AppHarness;

// The program itself, started as a process of its own in the harness's sandbox.
class ProgramProcess {
public:
    explicit ProgramProcess(AppHarness &h)
    {
        m_process.setProgram(QStringLiteral(TORVA_PROGRAM));
        m_process.setWorkingDirectory(h.sandbox().workDir());
        m_process.setEnvironment(h.sandbox().processEnvironment());
        m_process.start();
        m_process.waitForStarted();
    }
    ~ProgramProcess()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    qint64 pid() const { return m_process.processId(); }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

AppHarness::Options noUnit()
{
    AppHarness::Options options;
    options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
    return options;
}

TEST(SingleStart, StartupReachesTheFirstDeviceSearch)
{
    AppHarness h(noUnit());
    ASSERT_TRUE(h.start());
    // The search ran within InitInstance: it has logged and posted its end already.
    EXPECT_TRUE(h.logContains(QStringLiteral("Query Hul device ...")));
    EXPECT_TRUE(h.frame().isVisible());
    EXPECT_EQ(h.frame().windowTitle(), QStringLiteral("Torva"));
    EXPECT_EQ(h.frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_off"));
    EXPECT_EQ(h.frame().IndicatorIcon(CMainFrame::PeriodicPwdIndicator), QStringLiteral("PwdOff"));
    EXPECT_EQ(h.frame().IndicatorIcon(CMainFrame::TrendIndicator), QStringLiteral("TnOff"));
    EXPECT_EQ(h.frame().IndicatorIcon(CMainFrame::TriggerIndicator), QStringLiteral("TgOff"));
    for (const auto which : {CMainFrame::ConnectionIndicator, CMainFrame::PeriodicPwdIndicator,
                             CMainFrame::TrendIndicator, CMainFrame::TriggerIndicator})
        EXPECT_FALSE(h.frame().IndicatorWidget(which)->pixmap().isNull()) << "the icon is drawn: " << which;
}

TEST(SingleStart, QtsOwnSettingsBesideOursAreTheUsersAlone)
{
    AppHarness h(noUnit());
    const QString qtFile = h.sandbox().configDir() + QStringLiteral("/QtProject.conf");
    ASSERT_TRUE(QDir().mkpath(h.sandbox().configDir()));
    QFile loose(qtFile);
    ASSERT_TRUE(loose.open(QIODevice::WriteOnly));
    loose.write("[FileDialog]\n");
    loose.close();
    ASSERT_TRUE(QFile::setPermissions(qtFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                                  | QFileDevice::ReadOther));
    ASSERT_TRUE(h.start());
    EXPECT_EQ(QFile::permissions(qtFile) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
    QFile kept(qtFile);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("[FileDialog]\n"));
}

TEST(SingleStart, AMissingLogoIsLoggedOnceAndTheProgramGoesOn)
{
    AppHarness h(noUnit());
    h.sandbox().setSetting(QStringLiteral("OEM"), QStringLiteral("SplashLogo"), QStringLiteral("OEM/missing.bmp"));
    ASSERT_TRUE(h.start());
    EXPECT_EQ(h.logText().count(QStringLiteral("Bitmap was not loaded: 'OEM/missing.bmp'")), 1);
    EXPECT_TRUE(h.frame().isVisible());
    EXPECT_TRUE(h.logContains(QStringLiteral("Query Hul device ...")));
}

TEST(SingleStart, TheShutdownPublishesTheProcessIdForASuccessor)
{
    AppHarness h(noUnit());
    ASSERT_TRUE(h.start());
    ASSERT_TRUE(h.frame().PublishProcessId());
    QFile pid(h.app().Instance().PidPath());
    ASSERT_TRUE(pid.open(QIODevice::ReadOnly));
    EXPECT_EQ(pid.readAll().toLongLong(), ::getpid());
    pid.close();
    // Ending normally takes it back.
    h.app().ExitInstance();
    EXPECT_FALSE(QFile::exists(h.app().Instance().PidPath()));
}

TEST(SingleStart, AProcessIdThatCannotBeWrittenIsLogged)
{
    AppHarness h(noUnit());
    ASSERT_TRUE(h.start());
    // A folder in the file's place: nothing can replace it.
    ASSERT_TRUE(QDir().mkpath(h.app().Instance().PidPath()));
    EXPECT_FALSE(h.frame().PublishProcessId());
    EXPECT_TRUE(h.logContains(QStringLiteral("The process id could not be written")));
    EXPECT_TRUE(QFileInfo(h.app().Instance().PidPath()).isDir());
}

TEST(SingleStart, ASecondStartIsRefused)
{
    AppHarness h(noUnit());
    ProgramProcess first(h);
    // The first instance holds the lock once its log exists.
    ASSERT_TRUE(h.waitFor([&] { return h.logContains(QStringLiteral("Torva version=")); }));
    ASSERT_TRUE(h.waitFor([&] { return !CSingleInstance(h.sandbox().runtimeDir()).Acquire(); }));

    EXPECT_FALSE(h.start());
    EXPECT_EQ(h.boxes(), QStringList{QStringLiteral("Another instance of the process is running.")});
    EXPECT_EQ(h.app().MainFrame(), nullptr);
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(SingleStart, AHangingPredecessorOfThisProgramIsEnded)
{
    AppHarness h(noUnit());
    ProgramProcess predecessor(h);
    // Its log is there once it holds the lock; a probe of the lock before that could take the
    // lock from under the predecessor's own start.
    ASSERT_TRUE(h.waitFor([&] { return h.logContains(QStringLiteral("Torva version=")); }));
    ASSERT_FALSE(CSingleInstance(h.sandbox().runtimeDir()).Acquire());
    // As the predecessor's shutdown writes it.
    QFile pid(CSingleInstance(h.sandbox().runtimeDir()).PidPath());
    ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
    const qint64 hanging = predecessor.pid();
    pid.write(QByteArray::number(hanging));
    pid.close();

    // Only the program itself is "this program": the successor is a process of it too.
    ProgramProcess successor(h);
    // The successor's whole start comes first: loaded machines and sanitizer builds take long.
    EXPECT_TRUE(predecessor.process().waitForFinished(30000));
    EXPECT_EQ(predecessor.process().exitStatus(), QProcess::CrashExit) << "ended by a signal";
    ASSERT_TRUE(h.waitFor([&] { return h.logContains(QStringLiteral("Previous instance %1 ended.").arg(hanging)); }))
        << h.logText().toStdString();
    EXPECT_EQ(successor.process().state(), QProcess::Running);
    EXPECT_FALSE(CSingleInstance(h.sandbox().runtimeDir()).Acquire()) << "the successor holds the lock";
}

TEST(SingleStart, AStandInOfAnotherProgramIsLeftAlone)
{
    AppHarness h(noUnit());
    QProcess standIn;
    standIn.start(QStringLiteral("/bin/sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(standIn.waitForStarted());
    QFile pid(CSingleInstance(h.sandbox().runtimeDir()).PidPath());
    ASSERT_TRUE(pid.open(QIODevice::WriteOnly));
    pid.write(QByteArray::number(standIn.processId()));
    pid.close();

    ASSERT_TRUE(h.start());
    EXPECT_EQ(standIn.state(), QProcess::Running);
    EXPECT_TRUE(h.logContains(QStringLiteral("Process %1 left alone: it runs another program.").arg(standIn.processId())));
    standIn.kill();
    standIn.waitForFinished();
}

} // namespace
