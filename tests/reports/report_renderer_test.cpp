/*
 * Prints report templates through the PrintFixture and checks the resulting PDF pages: where words
 * land, the order of texts, page counts, orientation and the page counter. It also checks the fake
 * source's fetch log, the error-history list's width log and the host's message boxes. Each test
 * fills source and, where needed, view, then calls print and reads the returned PdfPages.
 * Positions use the template's own units, with y negative downward.
 */
#include "tests/reports/print_fixture.h"

#include "reports/print_preview.h"

#include <set>

namespace {

using reports_testing::Near;
using reports_testing::PdfPages;
using reports_testing::PdfWord;

class ReportRenderer : public reports_testing::PrintFixture {};

// The first page's content starts below the description at y -780.
constexpr double FirstLine = -780;

TEST_F(ReportRenderer, ParameterBlockDrawsLabelsValuesSpacersAndLeavesAGap)
{
    // Only 101 and 113 are described. 555 has no entry, so GetParamInfo fails for it, and number 0
    // has no entry either.
    source.add(101, 0, QStringLiteral("Burnername"), QStringLiteral("QEN-SIM"));
    source.add(113, 0, QStringLiteral("Burnerident"), QString());
    const PdfPages pages = print(R"(<report><page>
  <parameters left="200" width="1000" name="Identity">
    <param number="101" index="0"/>
    <param number="555" index="0"/>
    <param number="0" index="0"/>
    <param number="113" index="0" name="Burner"/>
  </parameters>
  <parameters left="200" width="1000" name="Next"/>
</page></report>)");
    ASSERT_EQ(pages.count, 1);

    // Heading, then one line per described parameter; the undescribed one leaves no line.
    const PdfWord heading = word(pages, 0, QStringLiteral("Identity"));
    EXPECT_TRUE(Near(middle(heading), FirstLine - 27.5));
    EXPECT_TRUE(Near(heading.left, 200, 3));
    const PdfWord label = word(pages, 0, QStringLiteral("Burnername"));
    EXPECT_TRUE(Near(middle(label), FirstLine - 55 - 27.5));
    const PdfWord value = word(pages, 0, QStringLiteral("QEN-SIM"));
    EXPECT_TRUE(Near(middle(value), middle(label), 2));
    // 1200 is left 200 plus width 1000. The source pads each value with spaces, so the word ends
    // there only if they are trimmed.
    EXPECT_TRUE(Near(value.right, 1200, 3)) << "the value is right-aligned, trimmed";

    // The spacer takes the third line; a value that did not come shows as no value.
    const PdfWord burner = word(pages, 0, QStringLiteral("Burner"));
    EXPECT_TRUE(Near(middle(burner), FirstLine - 3 * 55 - 27.5));
    // 113 was added with an empty value, and the "---" sits on its line.
    EXPECT_TRUE(Near(middle(word(pages, 0, QStringLiteral("---"))), middle(burner), 2));

    // One empty line before the next element.
    EXPECT_TRUE(Near(middle(word(pages, 0, QStringLiteral("Next"))), FirstLine - 5 * 55 - 27.5));
    EXPECT_TRUE(pages.find(0, QStringLiteral("555:[0]")).empty());
}

TEST_F(ReportRenderer, EveryValueThePagesPrintIsReadAheadBeforeTheFirstPage)
{
    source.add(101, 0, QStringLiteral("Burnername"), QStringLiteral("QEN-SIM"));
    source.add(922, 1, QStringLiteral("Load"), QStringLiteral("42"));
    // Values sit on both template pages, including a table cell on the second one.
    source.add(545, 3, QStringLiteral("Air"), QStringLiteral("17"));
    const PdfPages pages = print(R"(<report><page>
  <parameters left="200" width="1000"><param number="101" index="0"/><param number="555" index="0"/></parameters>
</page><page>
  <parameters left="200" width="1000"><param number="922" index="1"/></parameters>
  <table left="200" width="600"><tr><td width="300">Point</td><td width="300">Air</td></tr>
    <tr><td width="300">P1</td><td width="300"><v number="545" index="3"/></td></tr></table>
</page></report>)");
    ASSERT_EQ(pages.count, 2);
    // fetchedBeforeAhead holds the fetch count at the last FetchAhead, so 0 means every fetch came
    // after the read-ahead.
    EXPECT_EQ(source.fetchedBeforeAhead, 0u) << "no page waits for a value before the read ahead";
    ASSERT_FALSE(source.fetched.empty());
    const std::set<std::pair<int, int>> ahead(source.ahead.begin(), source.ahead.end());
    // Each fetched (number, index) must appear in the ahead list. Because ahead is turned into a
    // set, duplicates in either list don't matter.
    for (const auto &value : source.fetched)
        EXPECT_TRUE(ahead.count(value)) << value.first << "[" << value.second << "] was not read ahead";
    EXPECT_FALSE(ahead.count({555, 0})) << "a parameter the unit does not describe is not read";
    EXPECT_FALSE(pages.find(1, QStringLiteral("42")).empty());
}

TEST_F(ReportRenderer, LabelsKeepTheirNumberOnlyWhenTheReportShowsThem)
{
    source.add(101, 0, QStringLiteral("Burnername"), QStringLiteral("x"));
    source.add(102, 0, QString(), QStringLiteral("y"));
    const char *body = R"(<page><parameters left="200" width="1000">
  <param number="101" index="0"/>
  <param number="102" index="0" name="Own ] label"/>
</parameters></page></report>)";

    // The two runs differ only in show_param_numbers, written "false" here and "True" below.
    const PdfPages hidden = print(QByteArray(R"(<report show_param_numbers="false">)") + body);
    EXPECT_TRUE(hidden.find(0, QStringLiteral("101:[0]")).empty());
    EXPECT_EQ(hidden.find(0, QStringLiteral("Burnername")).size(), 1u);
    // The own name contains the "]" that closes the number prefix "101:[0]", yet it is printed
    // whole.
    EXPECT_TRUE(hidden.inOrder(0, {QStringLiteral("Own ] label")})) << "a name of its own is never cut";

    const PdfPages shown = print(QByteArray(R"(<report show_param_numbers="True">)") + body);
    // With numbers shown, the label is the source's full "number:[index] description" text.
    EXPECT_TRUE(shown.inOrder(0, {QStringLiteral("101:[0] Burnername")}));
}

TEST_F(ReportRenderer, ParameterLinesFollowTheReadLevelAndTheIndexRule)
{
    struct Case {
        int family;
        int describedIndex;
        int elements;
        int requestedIndex;
        int readLevel;
        bool drawn;
    };
    // Fields in order: family, describedIndex, elements, requestedIndex, readLevel and drawn.
    const Case cases[] = {
        {4, 3, 1, 3, 3, true},   // the index asked for
        {4, 3, 1, 3, 4, false},  // the maker's own level
        {4, 0, 4, 2, 1, true},   // an element of a parameter with several
        {4, -1, 1, 5, 1, true},  // a parameter without index, any index asked
        {4, 2, 1, 5, 1, false},  // another index of a single parameter
        {1, 0, 4, 0, 1, true},   // Qen: index 0 of a parameter with several
        {1, 1, 4, 0, 1, false},  // Qen: element 1 is not index 0
        {1, -1, 1, 5, 1, false}, // Qen: without index only for index 0
        {99, -1, 1, 0, 1, true}, // Qad as Qen
        {99, 2, 3, 1, 1, true},
    };
    for (const Case &c : cases) {
        // Clearing params keeps one case's parameter out of the next. fetched is not cleared, and
        // this test does not check it.
        source.params.clear();
        source.family = c.family;
        // The entry is keyed by the requested index, so GetParamInfo finds it and reports
        // describedIndex, which may differ from it.
        auto &param = source.add(300, c.requestedIndex, QStringLiteral("Probe"), QStringLiteral("7"));
        param.describedIndex = c.describedIndex;
        param.elements = c.elements;
        param.readLevel = c.readLevel;
        const PdfPages pages = print(QStringLiteral(R"(<report><page><parameters left="200" width="1000">
<param number="300" index="%1"/></parameters></page></report>)")
                                         .arg(c.requestedIndex)
                                         .toUtf8());
        // The message lists the whole case, so a failure can be matched to its row in the table.
        EXPECT_EQ(pages.find(0, QStringLiteral("Probe")).size(), c.drawn ? 1u : 0u)
            << "family " << c.family << " described " << c.describedIndex << " elements " << c.elements
            << " asked " << c.requestedIndex << " level " << c.readLevel;
    }
}

TEST_F(ReportRenderer, PlainTablesDrawCellsSideBySideInTheirRowHeight)
{
    // Only 922[1] has an entry; the third column asks for number 0.
    source.add(922, 1, QString(), QStringLiteral("42"));
    const PdfPages pages = print(R"(<report><page>
  <table left="300" width="900" top="1000">
    <tr><td width="300">Channel</td><td width="300">Position</td><td width="300">Unused</td></tr>
    <tr><td width="300">Air</td><td width="300"><v number="922" index="1"/></td><td width="300"><v number="0" index="0"/></td></tr>
  </table>
  <table left="300" width="900" style="large" top="1500">
    <tr><td width="300">Big</td></tr>
    <tr><td width="300">Rows</td></tr>
  </table>
</page></report>)");
    ASSERT_EQ(pages.count, 1);
    // A table with a top has its header row just above it; a row is 4 mm without a style.
    const PdfWord channel = word(pages, 0, QStringLiteral("Channel"));
    // 300 + 10 = 310, since 10 units are 1 mm.
    EXPECT_TRUE(Near(channel.left, 310, 3)) << "1 mm inside the cell";
    // The header row fills -1000 .. -960 (40 units), so its middle is -980. The first data row
    // fills -1000 .. -1040, middle -1020.
    EXPECT_TRUE(Near(middle(channel), -1000 + 20));
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("Position")).left, 610, 3));
    const PdfWord value = word(pages, 0, QStringLiteral("42"));
    EXPECT_TRUE(Near(value.left, 610, 3));
    EXPECT_TRUE(Near(middle(value), -1000 - 20));
    EXPECT_EQ(source.fetched.size(), 1u) << "number 0 asks for nothing; counting asks for nothing";

    // Any other style: rows of 5.5 mm.
    EXPECT_TRUE(Near(middle(word(pages, 0, QStringLiteral("Big"))) - middle(word(pages, 0, QStringLiteral("Rows"))),
                     55));
}

TEST_F(ReportRenderer, FrameTableDrawsHeaderAndOneRowPerPointOfTheCurve)
{
    // curves[1] matches fuel="1": five points, two of which are P2 variants.
    source.curves[1] = {QStringLiteral("P0"), QStringLiteral("P1"), QStringLiteral("P2 on"), QStringLiteral("P2 off"),
                        QStringLiteral("P3")};
    const PdfPages pages = print(R"(<report><page>
  <table left="200" width="600" style="FRAME" fuel="1" name="Fuel curve">
    <tr><th width="300">Point</th><th width="300">Air</th></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
    <tr><td width="300">x</td><td width="300">y</td></tr>
  </table>
</page></report>)");
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Fuel curve"), QStringLiteral("Point"), QStringLiteral("Air"),
                                  QStringLiteral("P0"), QStringLiteral("P0"), QStringLiteral("P1"),
                                  QStringLiteral("P2 on"), QStringLiteral("P2 off"), QStringLiteral("P3")}))
        << pages.texts[0].toStdString();
    EXPECT_TRUE(pages.find(0, QStringLiteral("x")).empty()) << "data rows show the point names";
    // The template has seven data rows but the curve has five points, so only five are drawn.
    EXPECT_EQ(pages.find(0, QStringLiteral("P3")).size(), 2u) << "five data rows, not the template's seven";
}

TEST_F(ReportRenderer, ErrorHistoryPrintsTheInformationPagesListAndLeavesItAsItWas)
{
    // Six columns whose widths add up to 560.
    reports_testing::FakePrintList errors({QStringLiteral("No."), QStringLiteral("Code"), QStringLiteral("Text"),
                                           QStringLiteral("Phase"), QStringLiteral("Time"), QStringLiteral("Detail")},
                                          {40, 60, 200, 60, 100, 100});
    errors.fill(3);
    // The error_history table style draws from the view's error-history list.
    view.m_pErrorHistory = &errors;
    source.family = 4;
    const PdfPages pages = print(R"(<report><page>
  <table left="200" width="1000" style="error_history" name="Errors"/>
  <parameters left="200" width="1000" name="After"/>
</page></report>)");
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Errors"), QStringLiteral("Code"), QStringLiteral("r0c0"),
                                  QStringLiteral("r2c5"), QStringLiteral("After")}));
    // widths ends as it started, but widthChanges shows that column 5 was set to 400 along the
    // way.
    EXPECT_EQ(errors.widths, (std::vector<int>{40, 60, 200, 60, 100, 100})) << "widened for the printout only";
    EXPECT_NE(std::find(errors.widthChanges.begin(), errors.widthChanges.end(), std::pair(5, 400)),
              errors.widthChanges.end());
}

// A history longer than the page goes on over as many pages as it needs, its head repeated on
// each, and what the template page holds after it follows its last row; every later template
// page and the page counter stay in step.
TEST_F(ReportRenderer, LongErrorHistoryGoesOnOverTheNextPagesWithItsHead)
{
    // Both styles run the same checks, and SCOPED_TRACE tags each failure with the style.
    for (const char *style : {"error_history", "error_history_large"}) {
        SCOPED_TRACE(style);
        reports_testing::FakePrintList errors({QStringLiteral("Code"), QStringLiteral("Text")}, {100, 300});
        constexpr int Rows = 200;
        errors.fill(Rows);
        // A new list is built in each iteration, and the view is pointed at it before printing.
        view.m_pErrorHistory = &errors;
        const PdfPages pages = print(QStringLiteral(R"(<report>
  <page><table left="200" width="1000" style="%1" name="Errors"/>
    <parameters left="200" width="1000" name="After"/></page>
  <page page_orientation="landscape"><parameters left="200" width="1000" name="Second"/></page>
</report>)")
                                         .arg(QLatin1String(style))
                                         .toUtf8());
        // With at least four pages, the history spans at least pages 1 to 3 and the landscape page
        // comes last.
        ASSERT_GE(pages.count, 4) << "200 rows take more than one page in either font";
        const int last = pages.count - 1;

        int previousPage = 0;
        // previousPage carries over from row to row, so each row must be on the same page as the
        // row above it or a later one. printed catches a row that is repeated or dropped.
        for (int row = 0; row < Rows; ++row) {
            const QString cell = QStringLiteral("r%1c0").arg(row);
            int printed = 0;
            for (int page = 0; page < pages.count; ++page) {
                if (!pages.find(page, cell).empty()) {
                    ++printed;
                    EXPECT_GE(page, previousPage) << cell.toStdString() << " comes before the row above it";
                    previousPage = page;
                }
            }
            EXPECT_EQ(printed, 1) << cell.toStdString();
        }
        // The last page belongs to the second template page only.
        EXPECT_EQ(previousPage, last - 1) << "the history ends on the page before the last";
        for (int page = 0; page < last; ++page) {
            // The final "r" only requires some row cell after the head on each history page.
            EXPECT_TRUE(pages.inOrder(page, {QStringLiteral("Code"), QStringLiteral("Text"), QStringLiteral("r")}))
                << "the head on page " << page + 1;
            EXPECT_FALSE(pages.landscape(page)) << page + 1;
        }
        EXPECT_EQ(pages.find(0, QStringLiteral("Errors")).size(), 1u);
        EXPECT_TRUE(pages.texts[1].indexOf(QStringLiteral("Errors")) < 0) << "the table's name is not repeated";
        // After follows the last row's last cell on the same page, so the rest of the first
        // template page continues where the history stops.
        EXPECT_TRUE(pages.inOrder(last - 1, {QStringLiteral("r%1c1").arg(Rows - 1), QStringLiteral("After")}));
        EXPECT_EQ(pages.find(last, QStringLiteral("Second")).size(), 1u);
        EXPECT_TRUE(pages.landscape(last));
        for (int page = 0; page <= last; ++page) {
            // N is pages.count, so the counter includes the continuation pages.
            EXPECT_TRUE(pages.texts[page].contains(QStringLiteral("Page %1/%2").arg(page + 1).arg(pages.count)))
                << pages.texts[page].toStdString();
        }

        // A page printed alone is the page printed in the whole.
        const PdfPages third = pdf.print(view, 3, 3);
        ASSERT_EQ(third.count, 1);
        EXPECT_EQ(third.texts[0], pages.texts[2]);
    }
}

TEST_F(ReportRenderer, EveryTemplatePageIsOnePageInItsOwnOrientation)
{
    view.m_strDescription = QStringLiteral("Yearly check of burner 2");
    const PdfPages pages = print(R"(<report>
  <page><parameters left="200" width="1000" name="First"/></page>
  <page page_orientation="Landscape"><parameters left="200" width="1000" name="Second"/></page>
</report>)");
    ASSERT_EQ(pages.count, 2);
    EXPECT_FALSE(pages.landscape(0));
    EXPECT_TRUE(pages.landscape(1));
    // The long side of A4 is 297 mm, so the second page is wider than it is tall.
    EXPECT_TRUE(Near(pages.sizes[1].width(), 297, 0.5));
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Yearly check of burner 2"), QStringLiteral("First"),
                                  QStringLiteral("Page 1/2")}));
    EXPECT_TRUE(pages.inOrder(1, {QStringLiteral("Second"), QStringLiteral("Page 2/2")}));
    EXPECT_FALSE(pages.texts[1].contains(QStringLiteral("Yearly"))) << "the description is on page 1 only";
}

TEST_F(ReportRenderer, TemplateWithoutPagesPrintsOnePageWithItsFrame)
{
    // A report without pages still gets its frame: header and footer texts come from the fixture's
    // view and host, ending with Page 1/1.
    const PdfPages pages = print("<report/>");
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Torva"), QStringLiteral("Unload file preview"),
                                  QStringLiteral("2024-03-05 07:08:09"), QStringLiteral("QEN SIM - 4711"),
                                  QStringLiteral("Page 1/1")}))
        << pages.texts[0].toStdString();
}

TEST_F(ReportRenderer, DamagedTemplateIsRefusedBeforeAnythingIsPrinted)
{
    view.m_strTemplatePath = writeTemplate(R"(<report>
  <page><parameters left="200" width="1000"><param number="1" index="0"/></parameters></page>
  <page><table left="200" width="100"><tr><td>no width</td></tr></table></page>
</report>)");
    const PdfPages pages = pdf.print(view);
    EXPECT_FALSE(pdf.printed);
    EXPECT_EQ(pages.count, 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.contains(QStringLiteral("At line 3"))) << host.boxes[0].text.toStdString();
    EXPECT_TRUE(host.boxes[0].text.contains(view.m_strTemplatePath));
    // Not even page 1's parameter 1 is fetched, so the whole template is checked before any value
    // is read.
    EXPECT_TRUE(source.fetched.empty());

    // The preview is not opened for it either.
    int previews = 0;
    // The hook counts preview windows. Resetting it with {} afterwards keeps later tests from
    // calling this lambda and the local it captures.
    CPrintView::SetPreviewHook([&](CPrintPreview &) { ++previews; });
    EXPECT_FALSE(view.FilePrintPreview());
    CPrintView::SetPreviewHook({});
    EXPECT_EQ(previews, 0);
    // The refused preview shows a second message box of its own.
    EXPECT_EQ(host.boxes.size(), 2u);
}

} // namespace
