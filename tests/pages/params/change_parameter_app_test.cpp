// The change-parameter page in the whole program against the simulated Qen78 unit: the tree
// the frame's parameter tree fills, a value changed and saved through the frame with the keyed
// write and read-back on the wire, and the page's list on paper.
#include "pages/params/page_change_parameter.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/pages/params/change_parameter_app_fixture.h"
#include "tests/reports/pdf_pages.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/tree_ctrl_in.h"

#include <QPrinter>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Starts the whole program against the simulated Qen78 unit, with the login answered online at
// level 2. The frame's printing goes through this fixture's own print service, so a test can send
// a page to a PDF file.
class ChangeParameterApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options;
        options.unit = sim::qen78Unit();
        // Each run is named after the current test, so every test gets a run of its own.
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // m_printing is declared before m_h, so it already exists when the frame is handed its
        // address. Its own lambda still checks m_h for null because it may be called before m_h is
        // set.
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        options.login = [](app_testing::LoginDlgDouble &login) {
            login.online = true;
            login.level = 2;
        };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        // No test step begins before the login dialog exists, since Connect goes on from the state
        // that start-up leaves.
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        // Every modal child dialog now returns IDOK at once, so the save's confirmation passes
        // without a user. The hook is static, so TearDown clears it and the print dialog hook.
        CChildDialog::SetModalHook([](CChildDialog &) { return IDOK; });
    }
    void TearDown() override
    {
        CChildDialog::SetModalHook({});
        CPrintView::SetPrintDialogHook({});
    }

    // The unit online as the start-up leaves it, its parameter tree read: the frame fills the
    // pages' trees when the device's parameter tree is built.
    bool Connect()
    {
        CAutomatQen78 *unit = app_testing::ConnectQen78(*m_h, m_parent);
        // Reading the device's tree is not enough on its own. The frame fills the page's tree
        // afterwards, so the wait lasts until its first top-level item has children.
        return unit && unit->GetParamTree(m_h->frame().handle())
            && m_h->waitFor([&] {
                   // Page() is null until the dialog sheet holds the page.
                   const QTreeWidgetItem *root = Page() ? Page()->Tree()->topLevelItem(0) : nullptr;
                   return root && root->childCount() > 0;
               });
    }
    CPageChangeParameter *Page() { return m_h->frame().DialogSheet()->PageAs<CPageChangeParameter>(1); }
    int Row(int number) { return Page()->FindListRow(number, 0, Page()->List()); }
    bool Add(int number) { return params_app_testing::AddToList(*m_h, Page(), number); }
    // Keeps the simulator's logged calls that contain part anywhere. For example, "write 280["
    // matches a write to any element of parameter 280.
    std::vector<std::string> Wire(const std::string &part)
    {
        std::vector<std::string> calls;
        for (const std::string &call : m_h->simulator()->callLog())
            if (call.find(part) != std::string::npos)
                calls.push_back(call);
        return calls;
    }

    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
};

TEST_F(ChangeParameterApp, AChangedValueIsSavedThroughTheFrameAndPrinted)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    m_h->frame().DialogSheet()->Sheet()->SetCurFocus(1);
    ASSERT_EQ(m_h->frame().DialogSheet()->Sheet()->GetActiveIndex(), 1);
    ASSERT_TRUE(m_h->waitFor([&] { return Page()->isVisible(); }));
    ASSERT_TRUE(Add(283));
    ASSERT_TRUE(Add(280));
    CPageChangeParameter *page = Page();
    // The row of 283 is picked and the slider's 500 is pushed into its cell. The transcript is
    // cleared afterwards, so the log holds only the save.
    page->List()->selectRow(Row(283));
    page->SelectRow(0);
    page->Slider()->SetValue(500);
    page->UpdateCellFromSlider();
    m_h->simulator()->clearTranscript();
    page->OnBnClickedCbtnSave();
    // The requested cell's base state reaches Written only after the save's calls on the wire are
    // done.
    ASSERT_TRUE(m_h->waitFor([&] {
        return CPropPage::GetBaseState(page->GetCellState(Row(283), CPageChangeParameter::ColumnRequested))
            == CPageChangeParameter::Written;
    })) << m_h->logText().toStdString();
    // The write goes out between the keys and is read back; the unchanged value is not written.
    const std::vector<std::string> wire = m_h->simulator()->callLog();
    // 500 is 0x01F4 and goes out low byte first, as F4 01. The call just before it must be the key
    // write to 83, and the last call must be the read-back of 283.
    const auto write = std::find(wire.begin(), wire.end(), "write 283[0] F4 01");
    ASSERT_NE(write, wire.end());
    EXPECT_EQ(*(write - 1), "write 83[0] 3C");
    EXPECT_EQ(wire.back(), "read 283[0]");
    // 280 is listed but unchanged, so no element of it may be written.
    EXPECT_TRUE(Wire("write 280[").empty());
    EXPECT_EQ(m_h->simulator()->unit().value(283, 0), (sim::Bytes{0xF4, 0x01}));
    EXPECT_EQ(page->List()->GetItemText(Row(283), CPageChangeParameter::ColumnActual).trimmed(), QStringLiteral("500"));

    const QString pdf = m_h->sandbox().root() + QStringLiteral("/parameters.pdf");
    // Stands in for the print dialog: it points the printer at the PDF in the sandbox and returns
    // true, as if the user had accepted.
    CPrintView::SetPrintDialogHook([pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_EQ(pages.count, 1) << pages.error.toStdString();
    // Page 0 must show the heading and column title first, then 283's row with its new 500 before
    // 280's row.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Parameters"), QStringLiteral("Act. value"), QStringLiteral("283:"),
                                  QStringLiteral("500"), QStringLiteral("280:")}))
        << pages.texts[0].toStdString();
}

} // namespace
