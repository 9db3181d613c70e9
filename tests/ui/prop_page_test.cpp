/*
 * Tests CPropPage's cell-state map: the selection factor of ten, deletion of rows, and the lookups
 * over list rows. Also covered are the answers of the base hooks, how a language change is passed
 * to child windows, the queue of trigger samples, and loading a stored file through the login
 * dialog. ListPage builds on the fixture's RecordListPage and fills rows with records of parameter
 * number and index, which FindMarkedColumn and FindListRow read back. Message checks go through
 * MessageRecorder handles, which record what platform::sendMessage or a posted event delivers to
 * them.
 */
#include "ui/prop_page.h"

#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/tree_item_data.h"

#include <QTableView>

#include <gtest/gtest.h>

#include <vector>

namespace {

using ui_testing::FrameDouble;
using ui_testing::TestLog;

using Recorder = ui_testing::MessageRecorder;

// A page whose list rows carry records of parameters.
class ListPage : public ui_testing::RecordListPage {
public:
    // Only the number and the index are set; the first shown column carries the number and the
    // others stay empty.
    void addRow(int number, int index)
    {
        tTreeItemData record;
        record.nParNr = number;
        record.nParIdx = index;
        RecordListPage::addRow(record, {QString::number(number), QString(), QString(), QString()});
    }
};

} // namespace

TEST(PropPageCellTest, SetCellStateFollowsTheStoredStateAndTheCode)
{
    // The sentinel lies outside every state and code in the table and means that nothing is stored
    // before the code is applied.
    constexpr int none = -100; // no entry
    struct Case {
        int before;
        int code;
        int after; // GetCellState afterwards, -1 for no entry
    };
    const Case cases[] = {
        // Without an entry every code is stored as it is; only a reset stores 0.
        {none, 1, 1},    {none, 0, 0},   {none, -1, -1},  {none, -2, -2},  {none, -3, 0},
        // Deselecting: 0 goes, 1 becomes 2, others stay; the selection factor goes first.
        {0, -1, -1},     {1, -1, 2},     {3, -1, 3},      {10, -1, 2},     {30, -1, 3},
        {20, -1, 2},
        // Selecting multiplies by ten, a state out of 0..9 becomes 0.
        {1, 0, 10},      {3, 0, 30},     {-2, 0, 0},      {10, 0, 10},
        // Remove, reset, and any other code.
        {2, -2, -1},     {20, -3, 0},    {2, 5, 5},       {20, 2, 2},      {2, 2, 2},
    };
    // Each case uses a fresh page, so no state carries over from an earlier case.
    for (const Case &c : cases) {
        ListPage page;
        if (c.before != none) {
            // Store the state as it stands, selection factor included.
            page.SetCellState(3, 12, c.before);
            ASSERT_EQ(page.GetCellState(3, 12), c.before);
        }
        page.SetCellState(3, 12, c.code);
        // E.g. state 10 with code -1: the factor goes first, 10 becomes 1, and 1 then becomes 2.
        EXPECT_EQ(page.GetCellState(3, 12), c.after) << "state " << c.before << ", code " << c.code;
    }
}

TEST(PropPageCellTest, SelectingMovesTheMarkAndLeavesAChangedCellMarkedAsChangedBefore)
{
    ListPage page;
    EXPECT_FALSE(page.HasSelectedCell());
    EXPECT_EQ(page.GetCellState(0, 0), -1) << "an empty map";
    page.SetCellState(1, 2, 1);
    // Selecting multiplies the stored 1 by ten; selecting another cell later deselects this one,
    // which turns the 1 into 2.
    page.SelectCell(1, 2);
    EXPECT_EQ(page.GetCellState(1, 2), 10);
    EXPECT_TRUE(page.HasSelectedCell());
    page.SelectCell(4, 1);
    EXPECT_EQ(page.GetCellState(1, 2), 2);
    // The newly selected cell had no entry, so selecting it stores 0 (0 times ten).
    EXPECT_EQ(page.GetCellState(4, 1), 0);
    EXPECT_EQ(page.SelectedRow(), 4);
    EXPECT_EQ(page.SelectedColumn(), 1);
    // GetBaseState strips the selection factor, so 30 and 3 both give 3.
    EXPECT_EQ(CPropPage::GetBaseState(30), 3);
    EXPECT_EQ(CPropPage::GetBaseState(3), 3);

    page.SelectCell(-1, -1);
    EXPECT_FALSE(page.HasSelectedCell());
    EXPECT_EQ(page.GetCellState(4, 1), -1) << "a deselected cell in state 0 has no state";

    page.RemoveCellState(7, 7);
    EXPECT_EQ(page.GetCellState(7, 7), -2) << "removing a cell without a state stores the code";
    // A negative row or column stores nothing, and reading there gives -1.
    page.SetCellState(-1, 3, 1);
    page.SetCellState(3, -1, 1);
    EXPECT_EQ(page.GetCellState(-1, 3), -1);
    EXPECT_EQ(page.GetCellState(3, -1), -1);
    page.ResetCellStates();
    EXPECT_EQ(page.GetCellState(1, 2), -1);
}

TEST(PropPageCellTest, DeletingARowDropsItsStatesAndMovesLaterRowsUp)
{
    ListPage page;
    page.SetCellState(1, 1, 1);
    page.SetCellState(2, 1, 2);
    page.SetCellState(2, 3, 3);
    page.SetCellState(3, 1, 5);
    page.SetCellState(3, 99, 4);
    page.SetCellState(12, 3, 1);
    // Row 2's states go, and later rows move up by one and keep their columns: (3,1) becomes
    // (2,1), (3,99) becomes (2,99) and (12,3) becomes (11,3).
    page.DeleteRowCellStates(2);
    EXPECT_EQ(page.GetCellState(1, 1), 1);
    EXPECT_EQ(page.GetCellState(2, 1), 5);
    EXPECT_EQ(page.GetCellState(2, 3), -1);
    EXPECT_EQ(page.GetCellState(2, 99), 4);
    EXPECT_EQ(page.GetCellState(3, 1), -1);
    EXPECT_EQ(page.GetCellState(11, 3), 1);
    EXPECT_EQ(page.GetCellState(12, 3), -1);
}

TEST(PropPageCellTest, FindMarkedColumnGivesTheFirstMarkedRowAndItsMarkedColumns)
{
    ListPage page;
    QString columns = QStringLiteral("old");
    // With no rows the result is -1, and the out string is emptied rather than left as "old".
    EXPECT_EQ(page.FindMarkedColumn(columns), -1);
    EXPECT_TRUE(columns.isEmpty());
    for (int row = 0; row < 4; ++row)
        page.addRow(100 + row, 0);
    page.SetCellState(0, 0, 1);  // column 0 is never looked at
    page.SetCellState(0, 2, 10); // selected: the raw state counts
    page.SetCellState(1, 0, 4);
    page.SetCellState(2, 3, 3);
    page.SetCellState(2, 1, 1);
    page.SetCellState(2, 2, 5);
    page.SetCellState(3, 1, 2);
    // The selected 10 in row 0 and the 5 in row 2 are no marks, and row 1 has only column 0, so
    // row 2 comes first; its marked columns 1 and 3 are listed in ascending order as "13".
    EXPECT_EQ(page.FindMarkedColumn(columns), 2);
    EXPECT_EQ(columns, QStringLiteral("13"));
}

TEST(PropPageCellTest, FindListRowGivesTheLastRowOfTheParameter)
{
    ListPage page;
    page.addRow(12, 0);
    page.addRow(45, 2);
    page.addRow(12, 0);
    page.addRow(12, 1);
    // Rows 0 and 2 both hold 12/0 and the later row, 2, is returned; a view other than the page's
    // list, or null, gives -1.
    EXPECT_EQ(page.FindListRow(12, 0, &page.list), 2);
    EXPECT_EQ(page.FindListRow(45, 2, &page.list), 1);
    EXPECT_EQ(page.FindListRow(45, 0, &page.list), -1);
    QTableView other;
    EXPECT_EQ(page.FindListRow(12, 0, &other), -1);
    EXPECT_EQ(page.FindListRow(12, 0, nullptr), -1);
}

TEST(PropPageTest, TheBaseHooksAnswerAsAPageWithoutListsAndRecords)
{
    // A plain page has no lists or records, so each hook gives its empty answer: nullptr, -1, an
    // empty text or NoValue, and the description text stays unchanged.
    CPropPage page(100);
    QString text = QStringLiteral("kept");
    page.WriteTriggerDesc(text);
    EXPECT_EQ(text, QStringLiteral("kept"));
    EXPECT_EQ(page.GetParamInfo(0, nullptr), nullptr);
    EXPECT_EQ(page.GetMainList(), nullptr);
    EXPECT_EQ(page.GetRecordList(), nullptr);
    EXPECT_TRUE(page.GetRecordPath().isEmpty());
    EXPECT_TRUE(page.GetProfilePath().isEmpty());
    EXPECT_EQ(page.GetNameColumnOwn(), -1);
    EXPECT_EQ(page.GetNameColumn(), -1);
    EXPECT_TRUE(page.ReadInfoText(QStringLiteral("a.ptd"), true).isEmpty());
    EXPECT_EQ(page.GetColumnValue(1, nullptr), CPropPage::NoValue);
    EXPECT_EQ(page.FindMarkedColumn(text), -1);
}

TEST(PropPageTest, ALanguageChangeReachesTheDirectChildrenOnlyWhileThePageIsShown)
{
    TestLog log;
    QWidget host;
    auto *page = new CPropPage(100, &host);
    // The child is a message window under the page's handle and the grandchild sits under the
    // child; only the direct child is expected to hear of the change.
    Recorder child(page->handle());
    Recorder grandchild(child.handle());

    platform::sendMessage(page->handle(), WM_LANGUAGE, 5, 1);
    EXPECT_TRUE(child.seen.empty()) << "a page never shown keeps its texts";

    host.show();
    EXPECT_TRUE(page->IsShown());
    // Once shown, the page answers 0 and forwards the change with wParam 0 and the original lParam
    // 1, not with the 5 it received.
    EXPECT_EQ(platform::sendMessage(page->handle(), WM_LANGUAGE, 5, 1), 0);
    ASSERT_EQ(child.seen.size(), 1u);
    EXPECT_EQ(child.seen[0].id, WM_LANGUAGE);
    EXPECT_EQ(child.seen[0].wParam, 0u);
    EXPECT_EQ(child.seen[0].lParam, 1);
    EXPECT_TRUE(grandchild.seen.empty());
    EXPECT_TRUE(log.contains("CPropPage::OnLanguage"));
    EXPECT_TRUE(log.contains("Sended message to descendants from CPropPage with 000001"));

    // Hiding only the page is enough, even though the host stays shown.
    page->hide();
    EXPECT_FALSE(page->IsShown());
    platform::sendMessage(page->handle(), WM_LANGUAGE, 0, 0);
    EXPECT_EQ(child.seen.size(), 1u) << "a hidden page does not pass the change on";
}

TEST(PropPageTest, SamplesAreDroppedFromTheFrontOnlyWhenStrictlyEarlier)
{
    CPropPage page(100);
    // The arguments are the time, the values by key, the sample id and the trigger indexes.
    page.AddTriggParamData(10.5, {{255, 7}}, 1, {0, 2});
    page.AddTriggParamData(11.0, {}, 2, {});
    page.AddTriggParamData(12.25, {{510, -3}}, 3, {1});
    ASSERT_EQ(page.TriggParamData().size(), 3u);
    const tTriggParamData &first = page.TriggParamData().front();
    EXPECT_EQ(first.dTime, 10.5);
    EXPECT_EQ(first.nSampleId, 1);
    EXPECT_EQ(first.aTriggers, (std::vector<std::uint16_t>{0, 2}));
    EXPECT_EQ(first.mapValues.at(255), 7);

    // Samples are dropped from the front while their time is strictly less: 12.0 drops 10.5 and
    // 11.0 and keeps 12.25.
    page.RemoveTriggParamDataBefore(10.5);
    EXPECT_EQ(page.TriggParamData().size(), 3u) << "a time equal to the first sample's removes nothing";
    page.RemoveTriggParamDataBefore(12.0);
    ASSERT_EQ(page.TriggParamData().size(), 1u);
    EXPECT_EQ(page.TriggParamData().front().nSampleId, 3);
    page.RemoveTriggParamDataBefore(100);
    EXPECT_TRUE(page.TriggParamData().empty());
    // The call is repeated on an empty queue to show that this must not fail.
    page.RemoveTriggParamDataBefore(100);

    page.AddTriggParamData(1, {}, 0, {});
    page.ClearTriggParamData();
    EXPECT_TRUE(page.TriggParamData().empty());
}

TEST(PropPageTest, LoadingAStoredFileIsHandedToTheLoginDialogOnlyOffline)
{
    TestLog log;
    testing_support::RecordingLogHost boxes;
    FrameDouble frame;
    Recorder login;
    // The login dialog comes from the frame double, so messages to it land in this recorder.
    frame.loginDialog = login.handle();
    frame.configuration.SetDeviceType(CConfiguration::TypeQen);
    CPropPage page(100);

    frame.online = true;
    // Online, the load is refused with one message box; delivering the posted events first makes
    // sure that a late message to the login would be seen.
    page.BackupRestoreLoad(CConfiguration::TypeVut, QStringLiteral("bkp/a.unl"));
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(login.seen.empty());
    EXPECT_TRUE(frame.offlineFile.isEmpty());
    EXPECT_EQ(frame.configuration.GetDeviceType(), CConfiguration::TypeQen);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Automat is in online mode."));

    frame.online = false;
    // Offline, the page sets the frame's device type and offline file and posts WM_NEXTSTEP to the
    // login dialog, so the check waits in the event loop.
    page.BackupRestoreLoad(CConfiguration::TypeVut, QStringLiteral("bkp/a.unl"));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !login.seen.empty(); }));
    EXPECT_EQ(login.seen[0].id, WM_NEXTSTEP);
    EXPECT_EQ(login.seen[0].wParam, 0u);
    EXPECT_EQ(login.seen[0].lParam, 0xFFFF);
    EXPECT_EQ(frame.offlineFile, QStringLiteral("bkp/a.unl"));
    EXPECT_EQ(frame.configuration.GetDeviceType(), CConfiguration::TypeVut);
    EXPECT_TRUE(log.contains("Loading file: bkp/a.unl\tAutomat ID: 0"));
    // The count stays at one, so the offline path shows no box.
    EXPECT_EQ(boxes.boxes.size(), 1u);
}
