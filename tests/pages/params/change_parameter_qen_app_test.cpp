// The change-parameter page in the whole program against the simulated Qen unit, logged in
// through the program's own login dialog: a save writes with the keys and reads back, then the
// unit's pages are read again and the end of that read reaches the page through the frame.
#include "tests/pages/params/change_parameter_app_fixture.h"

#include "tests/sim/fault.h"

#include <algorithm>
#include <iterator>

namespace {

class ChangeParameterQenApp : public params_app_testing::ChangeParameterLoginApp {
protected:
    ChangeParameterQenApp()
        : ChangeParameterLoginApp(sim::qenUnit(), 3, false)
    {
    }

    // The user picks the parameter and moves the slider to the value.
    bool Change(int number, int value)
    {
        if (!Add(number) || !Slide(number, value))
            return false;
        m_h->simulator()->clearTranscript();
        return true;
    }
};

TEST_F(ChangeParameterQenApp, ASavedValueIsReadBackAndThePageIsFreeAfterThePagesAreReadAgain)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    ASSERT_TRUE(Change(280, 70));
    Page()->OnBnClickedCbtnSave();

    ASSERT_TRUE(m_h->waitFor([&] { return State(280) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    // The value goes out as the one byte the unit holds, inside the key sequence, and is read
    // back (the unit's own memory reads of the write left aside).
    const std::vector<std::string> wire = m_h->simulator()->callLog();
    std::vector<std::string> order;
    std::copy_if(std::find(wire.begin(), wire.end(), "write 83[0] 5A"), wire.end(), std::back_inserter(order),
                 [](const std::string &call) {
                     return call.starts_with("write 83[") || call.starts_with("write 280[") || call == "read 280[0]";
                 });
    EXPECT_EQ(order, (std::vector<std::string>{"write 83[0] 5A", "write 83[0] A5", "write 83[0] 3C", "write 280[0] 46",
                                               "write 83[0] C3", "write 83[0] 69", "write 83[0] 96", "read 280[0]"}))
        << ::testing::PrintToString(wire);
    EXPECT_EQ(m_h->simulator()->unit().value(280, 0), (sim::Bytes{0x46}));

    // The pages are read again after the read-back; their end reaches the page through the login
    // dialog and the frame, and the page puts its busy text away and is free again.
    ASSERT_TRUE(m_h->waitFor([&] { return !Busy() && !Frame().m_bLocked; })) << m_h->logText().toStdString();
    const std::vector<std::string> after = m_h->simulator()->callLog();
    const auto readBack = std::find(after.begin(), after.end(), "read 280[0]");
    ASSERT_NE(readBack, after.end());
    EXPECT_NE(std::find_if(readBack, after.end(), [](const std::string &call) { return call.starts_with("read-eeprom"); }),
              after.end())
        << "the unit's pages are read again after the save: " << ::testing::PrintToString(after);
    CPageChangeParameter *page = Page();
    EXPECT_TRUE(page->Tree()->isEnabled());
    EXPECT_FALSE(app_testing::AppHarness::control(page, CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_EQ(page->PendingWrites(), 0);
    EXPECT_EQ(State(280), CPageChangeParameter::Written);
    EXPECT_EQ(Cell(280, CPageChangeParameter::ColumnActual), Cell(280, CPageChangeParameter::ColumnRequested));
}

TEST_F(ChangeParameterQenApp, APageReadThatFailsAfterTheSaveLeavesThePageFree)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    ASSERT_TRUE(Change(280, 70));
    // Every memory read of the unit fails from now on: the reading of the pages breaks off.
    sim::Fault fault;
    fault.name = "memory";
    fault.effects = {sim::Effect::Refuse};
    m_h->simulator()->addFault(fault.on(sim::code::ReadEeprom).always());
    Page()->OnBnClickedCbtnSave();

    ASSERT_TRUE(m_h->waitFor([&] { return State(280) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return !Busy() && !Frame().m_bLocked && Page()->Tree()->isEnabled(); }))
        << m_h->logText().toStdString();
    EXPECT_EQ(State(280), CPageChangeParameter::Written) << "the write itself stands";
    EXPECT_EQ(m_h->simulator()->unit().value(280, 0), (sim::Bytes{0x46}));
}

} // namespace
