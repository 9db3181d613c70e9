// The view's printing commands: what they hand to the print view, and when they refuse.
#include "tests/app/app_fixture.h"
#include "tests/app/automat_double.h"

#include "app/command_ids.h"
#include "app/dialog_sheet.h"
#include "app/print_service.h"
#include "app/torva_view.h"
#include "device/device_state.h"
#include "device/vut/automat_status.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

using app_testing::AppHarness;
using app_testing::AutomatDouble;

// Keeps every Print and Preview call in the order made, each with its own copy of the request, so
// a test can check both what the view handed over and whether it was a preview.
class PrintServiceDouble : public IPrintService {
public:
    struct Call {
        bool preview;
        tPrintRequest request;
    };
    std::vector<Call> calls;

    void Print(const tPrintRequest &request) override { calls.push_back({false, request}); }
    void Preview(const tPrintRequest &request) override { calls.push_back({true, request}); }
};

class PrintCommandsTest : public app_testing::AppFixture {
protected:
    // The print double and the description callback go into the environment before start(), so the
    // frame holds them from its first command on.
    void SetUp() override
    {
        AppHarness::Options options = optionsForThisTest();
        options.configure = [this](tAppEnvironment &environment) {
            environment.frame.printService = &m_printer;
            // Each time the view asks for a report description, this counts the ask, gives "yearly
            // check" and returns m_answer; a test can switch that to IDCANCEL between two
            // commands.
            environment.frame.reportDescription = [this](QString &description) {
                ++m_asked;
                description = QStringLiteral("yearly check");
                return m_answer;
            };
        };
        start(options);
    }

    // Sends WM_COMMAND to the frame's window with the command id as wParam, the same message a
    // menu choice sends.
    void command(platform::WParam id) { platform::sendMessage(frame().handle(), WM_COMMAND, id, 0); }
    CTorvaView &view() { return *frame().View(); }
    // A unit of the family online, every tab open.
    void connectOnline(std::uint8_t family)
    {
        frame().SetAutomat(std::make_unique<AutomatDouble>(family));
        platform::sendMessage(frame().handle(), WM_DEVICESTATE, family, device_state::SetFamily);
        h().loginDialog()->online = true;
        h().loginDialog()->level = 3;
        frame().Configuration()->SetDeviceType(family);
        frame().DialogSheet()->SetPageMode(0);
    }

    PrintServiceDouble m_printer;
    int m_asked = 0;
    // Starts as IDOK, so the description is accepted unless a test sets otherwise.
    int m_answer = IDOK;
};

// With no automat set, none of the three commands reaches the printer or asks for a description;
// together they show two not-connected boxes and log one error line.
TEST_F(PrintCommandsTest, NothingIsPrintedWithoutADevice)
{
    command(cmd::FilePrint);
    command(cmd::FilePrintPreview);
    command(cmd::PrintReport);
    EXPECT_TRUE(m_printer.calls.empty());
    EXPECT_EQ(m_asked, 0);
    EXPECT_EQ(newBoxes(), (QStringList{QStringLiteral("Automat is not connected. You can print after connect to automat."),
                                      QStringLiteral("Automat is not connected. You can print after connect to automat.")}));
    EXPECT_TRUE(h().logContains(QStringLiteral("Error: Enabled print button.")));
}

// With tab 6 focused, the preview and the page print both carry index 6, that tab's caption, the
// device's title, the frame's logo and the current folder as the start folder.
TEST_F(PrintCommandsTest, ThePageHandsItsIndexCaptionAndTheDevicesIdentity)
{
    connectOnline(4);
    frame().Sheet()->SetCurFocus(6);
    command(cmd::FilePrintPreview);
    command(cmd::PrintPage);
    ASSERT_EQ(m_printer.calls.size(), 2u);
    EXPECT_TRUE(m_printer.calls[0].preview);
    EXPECT_FALSE(m_printer.calls[1].preview);
    for (const auto &call : m_printer.calls) {
        EXPECT_EQ(call.request.pageIndex, 6);
        EXPECT_EQ(call.request.pageTitle, QStringLiteral("PM Backup / Restore"));
        EXPECT_EQ(call.request.printTitle, QStringLiteral("Unit SIM - 4711"));
        EXPECT_EQ(call.request.printLogo, frame().m_strPrintLogo);
        EXPECT_EQ(call.request.startDir, QDir::currentPath());
    }
}

// Offline, the title is the data file's last path component, with no folders, so "unit 7.bkp"
// here.
TEST_F(PrintCommandsTest, OfflineThePrintTitleIsTheDataFilesName)
{
    connectOnline(4);
    h().loginDialog()->online = false;
    h().loginDialog()->dataFile = QStringLiteral("backup/2024/unit 7.bkp");
    EXPECT_EQ(view().GetPrintTitle(), QStringLiteral("unit 7.bkp"));
}

// PrintReport first asks for the description, then previews with the Report index, the report
// caption, the description and the configured template.
TEST_F(PrintCommandsTest, TheReportAsksForItsDescriptionAndPrintsOnceMore)
{
    connectOnline(4);
    command(cmd::PrintReport);
    ASSERT_EQ(m_printer.calls.size(), 1u);
    const tPrintRequest &preview = m_printer.calls[0].request;
    EXPECT_TRUE(m_printer.calls[0].preview);
    EXPECT_EQ(preview.pageIndex, tPrintRequest::Report);
    EXPECT_EQ(preview.pageTitle, QStringLiteral("Unload file preview"));
    EXPECT_EQ(preview.reportDescription, QStringLiteral("yearly check"));
    EXPECT_EQ(preview.reportTemplate, frame().Configuration()->GetReportFile());

    // A print while the report is prepared prints the report; the page's print command never.
    command(cmd::FilePrint);
    ASSERT_EQ(m_printer.calls.size(), 2u);
    EXPECT_EQ(m_printer.calls[1].request.pageIndex, tPrintRequest::Report);
    EXPECT_FALSE(view().IsReportPrepared());
    // After FilePrint has cleared the flag, a new report preview makes call three; PrintPage still
    // prints the page (index 0) as call four, not the report.
    command(cmd::PrintReport);
    command(cmd::PrintPage);
    ASSERT_EQ(m_printer.calls.size(), 4u);
    EXPECT_EQ(m_printer.calls[3].request.pageIndex, 0);
}

// The first report is accepted and sets the prepared flag; the second is cancelled at its
// description, so there is no second call and the flag stays set.
TEST_F(PrintCommandsTest, ACancelledDescriptionPrintsNothingAndKeepsTheReportFlag)
{
    connectOnline(4);
    command(cmd::PrintReport);
    m_answer = IDCANCEL;
    command(cmd::PrintReport);
    EXPECT_EQ(m_asked, 2);
    EXPECT_EQ(m_printer.calls.size(), 1u);
    EXPECT_TRUE(view().IsReportPrepared());
}

// Family 0 takes a template variant: chopped(4) removes ".xml", so "report.xml" with word 0x0102
// becomes "report_1.xml", and 0x0003 gives "report_2.xml".
TEST_F(PrintCommandsTest, AVutReportTakesTheTemplateOfItsConfigurationWord)
{
    connectOnline(0);
    const QString configured = frame().Configuration()->GetReportFile();
    ASSERT_TRUE(configured.endsWith(QStringLiteral(".xml"))) << configured.toStdString();
    CAutomatStatus status;
    frame().CurrentAutomat()->m_pCouplData = &status;
    struct Case {
        std::uint16_t word;
        const char *variant;
    };
    for (const Case c : {Case{0x0102, "_1"}, Case{0x0003, "_2"}}) {
        ASSERT_TRUE(status.SetValue(CAutomatStatus::Configuration, c.word, static_cast<std::uint16_t>(~c.word)));
        command(cmd::PrintReport);
        ASSERT_FALSE(m_printer.calls.empty());
        EXPECT_EQ(m_printer.calls.back().request.reportTemplate,
                  configured.chopped(4) + QLatin1String(c.variant) + QStringLiteral(".xml"))
            << c.word;
    }
    // The automat must not keep a pointer to the local status once this scope ends.
    frame().CurrentAutomat()->m_pCouplData = nullptr;
}

// As traced here, 2 and 0 give "_1", and 1 and 0x0103 give "_2". When the second argument is
// false, the configured name comes back unchanged.
TEST(ReportTemplateName, VutUnitsTakeTheVariantOfTheirStatus)
{
    const QString configured = QStringLiteral("DATA/report_Vut.xml");
    EXPECT_EQ(ReportTemplateName(configured, true, 2), QStringLiteral("DATA/report_Vut_1.xml"));
    EXPECT_EQ(ReportTemplateName(configured, true, 0), QStringLiteral("DATA/report_Vut_1.xml"));
    EXPECT_EQ(ReportTemplateName(configured, true, 1), QStringLiteral("DATA/report_Vut_2.xml"));
    EXPECT_EQ(ReportTemplateName(configured, true, 0x0103), QStringLiteral("DATA/report_Vut_2.xml"));
    EXPECT_EQ(ReportTemplateName(QStringLiteral("DATA/report_Qen78.xml"), false, 1), QStringLiteral("DATA/report_Qen78.xml"));
}

} // namespace
