// The trending page in the whole program against the simulated Qen78 and Vut units with a test
// clock: parameters chosen from the tree the frame fills, a trend run on the chart and to a
// record file through the frame's stream and the bus probe, the unload beside the record, the
// record loaded again offline with the same values, a profile saved and loaded, the chart
// printed, and on a Vut unit the operation mode read when the page is shown, the periodic
// password's step while a trend runs and a stepped load drawn and recorded at its stage.
#include "pages/monitoring/page_status.h"
#include "pages/monitoring/page_trending.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/pages/monitoring/vut_app_fixture.h"
#include "tests/reports/pdf_pages.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/qen/automat_qen78.h"
#include "pages/common/page_frame.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "tests/app/harness/login_dialog_double.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/tree_ctrl_in.h"
#include "ui/tool_bar_torva.h"
#include "ui/trend.h"
#include "tests/sim/fault.h"

#include <QCheckBox>
#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPrinter>

#include <gtest/gtest.h>

#include <vector>

namespace {

class TrendingApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options = app_testing::Qen78OnlineOptions(
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        options.configure = [this](tAppEnvironment &environment) { environment.frame.printService = &m_printing; };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        CPageTrending::SetClock([this] { return m_now; });
        CPageTrending::SetFileChooser([this](CPageTrending &, int mode, const QString &path) {
            m_asked.emplace_back(mode, path);
            return m_choice;
        });
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        CChildDialog::SetModalHook([](CChildDialog &) { return IDOK; });
    }
    void TearDown() override
    {
        CChildDialog::SetModalHook({});
        CPrintView::SetPrintDialogHook({});
        CPageTrending::SetFileChooser({});
        CPageTrending::SetClock({});
    }

    bool Connect()
    {
        m_unit = app_testing::ConnectQen78(*m_h, m_parent);
        if (!m_unit || !m_unit->GetParamTree(m_h->frame().handle()))
            return false;
        m_h->frame().DialogSheet()->Sheet()->SetCurFocus(CPageTrending::PageIndex);
        return m_h->waitFor([&] { return Page()->isVisible() && Page()->Tree()->FindItem(282, 0) != nullptr; });
    }
    CPageTrending *Page() { return m_h->frame().DialogSheet()->PageAs<CPageTrending>(CPageTrending::PageIndex); }
    bool Add(int number, int rowsAfter)
    {
        CPageTrending *page = Page();
        QTreeWidgetItem *item = page->Tree()->FindItem(number, 0);
        if (!item)
            return false;
        page->Tree()->setCurrentItem(item);
        page->OnBnClickedButtonAdd();
        return m_h->waitFor([&] { return page->List()->rowCount() == rowsAfter; });
    }
    std::size_t Points(int curve) { return Page()->Chart()->CurvePoints(curve).Size(); }
    QString File(const QString &relative) { return m_h->sandbox().workDir() + u'/' + relative; }

    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    CAutomatQen78 *m_unit = nullptr;
    double m_now = 1'800'000'000.0;
    CPageTrending::tFileChoice m_choice;
    std::vector<std::pair<int, QString>> m_asked;
};

TEST_F(TrendingApp, ARecordedTrendRunIsLoadedAgainOfflineWithTheSameValues)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    CPageTrending *page = Page();
    ASSERT_TRUE(Add(282, 1));
    ASSERT_TRUE(Add(283, 2));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("acceptance"));
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    // The probe answers, the stream starts, the frame's trend indicator is on.
    ASSERT_TRUE(m_h->waitFor([&] { return Points(1) >= 4 && Points(2) >= 4; }))
        << m_h->boxes().join(u'|').toStdString() << page->IsTrendRunning() << page->IsProbing();
    EXPECT_TRUE(page->IsTrendRunning());
    EXPECT_TRUE(ProgramPageFrame().IsTrendRunning());
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    ASSERT_TRUE(m_h->waitFor([&] { return !page->IsProbing() && !page->IsTrendRunning() && !page->IsUnloadRunning(); }))
        << m_h->logText().toStdString();
    const std::size_t drawn = Points(1);

    const QString record = File(QStringLiteral("tn/acceptance.dtd"));
    const QString unload = File(QStringLiteral("tn/acceptance.unl"));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << record.toStdString();
    const QByteArray text = file.readAll();
    EXPECT_TRUE(text.contains("\tTime\t282:\t283:\t")) << text.toStdString();
    EXPECT_TRUE(text.contains("End date: ")) << text.toStdString();
    EXPECT_GE(static_cast<std::size_t>(text.count("\r\n\t20")), drawn - 1) << "a data line per packet";
    QFile unloadFile(unload);
    ASSERT_TRUE(unloadFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unloadFile.readAll().contains("<AutomatName>"));

    std::vector<double> values;
    const CTrendPoints &points = page->Chart()->CurvePoints(1);
    for (std::size_t i = 0; i < points.Size(); ++i)
        values.push_back(points.Y(i));

    // The chart on paper.
    const QString pdf = m_h->sandbox().root() + QStringLiteral("/trend.pdf");
    CPrintView::SetPrintDialogHook([pdf](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    });
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const reports_testing::PdfPages pages = reports_testing::PdfPages::Read(pdf);
    ASSERT_EQ(pages.count, 1) << pages.error.toStdString();
    // The page's title over the chart with its referential axis.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Trending"), QStringLiteral("100"), QStringLiteral("90")}))
        << pages.texts[0].toStdString();

    // Offline: the page's record command loads the file; the offline start-up then hands the
    // pages the device's tree again.
    m_h->loginDialog()->online = false;
    page->OnBnClickedButtonRemoveAll();
    m_choice = {QStringLiteral("tn/acceptance.dtd"), QStringLiteral("tn/acceptance.unl")};
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_RECORD_LOAD));
    ASSERT_FALSE(m_asked.empty());
    EXPECT_EQ(m_asked.back().first, 1) << "record mode";
    page->ClearParamLists();
    ASSERT_TRUE(m_unit->GetParamTree(m_h->frame().handle()));
    ASSERT_TRUE(m_h->waitFor([&] { return page->List()->rowCount() == 2 && page->NameTexts().isEmpty(); }))
        << m_h->logText().toStdString();
    ASSERT_EQ(Points(1), values.size());
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_DOUBLE_EQ(page->Chart()->CurvePoints(1).Y(i), values[i]) << i;
    EXPECT_FALSE(page->FromEdit()->text().isEmpty());

}

TEST_F(TrendingApp, AProfileIsSavedAndLoadedThroughThePage)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    CPageTrending *page = Page();
    ASSERT_TRUE(Add(283, 1));
    page->ProfileNameEdit()->setText(QStringLiteral("service"));
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_PROFILE_SAVE));
    EXPECT_TRUE(QFileInfo::exists(File(QStringLiteral("tn/service.ptd"))));
    page->OnBnClickedButtonRemoveAll();
    m_choice = {QStringLiteral("tn/service.ptd"), QString()};
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_PROFILE_LOAD));
    EXPECT_EQ(m_asked.back().first, 0) << "profile mode";
    ASSERT_TRUE(m_h->waitFor([&] { return page->List()->rowCount() == 1 && page->Tree()->CollectedCount() == 0; }));
    EXPECT_TRUE(page->List()->GetItemText(0, CPageTrending::ColName).startsWith(QStringLiteral("283:")));
}

TEST_F(TrendingApp, AnUnloadTheUnitGivesUpBesideTheRecordFreesTheProgram)
{
    ASSERT_TRUE(Connect()) << m_h->logText().toStdString();
    CPageTrending *page = Page();
    ASSERT_TRUE(Add(282, 1));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("given-up"));
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    ASSERT_TRUE(m_h->waitFor([&] { return Points(1) >= 2; })) << m_h->boxes().join(u'|').toStdString();
    // The unit refuses the memory reads of the unload.
    m_h->simulator()->addFault(sim::namedFault("refused")->on(sim::code::ReadEeprom).always());
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    ASSERT_TRUE(m_h->waitFor([&] { return !page->IsProbing() && !page->IsTrendRunning() && !page->IsUnloadRunning(); }))
        << m_h->logText().toStdString();

    EXPECT_FALSE(m_h->boxes().filter(QStringLiteral("The device data could not be unloaded: ")).isEmpty())
        << m_h->boxes().join(u'|').toStdString();
    EXPECT_FALSE(m_h->frame().m_bLinkActivity) << "backup, restore and closing are free again";
    EXPECT_FALSE(m_h->frame().m_bLocked) << "the tabs are free again";
    QAction *login = nullptr;
    for (QAction *action : m_h->frame().menuBar()->findChildren<QAction *>())
        if (CToolBarTorva::CommandId(action) == cmd::Login)
            login = action;
    ASSERT_NE(login, nullptr);
    EXPECT_TRUE(login->isEnabled());
    EXPECT_TRUE(app_testing::AppHarness::control(page, CPageTrending::IDC_START)->isEnabled());
    QFile record(File(QStringLiteral("tn/given-up.dtd")));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    EXPECT_TRUE(record.readAll().contains("End date: ")) << "the record stays";
}

using TrendingVutApp = monitoring_testing::VutApp;

TEST_F(TrendingVutApp, ShowingThePageReadsTheOperationModeWhileTheTabsAreLocked)
{
    ShowTab(CPageTrending::PageIndex);
    ASSERT_TRUE(Page()->isVisible());
    EXPECT_TRUE(m_h->frame().m_bLocked) << "no other tab until the mode is read";
    EXPECT_TRUE(m_h->frame().WaitDlg()->isVisible());
    auto *text = qobject_cast<QLabel *>(app_testing::AppHarness::control(m_h->frame().WaitDlg(),
                                                                         CWaitForEnd::IDC_WAIT_TEXT));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("reading operation mode ..."));

    ASSERT_TRUE(Settled()) << m_h->logText().toStdString();
    // Both fuels' operation modes came from the unit; the first fuel runs in one stage.
    EXPECT_TRUE(Called("read 932[0]"));
    EXPECT_TRUE(Called("read 933[0]"));
    EXPECT_EQ(m_unit->Status().GetValue(CAutomatStatus::CurveTypeFuel0), 1);
    EXPECT_TRUE(Page()->Tree()->isEnabled());
    EXPECT_EQ(m_h->frame().DialogSheet()->Sheet()->GetActiveIndex(), CPageTrending::PageIndex);
}

// The page never keeps the tabs: an operation mode the unit refuses or never answers still lets
// the user go on.
class TrendingVutFault : public TrendingVutApp, public ::testing::WithParamInterface<const char *> {};

TEST_P(TrendingVutFault, AnOperationModeReadThatFailsFreesTheTabsAgain)
{
    m_h->simulator()->addFault(sim::namedFault(GetParam())->onParameter(933).always());
    ShowTab(CPageTrending::PageIndex);
    ASSERT_TRUE(Page()->isVisible());
    EXPECT_TRUE(Settled()) << m_h->logText().toStdString();
    EXPECT_TRUE(Called("read 933[0]"));
}

INSTANTIATE_TEST_SUITE_P(Faults, TrendingVutFault, ::testing::Values("refused", "silence"),
                         [](const auto &info) { return std::string(info.param); });

TEST_F(TrendingVutApp, AStepLoadIsDrawnAndRecordedAtItsStageAndThePasswordStepsWithTheRun)
{
    ShowTab(CPageTrending::PageIndex);
    ASSERT_TRUE(Settled());
    CPageTrending *page = Page();
    const int level = PasswordLevel();
    ASSERT_TRUE(Add(kLoad, 1));
    ASSERT_TRUE(Add(kOther, 2));
    page->RecordToFileBox()->setChecked(true);
    page->RecordNameEdit()->setText(QStringLiteral("vut"));
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    ASSERT_TRUE(m_h->waitFor([&] { return Points(1) >= 3 && Points(2) >= 3; }))
        << m_h->boxes().join(u'|').toStdString() << m_h->logText().toStdString();
    // The first stage of one is drawn at half the load, though 10002 lies above the maximum.
    const CTrendPoints &load = page->Chart()->CurvePoints(1);
    for (std::size_t i = 0; i < load.Size(); ++i)
        EXPECT_EQ(load.Y(i), 50.0) << i;

    // Leaving the page takes the password's step back, coming back while the trend runs takes
    // it again.
    ShowTab(CPageStatus::PageIndex);
    ASSERT_FALSE(page->isVisible());
    EXPECT_EQ(PasswordLevel(), level);
    // The status page holds the tabs while it reads.
    ASSERT_TRUE(Settled());
    ShowTab(CPageTrending::PageIndex);
    ASSERT_TRUE(page->isVisible());
    ASSERT_TRUE(Settled());
    EXPECT_EQ(PasswordLevel(), level - 1);
    ASSERT_TRUE(page->IsTrendRunning());
    ASSERT_TRUE(m_h->click(page, CPageTrending::IDC_START));
    ASSERT_TRUE(m_h->waitFor([&] { return !page->IsProbing() && !page->IsTrendRunning() && !page->IsUnloadRunning(); }))
        << m_h->logText().toStdString();

    // The record holds the stage's level, not a value cut to the maximum.
    QFile record(m_h->sandbox().workDir() + QStringLiteral("/tn/vut.dtd"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray text = record.readAll();
    const QList<QByteArray> lines = text.mid(text.indexOf('\v') + 1, text.indexOf("End date:") - text.indexOf('\v') - 1)
                                        .trimmed()
                                        .split('\n');
    int values = 0;
    // Lines of the packets the unit was not ready for are gaps ("M") and hold no value.
    for (const QByteArray &line : lines) {
        if (line.trimmed().endsWith('M'))
            continue;
        ++values;
        EXPECT_EQ(line.split('\t').value(2), QByteArray("50")) << text.toStdString();
    }
    EXPECT_GE(values, 3) << text.toStdString();
    QFile unload(m_h->sandbox().workDir() + QStringLiteral("/tn/vut.unl"));
    ASSERT_TRUE(unload.open(QIODevice::ReadOnly));
    EXPECT_TRUE(unload.readAll().contains("<AutomatName>"));
}

} // namespace
