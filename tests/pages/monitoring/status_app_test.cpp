// The status page in the whole program against the simulated Qen78 unit: its rows built from
// the unit's status description lines, read from the unit while shown and printed.
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "foundation/message_box_style.h"
#include "pages/monitoring/fast_data_dlg.h"
#include "pages/monitoring/page_status.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/reports/pdf_pages.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/child_property_sheet.h"
#include "ui/list_ctrl_cb.h"
#include "ui/param_value_text.h"

#include <QCheckBox>
#include <QPrinter>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;
using namespace status_rows;

// Starts the whole program against the simulated unit, logged in online at level 2, with printing
// routed to m_printing and every modal dialog passed to m_modal, or cancelled when m_modal is
// empty. SetUp waits until the login dialog exists before any test goes on.
class StatusApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options;
        options.unit = sim::qen78Unit();
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.login = [](app_testing::LoginDlgDouble &login) {
            login.online = true;
            login.level = 2;
        };
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        options.modal = [this](CChildDialog &dialog) { return m_modal ? m_modal(dialog) : IDCANCEL; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
    }

    // The print hook in the printing test captures that test's PDF path by reference, so it is
    // cleared before the next test runs.
    void TearDown() override { CPrintView::SetPrintDialogHook({}); }

    // The unit online, the pages told of it and the status page shown.
    CPageStatus *showStatus()
    {
        // Returns nullptr at any failed step, so tests can print the log when they fail.
        m_unit = app_testing::ConnectQen78(*m_h, m_parent);
        if (!m_unit)
            return nullptr;
        // The start-up's tree read describes the status rows too.
        if (!m_unit->GetParamTree(m_parent.handle()))
            return nullptr;
        // The descriptions of the unit's family name the rows, as after the start-up.
        LoadTranslationTable(kParameterTable);
        // A short page period, so the tests see several read cycles within their timeouts.
        m_h->frame().Configuration()->SetStatusPagePeriod(200);
        CChildPropertySheet *sheet = m_h->frame().DialogSheet()->Sheet();
        // Tells the sheet's pages that the unit's state changed before the status page is brought
        // to front.
        platform::sendMessage(sheet->handle(), WM_UPDATESTATE, 0, 0);
        sheet->SetCurFocus(CPageStatus::PageIndex);
        // Focus can be refused, for example while the page is not available to the unit, and then
        // the test gets nullptr.
        if (sheet->GetActiveIndex() != CPageStatus::PageIndex)
            return nullptr;
        return m_h->frame().DialogSheet()->PageAs<CPageStatus>(CPageStatus::PageIndex);
    }

    // The value the unit holds, however long its read takes.
    std::optional<CStringB> held(int number, int index)
    {
        // Reads straight from the unit through its own receiver, apart from the page's reads, and
        // waits for the first reply.
        app_testing::ReplyCounter caller;
        if (!m_unit->GetParamValue(caller.handle(), WM_PARAMVALUE, number, ~number, index, ~index)
            || !m_h->waitFor([&] { return !caller.values.empty(); }))
            return std::nullopt;
        return caller.values.front().sValue;
    }

    int readsOf(int number) const
    {
        // Counts the log lines for reads of one parameter number, which is how the tests measure
        // the page's polling.
        return m_h->logText().count(QStringLiteral("GetParamValue() returned 1, nParNr=%1,").arg(number));
    }

    bool allShown(const CPageStatus &page) const
    {
        // Separator records (nRow < 0) have no row and are skipped; every other record must have a
        // non-empty value cell.
        for (const CParamStatus &record : page.Records()) {
            if (record.nRow >= 0 && page.StatusList(ListOf(record.sKeyword))->GetItemText(record.nRow, 1).isEmpty())
                return false;
        }
        return true;
    }

    // Reaches the frame through m_h, which is still null while this member is built before it, so
    // the lambda checks it.
    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    CAutomatQen78 *m_unit = nullptr;
    std::function<int(CChildDialog &)> m_modal;
};

TEST_F(StatusApp, TheUnitsRowsShowItsOwnValuesAndAreReadAgainAtThePeriod)
{
    CPageStatus *page = showStatus();
    ASSERT_NE(page, nullptr) << m_h->logText().toStdString();
    ASSERT_FALSE(page->Records().empty()) << "the rows come from the unit's status description lines";
    // Every record and bit fills one row, except separator records, which fill none; so records
    // plus bits equal the rows of all three lists plus the separators.
    ASSERT_EQ(page->Records().size() + page->Bits().size(),
              static_cast<std::size_t>(page->StatusList(StateList)->rowCount() + page->StatusList(InputList)->rowCount()
                                       + page->StatusList(OutputList)->rowCount())
                  + std::count_if(page->Records().begin(), page->Records().end(),
                                  [](const CParamStatus &r) { return r.nRow < 0; }))
        << "every row but a separator has its record or its bit";
    ASSERT_TRUE(m_h->waitFor([&] { return allShown(*page); }, 30s));
    m_h->visit(page, QStringLiteral("status"));
    QStringList names;
    for (int row = 0; row < page->StatusList(StateList)->rowCount(); ++row)
        names << page->StatusList(StateList)->GetItemText(row, 0);
    EXPECT_TRUE(names.contains(QStringLiteral("Status value: air position"))) << names.join(u'|').toStdString();

    // Bit rows and separators are skipped; each value row must match the text made from a fresh
    // read, both trimmed so padding does not matter.
    for (const CParamStatus &record : page->Records()) {
        if (record.nRow < 0 || record.sKind == KindBit)
            continue;
        const std::optional<CStringB> value = held(record.nParNr, record.nParIdx);
        ASSERT_TRUE(value) << record.nParNr;
        EXPECT_EQ(page->StatusList(ListOf(record.sKeyword))->GetItemText(record.nRow, 1).trimmed(),
                  ParamValueText(m_unit, record.nParNr, record.nParIdx, *value).trimmed())
            << record.nParNr << "[" << record.nParIdx << "]";
    }
    // Cycle after cycle while shown.
    const int first = page->Records().front().nParNr;
    const int before = readsOf(first);
    // Two more reads of the first record's parameter show that reading repeats at the period.
    EXPECT_TRUE(m_h->waitFor([&] { return readsOf(first) >= before + 2; }, 30s));
    // Hidden, it rests.
    m_h->frame().DialogSheet()->Sheet()->SetCurFocus(0);
    EXPECT_FALSE(page->IsShown());
}

TEST_F(StatusApp, ThePrintedPageHoldsTheThreeListsWithoutTheLampColumn)
{
    CPageStatus *page = showStatus();
    ASSERT_NE(page, nullptr) << m_h->logText().toStdString();
    ASSERT_TRUE(m_h->waitFor([&] { return allShown(*page); }, 30s));
    const QString pdf = m_h->sandbox().root() + QStringLiteral("/status.pdf");
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    // The lamp column's on-screen width, to check that printing gives it back.
    const int lampWidth = page->StatusList(StateList)->columnWidth(2);
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_GE(pages.count, 1) << pages.error.toStdString();
    QString all;
    for (const QString &text : pages.texts)
        all += text + u'\n';
    QStringList order;
    // For each non-empty list, its caption must appear in the PDF text before its first row's
    // name, and each pair after the one before.
    for (const List which : {StateList, InputList, OutputList}) {
        CListCtrlCB &list = *page->StatusList(which);
        if (list.rowCount() == 0)
            continue;
        order << page->ListCaption(which) << list.GetItemText(0, 0).trimmed();
    }
    qsizetype at = 0;
    for (const QString &part : order) {
        // Each search starts where the last match was, which checks the order as well as the
        // presence.
        at = all.indexOf(part, at);
        EXPECT_GE(at, 0) << part.toStdString() << "\n" << all.toStdString();
        if (at < 0)
            break;
    }
    EXPECT_FALSE(all.contains(QStringLiteral("Comment"))) << "the lamp column is left out";
    EXPECT_EQ(page->StatusList(StateList)->columnWidth(2), lampWidth) << "and shown again after";
}

TEST_F(StatusApp, TheFastDataDialogLogsTheUnitsFastBlocksWhileReceiving)
{
    m_unit = app_testing::ConnectQen78(*m_h, m_parent);
    ASSERT_NE(m_unit, nullptr) << m_h->logText().toStdString();
    // Periodic polling keeps the simulator busy, which the check after unticking relies on.
    ASSERT_EQ(m_unit->StartPeriodicData(m_parent.handle(), WM_PERIODICDATA, 1000), 0);
    bool ran = false;
    m_modal = [&](CChildDialog &dialog) {
        auto *fast = dynamic_cast<CFastDataDlg *>(&dialog);
        if (!fast)
            return IDCANCEL;
        ran = true;
        m_h->visit(fast, QStringLiteral("fast-data"));
        CListCtrlCB &list = *fast->DataList();
        EXPECT_TRUE(m_h->waitFor([&] { return list.rowCount() >= 2; }, 30s));
        // Uppercase hex in whole byte pairs, as the dialog writes a block.
        static const QRegularExpression hex(QStringLiteral("^([0-9A-F]{2})+$"));
        EXPECT_TRUE(hex.match(list.GetItemText(0, 1)).hasMatch()) << list.GetItemText(0, 1).toStdString();
        // Unticked, no further block arrives.
        fast->ReceiveBox()->click();
        const int rows = list.rowCount();
        // The unit goes on being polled; the dialog takes none of it.
        const std::size_t calls = m_h->simulator()->calls().size();
        // Six more simulator calls show that time passed with the unit still being polled.
        EXPECT_TRUE(m_h->waitFor([&] { return m_h->simulator()->calls().size() >= calls + 6; }, 30s));
        EXPECT_EQ(list.rowCount(), rows);
        return IDOK;
    };
    // The command opens the dialog modally, so the hook above runs before sendMessage returns.
    platform::sendMessage(m_h->frame().handle(), WM_COMMAND, cmd::FastData, 0);
    EXPECT_TRUE(ran) << "the command opens the dialog";
    // Closing the dialog leaves the unit with no window for its fast blocks.
    EXPECT_EQ(m_unit->m_pFastDataWnd, platform::WindowHandle::None) << "closed, the dialog takes no more blocks";
}

} // namespace
