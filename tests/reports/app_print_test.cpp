// Printing from the program's own commands, end to end: the real frame and view against the
// simulated unit, the print service of the report layer behind them.
#include "reports/print_preview.h"
#include "reports/print_service.h"
#include "reports/print_view.h"
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"
#include "tests/reports/pdf_pages.h"

#include "app/command_ids.h"
#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"
#include "ui/param_value_text.h"

#include <QFile>
#include <QPrinter>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

namespace {

using reports_testing::PdfPages;


// Starts the program in its harness against a simulated Qen78 unit, logged in online at level 2,
// with m_printing as the frame's print service and a copy of the unit's report template that
// prints parameter numbers. A hook replaces the print dialog and writes PDF to m_pdf, so each test
// picks its file by setting m_pdf before it prints.
class AppPrint : public ::testing::Test {
protected:
    void SetUp() override
    {
        app_testing::AppHarness::Options options;
        options.unit = sim::qen78Unit();
        options.runName = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        options.configure = [this](tAppEnvironment &environment) {
            environment.frame.printService = &m_printing;
            // Stands in for the description dialog: it fills in a fixed text and answers IDOK, and
            // that text reappears on the report's first page.
            environment.frame.reportDescription = [](QString &description) {
                description = QStringLiteral("Service visit in boiler room 2");
                return IDOK;
            };
        };
        options.login = [](app_testing::LoginDlgDouble &login) {
            login.online = true;
            login.level = 2;
        };
        m_h = std::make_unique<app_testing::AppHarness>(options);
        // The report shows the parameter numbers, so that each line names its parameter.
        QFile shipped(QStringLiteral(TORVA_SOURCE_DIR "/DATA/report_Qen78.xml"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        const QString templatePath = m_h->sandbox().root() + QStringLiteral("/report_numbers.xml");
        QFile numbered(templatePath);
        ASSERT_TRUE(numbered.open(QIODevice::WriteOnly));
        // A plain byte replace: if the template stopped holding exactly this attribute, the copy
        // would print no numbers, and the online report test would match no lines and fail its
        // count check.
        numbered.write(shipped.readAll().replace("show_param_numbers=\"false\"", "show_param_numbers=\"true\""));
        numbered.close();
        m_h->sandbox().setSetting(QStringLiteral("Automat\\Qen7_8"), QStringLiteral("ReportFile"), templatePath);
        ASSERT_TRUE(m_h->start());
        ASSERT_TRUE(m_h->waitFor([&] { return m_h->loginDialog() != nullptr; }));
        // The hook reads m_pdf when the print happens, not when it is set, and returning true
        // stands for the user's OK.
        CPrintView::SetPrintDialogHook([this](QPrinter &printer) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(m_pdf);
            return true;
        });
    }

    void TearDown() override
    {
        // The static hooks capture this fixture; clearing them keeps a later test from calling
        // into a destroyed one.
        CPrintView::SetPrintDialogHook({});
        CPrintView::SetPreviewHook({});
    }

    CAutomatQen78 *connect() { return app_testing::ConnectQen78(*m_h, m_parent); }

    // The value the unit holds, however long its read takes.
    std::optional<CStringB> held(CAutomatQen78 &unit, int number, int index)
    {
        // Asks the unit for one parameter value with the reply counter as receiver, passing number
        // and index alongside their bitwise complements. The result is nullopt when the request is
        // refused or no reply comes while waitFor polls; otherwise it is the first reply's text.
        app_testing::ReplyCounter caller;
        if (!unit.GetParamValue(caller.handle(), WM_PARAMVALUE, number, ~number, index, ~index) ||
            !m_h->waitFor([&] { return !caller.values.empty(); }))
            return std::nullopt;
        return caller.values.front().sValue;
    }

    // The service finds the frame through m_h at call time and gets null while no harness exists.
    CPrintService m_printing{[this] { return m_h ? &m_h->frame() : nullptr; }};
    std::unique_ptr<app_testing::AppHarness> m_h;
    app_testing::ReplyCounter m_parent;
    QString m_pdf = QStringLiteral("/nonexistent.pdf");
};

TEST_F(AppPrint, PrintCommandPrintsTheActivePageWithTheUnitInItsHead)
{
    ASSERT_NE(connect(), nullptr) << m_h->logText().toStdString();
    m_pdf = m_h->sandbox().root() + QStringLiteral("/page.pdf");
    ASSERT_TRUE(m_h->click(&m_h->frame(), cmd::PrintPage));
    const PdfPages pages = PdfPages::Read(m_pdf);
    ASSERT_EQ(pages.count, 1) << pages.error.toStdString();
    EXPECT_TRUE(pages.landscape(0)) << "the information page prints landscape";
    CStringB name;
    CStringB burner;
    m_h->frame().GetAutomat()->GetAutomatName(&name);
    m_h->frame().GetAutomat()->GetBurnerID(&burner);
    // The unit's name is a text of fixed length, padded with blanks.
    EXPECT_FALSE(name.trimmed().isEmpty());
    // The head runs left to right: program name, trimmed unit name, burner after a dash, then the
    // page count.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Torva"), QString::fromLatin1(name.trimmed()),
                                  QStringLiteral(" - ") + QString::fromLatin1(burner), QStringLiteral("Page 1/1")}))
        << pages.texts[0].toStdString();
    // The information page's sheet: its parameters and its error history under their labels.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Parameter:"), QStringLiteral("Error history:")}))
        << pages.texts[0].toStdString();
}

TEST_F(AppPrint, OnlineReportPrintsEachValueInItsOwnPlace)
{
    CAutomatQen78 *unit = connect();
    ASSERT_NE(unit, nullptr) << m_h->logText().toStdString();
    // A line slower than the report's short waits: every read of a parameter comes late.
    sim::Fault slow{"slow line", {sim::Effect::Delay}};
    // Every parameter read waits 60 ms for the rest of the test, including the reads that held()
    // makes after printing.
    slow.on(sim::code::ReadParam).always().lasting(std::chrono::milliseconds(60));
    m_h->simulator()->addFault(slow);
    m_pdf = m_h->sandbox().root() + QStringLiteral("/report.pdf");
    // Another window's message and timer: they wait until the preview's printout is done.
    app_testing::ReplyCounter other;
    constexpr platform::MessageId OtherMessage = WM_USER + 1;
    platform::postMessage(other.handle(), OtherMessage);
    ASSERT_TRUE(platform::setWindowTimer(other.handle(), 1, std::chrono::milliseconds(5)));
    // Starts non-empty, so if the preview hook never ran, the empty check after printing fails.
    std::map<platform::MessageId, int> otherDuringPrint{{0, -1}};
    bool frameHidden = false;
    CPrintView::SetPreviewHook([&](CPrintPreview &preview) {
        // A snapshot taken as the preview opens: empty means none of the other window's messages
        // have been dispatched up to here.
        otherDuringPrint = other.counts;
        frameHidden = !m_h->frame().isVisible();
        preview.show();
        m_h->settle();
        m_h->visit(&preview, QStringLiteral("report-preview"));
        EXPECT_EQ(preview.Pages().size(), 3u);
        preview.findChild<QPushButton *>(QString::number(CPrintPreview::IDC_PRINT))->click();
    });
    // The report command comes from the menu, which sends it to the frame.
    platform::sendMessage(m_h->frame().handle(), WM_COMMAND, cmd::PrintReport, 0);
    EXPECT_TRUE(otherDuringPrint.empty()) << "another window's messages ran in the middle of the printout";
    // Once printing is over, the posted message arrives exactly once and the timer fires at least
    // once.
    EXPECT_TRUE(m_h->waitFor([&] { return other.counts[OtherMessage] == 1 && other.counts[platform::msg::Timer] > 0; }));
    platform::killWindowTimer(other.handle(), 1);
    EXPECT_TRUE(frameHidden) << "the preview takes the main window's place";
    EXPECT_TRUE(m_h->frame().isVisible());

    const PdfPages pages = PdfPages::Read(m_pdf);
    ASSERT_EQ(pages.count, 3) << pages.error.toStdString();
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Unload file preview"), QStringLiteral("Service visit in boiler room 2")}));

    // Each printed parameter line: "number:[index] description ... value".
    static const QRegularExpression line(QStringLiteral("^\\s*(\\d+):\\[(\\d+)\\].*?\\s{2,}(\\S.*?)\\s*$"),
                                         QRegularExpression::MultilineOption);
    int printed = 0;
    int withValue = 0;
    QStringList missing;
    for (const QString &text : pages.texts) {
        for (auto it = line.globalMatch(text); it.hasNext();) {
            const auto match = it.next();
            const int number = match.captured(1).toInt();
            const int index = match.captured(2).toInt();
            const QString shown = match.captured(3);
            ++printed;
            // The unit is read again after printing, so each printed value is compared with what
            // the unit holds now.
            const std::optional<CStringB> value = held(*unit, number, index);
            if (!value || value->isEmpty()) {
                EXPECT_EQ(shown, QStringLiteral("---")) << match.captured(0).toStdString();
                continue;
            }
            ++withValue;
            // A value that needs the bus comes over the line however long that takes; one the
            // unit refuses comes as its type's no-value marker.
            if (shown == QLatin1String("---")) {
                // A no-value mark is accepted only when the held value equals the unit's
                // InvalidValue for this parameter without its first character; any other such line
                // counts as missing.
                if (*value != unit->InvalidValue(number, index).mid(1))
                    missing << match.captured(0).trimmed();
                continue;
            }
            // Otherwise the printed value must match the screen's formatting, ParamValueText, with
            // blanks trimmed.
            EXPECT_EQ(shown, ParamValueText(unit, number, index, *value).trimmed()) << match.captured(0).toStdString();
        }
    }
    ::testing::Test::RecordProperty("printed_lines", printed);
    ::testing::Test::RecordProperty("values_held", withValue);
    ::testing::Test::RecordProperty("values_missing", static_cast<int>(missing.size()));
    // The counts also go to stdout, with the missing lines, for reading in the run's log.
    std::printf("online report: %d lines, %d values held by the unit, %lld of them printed as no value\n%s\n", printed,
                withValue, static_cast<long long>(missing.size()), qPrintable(missing.join(u'\n')));
    // At least one held value must be found, so a report whose lines no longer match the pattern
    // cannot pass.
    EXPECT_GT(withValue, 0);
    EXPECT_TRUE(missing.isEmpty()) << "values the unit holds printed as no value:\n"
                                   << missing.join(u'\n').toStdString();
}

} // namespace
