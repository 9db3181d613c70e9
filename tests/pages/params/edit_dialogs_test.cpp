/*
 * Drives two edit dialogs through real Qt widgets. CEditParam is a text entry that drops
 * characters outside m_sAllowed, caps the length, can show a keypad button, and refuses an empty
 * value with a message box. CEditStLoad is a combo box of load stages whose entries and
 * preselection follow the fuel mask, minimum and stage counts that the frame's automat reports.
 * Each test fills the dialog's public fields before show(), because the checks read the widgets
 * built from them. The stage tests install a StageAutomat as the frame automat and clear it
 * afterwards, so no later test sees it.
 */
#include "pages/params/edit_param.h"
#include "pages/params/edit_st_load.h"

#include "device/param_info.h"
#include "foundation/message_box_style.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/qt_printers.h"
#include "tests/ui/ui_fixture.h"
#include "ui/edi.h"
#include "ui/frame_objects.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Buttons carry their numeric id as object name, so IDOK, IDCANCEL and the keypad id are looked up
// as decimal strings; an id with no such child gives null.
QPushButton *button(QWidget &dialog, int id)
{
    return dialog.findChild<QPushButton *>(QString::number(id));
}

class EditParamTest : public ::testing::Test {
protected:
    // Waiting for exposure lets the key and mouse clicks that follow reach visible widgets; a
    // failed ASSERT here returns only from this helper.
    void Open()
    {
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // log and boxes are declared before dialog, so they are built before it and destroyed after
    // it; boxes collects each message box the dialog raises, read back as boxes.boxes.
    ui_testing::TestLog log;
    testing_support::RecordingLogHost boxes;
    CEditParam dialog;
};

TEST_F(EditParamTest, TakesOnlyTheAllowedCharactersUpToTheLimit)
{
    // With digits only and a limit of 3, typing "1a2b34" drops a and b, takes 1, 2 and 3, and
    // refuses 4 because the limit is reached, leaving "123".
    dialog.m_sAllowed = QStringLiteral("0123456789");
    dialog.m_nMaxLength = 3;
    Open();
    QTest::keyClicks(dialog.Edit(), QStringLiteral("1a2b34"));
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("123"));
    // Without m_bKeypad set, the keypad button exists but is hidden.
    EXPECT_FALSE(button(dialog, CEditParam::IDC_KEYPAD)->isVisible());
    QTest::mouseClick(button(dialog, IDOK), Qt::LeftButton);
    // Closing with OK copies the edit's text back into m_sValue.
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_sValue, QStringLiteral("123"));
}

TEST_F(EditParamTest, OffersTheKeypadWhenAsked)
{
    dialog.m_bKeypad = 1;
    Open();
    EXPECT_TRUE(button(dialog, CEditParam::IDC_KEYPAD)->isVisible());
    EXPECT_TRUE(button(dialog, CEditParam::IDC_KEYPAD)->isEnabled());
}

TEST_F(EditParamTest, AnEmptyValueIsRefusedAndTheDialogStaysOpen)
{
    // A preset m_sValue is shown in the edit once the dialog opens.
    dialog.m_sValue = QStringLiteral("12");
    Open();
    EXPECT_EQ(dialog.Edit()->text(), QStringLiteral("12"));
    dialog.Edit()->clear();
    QTest::mouseClick(button(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // The empty value raises exactly one box with this text, and the dialog stays open until
    // Cancel.
    ASSERT_EQ(boxes.boxes.size(), 1U);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("The character is not allowed."));
    QTest::mouseClick(button(dialog, IDCANCEL), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), IDCANCEL);
}

// A Vut device object whose one parameter has the fuels and minimum the test gives.
class StageAutomat : public ui_testing::NamedAutomat {
public:
    // Only parameter 500 is described; any other number returns false. Number, fuel mask and
    // minimum come from the fields the test sets before the dialog is built.
    bool GetParamInfo(int nParNr, CParamInfo *info, int) override
    {
        if (nParNr != 500)
            return false;
        info->nParNr = nParNr;
        info->cAvail = avail;
        info->SetMin(minimum);
        return true;
    }
    std::uint8_t avail = CParamInfo::AvailFuel0;
    int minimum = 0;
};

// One case of the table: a name for gtest, the fuel mask, the fuel reported as burning, the stage
// counts of fuel 0 and fuel 1, the minimum, the expected IsStepMode, the expected combo entries
// and the expected preselected text (empty when nothing is selected).
struct Stages {
    const char *name;
    std::uint8_t avail;
    std::uint16_t fuel;
    std::uint16_t stages0;
    std::uint16_t stages1;
    int minimum;
    bool stepMode;
    QStringList entries;
    QString preselected;
    // Lets gtest print a failing case by its name instead of its bytes.
    friend void PrintTo(const Stages &s, std::ostream *os) { *os << s.name; }
};

class StageDialog : public ::testing::TestWithParam<Stages> {
protected:
    // The automat is installed before any dialog exists and cleared in the destructor, so the
    // frame is not left holding a member that is being destroyed.
    StageDialog() { SetFrameAutomat(&automat); }
    ~StageDialog() override { SetFrameAutomat(nullptr); }

    ui_testing::TestLog log;
    StageAutomat automat;
};

TEST_P(StageDialog, OffersTheStagesOfTheFuel)
{
    const Stages &s = GetParam();
    automat.avail = s.avail;
    automat.minimum = s.minimum;
    automat.SetVutStatus(s.fuel, s.stages0, s.stages1);
    CEditStLoad dialog;
    dialog.m_nParNr = 500;
    // Current value and text are the same in every case, so the cases differ only in the device
    // data.
    dialog.m_nCurrentValue = 10005;
    dialog.m_sText = QStringLiteral("P2");
    // IsStepMode is answered from the device data alone, before the dialog is shown.
    EXPECT_EQ(dialog.IsStepMode(), s.stepMode);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QStringList entries;
    for (int i = 0; i < dialog.Combo()->count(); ++i)
        entries << dialog.Combo()->itemText(i);
    EXPECT_EQ(entries, s.entries);
    // currentIndex of -1 (nothing chosen) maps to an empty string, which matches the cases whose
    // preselected is QString().
    EXPECT_EQ(dialog.Combo()->currentIndex() >= 0 ? dialog.Combo()->currentText() : QString(), s.preselected);
}

const QStringList kTwoStages{QStringLiteral("0"), QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2")};
const QStringList kThreeStages{QStringLiteral("0"), QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2"),
                               QStringLiteral("P3")};

// For example, "oneStageHighMinimum" (one fuel-0 stage, minimum 2000) offers only P1 and selects
// nothing, while "fuel0TwoStages" offers 0 to P2 but also leaves the combo unselected although the
// text is "P2". In the two cases with mask 0, the burning fuel argument (1 or 0) decides the step
// mode.
INSTANTIATE_TEST_SUITE_P(
    Cases, StageDialog,
    ::testing::Values(
        Stages{"fuel0TwoStages", CParamInfo::AvailFuel0, 0, 2, 0, 0, true, kTwoStages, QString()},
        Stages{"fuel0ThreeStages", CParamInfo::AvailFuel0, 0, 3, 0, 0, true, kThreeStages, QStringLiteral("P2")},
        Stages{"fuel0Modulating", CParamInfo::AvailFuel0, 0, 0, 3, 0, false, kThreeStages, QStringLiteral("P2")},
        Stages{"oneStageHighMinimum", CParamInfo::AvailFuel0, 0, 1, 0, 2000, true, QStringList{QStringLiteral("P1")},
               QString()},
        Stages{"fuel1", CParamInfo::AvailFuel1, 0, 0, 2, 0, true, kTwoStages, QString()},
        Stages{"bothFuels", CParamInfo::AvailFuel0 | CParamInfo::AvailFuel1, 0, 3, 3, 0, false, kThreeStages,
               QStringLiteral("P2")},
        Stages{"noFuelBurningFuel1", 0, 1, 0, 3, 0, true, kThreeStages, QStringLiteral("P2")},
        Stages{"noFuelBurningFuel0", 0, 0, 0, 3, 0, false, QStringList{QStringLiteral("0"), QStringLiteral("P0"),
                                                                        QStringLiteral("P1"), QStringLiteral("P2"),
                                                                        QStringLiteral("P3")},
               QStringLiteral("P2")}),
    [](const auto &info) { return std::string(info.param.name); });

// OK takes the entry the typed text begins; a text that begins none keeps the dialog open.
TEST(StageDialogOk, TakesTheEntryTheTextNames)
{
    ui_testing::TestLog log;
    StageAutomat automat;
    automat.SetVutStatus(0, 3, 0);
    SetFrameAutomat(&automat);
    CEditStLoad dialog;
    dialog.m_nParNr = 500;
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // "x" begins no entry, so OK leaves the dialog open.
    dialog.Combo()->setEditText(QStringLiteral("x"));
    QTest::mouseClick(button(dialog, IDOK), Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible());
    // Lower-case "p3" still matches P3; the result is StageP3, and m_sText takes the entry's own
    // spelling "P3".
    dialog.Combo()->setEditText(QStringLiteral("p3"));
    QTest::mouseClick(button(dialog, IDOK), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(dialog.m_nValue, CEditStLoad::StageP3);
    EXPECT_EQ(dialog.m_sText, QStringLiteral("P3"));
    SetFrameAutomat(nullptr);
}

} // namespace
