// The change-parameter page in the whole program against each simulated family, logged in through
// the program's own login dialog: a value changed with the slider is saved through the frame once
// the user confirms it, read back and shown; a write the unit refuses comes back through the frame's error path, marks
// its row failed and leaves the rest of the list and the unit as they were.
#include "tests/pages/params/change_parameter_app_fixture.h"

#include "tests/sim/fault.h"

#include <algorithm>

namespace {

struct FamilyCase {
    const char *family;
    sim::UnitModel (*unit)();
    int level;
    bool vut;
    // A setting the level may change with the slider, the value it is moved to and the bytes
    // that carry it on the wire.
    int number;
    int value;
    const char *write;
    // A second listed setting, left as it is.
    int other;
    friend void PrintTo(const FamilyCase &c, std::ostream *os) { *os << c.family; }
};

class ChangeParameterFamilyApp : public params_app_testing::ChangeParameterLoginApp,
                                 public ::testing::WithParamInterface<FamilyCase> {
protected:
    ChangeParameterFamilyApp()
        : ChangeParameterLoginApp(GetParam().unit(), GetParam().level, GetParam().vut)
    {
    }

    // Logs in, lists the setting and the other one, and notes what they and the boxes show.
    void ListBoth()
    {
        const FamilyCase &c = GetParam();
        ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
        ASSERT_TRUE(Add(c.number));
        ASSERT_TRUE(Add(c.other));
        before = Cell(c.number, CPageChangeParameter::ColumnActual);
        otherValue = Cell(c.other, CPageChangeParameter::ColumnActual);
        boxes = m_h->boxes().size();
    }

    QString before;
    QString otherValue;
    qsizetype boxes = 0;
};

TEST_P(ChangeParameterFamilyApp, ASliderChangeIsWrittenReadBackAndShownOnceConfirmed)
{
    const FamilyCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ListBoth());
    ASSERT_TRUE(Slide(c.number, c.value));
    const QString requested = Cell(c.number, CPageChangeParameter::ColumnRequested);
    m_h->simulator()->clearTranscript();

    // Cancelled in the confirmation: nothing goes out and the change waits to be saved.
    m_modal = [](CChildDialog &) { return IDCANCEL; };
    Page()->OnBnClickedCbtnSave();
    m_h->settle();
    m_modal = {};
    EXPECT_TRUE(WireOf(c.number).empty()) << ::testing::PrintToString(WireOf(c.number));
    EXPECT_EQ(State(c.number), CPageChangeParameter::ChangedBefore);
    EXPECT_EQ(Cell(c.number, CPageChangeParameter::ColumnActual), before);

    Page()->OnBnClickedCbtnSave();

    ASSERT_TRUE(m_h->waitFor([&] { return State(c.number) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    const std::vector<std::string> wire = WireOf(c.number);
    const auto write = std::find(wire.begin(), wire.end(), std::string(c.write));
    ASSERT_NE(write, wire.end()) << ::testing::PrintToString(wire);
    EXPECT_NE(std::find(write, wire.end(), "read " + std::to_string(c.number) + "[0]"), wire.end())
        << "the value is read back after the write: " << ::testing::PrintToString(wire);
    const std::vector<std::string> other = WireOf(c.other);
    EXPECT_TRUE(std::none_of(other.begin(), other.end(), [](const std::string &call) { return call.starts_with("write"); }))
        << "the unchanged value is not written";

    ASSERT_TRUE(m_h->waitFor([&] { return Free(); })) << m_h->logText().toStdString();
    EXPECT_EQ(State(c.number), CPageChangeParameter::Written);
    EXPECT_NE(requested, before);
    EXPECT_EQ(Cell(c.number, CPageChangeParameter::ColumnActual), requested);
    EXPECT_EQ(Cell(c.number, CPageChangeParameter::ColumnRequested), requested);
    EXPECT_EQ(Cell(c.other, CPageChangeParameter::ColumnActual), otherValue);
    EXPECT_FALSE(app_testing::AppHarness::control(Page(), CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_EQ(m_h->boxes().size(), boxes) << m_h->boxes().join(u'|').toStdString();
}

TEST_P(ChangeParameterFamilyApp, AWriteTheUnitRefusesIsMarkedFailedAndNothingElseIsLost)
{
    const FamilyCase &c = GetParam();
    ASSERT_NO_FATAL_FAILURE(ListBoth());
    const sim::Bytes held = m_h->simulator()->unit().value(c.number, 0);
    ASSERT_TRUE(Slide(c.number, c.value));
    m_h->simulator()->addFault(sim::namedFault("refused-error-bit")->onParameter(c.number).on(sim::code::WriteParam).always());
    Page()->OnBnClickedCbtnSave();

    ASSERT_TRUE(m_h->waitFor([&] { return State(c.number) == CPageChangeParameter::Failed; }))
        << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return Free(); })) << m_h->logText().toStdString();
    EXPECT_GT(m_h->boxes().size(), boxes) << "the failure is shown";
    EXPECT_EQ(m_h->simulator()->unit().value(c.number, 0), held);
    EXPECT_EQ(Cell(c.number, CPageChangeParameter::ColumnActual), before);
    EXPECT_EQ(Cell(c.other, CPageChangeParameter::ColumnActual), otherValue);
    EXPECT_TRUE(Page()->Tree()->isEnabled());

    // Once the unit takes it, the value is saved.
    m_h->simulator()->clearFaults();
    ASSERT_TRUE(Slide(c.number, c.value));
    Page()->OnBnClickedCbtnSave();
    ASSERT_TRUE(m_h->waitFor([&] { return State(c.number) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    EXPECT_NE(m_h->simulator()->unit().value(c.number, 0), held);
}

class Qen78LoginApp : public params_app_testing::ChangeParameterLoginApp {
protected:
    Qen78LoginApp()
        : ChangeParameterLoginApp(sim::qen78Unit(), 2, false)
    {
    }
};

// The unit takes the write but keeps its old value: the row is marked failed and shows what the
// unit holds, and the other change of the save is not lost.
TEST_F(Qen78LoginApp, AValueTheUnitDoesNotKeepIsMarkedFailedAndTheOtherChangeIsNotLost)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    ASSERT_TRUE(Add(283));
    ASSERT_TRUE(Add(280));
    ASSERT_TRUE(Slide(283, 700));
    ASSERT_TRUE(Slide(280, 100));
    m_h->simulator()->withUnit([](sim::UnitModel &u) { u.parameter(283).guard = sim::Guard::Confirmation; });
    Page()->OnBnClickedCbtnSave();
    ASSERT_TRUE(m_h->waitFor([&] { return State(283) == CPageChangeParameter::Failed; }))
        << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return Free(); })) << m_h->logText().toStdString();
    EXPECT_EQ(State(283), CPageChangeParameter::Failed);
    EXPECT_EQ(m_h->simulator()->unit().value(283, 0), (sim::Bytes{0x10, 0x00}));
    EXPECT_EQ(Cell(283, CPageChangeParameter::ColumnActual), QStringLiteral("16"));
    // The device's error ends the save: the other change waits, unwritten, to be saved again.
    EXPECT_EQ(State(280), CPageChangeParameter::ChangedBefore);
    EXPECT_EQ(Page()->GetParamInfo(Row(280), Page()->List())->nFirstValue, 100);
    EXPECT_EQ(m_h->simulator()->unit().value(280, 0), (sim::Bytes{0x01, 0x2C}));
    EXPECT_GE(Page()->FindChangedRow(), 0) << "closing asks about it";
}

INSTANTIATE_TEST_SUITE_P(
    Families, ChangeParameterFamilyApp,
    ::testing::Values(FamilyCase{"Qen78", sim::qen78Unit, 2, false, 283, 500, "write 283[0] F4 01", 280},
                      FamilyCase{"Qen", sim::qenUnit, 3, false, 280, 70, "write 280[0] 46", 101},
                      FamilyCase{"Vut", [] { return sim::vutUnit(); }, 2, true, 912, 600, "write 912[0] 58 02", 902}),
    [](const auto &info) { return std::string(info.param.family); });

} // namespace
