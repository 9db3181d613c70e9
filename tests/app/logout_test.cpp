// The local log-out after a lost link: what a cut-off backup, trend or trigger recording leaves
// on disk.
#include "tests/app/automat_double.h"
#include "tests/app/app_fixture.h"
#include "tests/app/page_doubles.h"

#include "app/dialog_sheet.h"
#include "foundation/window_messages.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;

bool exists(const QString &path)
{
    return QFile::exists(path);
}

// Creates any missing parent folders first, so files can be put under m_folder before anything
// else has made it. The default text "head\n" is what the record tests expect to come before the
// trailer. A failed open stops only this helper, because ASSERT_TRUE returns from the function it
// is in, not from the test.
void touch(const QString &path, const QByteArray &text = "head\n")
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// An open failure returns an empty array, so a file that is missing never equals expected content
// such as "head\nEnd date: now\n".
QByteArray read(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class LogoutTest : public app_testing::AppFixture {
protected:
    void SetUp() override
    {
        AppHarness::Options options = optionsForThisTest();
        // This is set before start(), so the frame builds its pages through MakePageDouble and
        // tabs 0 to 5 become the doubles the tests inspect.
        options.configure = [](tAppEnvironment &environment) { environment.frame.pageMaker = app_testing::MakePageDouble; };
        start(options);
        // Detected online, the link carrying a long operation.
        h().loginDialog()->online = true;
        h().loginDialog()->level = 2;
        // The flags and the WM_CONNSTATE message come after start() and before any test body.
        // Every test therefore begins with Logout having link activity to act on, unless the test
        // clears it again.
        frame().m_bDetected = true;
        frame().m_bLinkActivity = true;
        platform::sendMessage(frame().handle(), WM_CONNSTATE, 1, 0);
        m_folder = h().sandbox().workDir() + QStringLiteral("/tn");
    }

    // Tab 4 is built as a TrendingPageDouble by MakePageDouble. The cast result is dereferenced
    // without a check, so this relies on the page maker set in SetUp.
    app_testing::TrendingPageDouble &trending() { return *frame().DialogSheet()->PageAs<app_testing::TrendingPageDouble>(4); }

    QString m_folder;
};

TEST_F(LogoutTest, StopsTheTrendAndGoesOffline)
{
    trending().running = true;
    frame().Logout();
    // Each pair is (keepBoxes, closing) in call order, so the expected value means exactly one
    // stop, with both flags false.
    EXPECT_EQ(trending().stops, (std::vector<std::pair<bool, bool>>{{false, false}}));
    EXPECT_FALSE(frame().m_bDetected);
    EXPECT_FALSE(frame().m_bLinkActivity);
    // Page mode 1 is the mode that enables no tab in the page-mode tables.
    EXPECT_EQ(frame().m_nPageMode, 1);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ConnectionIndicator), QStringLiteral("Conn_off"));
    EXPECT_EQ(frame().DialogSheet()->PageAs<app_testing::InfoPageDouble>(0)->cleared, 1);
    // The log line is polled with waitFor instead of checked at once, so the test does not depend
    // on when the entry is written.
    ASSERT_TRUE(h().waitFor([&] { return h().logContains(QStringLiteral("Caller=3, Typ=1")); }));
}

TEST_F(LogoutTest, ACutOffBackupLeavesNoFiles)
{
    frame().m_nActivity = 5;
    const QString backup = m_folder + QStringLiteral("/unit.bkp");
    const QString unload = m_folder + QStringLiteral("/unit.unl");
    touch(backup);
    touch(unload);
    // The third path is never created, so Logout must get through a listed file that does not
    // exist and still remove the two that do.
    frame().DialogSheet()->PageAs<app_testing::BackupPageDouble>(5)->files = {backup, unload,
                                                                             m_folder + QStringLiteral("/never.unl")};
    frame().Logout();
    EXPECT_FALSE(exists(backup));
    EXPECT_FALSE(exists(unload));
}

TEST_F(LogoutTest, ARecordGetsItsEndAndLosesTheUnloadFileBesideIt)
{
    trending().recordToFile = true;
    trending().record = m_folder + QStringLiteral("/run.dtd");
    touch(trending().record);
    // The unload file has the record's base name with ".unl", and the test expects it to be
    // deleted next to the finished record.
    touch(m_folder + QStringLiteral("/run.unl"));
    frame().Logout();
    EXPECT_EQ(trending().finished, 1);
    // "head\n" comes from touch, and the trailer is appended by finishRecord in the double, so the
    // record got exactly one finish.
    EXPECT_EQ(read(trending().record), QByteArray("head\nEnd date: now\n"));
    EXPECT_FALSE(exists(m_folder + QStringLiteral("/run.unl")));
}

TEST_F(LogoutTest, AMissingRecordIsNotFinishedButItsFolderIsMade)
{
    trending().recordToFile = true;
    // Neither the "later" folder nor the record exists, so there is nothing to finish. The folder
    // must still exist after Logout.
    trending().record = m_folder + QStringLiteral("/later/run.dtd");
    frame().Logout();
    EXPECT_EQ(trending().finished, 0);
    EXPECT_TRUE(QFileInfo(m_folder + QStringLiteral("/later")).isDir());
}

TEST_F(LogoutTest, AFolderThatCannotBeMadeIsReportedAndTheTriggerIsLeft)
{
    // A plain file named "file" stands where a folder is needed, so "file/sub" cannot be created.
    touch(m_folder + QStringLiteral("/file"));
    trending().recordToFile = true;
    trending().record = m_folder + QStringLiteral("/file/sub/run.dtd");
    trending().triggerOn = true;
    trending().triggering.record = m_folder + QStringLiteral("/trigger.dtg");
    touch(trending().triggering.record);
    frame().Logout();
    // The logged path is the folder, not the record file. On failure the whole log is printed to
    // show what was reported instead.
    EXPECT_TRUE(h().logContains(QStringLiteral("Error2157: File path file definition illegal! '%1/file/sub'").arg(m_folder)))
        << h().logText().toStdString();
    // After the folder error, the trigger record is neither deleted nor finished.
    EXPECT_TRUE(exists(trending().triggering.record));
    EXPECT_EQ(trending().triggering.finished, 0);
}

TEST_F(LogoutTest, ATriggerRecordWithoutAnEventGoesWhole)
{
    // The trigger record has no event, because event stays false. Both the .dtg file and its .unl
    // file must be gone, with no trailer written.
    trending().triggerOn = true;
    trending().triggering.record = m_folder + QStringLiteral("/trigger.dtg");
    touch(trending().triggering.record);
    touch(m_folder + QStringLiteral("/trigger.unl"));
    frame().Logout();
    EXPECT_FALSE(exists(trending().triggering.record));
    EXPECT_FALSE(exists(m_folder + QStringLiteral("/trigger.unl")));
}

TEST_F(LogoutTest, ATriggerRecordWithAnEventIsFinished)
{
    trending().triggerOn = true;
    // triggerTime keeps its default of 0. The expected order is that the trigger data is cleared
    // and then the record is finished, which finishedAfterClear records.
    trending().triggering.event = true;
    trending().triggering.record = m_folder + QStringLiteral("/trigger.dtg");
    touch(trending().triggering.record);
    touch(m_folder + QStringLiteral("/trigger.unl"));
    frame().Logout();
    EXPECT_EQ(trending().triggering.cleared, 1) << "no trigger time: the samples go first";
    EXPECT_TRUE(trending().triggering.finishedAfterClear);
    EXPECT_EQ(read(trending().triggering.record), QByteArray("head\nEnd date: now\n"));
    EXPECT_FALSE(exists(m_folder + QStringLiteral("/trigger.unl")));
}

TEST_F(LogoutTest, WithoutLinkActivityNoFileIsTouched)
{
    // With the link activity cleared, Logout must not finish the record or delete the unload file,
    // even though both files exist.
    frame().m_bLinkActivity = false;
    trending().recordToFile = true;
    trending().record = m_folder + QStringLiteral("/run.dtd");
    touch(trending().record);
    touch(m_folder + QStringLiteral("/run.unl"));
    frame().Logout();
    EXPECT_EQ(trending().finished, 0);
    EXPECT_TRUE(exists(m_folder + QStringLiteral("/run.unl")));
}

} // namespace
