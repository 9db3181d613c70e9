/*
 * Tests CListCtrlCB inside ListPage, a CPropPage that supplies a tTreeItemData record per row
 * through GetParamInfo and records the wParam of every WM_TRENDSELECT the list sends it.
 * ListUnderTest overrides AskColor so each test scripts the colour dialog's answer and sees the
 * initial value passed to it. The fixture reads the configuration through FrameDouble, fills rows
 * 0 to 2 and columns 0 to 4 with "r<row>c<column>" texts, makes row 0 writable and row 1
 * read-only, then shows and activates the page so clicks and focus behave. Each test assigns
 * column roles with SetColumnRoles and then checks cell colours, in-place edit and choice editors,
 * check boxes, selection, the colour dialog, the symbol column, column width and tooltips.
 * Messages the list posts reach the page only after settle().
 */
#include "ui/list_ctrl_cb.h"

#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/in_place_edit.h"
#include "ui/in_place_list.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <vector>

namespace {

using testing_support::processEventsUntil;

// A list whose colour dialog the test answers.
class ListUnderTest : public CListCtrlCB {
public:
    using CListCtrlCB::CListCtrlCB;
    // An empty answer stands for a cancelled dialog, and the cell then stays unchanged.
    std::optional<int> colorAnswer;
    std::vector<int> asked;

protected:
    // Records each initial colour it is asked with, then returns the scripted answer.
    std::optional<int> AskColor(int initial) override
    {
        asked.push_back(initial);
        return colorAnswer;
    }
};

// A page with the list as its main list; its rows carry parameter records. It notes the
// WM_TRENDSELECT messages the list sends it.
class ListPage : public CPropPage {
public:
    // The list is parented to the page and given the page's handle, so its messages arrive in
    // windowProc below.
    ListPage()
        : CPropPage(100)
        , list(new ListUnderTest(this, handle(), 1055))
    {
        auto *layout = new QHBoxLayout(this);
        layout->addWidget(list);
        resize(500, 300);
    }

    // Returns null for another view or a row with no record, so those rows have no parameter
    // record.
    tTreeItemData *GetParamInfo(int row, QAbstractItemView *view) override
    {
        if (view != list || row < 0 || row >= static_cast<int>(records.size()))
            return nullptr;
        return &records[static_cast<std::size_t>(row)];
    }
    QAbstractItemView *GetMainList() override { return list; }

    std::vector<platform::WParam> trendSelects;
    ListUnderTest *list;
    // A deque, so pointers handed out by GetParamInfo stay valid while the fixture push_backs more
    // records.
    std::deque<tTreeItemData> records;

protected:
    // Records WM_TRENDSELECT and still passes every message on to the base page.
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id == WM_TRENDSELECT)
            trendSelects.push_back(message.wParam);
        return CPropPage::windowProc(message);
    }
};

// Four columns (symbol, name, ratio choice, colour) and three rows.
class ListTest : public ::testing::Test {
protected:
    ListTest()
    {
        // Read first, because the symbols and trend colours tested below come from this
        // configuration.
        frame.configuration.ReadRegistry();
        CListCtrlCB &list = *page.list;
        list.setColumnCount(5);
        list.setRowCount(3);
        for (int column = 0; column < 5; ++column)
            list.setColumnWidth(column, 80);
        for (int row = 0; row < 3; ++row) {
            for (int column = 0; column < 5; ++column)
                list.SetItemText(row, column, QStringLiteral("r%1c%2").arg(row).arg(column));
            page.records.push_back(tTreeItemData{});
        }
        // Row 0 is writable and row 1 is read-only; the info column's text colour depends on this.
        page.records[0].cReadOnly = 0;
        page.records[1].cReadOnly = 1;
        // Column 1 becomes the info column, the one whose text colour the colour test checks per
        // row.
        page.list->SetInfoColumn(1);
        page.show();
        page.activateWindow();
        // The page must be the active window for clicks and focus changes to reach the list.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&page));
    }

    // In viewport coordinates, which is what the mouse helpers below expect.
    QPoint centre(int row, int column) const
    {
        return page.list->visualRect(page.list->model()->index(row, column)).center();
    }
    void click(int row, int column) { QTest::mouseClick(page.list->viewport(), Qt::LeftButton, {}, centre(row, column)); }
    // Delivers the list's posted messages.
    void settle() { ASSERT_TRUE(testing_support::deliverPosted()); }

    ui_testing::FrameDouble frame;
    ListPage page;
};

struct StateCase {
    int state;
    bool colours;
    QColor background;
    QColor text;
};

class ListStateColors : public ::testing::TestWithParam<StateCase> {};

TEST_P(ListStateColors, EachStateHasItsColours)
{
    const StateCase &c = GetParam();
    const auto colors = CListCtrlCB::StateColors(c.state);
    ASSERT_EQ(colors.has_value(), c.colours) << c.state;
    if (colors) {
        EXPECT_EQ(colors->background, c.background) << c.state;
        EXPECT_EQ(colors->text, c.text) << c.state;
    }
}

const QColor kGrey(150, 150, 150);
// States 0 to 5 each have their own colours; 10 and 12 share the grey of 0; 6, 9 and negative
// states have none, so the caller keeps the list's colours.
INSTANTIATE_TEST_SUITE_P(Cases, ListStateColors,
                         ::testing::Values(StateCase{0, true, kGrey, Qt::white},
                                           StateCase{1, true, QColor(0, 0, 255), Qt::white},
                                           StateCase{2, true, QColor(255, 255, 157), Qt::black},
                                           StateCase{3, true, QColor(255, 255, 157), Qt::black},
                                           StateCase{4, true, QColor(0, 128, 0), Qt::white},
                                           StateCase{5, true, QColor(255, 0, 0), Qt::white},
                                           StateCase{6, false, {}, {}}, StateCase{9, false, {}, {}},
                                           StateCase{10, true, kGrey, Qt::white},
                                           StateCase{12, true, kGrey, Qt::white},
                                           StateCase{-1, false, {}, {}}, StateCase{-2, false, {}, {}}));

} // namespace

TEST_F(ListTest, CellsAreDrawnInTheColoursOfTheirStatesRowsAndRoles)
{
    CListCtrlCB &list = *page.list;
    // Column 3 takes the sixth role, the colour role of the colour-dialog test, and column 0 takes
    // the seventh, the symbol role.
    list.SetColumnRoles(-1, 2, -1, -1, -1, 3, 0);
    list.SetItemText(0, 3, QString::number(0x00FF8000)); // blue 255, green 128, red 0
    const QColor base = list.palette().color(QPalette::Active, QPalette::Base);
    const QColor text = list.palette().color(QPalette::Active, QPalette::Text);

    page.SetCellState(0, 2, 1);
    EXPECT_EQ(list.CellColors(0, 2).background, QColor(0, 0, 255));
    EXPECT_EQ(list.CellColors(0, 2).text, QColor(Qt::white));
    EXPECT_EQ(list.CellColors(0, 4).background, base) << "a cell without a state keeps the list's colours";
    // The colour number is read with its lowest byte as red, so the value set above shows as red
    // 0, green 128, blue 255, in both text and background.
    EXPECT_EQ(list.CellColors(0, 3).background, QColor(0, 128, 255)) << "the colour column shows its number";
    EXPECT_EQ(list.CellColors(0, 3).text, QColor(0, 128, 255));
    EXPECT_EQ(list.CellColors(0, 0).text, list.CellColors(0, 0).background) << "the symbol digits are not seen";
    EXPECT_EQ(list.CellColors(0, 1).text, QColor(0, 0, 255)) << "a writable parameter's name";
    EXPECT_EQ(list.CellColors(1, 1).text, text) << "a read-only parameter's name";

    // Lowest byte red again: 0x00C8C8FF gives red 255, green 200, blue 200.
    list.SetRowColor(1, 0x00C8C8FF);
    EXPECT_EQ(list.CellColors(1, 4).background, QColor(255, 200, 200));
    list.SetRowColor(201, 0xFF);
    EXPECT_EQ(list.CellColors(201, 4).background, base) << "row 201 has no colour of its own";

    // A selected row keeps its cell states and shows light grey where none colours it.
    list.selectRow(0);
    EXPECT_EQ(list.CellColors(0, 2).background, QColor(0, 0, 255));
    // Selected cells keep their state or colour-column colours; only cells with neither show light
    // grey.
    EXPECT_EQ(list.CellColors(0, 4).background, QColor(226, 226, 226));
    EXPECT_EQ(list.CellColors(0, 3).background, QColor(0, 128, 255));

    list.SetHighlightRow(2);
    // The highlight row changes the text colour, not the background.
    EXPECT_EQ(list.CellColors(2, 4).text, QColor(0, 127, 255));
    // Clears the colour given to row 1 above.
    list.ResetRowColors();
    EXPECT_EQ(list.CellColors(1, 4).background, base);
    // Disabled, the list uses the disabled text colour, even for the writable name that was shown
    // in blue.
    list.setEnabled(false);
    EXPECT_EQ(list.CellColors(2, 4).text, list.palette().color(QPalette::Disabled, QPalette::Text));
    EXPECT_EQ(list.CellColors(0, 1).text, list.palette().color(QPalette::Disabled, QPalette::Text));
}

TEST_F(ListTest, AnEditCellIsEditedInPlaceEnterCommitsEscapeCancels)
{
    CListCtrlCB &list = *page.list;
    // Column 4 takes the third role, which makes its cells open a text editor.
    list.SetColumnRoles(-1, -1, 4, -1, -1, -1, -1);
    list.SetEditLabels(true);

    click(1, 4);
    auto *edit = list.findChild<CInPlaceEdit *>();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("r1c4"));
    EXPECT_EQ(edit->selectedText(), QStringLiteral("r1c4")) << "all selected: typing replaces it";
    EXPECT_EQ(edit->objectName(), QStringLiteral("101"));
    QTest::keyClicks(edit, QStringLiteral("42"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(1, 4), QStringLiteral("42"));
    // The editor is removed later, so the test runs the event loop until it is gone.
    EXPECT_TRUE(processEventsUntil([&] { return list.findChild<CInPlaceEdit *>() == nullptr; })) << "it is gone";

    click(2, 4);
    edit = list.findChild<CInPlaceEdit *>();
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("lost"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(2, 4), QStringLiteral("r2c4"));

    // Leaving it another way (a click elsewhere, a scroll) commits.
    edit = list.EditSubLabel(0, 4);
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("7"));
    // Moving focus back to the list commits what was typed.
    list.setFocus();
    EXPECT_EQ(list.GetItemText(0, 4), QStringLiteral("7"));

    // Without the edit-labels style a click only selects.
    ASSERT_TRUE(processEventsUntil([&] { return list.findChild<CInPlaceEdit *>() == nullptr; }));
    list.SetEditLabels(false);
    click(1, 4);
    EXPECT_EQ(list.findChild<CInPlaceEdit *>(), nullptr);
}

TEST_F(ListTest, EditSubLabelTakesAnInitialTextOrTheCellsOwnWithoutALeadingEscape)
{
    CListCtrlCB &list = *page.list;
    // With an initial text, the cursor is placed after it and nothing is selected; Key_Enter
    // commits just as Return does.
    CInPlaceEdit *edit = list.EditSubLabel(0, 2, QStringLiteral("12"));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("12"));
    EXPECT_FALSE(edit->hasSelectedText()) << "typing goes on after the given text";
    EXPECT_EQ(edit->cursorPosition(), 2);
    QTest::keyClicks(edit, QStringLiteral("3"));
    QTest::keyClick(edit, Qt::Key_Enter);
    EXPECT_EQ(list.GetItemText(0, 2), QStringLiteral("123"));

    // A leading ESC character is left out of the editor's text.
    list.SetItemText(1, 2, QStringLiteral("\x1bvalue"));
    edit = list.EditSubLabel(1, 2);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->text(), QStringLiteral("value"));
    QTest::keyClick(edit, Qt::Key_Escape);

    // Too narrow a column (4 pixels), a column past the last (5) and a row past the last (3) all
    // return null.
    list.setColumnWidth(3, 4);
    EXPECT_EQ(list.EditSubLabel(0, 3), nullptr) << "a column of 4 pixels takes no editor";
    EXPECT_EQ(list.EditSubLabel(0, 5), nullptr);
    EXPECT_EQ(list.EditSubLabel(3, 2), nullptr);
}

TEST_F(ListTest, AChoiceCellOffersTheChoicesWithTheCellsTextSelected)
{
    CListCtrlCB &list = *page.list;
    list.SetColumnRoles(-1, 2, -1, -1, -1, -1, -1);
    list.SetEditLabels(true);
    // A cell whose text matches one of the choices opens with that choice current.
    list.SetChoices({QStringLiteral("0.01"), QStringLiteral("0.1"), QStringLiteral("1")});
    list.SetItemText(1, 2, QStringLiteral("0.1"));

    click(1, 2);
    auto *choice = list.findChild<CInPlaceList *>();
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->count(), 3);
    EXPECT_EQ(choice->currentText(), QStringLiteral("0.1"));
    // Down moves from 0.1 to 1, and Return writes 1 into the cell.
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Return);
    EXPECT_EQ(list.GetItemText(1, 2), QStringLiteral("1"));
    settle();
    // The ended choice's row, 1, reaches the page once settle has delivered the posted message.
    EXPECT_EQ(page.trendSelects, (std::vector<platform::WParam>{1})) << "the row whose choice ended";

    // Not among the choices: the first is offered; Escape leaves the cell.
    click(2, 2);
    choice = list.findChild<CInPlaceList *>();
    ASSERT_NE(choice, nullptr);
    // Because "r2c2" is not among the choices, the first choice is current.
    EXPECT_EQ(choice->currentText(), QStringLiteral("0.01"));
    QTest::keyClick(choice, Qt::Key_Down);
    QTest::keyClick(choice, Qt::Key_Escape);
    EXPECT_EQ(list.GetItemText(2, 2), QStringLiteral("r2c2"));

    // With the choices emptied, the messages are delivered and cleared before the next click.
    list.SetChoices({});
    settle();
    page.trendSelects.clear();
    click(0, 2);
    EXPECT_EQ(list.findChild<CInPlaceList *>(), nullptr) << "no choices, no drop-down";
}

TEST_F(ListTest, TheFirstRowOfTheFixedChoiceColumnOpensNothing)
{
    CListCtrlCB &list = *page.list;
    // The first role makes column 2 the fixed choice column; its row 0 opens nothing and only
    // sends -1.
    list.SetColumnRoles(2, -1, -1, -1, -1, -1, -1);
    list.SetEditLabels(true);
    list.SetChoices({QStringLiteral("a"), QStringLiteral("b")});
    click(0, 2);
    settle();
    EXPECT_EQ(list.findChild<CInPlaceList *>(), nullptr);
    EXPECT_EQ(page.trendSelects, (std::vector<platform::WParam>{static_cast<platform::WParam>(-1)}));
    click(1, 2);
    EXPECT_NE(list.findChild<CInPlaceList *>(), nullptr);
}

TEST_F(ListTest, ClicksSelectToggleTheCheckBoxAndTellThePage)
{
    CListCtrlCB &list = *page.list;
    // The test starts from a known unchecked state for row 1.
    list.SetCheck(1, false);
    click(1, 0);
    EXPECT_TRUE(list.GetCheck(1)) << "a click on the row's first cell ticks it";
    click(1, 0);
    EXPECT_FALSE(list.GetCheck(1));
    // A click on a cell other than the first selects only that row.
    click(2, 4);
    EXPECT_EQ(list.currentRow(), 2);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 1);

    // Below the last row: every row is selected.
    const QPoint below(5, list.visualRect(list.model()->index(2, 0)).bottom() + 10);
    ASSERT_FALSE(list.indexAt(below).isValid());
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, below);
    EXPECT_EQ(list.selectionModel()->selectedRows().size(), 3);
    settle();
    // Every click in this test sends one WM_TRENDSELECT, four in all, each with -1.
    EXPECT_EQ(page.trendSelects.size(), 4u);
    for (platform::WParam w : page.trendSelects)
        EXPECT_EQ(w, static_cast<platform::WParam>(-1));
}

TEST_F(ListTest, AColourCellIsChosenWithTheColourDialog)
{
    CListCtrlCB &list = *page.list;
    list.SetColumnRoles(-1, -1, -1, -1, -1, 3, -1);
    list.SetEditLabels(true);
    // Column 3 holds 255, which is the initial value AskColor receives; the answer is stored back
    // as its decimal text.
    list.SetItemText(0, 3, QStringLiteral("255"));
    page.list->colorAnswer = 0x00FF0000;
    click(0, 3);
    EXPECT_EQ(page.list->asked, (std::vector<int>{255}));
    EXPECT_EQ(list.GetItemText(0, 3), QStringLiteral("16711680"));
    page.list->colorAnswer.reset();
    // A cancelled dialog leaves the cell unchanged, but the click still sends a WM_TRENDSELECT,
    // giving two in all.
    click(0, 3);
    EXPECT_EQ(list.GetItemText(0, 3), QStringLiteral("16711680")) << "cancelled";
    settle();
    EXPECT_EQ(page.trendSelects.size(), 2u);
}

TEST_F(ListTest, TheSymbolColumnHoldsTheCheckDigitAndTheRowsSymbol)
{
    CListCtrlCB &list = *page.list;
    list.SetColumnRoles(-1, -1, -1, -1, -1, 4, 0);
    // A strip of twelve 13-pixel images for the symbol icons.
    QPixmap strip(13 * 12, 13);
    strip.fill(Qt::white);
    list.SetImageList(strip);

    // The cell text is the check digit followed by the symbol index: row 2 becomes "1" plus the
    // configured symbol for 2, it is checked, and it gets an icon.
    list.SetColorSymbol(1, 2);
    const int symbol = frame.configuration.GetTrendSymbol(2);
    EXPECT_EQ(list.GetItemText(2, 0), QStringLiteral("1%1").arg(symbol));
    EXPECT_EQ(list.GetSymbolIndex(2), symbol);
    EXPECT_TRUE(list.GetCheck(2));
    EXPECT_FALSE(list.item(2, 0)->icon().isNull());

    // A leading 0 unchecks the row, and the rest, 7, is its symbol index.
    list.SetColorCell(QStringLiteral("07"), 1);
    EXPECT_FALSE(list.GetCheck(1));
    EXPECT_EQ(list.GetSymbolIndex(1), 7);
    list.SetColorCell(QString(), 1);
    EXPECT_EQ(list.GetItemText(1, 0), QStringLiteral("07")) << "an empty text changes nothing";
    EXPECT_EQ(list.GetTrendColor(13), frame.configuration.GetTrendColor(3));
}

TEST_F(ListTest, TheLastColumnTakesTheRemainingWidthAndTheTipIsTheCellsText)
{
    CListCtrlCB &list = *page.list;
    // With one column left, it stretches to the viewport width; the layout settles in later
    // events, hence the polling.
    list.setColumnCount(1);
    page.resize(640, 300);
    ASSERT_TRUE(processEventsUntil([&] { return list.columnWidth(0) == list.viewport()->width(); }));

    // A tooltip event sent straight to the viewport at the cell's centre shows the cell's text.
    QHelpEvent help(QEvent::ToolTip, centre(0, 0), list.viewport()->mapToGlobal(centre(0, 0)));
    QCoreApplication::sendEvent(list.viewport(), &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("r0c0"));
    list.SetItemText(1, 0, QString());
    // A cell with empty text shows no tip, so the earlier tip must disappear.
    QHelpEvent empty(QEvent::ToolTip, centre(1, 0), list.viewport()->mapToGlobal(centre(1, 0)));
    QCoreApplication::sendEvent(list.viewport(), &empty);
    EXPECT_TRUE(processEventsUntil([] { return !QToolTip::isVisible(); }));
}
