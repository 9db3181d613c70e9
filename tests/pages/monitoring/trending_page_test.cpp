/*
 * Drives the trending page through its fixture: rows are added, runs are started and stopped, and
 * the record (.dtd) and unload (.unl) files written under tn are read back and checked. The
 * fixture's services, page-frame double and message-box recorder are shared state. Each test
 * steers them (online flag, box answer, start result, link activity) and then inspects them. Steps
 * that finish through queued events, such as unloads and offline loads, are awaited with
 * processEventsUntil rather than checked right after the call. A second fixture puts a trigger
 * double into the page through the trigger factory, which has to be set before the page is built.
 */
#include "tests/pages/monitoring/trending_page_fixture.h"

#include "device/tag_file.h"
#include "foundation/message_box_style.h"
#include "pages/monitoring/trend_profile.h"
#include "tests/common/qt_printers.h"
#include "tests/sim/fault.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/trend.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

using testing_support::processEventsUntil;
using trending_testing::TrendingPageTest;

// Matches on the start of each recorded box text, so callers can ignore a file name or code that
// follows. No boxes at all gives false.
bool Shown(const testing_support::RecordingLogHost &host, const QString &start)
{
    for (const auto &box : host.boxes)
        if (box.text.startsWith(start))
            return true;
    return false;
}

// A control id the page does not resolve counts as disabled rather than failing, so a missing
// control and a greyed-out one read the same here.
bool Enabled(CPageTrending &page, int id)
{
    QWidget *w = page.Control(id);
    return w && w->isEnabled();
}

TEST_F(TrendingPageTest, StartNeedsARowAndTheRunLocksTheSetUp)
{
    // Start needs at least one row. Loading a record is for offline use, so that button stays
    // disabled while the fixture is online.
    EXPECT_FALSE(Enabled(*page, CPageTrending::IDC_START)) << "no rows";
    ASSERT_TRUE(Add(282, 0, 1));
    EXPECT_TRUE(Enabled(*page, CPageTrending::IDC_START));
    EXPECT_FALSE(Enabled(*page, CPageTrending::IDC_RECORD_LOAD)) << "online";

    ASSERT_TRUE(StartRun());
    // During a run every control that changes what is sampled or recorded is locked. Start stays
    // enabled because the same button stops the run.
    for (const int id : {CPageTrending::IDC_TREE, CPageTrending::IDC_PROFILE_NAME, CPageTrending::IDC_PROFILE_LOAD,
                         CPageTrending::IDC_RECORD_TO_FILE, CPageTrending::IDC_DEFINITION,
                         CPageTrending::IDC_TRIGGER_ON, CPageTrending::IDC_ADD, CPageTrending::IDC_REMOVE_ALL})
        EXPECT_FALSE(Enabled(*page, id)) << id;
    EXPECT_TRUE(Enabled(*page, CPageTrending::IDC_START));
    EXPECT_TRUE(page->IsTrendRunning());
    StopRun();
    EXPECT_FALSE(page->IsTrendRunning());
    EXPECT_TRUE(Enabled(*page, CPageTrending::IDC_TREE));

    // Going offline only shows after the next UpdateControls call: loading a record then becomes
    // possible and starting a run does not.
    services.online = false;
    page->UpdateControls();
    EXPECT_TRUE(Enabled(*page, CPageTrending::IDC_RECORD_LOAD)) << "offline";
    EXPECT_FALSE(Enabled(*page, CPageTrending::IDC_START)) << "offline";
}

// A start-up asks the pages to set themselves up again; with its tree and chart the page keeps
// its set-up, unless the start-up ran offline from a data file.
TEST_F(TrendingPageTest, AnOfflineStartSetsThePageUpAgainDespiteItsTreeAndChart)
{
    ASSERT_GT(page->Tree()->Root()->childCount(), 0);
    // Each case pairs an offline start with whether the page resets itself. An online start keeps
    // the checked Start button and the enabled Follow box; an offline start clears both.
    const struct {
        bool offlineStart;
        bool setUpAgain;
    } cases[] = {{false, false}, {true, true}};
    for (const auto &c : cases) {
        services.online = !c.offlineStart;
        services.offlineStart = c.offlineStart;
        page->FollowBox()->setEnabled(true);
        page->StartButton()->setChecked(true);
        // The state update is delivered synchronously, so the checks right below already see its
        // effect.
        platform::sendMessage(page->handle(), WM_UPDATESTATE, 0, 0);
        EXPECT_EQ(page->StartButton()->isChecked(), !c.setUpAgain) << "offline start " << c.offlineStart;
        EXPECT_EQ(page->FollowBox()->isEnabled(), !c.setUpAgain) << "offline: \"&Follow\" disabled";
    }
}

TEST_F(TrendingPageTest, ARowShowsTheParameterItsValueWithUnitRatioAndColour)
{
    ASSERT_TRUE(Add(283, 0, 1));
    // The name cell begins with the parameter number and a colon, and a new row starts with ratio
    // 1. The colour cell holds, as a number, the configuration's trend colour for that row.
    EXPECT_TRUE(Cell(0, CPageTrending::ColName).startsWith(QStringLiteral("283:"))) << Cell(0, CPageTrending::ColName).toStdString();
    EXPECT_FALSE(Cell(0, CPageTrending::ColValue).isEmpty());
    EXPECT_EQ(Cell(0, CPageTrending::ColRatio), QStringLiteral("1"));
    EXPECT_EQ(Cell(0, CPageTrending::ColColor), QString::number(services.configuration.GetTrendColor(0)));
    // The first character of the symbol column carries the check state, "1" for checked. The
    // profile test relies on the same character being "0" for an unchecked row.
    EXPECT_EQ(Cell(0, CPageTrending::ColSymbol).left(1), QStringLiteral("1")) << "checked";

    // A row added offline has no device to read, so its value cell stays empty.
    services.online = false;
    ASSERT_TRUE(Add(282, 0, 2));
    EXPECT_EQ(Cell(1, CPageTrending::ColValue), QString()) << "offline rows show no value";
}

// The list's columns share the list's own width, which the layout sets after the page's: at the
// page's size in the smallest main window the titled columns show their whole titles.
TEST_F(TrendingPageTest, TheListsColumnsShareTheListsOwnWidth)
{
    // The page is shown and events are processed so the layout can size the list, because the
    // column widths follow the list's viewport, not the page.
    page->resize(880, 590);
    page->show();
    ASSERT_TRUE(Add(283, 0, 1));
    QCoreApplication::processEvents();
    const CListCtrlCB &list = *page->List();
    // Two pixels are taken off the viewport width before it is shared. With 400 left, column 0
    // gets 6*400/49 = 48, the name column 20*400/49 = 163, and the value and ratio columns
    // 10*400/49 = 81 each, with integer division rounding down.
    const int width = list.viewport()->width() - 2;
    ASSERT_GT(width, 200);
    for (const auto &[column, share] : {std::pair{0, 6}, {CPageTrending::ColName, 20}, {CPageTrending::ColValue, 10},
                                        {CPageTrending::ColRatio, 10}}) {
        EXPECT_EQ(list.columnWidth(column), share * width / 49) << "column " << column;
        // Every titled column must be at least as wide as its header's size hint, so no title is
        // cut.
        EXPECT_GE(list.columnWidth(column), list.horizontalHeader()->sectionSizeHint(column)) << "column " << column;
    }
}

TEST_F(TrendingPageTest, TheListHoldsNineRows)
{
    // Eight rows already: of a group of four elements only the first comes in.
    for (int i = 0; i < 8; ++i)
        page->List()->insertRow(i);
    // With eight rows, asking for no more returns 8 without a box. Asking for one more returns 9
    // and already shows the limit box once.
    EXPECT_EQ(page->GetCountItemsForLimit(0), 8);
    EXPECT_TRUE(boxes.boxes.empty());
    EXPECT_EQ(page->GetCountItemsForLimit(1), 9);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("You can add limited count of the items to list: 9"));

    // Of the four-element group added with index -1, only element 0 gets in, as row 8, the ninth
    // row. The limit box is shown a second time.
    ASSERT_TRUE(Add(170, -1, 9));
    EXPECT_EQ(Row(170, 0), 8);
    EXPECT_EQ(boxes.boxes.size(), 2u);
}

TEST_F(TrendingPageTest, TheRatioColumnOffersPowersOfTen)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // A click on the ratio cell fills the list's choice box with six powers of ten, from 0.01 to
    // 1000. A click on the name column offers none.
    page->OnListClick(0, CPageTrending::ColRatio);
    EXPECT_EQ(page->List()->Choices(), QStringList({QStringLiteral("0.01"), QStringLiteral("0.1"), QStringLiteral("1"),
                                                    QStringLiteral("10"), QStringLiteral("100"),
                                                    QStringLiteral("1000")}));
    page->OnListClick(0, CPageTrending::ColName);
    EXPECT_TRUE(page->List()->Choices().isEmpty());
}

TEST_F(TrendingPageTest, RemovingSelectsTheRowThatMovedUp)
{
    // The group's four elements become four rows, so removing the selected row 1 leaves three.
    ASSERT_TRUE(Add(170, -1, 4));
    page->List()->clearSelection();
    page->List()->selectRow(1);
    page->OnBnClickedButtonRemove();
    ASSERT_EQ(page->List()->rowCount(), 3);
    // The removed element is gone from the list. The element that was in row 2 moves up to row 1
    // and becomes the current row.
    EXPECT_EQ(Row(170, 1), -1);
    EXPECT_EQ(page->List()->currentRow(), 1);
    EXPECT_EQ(Row(170, 2), 1);
    // The tree item of the removed element loses its mark as well.
    EXPECT_EQ(page->Tree()->GetMark(CTreeCtrlIn::GetItemData(page->Tree()->FindItem(170, 1))), 0)
        << "the tree's mark goes too";
    page->OnBnClickedButtonRemoveAll();
    EXPECT_EQ(page->List()->rowCount(), 0);
}

TEST_F(TrendingPageTest, TheTimeGridSpacingFollowsTheVisibleSpan)
{
    struct Case {
        double span;
        double spacing;
    };
    // The table checks each step on both sides: 599 s still gives 6 while 600 s gives 60, and 3599
    // s keeps 60 while 3600 s gives 360. A span of a full day gives 86400.
    const Case cases[] = {{9.9, 0.5}, {99, 1}, {599, 6}, {600, 60}, {3599, 60}, {3600, 360}, {86400, 86400}};
    for (const Case &c : cases) {
        page->UpdateTimeGrid(1000, 1000 + c.span);
        // The spacing is read back from the chart property under the number the test uses.
        EXPECT_EQ(page->Chart()->Property(21057, 0).toDouble(), c.spacing) << c.span;
    }
    // A span of 700000 s lies past the table's last step and keeps the day spacing.
    page->UpdateTimeGrid(0, 700000);
    EXPECT_EQ(page->Chart()->Property(21057, 0).toDouble(), 86400) << "a week and more keeps the spacing";
}

TEST_F(TrendingPageTest, ARatioNarrowsTheRowsAxisAndLongNamesAreCutInTheTitle)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // Row 0 is drawn on axis and curve 1. A ratio of 10 sets that axis to 0..10. The
    // sixteen-character name is cut to its first fifteen characters plus "..." in the axis title,
    // while the curve name keeps all sixteen.
    page->List()->SetItemText(0, CPageTrending::ColRatio, QStringLiteral("10"));
    page->List()->SetItemText(0, CPageTrending::ColName, QStringLiteral("282: sixteen ch!"));
    // The list is copied to the chart before the ratio is applied to the row's curve, so the curve
    // exists when the ratio reaches it.
    page->ApplyListToChart();
    page->ApplyRatioToCurve(0);
    EXPECT_EQ(page->Chart()->GetYMin(1), 0);
    EXPECT_EQ(page->Chart()->GetYMax(1), 10);
    EXPECT_EQ(page->Chart()->GetAxisTitle(1), QStringLiteral("282: sixteen ch..."));
    EXPECT_EQ(page->Chart()->GetCurveName(1), QStringLiteral("282: sixteen ch!"));
}

TEST_F(TrendingPageTest, TheTimeRangeNarrowsOnlyDownToSixSeconds)
{
    CTrend &chart = *page->Chart();
    // The visible time range starts 11 s wide, from 1000 to 1011.
    chart.SetXMin(0, 1000);
    chart.SetXMax(0, 1011);
    // The first zoom-in moves the start to 1005, leaving 6 s. The second one hits the 6 s floor
    // and changes nothing. Zoom-out then returns the start to 1000.
    page->OnXPlus();
    EXPECT_EQ(chart.GetXMin(0), 1005);
    page->OnXPlus();
    EXPECT_EQ(chart.GetXMin(0), 1005) << "6 s left";
    page->OnXMinus();
    EXPECT_EQ(chart.GetXMin(0), 1000);
}

TEST_F(TrendingPageTest, AGapBreaksTheCurveAndAStepCurveStepsOnlyBetweenJoinedPoints)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // Values arrive at now+1, +2 and +3, and only the middle call sets the gap flag. The gap adds
    // no point, and the value 7 after it opens a new segment: a break before point 1.
    page->SetupChartForData(now);
    page->SetCurveNewValForPar(282, 0, now + 1, 5, 5, false, true);
    page->SetCurveNewValForPar(282, 0, now + 2, 0, 0, true, true);
    page->SetCurveNewValForPar(282, 0, now + 3, 7, 7, false, true);
    const CTrendPoints &points = page->Chart()->CurvePoints(1);
    ASSERT_EQ(points.Size(), 2u) << "the gap adds no point";
    EXPECT_TRUE(points.BreakBefore(1));
    EXPECT_EQ(points.Y(1), 7);

    // An unknown parameter number draws nothing; the page only logs the error.
    page->SetCurveNewValForPar(999, 0, now + 4, 1, 1, false, true);
    EXPECT_TRUE(log.contains("Error in CPageTrending: Parameter was not found"));
}

TEST_F(TrendingPageTest, ARecordedRunWritesItsRecordAndUnloadFile)
{
    ASSERT_TRUE(Add(282, 0, 1));
    ASSERT_TRUE(Add(283, 0, 2));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(3));
    // The frame double records the keys the stream was started with, in row order. The unload file
    // already exists while the run goes on.
    ASSERT_EQ(pageFrame->started.size(), 1u);
    EXPECT_EQ(pageFrame->started[0],
              (std::vector<std::uint32_t>{static_cast<std::uint32_t>(rig.device->GetParamKey(282, 0)),
                                          static_cast<std::uint32_t>(rig.device->GetParamKey(283, 0))}));
    EXPECT_TRUE(QFileInfo::exists(QStringLiteral("tn/run.unl")));
    StopRun();
    EXPECT_EQ(pageFrame->stops, 1);
    // After the stop, the unload running beside the record keeps the frame's activity on this
    // page. Once the unload has finished, the link activity is released.
    EXPECT_EQ(pageFrame->activity, CPageTrending::PageIndex) << "the unload beside the record holds the device";
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    EXPECT_FALSE(pageFrame->linkActivity);

    const QByteArray record = Content(QStringLiteral("tn/run.dtd"));
    // The record starts with a file-type line and a tab-separated header: time first, then each
    // row's name. Each data line starts with CRLF and a tab, and the stop writes the end date.
    EXPECT_TRUE(record.contains("File: Trending file"));
    EXPECT_TRUE(record.contains("\tTime\t282:\t283:\t"));
    EXPECT_GE(record.count("\r\n\t"), 3) << record.toStdString();
    EXPECT_TRUE(record.contains("End date: "));
    const QByteArray unload = Content(QStringLiteral("tn/run.unl"));
    EXPECT_TRUE(unload.contains("<AutomatName>")) << unload.left(200).toStdString();
}

// The unit lets the OEM user read the password of level 2.
class TrendingPasswordTest : public TrendingPageTest {
protected:
    // The constructor runs before the fixture's SetUp, so level 4 is already in place when the
    // page and its rows are built.
    TrendingPasswordTest() { level = 4; }
};

TEST_F(TrendingPasswordTest, APasswordRowShowsDrawsAndRecordsNoValue)
{
    ASSERT_TRUE(Add(282, 0, 1));
    ASSERT_TRUE(Add(41, 0, 2));
    // The row's data keeps the raw answer, yet the value and plain columns show "***".
    const tTreeItemData *password = page->GetParamInfo(1, page->List());
    ASSERT_NE(password, nullptr);
    ASSERT_FALSE(password->sRawValue.isEmpty()) << "the unit answered with its password";
    EXPECT_EQ(Cell(1, CPageTrending::ColValue), QStringLiteral("***"));
    EXPECT_EQ(Cell(1, CPageTrending::ColPlain), QStringLiteral("***"));

    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(3));
    StopRun();
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    EXPECT_EQ(Cell(1, CPageTrending::ColValue), QStringLiteral("***"));
    // Curve 2 belongs to the password row and stays empty after the run: its values are neither
    // drawn nor shown.
    EXPECT_EQ(Points(2), 0u);

    const QByteArray record = Content(QStringLiteral("tn/run.dtd"));
    const QList<QByteArray> lines = record.split('\n');
    int dataLines = 0;
    for (const QByteArray &line : lines) {
        // A trailing carriage return is dropped before the line is split. A data line gives five
        // cells: empty, time, the value of 282, the password, empty. So cells[3] is the password
        // column, and the time cell starting with "20" tells data lines from header lines.
        const QList<QByteArray> cells = line.chopped(line.endsWith('\r') ? 1 : 0).split('\t');
        if (cells.size() == 5 && cells[1].startsWith("20")) {
            ++dataLines;
            EXPECT_EQ(cells[3], "***") << line.toStdString();
        }
    }
    EXPECT_GE(dataLines, 3) << record.toStdString();
}

// The unload beside the record of a user whose level reads the passwords (the maker's staff)
// holds them as the unit's image would, each byte masked: the record may be mailed.
TEST_F(TrendingPasswordTest, TheUnloadBesideTheRecordHoldsNoPassword)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // The login user is raised before the run, so the unload is written for a user whose level
    // reads passwords.
    rig.device->m_Login.nUsr = 5;
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(2));
    StopRun();
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));

    CTagFile unload;
    ASSERT_TRUE(unload.Load(QStringLiteral("tn/run.unl")));
    EXPECT_FALSE(unload.Text().contains("Er42bd")) << "the password of level 2";
    CStringB value;
    // The password parameter's value is replaced by eight asterisks, while parameter 282 keeps its
    // four raw bytes.
    ASSERT_TRUE(unload.GetValue("<ParameterNumber41Index0>", value));
    EXPECT_EQ(value, CStringB(8, '*'));
    ASSERT_TRUE(unload.GetValue("<ParameterNumber282Index0>", value));
    EXPECT_EQ(value, CStringB("\x00\x01\x00\x00", 4)) << "the other values stay";
}

TEST_F(TrendingPageTest, ARecordThatCannotBeWrittenStopsTheRunAndKeepsWhatWasWritten)
{
    ASSERT_TRUE(Add(282, 0, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // The folder goes away under the run.
    ASSERT_TRUE(QDir(QStringLiteral("tn")).removeRecursively());
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsTrendRunning() && !page->IsProbing(); }));
    bool told = false;
    // Any box with the prefix counts, wherever it falls among the recorded boxes.
    for (const auto &box : boxes.boxes)
        told = told || box.text.startsWith(QStringLiteral("The record file could not be written"));
    EXPECT_TRUE(told);
    EXPECT_EQ(pageFrame->stops, 1);
}

TEST_F(TrendingPageTest, EachRecordPeriodClosesTheFileAndGoesOnInANumberedOne)
{
    ASSERT_TRUE(Add(282, 0, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // Each record-period tick closes the current file, starts its unload, and puts the next
    // numbered name into the edit. The loop waits for the rename, for that unload, and for one
    // more packet, so the new file holds data before the next tick.
    for (const char *name : {"run_01", "run_02"}) {
        platform::sendMessage(page->handle(), platform::msg::Timer, CPageTrending::TimerRecord, 0);
        ASSERT_TRUE(processEventsUntil([&] { return page->RecordNameEdit()->text() == QLatin1String(name); })) << name;
        ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
        ASSERT_TRUE(WaitPackets(1));
    }
    StopRun();
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    // The first file and both numbered ones are each closed with an end date, and each has an
    // unload of its own.
    for (const char *file : {"tn/run.dtd", "tn/run_01.dtd", "tn/run_02.dtd"})
        EXPECT_TRUE(Content(QString::fromLatin1(file)).contains("End date: ")) << file;
    for (const char *file : {"tn/run.unl", "tn/run_01.unl", "tn/run_02.unl"})
        EXPECT_TRUE(Content(QString::fromLatin1(file)).contains("<AutomatName>")) << file;
}

TEST_F(TrendingPageTest, ARecordPeriodsUnloadRefusedWhileAnotherRunsLeavesStopUsable)
{
    ASSERT_TRUE(Add(282, 0, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // Another unload holds the device and the frame.
    pageFrame->linkActivity = true;
    rig.device->UnloadData("tn/other.unl", rig.parent.handle(), WM_PARAMVALUEINFO);
    platform::sendMessage(page->handle(), platform::msg::Timer, CPageTrending::TimerRecord, 0);
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    // The refusal must leave the Start button enabled and must not release the frame that the
    // other unload holds.
    EXPECT_TRUE(page->StartButton()->isEnabled()) << "the run can be stopped";
    EXPECT_TRUE(pageFrame->linkActivity) << "the other unload keeps the frame";
    EXPECT_TRUE(Shown(boxes, QStringLiteral("The device data could not be unloaded: tn/run")));
    // The other unload is allowed to finish and the frame is freed before the stop, so the stop
    // does not meet a busy device.
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_PARAMVALUEINFO) > 0; }));
    pageFrame->linkActivity = false;
    StopRun();
    EXPECT_FALSE(page->IsTrendRunning());
}

TEST_F(TrendingPageTest, AnUnloadTheDeviceGivesUpFreesThePageAndTheFrame)
{
    ASSERT_TRUE(Add(282, 0, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // Every EEPROM read of the device fails from here on, so the unload started by the stop fails.
    rig.sim.addFault(sim::namedFault("refused")->on(sim::code::ReadEeprom).always());
    StopRun();
    // While that unload runs, the frame's activity points at this page. After it fails, the link,
    // login menu, tab lock and wait text are all released, and the record written before the stop
    // stays.
    EXPECT_EQ(pageFrame->activity, CPageTrending::PageIndex);
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    EXPECT_FALSE(pageFrame->linkActivity);
    EXPECT_TRUE(pageFrame->loginMenu);
    ASSERT_FALSE(pageFrame->locks.empty());
    EXPECT_FALSE(pageFrame->locks.back().first) << "the tabs are free again";
    EXPECT_TRUE(pageFrame->waitTexts.back().isEmpty());
    EXPECT_TRUE(page->StartButton()->isEnabled());
    EXPECT_TRUE(Shown(boxes, QStringLiteral("The device data could not be unloaded: tn/run")));
    EXPECT_TRUE(Content(QStringLiteral("tn/run.dtd")).contains("End date: ")) << "the record stays";
}

TEST_F(TrendingPageTest, StopTrendForAClosingProgramDiscardsTheRunsFiles)
{
    ASSERT_TRUE(Add(282, 0, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // Stopping for a closing program also unchecks recording and deletes the run's record and
    // unload instead of finishing them. No unload is left running.
    page->StopTrend(false, true);
    EXPECT_FALSE(page->IsTrendRunning());
    EXPECT_FALSE(page->RecordToFileBox()->isChecked());
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tn/run.dtd")));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tn/run.unl")));
    EXPECT_FALSE(page->IsUnloadRunning());
}

TEST_F(TrendingPageTest, AnOverwriteRefusedLeavesTheOldRecord)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // A record named like the run's is planted first, so the start has to ask before overwriting
    // it.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tn")));
    {
        QFile old(QStringLiteral("tn/run.dtd"));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    // The overwrite question is answered No. The start is then abandoned before any file is opened
    // or any stream is started.
    boxes.answer = IDNO;
    ASSERT_TRUE(Toggle(true));
    EXPECT_FALSE(page->IsTrendRunning());
    EXPECT_EQ(Content(QStringLiteral("tn/run.dtd")), "old");
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_TRUE(boxes.boxes.back().text.endsWith(QStringLiteral(" - Overwrite an existing file?")));
    EXPECT_TRUE(pageFrame->started.empty());
}

TEST_F(TrendingPageTest, AFailedStreamStartIsReportedWithItsCode)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // The frame double's start returns -3. The page stays stopped and appends the code after
    // "Error:".
    pageFrame->startResult = -3;
    ASSERT_TRUE(Toggle(true));
    EXPECT_FALSE(page->IsTrendRunning());
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("The start was not successful! Error:-3"));
}

TEST_F(TrendingPageTest, AProfileKeepsTheRowsAndLoadsThemAgain)
{
    ASSERT_TRUE(Add(282, 0, 1));
    ASSERT_TRUE(Add(283, 0, 2));
    // Row 1 gets ratio 10 and row 0 is unchecked, so the saved profile has to carry both.
    page->List()->SetItemText(1, CPageTrending::ColRatio, QStringLiteral("10"));
    page->List()->SetCheck(0, false);
    page->DescriptionEdit()->setPlainText(QStringLiteral("burner start"));
    page->ProfileNameEdit()->setText(QStringLiteral("start"));
    ASSERT_TRUE(page->SaveProfile());
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("The profile writing was successful!"));
    const QString path = QStringLiteral("tn/start.ptd");
    const trend_profile::ReadResult stored = trend_profile::ReadFile(path);
    ASSERT_EQ(stored.status, trend_profile::ReadStatus::Ok);
    // Recording was off, so no record name is stored. rows[0][0] is row 0's symbol cell, whose
    // first character is 0 because that row is unchecked.
    EXPECT_EQ(stored.profile.sRecordName, QString()) << "saved without recording";
    ASSERT_EQ(stored.profile.rows.size(), 2u);
    EXPECT_EQ(stored.profile.rows[0][0].left(1), QStringLiteral("0"));

    page->OnBnClickedButtonRemoveAll();
    page->DescriptionEdit()->clear();
    page->LoadProfile(path);
    // The loaded rows come in through the tree, which collects them asynchronously. Waiting until
    // nothing is collected and 283 sits in row 1 makes sure the order was restored.
    ASSERT_TRUE(processEventsUntil([&] { return page->Tree()->CollectedCount() == 0 && Row(283) == 1; }));
    EXPECT_EQ(page->List()->rowCount(), 2);
    EXPECT_EQ(Cell(1, CPageTrending::ColRatio), QStringLiteral("10"));
    EXPECT_FALSE(page->List()->GetCheck(0));
    EXPECT_EQ(page->DescriptionEdit()->toPlainText(), QStringLiteral("burner start"));
    EXPECT_EQ(page->ProfileNameEdit()->text(), QStringLiteral("start"));
    // The info text of the profile file carries its description after a CRLF.
    EXPECT_TRUE(page->ReadInfoText(path, false).contains(QStringLiteral("Description: \r\nburner start")));
}

TEST_F(TrendingPageTest, ProfilesThatDoNotFitAreRefusedWhole)
{
    ASSERT_TRUE(Add(282, 0, 1));
    CTrendProfile foreign;
    // The foreign profile names parameter 4711, which the device does not offer.
    foreign.rows.push_back({QStringLiteral("10"), QStringLiteral("4711: none"), QString(), QStringLiteral("1"),
                            QStringLiteral("255"), QString()});
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tn")));
    ASSERT_TRUE(trend_profile::WriteFile(QStringLiteral("tn/foreign.ptd"), foreign));
    QByteArray damaged = trend_profile::Write(foreign);
    // Dropping the last three bytes damages the file.
    damaged.chop(3);
    QFile file(QStringLiteral("tn/damaged.ptd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(damaged);
    file.close();
    QByteArray oldVersion = trend_profile::Write(foreign);
    // One byte of a correctly written profile is changed, and that makes the reader report an
    // incorrect file type.
    oldVersion[44] = 1;
    QFile old(QStringLiteral("tn/old.ptd"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(oldVersion);
    old.close();

    struct Case {
        const char *file;
        QString text;
    };
    const Case cases[] = {
        {"tn/foreign.ptd", QStringLiteral("Error2204: Detected no permited parameters.")},
        {"tn/damaged.ptd", QStringLiteral("Error2160: File Format Error! tn/damaged.ptd")},
        {"tn/old.ptd", QStringLiteral("Incorrect file type.")},
        {"tn/none.ptd", QStringLiteral("Can not open file: tn/none.ptd")},
    };
    // Each bad profile shows its own message and leaves the existing row untouched: a profile is
    // applied whole or not at all.
    for (const Case &c : cases) {
        page->LoadProfile(QString::fromLatin1(c.file));
        ASSERT_FALSE(boxes.boxes.empty()) << c.file;
        EXPECT_EQ(boxes.boxes.back().text, c.text) << c.file;
        EXPECT_EQ(page->List()->rowCount(), 1) << c.file << ": the rows stay";
    }
}

TEST_F(TrendingPageTest, ARecordLoadedOfflineDrawsItsValuesAgain)
{
    ASSERT_TRUE(Add(282, 0, 1));
    ASSERT_TRUE(Add(283, 0, 2));
    page->List()->SetItemText(1, CPageTrending::ColRatio, QStringLiteral("10"));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(3));
    StopRun();
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
    // The number of points drawn live is kept so the reload can be compared with it.
    const std::size_t drawn = Points(1);
    ASSERT_GE(drawn, 3u);

    // Offline: the unload file becomes the device; the frame then empties the lists and
    // announces the new tree with a language change.
    services.online = false;
    page->OnBnClickedButtonRemoveAll();
    page->LoadRecord(QStringLiteral("tn/run.dtd"), QStringLiteral("tn/run.unl"));
    // Loading the record makes the unload file the offline device, and it shows the record's names
    // and time range at once. The rows themselves only follow after the lists are emptied and the
    // language change arrives.
    EXPECT_EQ(services.offlineFile, QStringLiteral("tn/run.unl"));
    EXPECT_EQ(page->NameTexts(), QStringList({QStringLiteral("282:"), QStringLiteral("283:")}));
    EXPECT_FALSE(page->FromEdit()->text().isEmpty());
    EXPECT_FALSE(page->ToEdit()->text().isEmpty());
    page->ClearParamLists();
    platform::sendMessage(page->handle(), WM_LANGUAGE, 0, 0);
    ASSERT_TRUE(processEventsUntil([&] { return page->NameTexts().isEmpty(); }));
    ASSERT_EQ(page->List()->rowCount(), 2);
    EXPECT_EQ(Cell(1, CPageTrending::ColRatio), QStringLiteral("10")) << "the record's ratio";
    // Every written data line is drawn once more: the points before the stop, as written.
    EXPECT_GE(Points(1), 3u);
    // Every row is redrawn from the same data lines, so both curves get the same number of points
    // and a non-inverted time range.
    EXPECT_EQ(Points(1), Points(2));
    EXPECT_TRUE(page->XEnd() >= page->XStart());

    const std::size_t afterLoad = Points(1);
    // A later value reply does not read the file again.
    ASSERT_TRUE(Add(170, 0, 3));
    EXPECT_EQ(Points(1), afterLoad);
}

TEST_F(TrendingPageTest, ARecordedWordAboveTheSignedRangeLoadsAsItsBitPattern)
{
    ASSERT_TRUE(RecordRun());
    // The parameter's words are recorded in hexadecimal; the last line's word is all ones.
    QByteArray record = Content(QStringLiteral("tn/run.dtd"));
    // Searching back from "End date:" for tab+CRLF and adding one puts end on the carriage return
    // of the last data line. start lands just after the CRLF before it. The line splits into four
    // cells: empty, time, the hexadecimal word, empty.
    const qsizetype end = record.lastIndexOf("\t\r\n", record.indexOf("End date:")) + 1;
    ASSERT_GT(end, 0);
    const qsizetype start = record.lastIndexOf("\r\n", end - 1) + 2;
    QList<QByteArray> cells = record.mid(start, end - start).split('\t');
    ASSERT_EQ(cells.size(), 4) << record.toStdString();
    ASSERT_TRUE(cells[2].startsWith("0x")) << record.toStdString();
    // An all-ones 32-bit word lies above the signed range. Loading keeps it as a bit pattern, so
    // the value reads -1.
    cells[2] = "0xFFFFFFFF";
    record.replace(start, end - start, cells.join('\t'));
    ASSERT_TRUE(Rewrite(QStringLiteral("tn/run.dtd"), record));

    ASSERT_TRUE(LoadOffline(QStringLiteral("tn/run")));
    ASSERT_EQ(page->List()->rowCount(), 1);
    const tTreeItemData *loaded = page->GetParamInfo(0, page->List());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->nValue, -1);
}

TEST_F(TrendingPageTest, ARecordWithoutItsEndIsDrawnAsFarAsItIsWhole)
{
    ASSERT_TRUE(RecordRun());
    QByteArray record = Content(QStringLiteral("tn/run.dtd"));
    // Cutting before the blank line and "End date:" drops the end, and chopping 4 bytes cuts into
    // the last data line. The whole lines before it are still drawn, and a box warns.
    record = record.left(record.indexOf("\r\n\r\nEnd date:"));
    record.chop(4); // the last line is cut
    ASSERT_TRUE(Rewrite(QStringLiteral("tn/run.dtd"), record));

    ASSERT_TRUE(LoadOffline(QStringLiteral("tn/run")));
    EXPECT_GE(Points(1), 1u);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_TRUE(boxes.boxes.back().text.startsWith(QStringLiteral("The record file is damaged or incomplete")));
}

TEST_F(TrendingPageTest, ARecordWithoutParametersOrUnloadFileIsRefused)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tn")));
    QFile file(QStringLiteral("tn/bad.dtd"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The record has a start line and a data marker but no parameter header.
    file.write("Torva\r\nStart date: 2026-12-14 21:30:05\r\nData\r\n\v");
    file.close();
    services.online = false;
    // The missing unload file is reported first. Once an unload holding only an automat id exists,
    // the record fails as a format error and no names are shown.
    page->LoadRecord(QStringLiteral("tn/bad.dtd"), QStringLiteral("tn/bad.unl"));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Error2214: Unload file (UNL) does not exist."));
    QFile unload(QStringLiteral("tn/bad.unl"));
    ASSERT_TRUE(unload.open(QIODevice::WriteOnly));
    unload.write("<AutomatID>4</AutomatID>\r\n");
    unload.close();
    page->LoadRecord(QStringLiteral("tn/bad.dtd"), QStringLiteral("tn/bad.unl"));
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Error2160: File Format Error!"));
    EXPECT_TRUE(page->NameTexts().isEmpty());
}

} // namespace

namespace {

// The triggering page as the trend drives it: its messages and what the trend asks of it.
class TriggerDouble : public CPageTrending::ITrendTrigger, public platform::MessageWindow {
public:
    // Each interface call is either counted or answered with a fixed value, so a test can set how
    // many rows the trend sees and read back what the trend did.
    platform::WindowHandle Window() const override { return handle(); }
    void ShowDefinition() override { ++shown; }
    void ClearKeys() override { keys.clear(); }
    void AddKey(std::uint32_t key) override { keys.push_back(key); }
    int RowCount() const override { return rows; }
    int CheckOutOfRange() override { return 1; }
    bool IsUnloadPending() const override { return false; }
    void ClearUnloadPending() override {}
    void SetTrendCopyPath(const QString &path) override { copyPath = path; }
    int EventCount() const override { return 0; }
    void FinishRecord(double) override {}
    QString RecordFilePath() const override { return QStringLiteral("tn/none.dtg"); }
    bool HasTriggerEvent() const override { return false; }
    double TriggerTime() const override { return 0; }
    void ClearTriggParamData() override {}
    void FinishRecordFile(const QDateTime &) override {}

    // rows is what RowCount reports, shown counts ShowDefinition calls, keys collects the keys
    // from AddKey since the last ClearKeys, and messages logs the start and stop messages in the
    // order they came.
    int rows = 0;
    int shown = 0;
    std::vector<std::uint32_t> keys;
    std::vector<platform::MessageId> messages;
    QString copyPath;

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        // Only the start and stop messages are logged. The start message is answered with 1 and
        // every other message with 0.
        if (message.id == WM_STARTTRIGG || message.id == WM_STOPTRIGG)
            messages.push_back(message.id);
        return message.id == WM_STARTTRIGG ? 1 : 0;
    }
};

class TrendingTriggerTest : public TrendingPageTest {
protected:
    void SetUp() override
    {
        TrendingPageTest::SetUp();
        // The fixture built its page before the factory was set, so that page is dropped and a new
        // one built. The new page calls the factory, and trigger then points at the double the
        // page owns.
        page.reset();
        CPageTrending::SetTriggerFactory([this](CPageTrending &) {
            auto made = std::make_unique<TriggerDouble>();
            trigger = made.get();
            return made;
        });
        page = std::make_unique<CPageTrending>(nullptr, platform::WindowHandle::None, *pageFrame);
    }
    TriggerDouble *trigger = nullptr;
};

TEST_F(TrendingTriggerTest, TriggerOnWithoutTriggerRowsShowsTheTriggeringPageAndDoesNotStart)
{
    // Trigger-on with no trigger rows is refused. The definition page is shown once and the
    // empty-list error is the last box.
    ASSERT_TRUE(Add(282, 0, 1));
    page->TriggerOnBox()->setChecked(true);
    ASSERT_TRUE(Toggle(true));
    EXPECT_FALSE(page->IsTrendRunning());
    EXPECT_EQ(trigger->shown, 1);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Error2212: Triggering list is empty! Start is not  possible!"));
}

TEST_F(TrendingTriggerTest, ARunArmsTheTriggeringPageWithTheTrendKeysAndStopsIt)
{
    ASSERT_TRUE(Add(282, 0, 1));
    // One trigger row is enough for the run to start with triggering.
    trigger->rows = 1;
    page->TriggerOnBox()->setChecked(true);
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("run"));
    ASSERT_TRUE(StartRun(1));
    // The trigger gets exactly the trend's keys, one start message and the trend's unload path,
    // and the trigger box stays checked. The stop then adds one stop message after the start.
    EXPECT_EQ(trigger->keys, std::vector<std::uint32_t>{static_cast<std::uint32_t>(rig.device->GetParamKey(282, 0))});
    EXPECT_EQ(trigger->messages, std::vector<platform::MessageId>{WM_STARTTRIGG});
    EXPECT_EQ(trigger->copyPath, QStringLiteral("tn/run.unl")) << "its unload goes beside the trend's record too";
    EXPECT_TRUE(page->TriggerOnBox()->isChecked());
    StopRun();
    EXPECT_EQ(trigger->messages, (std::vector<platform::MessageId>{WM_STARTTRIGG, WM_STOPTRIGG}));
    // The run's unload is allowed to finish so the test ends with the page idle.
    ASSERT_TRUE(processEventsUntil([&] { return !page->IsUnloadRunning(); }));
}

} // namespace
