// The periodic data with the status-bar modes, the notifications the frame passes on, and the
// menu's states, translation and help.
#include "tests/app/frame_fixture.h"

#include "device/param_data.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "ui/status_static.h"

#include <QDir>
#include <QEvent>
#include <QFile>

#include <gtest/gtest.h>

namespace {

using app_testing::AutomatDouble;
using app_testing::ChangeParameterPageDouble;
using app_testing::CouplingPageDouble;
using app_testing::InfoPageDouble;
using app_testing::StatusPageDouble;

// Counts the events of one type that reach the objects it watches.
class EventCounter : public QObject {
public:
    // The count is held by reference, so the caller's int grows as the events pass.
    EventCounter(QEvent::Type type, int &count)
        : m_type(type)
        , m_count(count)
    {
    }
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++m_count;
        // Returning false lets every event go on to the watched object.
        return false;
    }

private:
    QEvent::Type m_type;
    int &m_count;
};

// The frame opens documents through a hook that records the path and answers openResult.
// connectVut connects family 0 at level 3 and sets the no-error code, 200 | (200 << 8), which is
// 51400, before the frame reads it.
class FrameNotifyTest : public app_testing::FrameFixture {
protected:
    void SetUp() override
    {
        startFrame([this](tAppEnvironment &environment) {
            environment.frame.openDocument = [this](const QString &path) {
                opened << path;
                return openResult;
            };
        });
    }
    AutomatDouble &connectVut()
    {
        AutomatDouble &automat = connect(0, 3);
        automat.noErrorCode = 200 | (200 << 8);
        frame().UpdateNoErrorCode();
        return automat;
    }
    void periodic(int phase, int code) { send(WM_PERIODICDATA, static_cast<platform::WParam>(phase), code); }
    int infoNotices()
    {
        // Settling first lets posted notices be counted. The info page is told of a new code with
        // WM_LOCK.
        h().settle();
        return page<InfoPageDouble>(0).count(WM_LOCK);
    }

    QStringList opened;
    bool openResult = true;
};

TEST_F(FrameNotifyTest, ACodeInTheNoErrorBandIsNormalAndToldOnce)
{
    connectVut();
    // With this no-error code, 20015 counts as normal. Sending it again must show no box and tell
    // the info page nothing new.
    periodic(12, 20015);
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ErrorModeIndicator), QStringLiteral("Error_Ok"));
    EXPECT_TRUE(newBoxes().isEmpty());
    EXPECT_EQ(infoNotices(), 1);
    EXPECT_EQ(frame().m_nCurrentPhase, 12);
    periodic(12, 20015);
    EXPECT_EQ(infoNotices(), 1) << "the same code again is no news";
}

// Periodic data come every period: the status bar repaints only what they change.
TEST_F(FrameNotifyTest, TheErrorIndicatorIsRepaintedOnlyWhenItChanges)
{
    connectVut();
    periodic(12, 20015);
    h().settle();
    CStatusStatic *indicator = frame().IndicatorWidget(CMainFrame::ErrorModeIndicator);
    ASSERT_NE(indicator, nullptr);
    int paints = 0;
    // Paints are counted only after the first code has settled, so the three repeats must cause
    // none, while the change to 13612 must repaint.
    EventCounter counter(QEvent::Paint, paints);
    indicator->installEventFilter(&counter);
    for (int i = 0; i < 3; ++i) {
        periodic(12, 20015);
        h().settle();
    }
    EXPECT_EQ(paints, 0) << "the same code again";
    periodic(12, 13612);
    h().settle();
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ErrorModeIndicator), QStringLiteral("Error_Err"));
    EXPECT_GT(paints, 0) << "an error shows";
}

TEST_F(FrameNotifyTest, AVutErrorIsShownWithItsCodeAndTheCouplingPageHears)
{
    connectVut();
    // Code 13612 shows as error 136 in the box and reaches the coupling page as wParam 136.
    periodic(12, 13612);
    ASSERT_EQ(newBoxes().size(), 1);
    EXPECT_TRUE(newBoxes().first().startsWith(QStringLiteral("Automat Error encountered: 136"))) << newBoxes().first().toStdString();
    EXPECT_EQ(frame().IndicatorIcon(CMainFrame::ErrorModeIndicator), QStringLiteral("Error_Err"));
    h().settle();
    ASSERT_EQ(page<CouplingPageDouble>(2).count(WM_ERROR), 1);
    EXPECT_EQ(page<CouplingPageDouble>(2).received.back().wParam, 136u);
}

TEST_F(FrameNotifyTest, AnErrorWhileClosingIsOnlyLogged)
{
    connectVut();
    // A requested close turns the error box into a log line.
    frame().m_bCloseRequested = true;
    periodic(12, 13612);
    EXPECT_TRUE(newBoxes().isEmpty());
    EXPECT_TRUE(h().logContains(QStringLiteral("Automat Error encountered: 136")));
}

TEST_F(FrameNotifyTest, AQen78RestoreCodeShowsTheRestoreMode)
{
    connect(4, 3);
    // For family 4, the code 14000 puts the restore mode in the message pane.
    periodic(12, 14000);
    EXPECT_EQ(frame().MessagePaneText(), QStringLiteral("Restoremode"));
}

TEST_F(FrameNotifyTest, TheSetupPhaseShowsItsModeAndItsNoticeOnce)
{
    connectVut();
    // Phase 100 shows setup mode. Sent twice, it still shows its notice box once, and a later
    // phase 12 clears the pane.
    periodic(100, 20000);
    periodic(100, 20000);
    h().settle();
    EXPECT_EQ(frame().MessagePaneText(), QStringLiteral("Setup mode"));
    EXPECT_EQ(newBoxes().filter(QStringLiteral("Setup mode activated")).size(), 1);
    periodic(12, 20000);
    EXPECT_NE(frame().MessagePaneText(), QStringLiteral("Setup mode"));
}

TEST_F(FrameNotifyTest, PeriodicDataBeforeTheStartUpEndedIsNotEvaluated)
{
    connectVut();
    frame().m_bDataReady = false;
    // Before the data are ready, the frame answers -1 and shows no box, even for an error code.
    EXPECT_EQ(send(WM_PERIODICDATA, 12, 13612), -1);
    EXPECT_TRUE(newBoxes().isEmpty());
}

TEST_F(FrameNotifyTest, APhaseOfZeroFromAPageIsReported)
{
    connectVut();
    auto record = std::make_unique<CParamData>();
    record->nParNr = 962;
    // A page reports phase 0 as a single zero byte in parameter 962. The frame warns with a box
    // and logs the value.
    record->sValue = CStringB(1, '\0');
    platform::sendMessage(frame().handle(), WM_TESTPHASE, 0, 0, platform::Payload::owned(std::move(record)));
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("Program phase is 0, therefore any values are not correct.")});
    EXPECT_TRUE(h().logContains(QStringLiteral(" OnTestPhase = 0")));
}

TEST_F(FrameNotifyTest, AFuelChangeWarnsOfUnsavedPointsAndReachesThePagesEvenWhenTheReadCannotStart)
{
    AutomatDouble &automat = connectVut();
    // The coupling status read fails with -1 and row 1 of the coupling page has changes, yet the
    // warning appears and all three pages get the fuel change. The test waits for the status
    // page's copy before counting.
    automat.couplStatusResult = -1;
    page<CouplingPageDouble>(2).changedRow = 1;
    send(WM_ACTFUELCHNG);
    ASSERT_EQ(newBoxes().size(), 1);
    EXPECT_EQ(newBoxes().first(), QStringLiteral("Current fuel was changed.\nCoupling changes will be lost!"));
    EXPECT_EQ(automat.couplStatusReads, 1);
    ASSERT_TRUE(h().waitFor([&] { return page<StatusPageDouble>(3).count(WM_ACTFUELCHNG) > 0; }));
    EXPECT_EQ(page<ChangeParameterPageDouble>(1).count(WM_ACTFUELCHNG), 1);
    EXPECT_EQ(page<CouplingPageDouble>(2).count(WM_ACTFUELCHNG), 1);
    EXPECT_EQ(page<StatusPageDouble>(3).count(WM_ACTFUELCHNG), 1);
}

TEST_F(FrameNotifyTest, AQadTextIsKeptUnlessEmpty)
{
    AutomatDouble &automat = connect(99, 0);
    automat.m_sSlowData = "before";
    // wParam 1 addresses the slow text and 2 the fast one. An empty text leaves the old one in
    // place.
    platform::sendMessage(frame().handle(), WM_BLOCKTEXT, 1, 0, platform::Payload::owned(std::make_unique<CStringB>()));
    EXPECT_EQ(automat.m_sSlowData, CStringB("before"));
    platform::sendMessage(frame().handle(), WM_BLOCKTEXT, 2, 0, platform::Payload::owned(std::make_unique<CStringB>("fast")));
    EXPECT_EQ(automat.m_sFastData, CStringB("fast"));
}

TEST_F(FrameNotifyTest, AQadFinalSynchronisationCompletesTheData)
{
    connect(99, 0);
    frame().m_bDataReady = false;
    // wParam 11 to WM_SYNCHQEN marks the data ready for family 99.
    send(WM_SYNCHQEN, 11);
    EXPECT_TRUE(frame().m_bDataReady);
}

TEST_F(FrameNotifyTest, TheDescriptionTypeOfAQadUnitIsTakenOnce)
{
    AutomatDouble &automat = connect(99, 0);
    // lParam carries the forced type. The first one goes into the configuration and the device
    // ident; a later one is ignored.
    send(WM_CONFIGFLAGS, 0, 4);
    EXPECT_EQ(frame().Configuration()->GetForcedType(), 4);
    EXPECT_EQ(automat.m_Ident.cSubType, 4);
    send(WM_CONFIGFLAGS, 0, 1);
    EXPECT_EQ(frame().Configuration()->GetForcedType(), 4) << "a forced type stays until the device goes";
}

// The menu.

TEST_F(FrameNotifyTest, TheMenuStatesFollowTheModeTheLevelAndTheFamily)
{
    // Each row gives the family, level and mode, then whether preview, report and change password
    // are expected to be enabled. connect runs again for each row on the same frame.
    struct Case {
        std::uint8_t family;
        int level;
        bool online;
        bool preview, report, changePassword;
    };
    // For example, offline at level 3 enables only the report of the three, and family 99 at level
    // 4 enables only preview.
    for (const Case &c : {Case{0, 3, true, true, false, true}, Case{0, 2, true, true, false, false},
                          Case{0, 3, false, false, true, false}, Case{99, 4, true, true, false, false}}) {
        connect(c.family, c.level, c.online);
        send(WM_UPDATESTATE, 1);
        EXPECT_EQ(menuCommand(cmd::FilePrintPreview)->isEnabled(), c.preview) << int(c.family) << c.level << c.online;
        EXPECT_EQ(menuCommand(cmd::PrintReport)->isEnabled(), c.report) << int(c.family) << c.level << c.online;
        EXPECT_EQ(menuCommand(cmd::ChangePassword)->isEnabled(), c.changePassword) << int(c.family) << c.level << c.online;
        EXPECT_TRUE(menuCommand(cmd::Login)->isEnabled());
    }
}

TEST_F(FrameNotifyTest, TheUpdateReachesThePagesUnlessToldNotTo)
{
    // The count after an update with wParam 1 is the baseline; one update with wParam 0 must add
    // exactly one more.
    send(WM_UPDATESTATE, 1);
    h().settle();
    const int before = page<StatusPageDouble>(3).count(WM_UPDATESTATE);
    send(WM_UPDATESTATE, 0);
    EXPECT_EQ(page<StatusPageDouble>(3).count(WM_UPDATESTATE), before + 1);
}

TEST_F(FrameNotifyTest, TheMenuTextsAreCollectedOnceInTheirOrder)
{
    // Thirteen texts in menu order; TranslateMenu(true) must not collect them a second time.
    EXPECT_EQ(frame().m_astrMenuTexts,
              (QStringList{"&File", "Print Pre&view", "&Print ...", "Repor&t ...", "E&xit", "&Login", "&Settings",
                           "&Tools", "&Change password", "Time&out", "&Help", "&Help Topics", "&About Torva"}));
    frame().TranslateMenu(true);
    EXPECT_EQ(frame().m_astrMenuTexts.size(), 13) << "retranslating collects nothing new";
}

TEST_F(FrameNotifyTest, HelpOpensTheDocumentOfTheLanguage)
{
    // With no help file set, the path comes from the language table. A backslash path given to
    // SetHelpFile is resolved with slashes against the current folder.
    EXPECT_TRUE(frame().HelpDocumentPath().endsWith(QStringLiteral("/DATA/Torva_en.pdf")))
        << "the language table names it, as a path below the working folder";
    frame().SetHelpFile(QStringLiteral("help\\guide.pdf"));
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("help")));
    QFile document(QStringLiteral("help/guide.pdf"));
    ASSERT_TRUE(document.open(QIODevice::WriteOnly));
    document.close();
    send(WM_COMMAND, cmd::HelpFinder);
    EXPECT_EQ(opened, QStringList{QDir::current().absoluteFilePath(QStringLiteral("help/guide.pdf"))});
    EXPECT_TRUE(newBoxes().isEmpty());
    // When the document opener fails, the frame asks for a PDF viewer to be installed.
    openResult = false;
    send(WM_COMMAND, cmd::HelpFinder);
    EXPECT_EQ(newBoxes(), QStringList{QStringLiteral("please install pdf viewer software like acrobat reader to view pdf help.")});
}

TEST_F(FrameNotifyTest, AMissingHelpDocumentIsSaid)
{
    // A missing file is reported in its slash form and never handed to the opener.
    frame().SetHelpFile(QStringLiteral("DATA\\nowhere.pdf"));
    send(WM_COMMAND, cmd::HelpFinder);
    EXPECT_TRUE(opened.isEmpty());
    ASSERT_EQ(newBoxes().size(), 1);
    EXPECT_TRUE(newBoxes().first().contains(QStringLiteral("DATA/nowhere.pdf"))) << newBoxes().first().toStdString();
}

TEST_F(FrameNotifyTest, TheWindowKeepsItsMinimumSize)
{
    // Asking for 800 by 600 must still leave the window at least 890 by 690.
    frame().resize(800, 600);
    EXPECT_GE(frame().width(), 890);
    EXPECT_GE(frame().height(), 690);
}

// A running backup or restore greys the backup page's buttons; its end gives them back.
TEST_F(FrameNotifyTest, TheBackupPageFollowsTheBusyMessage)
{
    auto &backup = page<app_testing::BackupPageDouble>(5);
    // wParam 1 greys the buttons and 0 or 2 enable them again. The page records one state per
    // message, in the order they were sent.
    const struct {
        platform::WParam running;
        bool enabled;
    } cases[] = {{1, false}, {0, true}, {1, false}, {2, true}};
    for (const auto &c : cases)
        send(WM_BKPRSTBUSY, c.running);
    ASSERT_EQ(backup.buttonStates.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(backup.buttonStates[i], cases[i].enabled) << "wParam " << cases[i].running;
}

} // namespace
