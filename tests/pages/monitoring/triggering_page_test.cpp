/*
 * Tests the editing side of the triggering page: adding and removing condition rows, their
 * connectives and the row limit, the numeric edits and their messages, the enable rules, the
 * compare value, and trigger profiles. The compare value can be set by the slider, by the plus and
 * minus buttons or through an edit dialog. Profiles are saved to and loaded from the tn folder.
 * Controls are reached by their numeric id through Control, and results are read through the
 * fixture's Cell, Column and BoxTexts. Dialogs the page opens are answered by the dialogAnswer
 * callback, while message boxes are collected in boxes, whose answer field decides their reply.
 * TriggeringProfileTest builds one defined page state and one other state, so every load can be
 * checked against both.
 */
#include "tests/pages/monitoring/triggering_page_fixture.h"

#include "pages/monitoring/load_file_dlg.h"
#include "pages/params/edit_param.h"
#include "tests/common/qt_printers.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/in_place_list.h"
#include "ui/slider.h"

#include <QCheckBox>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTest>

#include <optional>

namespace {

using namespace triggering_testing;

template<class T = QWidget>
T *Control(const QWidget &page, int id)
{
    // The page names each control by its numeric id. The lookup returns null when no direct child
    // has that name or when the child is not a T.
    return page.findChild<T *>(QString::number(id), Qt::FindDirectChildrenOnly);
}

// Rows, connectives and removal.

TEST_F(TriggeringPageTest, RowsStartWithAnEmptyConnectiveAndLaterOnesWithAnd)
{
    ASSERT_TRUE(Add(kInput));
    ASSERT_TRUE(Add(kTenths));
    ASSERT_TRUE(Add(kCounter));
    // Only the first row starts with an empty connective; each later row starts with "&".
    EXPECT_EQ(Column(CTriggeringDlg::ColumnConnective), (QStringList{"", "&", "&"}));
    // A parameter cell shows the parameter number followed by a colon.
    EXPECT_EQ(Column(CTriggeringDlg::ColumnParameter), (QStringList{"12:", "60:", "20:"}));
    EXPECT_EQ(Column(CTriggeringDlg::ColumnEvent), (QStringList{">", ">", ">"}));
    // The compare value starts at the parameter's value, formatted with its decimals.
    EXPECT_TRUE(Cell(1, CTriggeringDlg::ColumnValue).startsWith(QStringLiteral("20.0"))) << Cell(1, 3).toStdString();

    Select(0);
    // Deleting row 0 makes the former second row the first one, and its "&" is cleared to empty,
    // as the next check expects.
    page->OnBnClickedDel();
    EXPECT_EQ(Column(CTriggeringDlg::ColumnParameter), (QStringList{"60:", "20:"}));
    EXPECT_EQ(Column(CTriggeringDlg::ColumnConnective), (QStringList{"", "&"}));
}

TEST_F(TriggeringPageTest, RemovingARowKeepsTheParameterMarkedWhileAnotherRowShowsIt)
{
    ASSERT_TRUE(Add(kInput));
    ASSERT_TRUE(Add(kInput));
    // The tree item stays checked while any row still uses its parameter. Only deleting the last
    // such row unchecks it, as the two deletions below show.
    QTreeWidgetItem *item = page->Tree()->FindItem(kInput, 0);
    ASSERT_TRUE(CTreeCtrlIn::IsItemChecked(item));

    Select(1);
    page->OnBnClickedDel();
    EXPECT_EQ(page->RowCount(), 1);
    EXPECT_TRUE(CTreeCtrlIn::IsItemChecked(item));

    Select(0);
    page->OnBnClickedDel();
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(item));
}

TEST_F(TriggeringPageTest, AGroupBeyondSevenRowsIsCutWithOneMessage)
{
    // Five single parameters take rows 0 to 4. The indexed group then fills rows 5 and 6, and the
    // rest of the group is cut at MaxRows with one message in total, not one per dropped element.
    for (int number : {kInput, kCounter, kFlags, kLong, kTenths})
        ASSERT_TRUE(Add(number));
    ASSERT_TRUE(AddElements(kIndexed));
    EXPECT_EQ(page->RowCount(), CTriggeringDlg::MaxRows);
    EXPECT_EQ(Column(CTriggeringDlg::ColumnParameter).mid(5), (QStringList{"44:[0]", "44:[1]"}));
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("You can add limited count of the items in trending and triggering together: 7"));
}

TEST_F(TriggeringPageTest, RemoveAllEmptiesTheListAndUnmarksTheTree)
{
    ASSERT_TRUE(Add(kInput));
    ASSERT_TRUE(Add(kCounter));
    page->OnBnClickedRemAll();
    EXPECT_EQ(page->RowCount(), 0);
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(page->Tree()->FindItem(kInput, 0)));
    EXPECT_FALSE(CTreeCtrlIn::IsItemChecked(page->Tree()->FindItem(kCounter, 0)));
}

TEST_F(TriggeringPageTest, LanguageChangeAndNewDeviceStateDeleteTheRows)
{
    // Each pass adds a row first, so a count of zero shows that this message alone cleared the
    // rows.
    for (const platform::MessageId id : {WM_LANGUAGE, WM_UPDATESTATE}) {
        ASSERT_TRUE(Add(kInput));
        platform::sendMessage(page->handle(), id, 0, 0);
        EXPECT_EQ(page->RowCount(), 0) << id;
    }
    // The language change fills the tree again.
    EXPECT_EQ(page->Tree()->FindItem(kInput, 0), nullptr);
    platform::sendMessage(page->handle(), WM_LANGUAGE, 0, 0);
    // Only WM_LANGUAGE refills the tree; after WM_UPDATESTATE the item is absent.
    EXPECT_NE(page->Tree()->FindItem(kInput, 0), nullptr);
}

TEST_F(TriggeringPageTest, ClickedCellsOfferTheEventsAndConnectivesAndSelectTheValue)
{
    ASSERT_TRUE(Add(kInput));
    ASSERT_TRUE(Add(kTenths));
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    CListCtrlCB *list = page->List();
    const auto click = [&](int row, int column) {
        // Clicks the centre of the cell's rectangle in the list viewport, the way a user would.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row, column)).center());
    };
    const auto choose = [&](int row, int column, int down) {
        // The first click selects the row, the second opens the choice.
        list->setCurrentCell(-1, -1);
        click(row, column);
        click(row, column);
        CInPlaceList *choice = nullptr;
        // Several in-place lists can be children of the list. The last visible one is taken as the
        // open choice, and none means the cell offers no choice.
        for (CInPlaceList *open : list->findChildren<CInPlaceList *>())
            choice = open->isVisible() ? open : choice;
        if (!choice)
            return QStringList();
        QStringList offered;
        for (int i = 0; i < choice->count(); ++i)
            offered << choice->itemText(i);
        // Down moves through the offered entries from the first: 4 steps from ">" land on "0/1",
        // the fifth entry.
        for (int i = 0; i < down; ++i)
            QTest::keyClick(choice, Qt::Key_Down);
        QTest::keyClick(choice, Qt::Key_Return);
        // The choice is applied through posted events, which are delivered here before the cell is
        // read.
        testing_support::deliverPosted();
        return offered;
    };
    EXPECT_EQ(choose(1, CTriggeringDlg::ColumnEvent, 4), (QStringList{">", "<", "=", "1/0", "0/1", "&", "!"}));
    EXPECT_EQ(Cell(1, CTriggeringDlg::ColumnEvent), QStringLiteral("0/1"));
    EXPECT_EQ(choose(1, CTriggeringDlg::ColumnConnective, 1), (QStringList{"&", "|"}));
    EXPECT_EQ(Cell(1, CTriggeringDlg::ColumnConnective), QStringLiteral("|"));
    // The click ends with the row's value cell selected for the slider.
    EXPECT_EQ(page->SelectedRow(), 1);
    EXPECT_EQ(page->SelectedColumn(), CTriggeringDlg::ColumnValue);
    // The first row's connective stays empty.
    EXPECT_TRUE(choose(0, CTriggeringDlg::ColumnConnective, 1).isEmpty());
    EXPECT_EQ(Cell(0, CTriggeringDlg::ColumnConnective), QString());

    // The arrow keys move the value cell.
    QTest::keyClick(list, Qt::Key_Down);
    testing_support::deliverPosted();
    EXPECT_EQ(page->SelectedRow(), 1);
}

TEST_F(TriggeringPageTest, OnAVutUnitThePageWaitsForTheFocusStatusWhenShown)
{
    register_.family = 0;
    page->show();
    // Showing the page on this unit family sets a loading wait text and then clears it with an
    // empty text. The tree is enabled after the wait ends.
    ASSERT_TRUE(processEventsUntil([&] { return frame.waitTexts.size() >= 2; }));
    EXPECT_EQ(frame.waitTexts, (std::vector<QString>{QStringLiteral("loading Data ..."), QString()}));
    EXPECT_TRUE(Control(*page, CTriggeringDlg::IDC_TREE)->isEnabled());
}

// The numeric edits.

struct NumberCase {
    int controlId;
    const char *text;
    bool accepted;
    // Only the refused cases carry a message; accepted cases use nullptr.
    const char *message; // none when accepted
};

class TriggeringNumberTest : public TriggeringPageTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(TriggeringNumberTest, TakesOrRefusesTheText)
{
    const NumberCase &c = GetParam();
    auto *edit = Control<CEdi>(*page, c.controlId);
    const QString before = edit->text();
    edit->setText(QString::fromLatin1(c.text));
    // A refused text is replaced by the text the edit held before, and exactly one box explains
    // the bound that failed.
    EXPECT_EQ(page->ValidateNumber(c.controlId), c.accepted);
    if (c.accepted) {
        EXPECT_TRUE(boxes.boxes.empty());
        return;
    }
    EXPECT_EQ(edit->text(), before);
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromLatin1(c.message)});
}

INSTANTIATE_TEST_SUITE_P(
    Edits, TriggeringNumberTest,
    ::testing::Values(NumberCase{CTriggeringDlg::IDC_RECORD_COUNT, "0", false, "Please enter the value:>0"},
                      NumberCase{CTriggeringDlg::IDC_RECORD_COUNT, "3", true, nullptr},
                      NumberCase{CTriggeringDlg::IDC_RECORD_COUNT, "", false, "Please enter the value:"},
                      NumberCase{CTriggeringDlg::IDC_BEFORE, "0", true, nullptr},
                      NumberCase{CTriggeringDlg::IDC_BEFORE, "-1", false, "Please enter the value:>=0"},
                      NumberCase{CTriggeringDlg::IDC_AFTER, "0", true, nullptr},
                      NumberCase{CTriggeringDlg::IDC_AFTER, "1.5", false, "Please enter the value:>=0"},
                      NumberCase{CTriggeringDlg::IDC_ACTIVATE_AFTER, "0", true, nullptr},
                      NumberCase{CTriggeringDlg::IDC_ACTIVATE_AFTER, "abc", false, "Please enter the value:>=0"},
                      NumberCase{CTriggeringDlg::IDC_ACTIVATE_AFTER, "", false, "The value is required!"},
                      // Beyond what a run can count or buffer, and beyond any number.
                      NumberCase{CTriggeringDlg::IDC_ACTIVATE_AFTER, "40000", false, "Please enter the value:<=32767"},
                      NumberCase{CTriggeringDlg::IDC_BEFORE, "86401", false, "Please enter the value:<=86400"},
                      NumberCase{CTriggeringDlg::IDC_AFTER, "99999999999999999999", false,
                                 "Please enter the value:>=0"}));

TEST_F(TriggeringPageTest, LeavingANumberEditChecksIt)
{
    page->show();
    page->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
    auto *after = Control<CEdi>(*page, CTriggeringDlg::IDC_AFTER);
    after->setFocus();
    after->selectAll();
    QTest::keyClicks(after, QStringLiteral("-5"));
    // Moving focus away checks the edit. The refused "-5" is replaced by the earlier "10", and the
    // focus goes back to the edit.
    Control(*page, CTriggeringDlg::IDC_DESCRIPTION)->setFocus();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Please enter the value:>=0")});
    EXPECT_EQ(after->text(), QStringLiteral("10"));
    EXPECT_TRUE(after->hasFocus());
}

TEST_F(TriggeringPageTest, AcceptedNumbersBecomeTheRunsSettings)
{
    Control<CEdi>(*page, CTriggeringDlg::IDC_ACTIVATE_AFTER)->setText(QStringLiteral("2"));
    Control<CEdi>(*page, CTriggeringDlg::IDC_BEFORE)->setText(QStringLiteral("0"));
    ASSERT_TRUE(page->ValidateNumber(CTriggeringDlg::IDC_ACTIVATE_AFTER));
    ASSERT_TRUE(page->ValidateNumber(CTriggeringDlg::IDC_BEFORE));
    // Only edits that pass validation feed the settings. Record count and after keep the values
    // the page started with, here 1 and 10.
    EXPECT_EQ(page->ActivateAfter(), 2);
    EXPECT_EQ(page->Before(), 0);
    EXPECT_EQ(page->RecordCount(), 1);
    EXPECT_EQ(page->After(), 10);
}

TEST_F(TriggeringPageTest, FileNamesLoseFolderAndExtensionCharacters)
{
    auto *record = Control<CEdi>(*page, CTriggeringDlg::IDC_RECORD_NAME);
    auto *profile = Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME);
    // Dots, backslashes, slashes, colons and the characters *?|<> are dropped as the text is set,
    // so "a.b\c" becomes "abc".
    record->setText(QStringLiteral("a.b\\c"));
    profile->setText(QStringLiteral("x/y:z*?|<>w"));
    EXPECT_EQ(record->text(), QStringLiteral("abc"));
    EXPECT_EQ(profile->text(), QStringLiteral("xyzw"));
}

// The enable rules.

TEST_F(TriggeringPageTest, EnableRulesFollowTheChecksTheRowsAndTheLogin)
{
    auto enabled = [&](int id) { return Control(*page, id)->isEnabled(); };
    EXPECT_TRUE(enabled(CTriggeringDlg::IDC_BEFORE));
    EXPECT_FALSE(enabled(CTriggeringDlg::IDC_PROFILE_SAVE));
    EXPECT_FALSE(enabled(CTriggeringDlg::IDC_REMALL));

    // Ticking the record count check disables the record count, before and after edits, while
    // activate after stays enabled.
    Control<QCheckBox>(*page, CTriggeringDlg::IDC_RECORD_COUNT_CHECK)->click();
    for (int id : {CTriggeringDlg::IDC_RECORD_COUNT, CTriggeringDlg::IDC_BEFORE, CTriggeringDlg::IDC_AFTER})
        EXPECT_FALSE(enabled(id)) << id;
    EXPECT_TRUE(enabled(CTriggeringDlg::IDC_ACTIVATE_AFTER));

    ASSERT_TRUE(Add(kInput));
    // Saving a profile and removing all rows both need at least one row.
    EXPECT_TRUE(enabled(CTriggeringDlg::IDC_PROFILE_SAVE));
    EXPECT_TRUE(enabled(CTriggeringDlg::IDC_REMALL));
    // Delete needs a selected row, not just rows in the list.
    page->List()->clearSelection();
    EXPECT_FALSE(enabled(CTriggeringDlg::IDC_DEL));
    Select(0);
    EXPECT_TRUE(enabled(CTriggeringDlg::IDC_DEL));
    // Saving also needs a profile name, so clearing it disables save even with rows present.
    Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME)->clear();
    EXPECT_FALSE(enabled(CTriggeringDlg::IDC_PROFILE_SAVE));

    Control<CEdi>(*page, CTriggeringDlg::IDC_RECIPIENTS)->clear();
    // The mail test button needs recipients.
    EXPECT_FALSE(enabled(CTriggeringDlg::IDC_MAIL_TEST));

    // Before the first login there is no login dialog: the rules leave the controls alone.
    const std::vector<int> controls = {CTriggeringDlg::IDC_TREE, CTriggeringDlg::IDC_LIST,
                                       CTriggeringDlg::IDC_PROFILE_LOAD, CTriggeringDlg::IDC_ADD,
                                       CTriggeringDlg::IDC_ACTIVATE_AFTER};
    services.online = false;
    services.loginDialog = platform::WindowHandle::None;
    page->EnableControls(true);
    for (int id : controls)
        EXPECT_TRUE(enabled(id)) << id;
    // Once a login dialog handle exists and the services are offline, EnableControls(true)
    // disables the tree, the list, profile load, add and activate after.
    services.loginDialog = register_.handle();
    page->EnableControls(true);
    for (int id : controls)
        EXPECT_FALSE(enabled(id)) << id;
}

TEST_F(TriggeringPageTest, ShowingThePageClearsTheMailCheckWithoutAServer)
{
    auto *mail = Control<QCheckBox>(*page, CTriggeringDlg::IDC_MAIL_CHECK);
    // With a server, a subject and a recipient, the mail check stays ticked when the page is
    // shown.
    services.configuration.SetEMailServer(QStringLiteral("smtp.example"));
    services.configuration.SetEMailSubject(QStringLiteral("Trip"));
    Control<CEdi>(*page, CTriggeringDlg::IDC_RECIPIENTS)->setText(QStringLiteral("a@example"));
    page->OnShowWindow(true);
    EXPECT_TRUE(mail->isChecked());

    // A server of only spaces counts as none, so showing the page clears the check and disables
    // the recipients edit.
    services.configuration.SetEMailServer(QStringLiteral("  "));
    page->OnShowWindow(true);
    EXPECT_FALSE(mail->isChecked());
    EXPECT_FALSE(Control(*page, CTriggeringDlg::IDC_RECIPIENTS)->isEnabled());
}

TEST_F(TriggeringPageTest, OkAndCloseOnlyHideThePage)
{
    page->show();
    Control<CButt>(*page, CTriggeringDlg::IDC_OK)->click();
    EXPECT_TRUE(page->isHidden());
    page->show();
    // Either return from close() is accepted, as long as the page ends hidden.
    EXPECT_TRUE(page->close() == false || page->isHidden());
    EXPECT_TRUE(page->isHidden());
}

// The compare value.

TEST_F(TriggeringPageTest, TheSliderAndItsButtonsSetTheCompareValue)
{
    ASSERT_TRUE(Add(kTenths));
    Select(0);
    EXPECT_TRUE(page->Slider()->isEnabled());
    EXPECT_EQ(page->SelectedRow(), 0);
    EXPECT_EQ(page->SelectedColumn(), CTriggeringDlg::ColumnValue);

    // The kTenths row starts at raw 200, shown as 20.0. One plus press adds a single raw step to
    // 201, shown as 20.1, and sets the cell's base state to 1.
    page->OnBnClickedPlus();
    EXPECT_EQ(page->CompareValue(0), 201);
    EXPECT_TRUE(Cell(0, CTriggeringDlg::ColumnValue).startsWith(QStringLiteral("20.1")));
    EXPECT_EQ(CPropPage::GetBaseState(page->GetCellState(0, CTriggeringDlg::ColumnValue)), 1);

    page->OnBnClickedMinus();
    // Two minus presses from 201 give 199, one raw step each.
    page->OnBnClickedMinus();
    EXPECT_EQ(page->CompareValue(0), 199);

    page->Slider()->SetValue(500);
    // A slider value is applied as a raw value, so 500 is stored as is.
    page->ApplySliderValue();
    EXPECT_EQ(page->CompareValue(0), 500);
    EXPECT_FALSE(Control(*page, CTriggeringDlg::IDC_PLUS)->isEnabled());
}

TEST_F(TriggeringPageTest, A32BitFlagsValueMovesTwoStepsAPress)
{
    ASSERT_TRUE(Add(kFlags));
    Select(0);
    // For this flags row the slider is disabled and the buttons alone change the value; one press
    // moves it to 7.
    EXPECT_FALSE(page->Slider()->isEnabled());
    EXPECT_TRUE(Control(*page, CTriggeringDlg::IDC_PLUS)->isEnabled());
    page->OnBnClickedPlus();
    EXPECT_EQ(page->CompareValue(0), 7);
    EXPECT_EQ(CPropPage::GetBaseState(page->GetCellState(0, CTriggeringDlg::ColumnValue)), 1);
}

TEST_F(TriggeringPageTest, ALongValueIsTypedInItsDialogWithinItsRange)
{
    ASSERT_TRUE(Add(kLong));
    Select(0);
    QString typed = QStringLiteral("123");
    // The buttons open an edit dialog for a long row. The callback types the current text and
    // answers OK, and any other dialog is cancelled.
    dialogAnswer = [&](CChildDialog &dialog) {
        auto *edit = dynamic_cast<CEditParam *>(&dialog);
        if (!edit)
            return IDCANCEL;
        edit->m_sValue = typed;
        return IDOK;
    };
    page->OnBnClickedPlus();
    EXPECT_EQ(page->CompareValue(0), 123);
    // Long values show in hexadecimal.
    EXPECT_TRUE(Cell(0, CTriggeringDlg::ColumnValue).startsWith(QStringLiteral("0x0000007B"))) << Cell(0, 3).toStdString();

    // "100000" is refused as out of range and "12a" as not a number. Both keep the earlier 123 and
    // show one "Improper input value." box.
    for (const char *refused : {"100000", "12a"}) {
        typed = QString::fromLatin1(refused);
        boxes.boxes.clear();
        page->OnBnClickedMinus();
        EXPECT_EQ(page->CompareValue(0), 123) << refused;
        EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Improper input value.")}) << refused;
    }
}

TEST_F(TriggeringPageTest, AnEditedTextKeepsTheByteLengthOfTheValue)
{
    ASSERT_TRUE(Add(kText));
    Select(0);
    QString typed;
    int maxLength = -1;
    dialogAnswer = [&](CChildDialog &dialog) {
        auto *edit = dynamic_cast<CEditParam *>(&dialog);
        if (!edit)
            return IDCANCEL;
        maxLength = edit->m_nMaxLength;
        edit->m_sValue = typed;
        return IDOK;
    };
    // The stored parameter record of row 0 is read, so each edit is checked in its raw bytes, not
    // just its display.
    const tTreeItemData *record = page->GetParamInfo(0, page->List());
    // The dialog gets a maximum length of 4, the byte length of the value. "XYZW9" is stored cut
    // to "XYZW", and "Q" is padded with three zero bytes.
    for (const auto &[text, raw] : {std::pair{"XYZW9", QByteArray("XYZW")}, std::pair{"Q", QByteArray("Q\0\0\0", 4)}}) {
        typed = QString::fromLatin1(text);
        page->OnBnClickedPlus();
        EXPECT_EQ(maxLength, 4) << text;
        EXPECT_EQ(record->sFirstRawValue, raw) << text;
        EXPECT_EQ(CPropPage::GetBaseState(page->GetCellState(0, CTriggeringDlg::ColumnValue)), 1) << text;
    }
}

// Profiles.

class TriggeringProfileTest : public TriggeringPageTest {
protected:
    // Three rows: 12 > 0, | 60 < 12.3, & 30 0/1 5; the numbers 2, 3, 5, 7; mail off.
    void DefinePage()
    {
        ASSERT_TRUE(Add(kInput));
        ASSERT_TRUE(Add(kTenths));
        ASSERT_TRUE(Add(kFlags));
        // Row 1 gets "|" while row 2 keeps its default "&".
        Choose(1, CTriggeringDlg::ColumnConnective, QStringLiteral("|"));
        Choose(1, CTriggeringDlg::ColumnEvent, QStringLiteral("<"));
        Choose(2, CTriggeringDlg::ColumnEvent, QStringLiteral("0/1"));
        Select(1);
        // Row 1 is a tenths parameter, so raw 123 shows as 12.3.
        page->Slider()->SetValue(123);
        page->ApplySliderValue();
        SetNumber(CTriggeringDlg::IDC_ACTIVATE_AFTER, "2");
        SetNumber(CTriggeringDlg::IDC_RECORD_COUNT, "3");
        SetNumber(CTriggeringDlg::IDC_BEFORE, "5");
        SetNumber(CTriggeringDlg::IDC_AFTER, "7");
        // The mail check is turned off so that this setting is also saved and compared.
        Control<QCheckBox>(*page, CTriggeringDlg::IDC_MAIL_CHECK)->setChecked(false);
        Control<QPlainTextEdit>(*page, CTriggeringDlg::IDC_DESCRIPTION)->setPlainText(QStringLiteral("Flame\nloss"));
        Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME)->setText(QStringLiteral("trip"));
        Control<CEdi>(*page, CTriggeringDlg::IDC_RECIPIENTS)->setText(QStringLiteral("a@example"));
    }
    void SetNumber(int id, const char *text)
    {
        // The number is also validated, so it becomes the page's setting and not just edit text.
        Control<CEdi>(*page, id)->setText(QString::fromLatin1(text));
        ASSERT_TRUE(page->ValidateNumber(id));
    }
    // Another page state that a refused load must leave as it is.
    void OtherState()
    {
        // Removing all rows first makes the row set differ from the defined page.
        page->OnBnClickedRemAll();
        ASSERT_TRUE(Add(kCounter));
        SetNumber(CTriggeringDlg::IDC_BEFORE, "1");
        Control<QPlainTextEdit>(*page, CTriggeringDlg::IDC_DESCRIPTION)->setPlainText(QStringLiteral("other"));
        Control<CEdi>(*page, CTriggeringDlg::IDC_RECORD_NAME)->setText(QStringLiteral("kept"));
        Control<CEdi>(*page, CTriggeringDlg::IDC_RECIPIENTS)->setText(QStringLiteral("b@example"));
        // The boxes are cleared so that only the load's own messages are seen afterward.
        boxes.boxes.clear();
    }
    QByteArray ProfileFile() const
    {
        QFile file(QStringLiteral("tn/trip.ptg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    bool WriteProfile(const QString &path, const QByteArray &bytes)
    {
        // Creates tn when it is missing. Returns true only when every byte was written.
        QDir().mkpath(QStringLiteral("tn"));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
};

TEST_F(TriggeringProfileTest, ASavedProfileLoadsBackRowsNumbersChecksAndCompareValues)
{
    DefinePage();
    // The page is captured before saving, so the comparison after the load covers everything the
    // profile held.
    const CTriggerProfile saved = page->Profile();
    page->OnBnClickedProfileSave();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("The profile writing was successful!")});
    ASSERT_FALSE(ProfileFile().isEmpty());

    // Loading over a different state shows which parts a profile restores and which it leaves
    // alone.
    OtherState();
    page->LoadProfile(QStringLiteral("tn/trip.ptg"));
    EXPECT_TRUE(boxes.boxes.empty()) << BoxTexts().join(u'|').toStdString();
    CTriggerProfile loaded = page->Profile();
    // The record name in its edit stays; the recipients are no part of a profile.
    EXPECT_EQ(loaded.sRecordFile, QStringLiteral("kept"));
    EXPECT_EQ(page->Recipients(), QStringLiteral("b@example"));
    // Copying the record name across lets all remaining fields be compared as a whole.
    loaded.sRecordFile = saved.sRecordFile;
    EXPECT_EQ(loaded, saved);
    EXPECT_EQ((std::vector<int>{page->ActivateAfter(), page->RecordCount(), page->Before(), page->After()}),
              (std::vector<int>{2, 3, 5, 7}));
    // 12.3 at a resolution step of 0.1.
    EXPECT_EQ(page->CompareValue(1), 123);
    EXPECT_EQ(page->CompareValue(2), 5);
    EXPECT_EQ(Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME)->text(), QStringLiteral("trip"));
}

TEST_F(TriggeringProfileTest, ACompareValueWrittenAsAWordIsThatWordNotTheUnitsValue)
{
    page->OnBnClickedRemAll();
    ASSERT_TRUE(Add(kLong));
    // A kLong row's value cell shows the unit's value in hexadecimal, here 0x00000064. Each case
    // writes a profile with only that word replaced.
    const QString shown = page->Profile().rows.at(0)[CTriggeringDlg::ColumnValue];
    ASSERT_TRUE(shown.startsWith(QStringLiteral("0x00000064"))) << shown.toStdString() << ": the unit's value";
    const struct {
        QString word;
        std::optional<int> compare;
    } cases[] = {
        {QStringLiteral("0x00000012"), 0x12},
        {QStringLiteral("0x0000001G"), std::nullopt},
    };
    for (const auto &c : cases) {
        CTriggerProfile profile = page->Profile();
        // replace keeps any text after the word, so only the number part of the cell changes.
        profile.rows.at(0)[CTriggeringDlg::ColumnValue] = QString(shown).replace(QStringLiteral("0x00000064"), c.word);
        ASSERT_TRUE(WriteProfile(QStringLiteral("tn/word.ptg"), trigger_profile::Write(profile)));
        boxes.boxes.clear();
        page->LoadProfile(QStringLiteral("tn/word.ptg"));
        // A valid hexadecimal word becomes the compare value itself. A word with a non-hex digit
        // makes the page refuse the whole file.
        if (c.compare) {
            EXPECT_TRUE(boxes.boxes.empty()) << BoxTexts().join(u'|').toStdString();
            EXPECT_EQ(page->CompareValue(0), *c.compare) << c.word.toStdString();
        } else {
            EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("Incorrect file type.")}) << c.word.toStdString();
        }
    }
}

TEST_F(TriggeringProfileTest, OverwritingAsksFirstAndNoKeepsTheFile)
{
    DefinePage();
    page->OnBnClickedProfileSave();
    const QByteArray first = ProfileFile();
    Control<QPlainTextEdit>(*page, CTriggeringDlg::IDC_DESCRIPTION)->setPlainText(QStringLiteral("changed"));
    boxes.boxes.clear();
    // IDNO must leave the first file's bytes untouched; IDYES below writes the changed
    // description.
    boxes.answer = IDNO;
    page->OnBnClickedProfileSave();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // Only the confirmation box appears; no success box follows a refusal.
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral(" - Overwrite an existing file?")));
    EXPECT_EQ(ProfileFile(), first);

    boxes.answer = IDYES;
    page->OnBnClickedProfileSave();
    EXPECT_NE(ProfileFile(), first);
}

TEST_F(TriggeringProfileTest, SavingWithoutAProfileNameAsksForIt)
{
    DefinePage();
    Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME)->clear();
    page->OnBnClickedProfileSave();
    EXPECT_EQ(BoxTexts(), QStringList{QStringLiteral("The value is required!")});
    // An empty name must not produce a file named by the extension alone.
    EXPECT_FALSE(QFile::exists(QStringLiteral("tn/.ptg")));
}

struct RefusedProfile {
    const char *name;
    // damage either changes the profile, which is then written, or fills the bytes itself to get
    // past the writer.
    std::function<void(CTriggerProfile &, QByteArray &)> damage;
    const char *message;
};

class TriggeringProfileRefusalTest : public TriggeringProfileTest,
                                     public ::testing::WithParamInterface<RefusedProfile> {};

TEST_P(TriggeringProfileRefusalTest, LeavesThePageAsItWas)
{
    DefinePage();
    CTriggerProfile profile = page->Profile();
    QByteArray bytes;
    GetParam().damage(profile, bytes);
    // Empty bytes mean that the case changed the profile, so it is written the normal way.
    if (bytes.isEmpty())
        bytes = trigger_profile::Write(profile);
    ASSERT_TRUE(WriteProfile(QStringLiteral("tn/bad.ptg"), bytes));
    OtherState();
    // The state is captured after OtherState, so a refused load must leave exactly this state.
    const CTriggerProfile before = page->Profile();
    const int beforeSeconds = page->Before();

    page->LoadProfile(QStringLiteral("tn/bad.ptg"));
    EXPECT_EQ(page->Profile(), before);
    EXPECT_EQ(page->Before(), beforeSeconds);
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromLatin1(GetParam().message)});
    // The profile name edit keeps "trip" from DefinePage, even though the load was refused.
    EXPECT_EQ(Control<CEdi>(*page, CTriggeringDlg::IDC_PROFILE_NAME)->text(), QStringLiteral("trip"));
}

INSTANTIATE_TEST_SUITE_P(
    Profiles, TriggeringProfileRefusalTest,
    ::testing::Values(
        RefusedProfile{"VersionOne",
                       [](CTriggerProfile &p, QByteArray &bytes) {
                           bytes = trigger_profile::Write(p);
                           // The version follows the tag's 3 marker bytes, its length and 17 characters.
                           bytes[4 + 34] = 1;
                       },
                       "Incorrect file type."},
        RefusedProfile{"ParameterTheDeviceLacks",
                       [](CTriggerProfile &p, QByteArray &) { p.rows[1][1] = QStringLiteral("77:"); },
                       "Error2204: Detected no permited parameters."},
        RefusedProfile{"SecondsBeyondADay", [](CTriggerProfile &p, QByteArray &) { p.sBefore = QStringLiteral("90000"); },
                       "Incorrect file type."},
        RefusedProfile{"CountBeyondAnyNumber",
                       [](CTriggerProfile &p, QByteArray &) { p.sRecordCount = QStringLiteral("99999999999999999999"); },
                       "Incorrect file type."},
        RefusedProfile{"CompareValueBeyondAnyNumber",
                       [](CTriggerProfile &p, QByteArray &) { p.rows[1][3] = QStringLiteral("9e300 %"); },
                       "Incorrect file type."},
        RefusedProfile{"Truncated",
                       [](CTriggerProfile &p, QByteArray &bytes) { bytes = trigger_profile::Write(p).left(60); },
                       "Can not open file: tn/bad.ptg"}),
    [](const ::testing::TestParamInfo<RefusedProfile> &info) { return std::string(info.param.name); });

TEST_F(TriggeringProfileTest, LoadChoosesTheProfileInTheFileChooser)
{
    DefinePage();
    page->OnBnClickedProfileSave();
    OtherState();
    QString listed;
    QString preview;
    // The chooser must list exactly the one saved profile. The callback selects it so that the
    // information box fills in before OK is answered.
    dialogAnswer = [&](CChildDialog &dialog) {
        auto *chooser = dynamic_cast<CLoadFileDlg *>(&dialog);
        if (!chooser || chooser->FileList()->rowCount() != 1)
            return IDCANCEL;
        listed = chooser->FileList()->item(0, CLoadFileDlg::ColLoadFile)->text();
        chooser->FileList()->selectRow(0);
        preview = chooser->InformationBox()->toPlainText();
        return IDOK;
    };
    page->OnBnClickedProfileLoad();
    EXPECT_TRUE(listed.endsWith(QStringLiteral("tn/trip.ptg"))) << listed.toStdString();
    // The preview shows the rows' cells and the description.
    EXPECT_TRUE(preview.contains(QStringLiteral("60:  <  "))) << preview.toStdString();
    EXPECT_TRUE(preview.contains(QStringLiteral("Flame\nloss"))) << preview.toStdString();
    // OK loads the chosen profile, so the three defined rows replace the single row of the other
    // state.
    EXPECT_EQ(page->RowCount(), 3);
}

TEST_F(TriggeringProfileTest, TheRecordHeadDescribesTheTrigger)
{
    DefinePage();
    QString text;
    page->WriteTriggerDesc(text);
    // The line for row 2 holds index, connective, parameter, event and the compare value formatted
    // with decimals.
    EXPECT_TRUE(text.contains(QStringLiteral("2\t|\t60:\t<\t12.3"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Activate after:\t2\n")));
    EXPECT_TRUE(text.contains(QStringLiteral("a@example")));
    // Reading the information of a missing profile gives an empty text.
    EXPECT_EQ(page->ReadInfoText(QStringLiteral("tn/none.ptg"), false), QString());
}

} // namespace
