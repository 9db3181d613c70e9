// The change-parameter page in the whole program against the simulated Qen unit, logged in
// through the program's own login dialog: a save writes with the keys and reads back, then the
// unit's pages are read again and the end of that read reaches the page through the frame.
#include "pages/params/page_change_parameter.h"
#include "tests/app/harness/app_harness.h"

#include "app/dialog_sheet.h"
#include "app/login_dlg.h"
#include "app/main_frame.h"
#include "ui/wait_for_end.h"
#include "foundation/message_box_style.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/fault.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"

#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

namespace {

class ChangeParameterQenApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options;
        options.unit = sim::qenUnit();
        options.realLogin = true;
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return Login() && Login()->isVisible(); }));
    }

    CLoginDlg *Login() { return m_h->realLoginDialog(); }
    CMainFrame &Frame() { return m_h->frame(); }
    CPageChangeParameter *Page() { return Frame().DialogSheet()->PageAs<CPageChangeParameter>(1); }
    int Row(int number, int index = 0) { return Page()->FindListRow(number, index, Page()->List()); }
    int State(int row) { return CPropPage::GetBaseState(Page()->GetCellState(row, CPageChangeParameter::ColumnRequested)); }

    // The user logs in at level 3 as the start-up dialog asks, the page is shown with its tree.
    bool Connect()
    {
        const int level = 3;
        auto *users = Login()->findChild<QComboBox *>(QString::number(CLoginDlg::IDC_USER));
        const int index = users->findData(level);
        users->setCurrentIndex(index);
        emit users->activated(index);
        Login()->findChild<QLineEdit *>(QString::number(CLoginDlg::IDC_PASSWORD))
            ->setText(QString::fromStdString(sim::fixtureSecrets().passwords.at(level)));
        m_h->click(Login(), IDOK);
        if (!m_h->waitFor([&] { return m_h->logContains(QStringLiteral("Startup process ended.")) && Frame().m_bDataReady; }))
            return false;
        Frame().DialogSheet()->Sheet()->SetCurFocus(CPageChangeParameter::PageIndex);
        return m_h->waitFor([&] {
            const QTreeWidgetItem *root = Page()->Tree()->topLevelItem(0);
            return Page()->isVisible() && root && root->childCount() > 0 && !Page()->IsReading();
        });
    }
    bool Add(int number, int index = 0)
    {
        CPageChangeParameter *page = Page();
        QTreeWidgetItem *item = page->Tree()->FindItem(number, index);
        if (!item)
            return false;
        page->Tree()->setCurrentItem(item);
        page->OnBnClickedBtAdd();
        return m_h->waitFor([&] { return Row(number, index) >= 0 && !page->IsReading(); });
    }
    // The frame's busy indicator is up.
    bool Busy() { return Frame().WaitDlg() && Frame().WaitDlg()->isVisible(); }
    QString Cell(int number, int column) { return Page()->List()->GetItemText(Row(number), column).trimmed(); }
    // The user picks the parameter and moves the slider to the value.
    bool Change(int number, int value)
    {
        if (!Add(number))
            return false;
        CPageChangeParameter *page = Page();
        page->List()->selectRow(Row(number));
        page->SelectRow(0);
        if (!page->Slider()->isEnabled())
            return false;
        page->Slider()->SetValue(value);
        page->UpdateCellFromSlider();
        m_h->simulator()->clearTranscript();
        return State(Row(number)) == CPageChangeParameter::Changed;
    }
    std::unique_ptr<app_testing::AppHarness> m_h;
};

TEST_F(ChangeParameterQenApp, ASavedValueIsReadBackAndThePageIsFreeAfterThePagesAreReadAgain)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    ASSERT_TRUE(Change(280, 70));
    Page()->OnBnClickedCbtnSave();

    ASSERT_TRUE(m_h->waitFor([&] { return State(Row(280)) == CPageChangeParameter::Written; }))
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
    EXPECT_EQ(State(Row(280)), CPageChangeParameter::Written);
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

    ASSERT_TRUE(m_h->waitFor([&] { return State(Row(280)) == CPageChangeParameter::Written; }))
        << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return !Busy() && !Frame().m_bLocked && Page()->Tree()->isEnabled(); }))
        << m_h->logText().toStdString();
    EXPECT_EQ(State(Row(280)), CPageChangeParameter::Written) << "the write itself stands";
    EXPECT_EQ(m_h->simulator()->unit().value(280, 0), (sim::Bytes{0x46}));
}

} // namespace
