// Selecting a row of the change-parameter page and changing its value: the slider with its
// range texts, "+" and "-", the value dialog of a long integer and of a text, and reset.
#include "tests/pages/params/page_fixture.h"

#include "device/qen/automat_qen78.h"
#include "pages/params/edit_param.h"
#include "ui/auto_repeat_button.h"
#include "ui/stat.h"

#include <QScrollBar>
#include <QTest>

namespace {

using namespace params_testing;

// Runs the change-parameter page on the Qen78 rig against the simulated qen78Unit.
class Qen78Edit : public PageTest<qen_testing::QenRig<CAutomatQen78>> {
protected:
    Qen78Edit()
        : PageTest(sim::qen78Unit())
    {
    }
    // Controls are found by object names equal to their numeric ids; Enabled is false for a
    // missing control. Text casts to CStat, so it serves only static-text ids.
    QWidget *Control(int id) { return page->findChild<QWidget *>(QString::number(id)); }
    bool Enabled(int id) { return Control(id) && Control(id)->isEnabled(); }
    QString Text(int id) { return static_cast<CStat *>(Control(id))->text().trimmed(); }
    // The long-integer and text dialogs answer with the text given.
    void Type(const QString &text, int button = IDOK)
    {
        // The answer stays installed until replaced. A CEditParam gets the text as m_sValue before
        // closing with the given button; any other dialog just closes with that button.
        dialogs.answer = [text, button](CChildDialog &dialog) {
            if (auto *edit = dynamic_cast<CEditParam *>(&dialog))
                edit->m_sValue = text;
            return button;
        };
    }
};

TEST_F(Qen78Edit, ANumericParameterGetsTheSliderOverItsRange)
{
    ASSERT_TRUE(Add(283));
    Select(283);
    // 283 ranges from 0 to 1000 and starts at 16.
    EXPECT_EQ(Text(CPageChangeParameter::IDC_MAX_TEXT), QStringLiteral("1000"));
    EXPECT_EQ(Text(CPageChangeParameter::IDC_MIN_TEXT), QStringLiteral("0"));
    EXPECT_DOUBLE_EQ(page->Slider()->GetValue(), 16);
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_SLIDER));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_PLUS));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_MINUS));
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_RESET)) << "edit code 1 changes, it does not reset";
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_SAVE));

    // "+" steps 16 to 17, marks the row Changed and enables Save; two "-" steps then give 15.
    page->OnBnClickedPlus();
    EXPECT_EQ(Record(283)->nFirstValue, 17);
    EXPECT_EQ(State(283), CPageChangeParameter::Changed);
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_SAVE));
    page->OnBnClickedMinus();
    page->OnBnClickedMinus();
    EXPECT_EQ(Record(283)->nFirstValue, 15);

    // At the top "+" goes grey; a step past it is not done.
    page->Slider()->SetValue(1000);
    // Copies the slider's 1000 into the record; at the maximum "+" is disabled and a further click
    // keeps 1000.
    page->UpdateCellFromSlider();
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_PLUS));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_MINUS));
    page->OnBnClickedPlus();
    EXPECT_EQ(Record(283)->nFirstValue, 1000);
    EXPECT_EQ(Requested(283).trimmed(), QStringLiteral("1000"));
}

TEST_F(Qen78Edit, OnTheScreenTheChosenParametersShowTheirWholeNamesAndEveryColumn)
{
    page->resize(890, 560);
    page->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
    ASSERT_TRUE(Add(283));
    Select(283);
    CListCtrlCB &list = *page->List();
    const QModelIndex name = list.model()->index(Row(283), CPageChangeParameter::ColumnName);
    EXPECT_EQ(list.horizontalScrollBar()->value(), 0) << "the list stays at its left edge";
    EXPECT_EQ(list.visualRect(name).left(), 0) << "the name shows from its first letter";
    const QModelIndex requested = list.model()->index(Row(283), CPageChangeParameter::ColumnRequested);
    EXPECT_LE(list.visualRect(requested).right(), list.viewport()->width()) << "the requested value is in sight";
}

TEST_F(Qen78Edit, TheArrowKeysSetUpTheRowTheyMoveTo)
{
    ASSERT_TRUE(Add(280));
    ASSERT_TRUE(Add(281));
    ASSERT_TRUE(Add(283));
    Select(283);
    // Moving the selection also refills the range texts, here in hex for 281 and 280.
    QTest::keyClick(page->List(), Qt::Key_Up);
    EXPECT_EQ(page->SelectedRow(), Row(281));
    EXPECT_EQ(Text(CPageChangeParameter::IDC_MAX_TEXT), QStringLiteral("0x09"));
    QTest::keyClick(page->List(), Qt::Key_Up);
    EXPECT_EQ(page->SelectedRow(), Row(280));
    EXPECT_EQ(Text(CPageChangeParameter::IDC_MAX_TEXT), QStringLiteral("0x0258"));
    QTest::keyClick(page->List(), Qt::Key_Down);
    EXPECT_EQ(page->SelectedRow(), Row(281));
}

TEST_F(Qen78Edit, AReadOnlyParameterCannotBeChanged)
{
    ASSERT_TRUE(Add(102));
    Select(102);
    // Read-only 102 shows no requested value, and every editing control is disabled.
    EXPECT_EQ(Requested(102), QString());
    for (const int id : {CPageChangeParameter::IDC_SLIDER, CPageChangeParameter::IDC_PLUS,
                         CPageChangeParameter::IDC_MINUS, CPageChangeParameter::IDC_RESET})
        EXPECT_FALSE(Enabled(id)) << id;
}

TEST_F(Qen78Edit, ALongIntegerIsTypedAndCheckedAgainstItsRange)
{
    ASSERT_TRUE(Add(282));
    Select(282);
    // The long integer has no slider, but "+" and "-" stay enabled; the typed-value checks below
    // go through SliderPlusMinus(1).
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_SLIDER));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_PLUS));
    EXPECT_EQ(Text(CPageChangeParameter::IDC_MAX_TEXT), QStringLiteral("0x0000FFFF"));

    struct Refused {
        const char *text;
    };
    // Each text is refused: 70000 is above 0xFFFF, "12abc" has letters, the empty text has no
    // digits, and the last overflows. Each gives one "Improper input value." box and leaves 256
    // unchanged.
    for (const Refused r : {Refused{"70000"}, Refused{"12abc"}, Refused{""}, Refused{"99999999999999999999"}}) {
        boxes.boxes.clear();
        Type(QString::fromLatin1(r.text));
        EXPECT_EQ(page->SliderPlusMinus(1), 1);
        ASSERT_EQ(boxes.boxes.size(), 1U) << r.text;
        EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Improper input value.")) << r.text;
        EXPECT_EQ(Record(282)->nFirstValue, 256) << r.text;
        EXPECT_LT(State(282), CPageChangeParameter::Changed) << r.text;
    }

    // Cancel leaves the value at 256 even with a valid text.
    Type(QStringLiteral("4660"), IDCANCEL);
    page->OnBnClickedPlus();
    EXPECT_EQ(Record(282)->nFirstValue, 256);

    Type(QStringLiteral("4660"));
    page->OnBnClickedMinus();
    EXPECT_EQ(Record(282)->nFirstValue, 4660);
    EXPECT_EQ(State(282), CPageChangeParameter::Changed);
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    // 4660 is 0x1234, written as four bytes, high byte first, and then read back.
    EXPECT_EQ(WireOf(282), (std::vector<std::string>{"write 282[0] 00 00 12 34", "read 282[0]"}));
    EXPECT_EQ(State(282), CPageChangeParameter::Written);
}

// A password's value is never shown nor logged: the list and the confirmation show "***".
class Qen78PasswordEdit : public Qen78Edit {
protected:
    // The fixture's level is set to 4 for these tests.
    Qen78PasswordEdit() { level = 4; }
};

TEST_F(Qen78PasswordEdit, APasswordIsNeverShownNorLogged)
{
    ASSERT_TRUE(Add(41));
    EXPECT_EQ(page->List()->GetItemText(Row(41), CPageChangeParameter::ColumnActual), QStringLiteral("***"));
    // The simulated unit offers its password for reading only; the row is opened as one it offers.
    Record(41)->cReadOnly = 0;
    Record(41)->cAccess = 1;
    Slide(41, 4711);
    EXPECT_EQ(State(41), CPageChangeParameter::Changed);
    EXPECT_EQ(Requested(41), QStringLiteral("***"));
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    ASSERT_EQ(dialogs.confirmed.size(), 1U);
    EXPECT_EQ(dialogs.confirmed[0].actual, QStringLiteral("***"));
    EXPECT_EQ(dialogs.confirmed[0].changed, QStringLiteral("***"));
    // 4711 is 0x1267, and it goes out as "67 12"; both the screen and the confirmation show only
    // "***".
    EXPECT_EQ(WireOf(41), (std::vector<std::string>{"write 41[0] 67 12", "read 41[0]"}));
    EXPECT_EQ(State(41), CPageChangeParameter::Written);
    EXPECT_EQ(page->List()->GetItemText(Row(41), CPageChangeParameter::ColumnActual), QStringLiteral("***"));
    // Neither the test log holds the decimal value nor the frame log the wire bytes.
    EXPECT_FALSE(log.contains("4711"));
    EXPECT_FALSE(rig.frame.logContains("67 12"));
}

TEST_F(Qen78Edit, ResetSetsTheUnitsResetValueWithoutWriting)
{
    ASSERT_TRUE(Add(283));
    // A parameter the user may only reset.
    Record(283)->cAccess = 2;
    Select(283);
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_RESET));
    EXPECT_FALSE(Enabled(CPageChangeParameter::IDC_SLIDER));

    // Answering No to the question leaves the value at 16.
    boxes.answer = IDNO;
    page->OnBnClickedCbtnReset();
    EXPECT_EQ(Record(283)->nFirstValue, 16);

    boxes.answer = IDYES;
    boxes.boxes.clear();
    page->OnBnClickedCbtnReset();
    // Yes sets 0xFFFF and marks ChangedBefore; a second box says the reset must be saved.
    EXPECT_EQ(Record(283)->nFirstValue, 0xFFFF);
    EXPECT_EQ(State(283), CPageChangeParameter::ChangedBefore);
    ASSERT_EQ(boxes.boxes.size(), 2U);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Reset values have to be saved to take effect."));
    EXPECT_TRUE(Enabled(CPageChangeParameter::IDC_SAVE));
    // Processes pending events first, so a queued write would show up in Writes().
    QTest::qWait(0);
    EXPECT_TRUE(Writes().empty());
}

} // namespace
