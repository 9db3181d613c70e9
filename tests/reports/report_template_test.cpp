/*
 * Checks that ReadReportTemplate turns template XML into pages of parameter blocks, tables and
 * diagrams, and that it refuses damaged, oversized or too deep input with a ReportTemplateError
 * naming the file and line. Most tests pass inline XML through Read, which keeps the result
 * variant in the caller and hands back the template inside it. They then reach page items through
 * Block and Table. A parameterised suite lists one damaged document per rule, with the line and
 * message text it must yield. Further tests load files through LoadReportTemplate and check
 * ReadLeadingNumber, which gives widths and offsets their value.
 */
#include "reports/print_view.h"
#include "reports/report_template.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <variant>

namespace {

// The returned reference points into result when reading succeeds, so the caller's result must
// outlive it. On a refusal the failure is recorded and a shared empty template comes back, so the
// caller's size checks fail instead of crashing.
const CReportTemplate &Read(const char *xml, ReportTemplateResult &result)
{
    result = ReadReportTemplate(QByteArray(xml), QStringLiteral("DATA/report_test.xml"));
    if (const auto *error = std::get_if<ReportTemplateError>(&result))
        ADD_FAILURE() << "refused: " << error->Message().toStdString();
    static const CReportTemplate empty;
    const auto *read = std::get_if<CReportTemplate>(&result);
    return read ? *read : empty;
}

// at() throws on an index past the list, and std::get throws when the item is another kind;
// GoogleTest counts either exception as a failure of the test.
const ReportParamBlock &Block(const ReportPage &page, std::size_t item)
{
    return std::get<ReportParamBlock>(page.items.at(item));
}

const ReportTable &Table(const ReportPage &page, std::size_t item)
{
    return std::get<ReportTable>(page.items.at(item));
}

TEST(ReportTemplate, ReadsPagesAtAnyDepthInDocumentOrder)
{
    ReportTemplateResult result;
    // The page nested under section and group still counts, and pages keep document order.
    // "Landscape" gives landscape, while "sideways" and a missing attribute leave the page
    // portrait.
    const CReportTemplate &read = Read(R"(<report>
  <page page_orientation="Landscape"/>
  <section><group><page/></group></section>
  <page page_orientation="sideways"/>
</report>)",
                                       result);
    ASSERT_EQ(read.pages.size(), 3u);
    EXPECT_TRUE(read.pages[0].landscape);
    EXPECT_FALSE(read.pages[1].landscape);
    EXPECT_FALSE(read.pages[2].landscape);
}

TEST(ReportTemplate, ShowParamNumbersOnlyForTrueInAnyCase)
{
    // "TRUE" and "true" turn the numbers on, while "yes" and a missing attribute leave them off; a
    // report without pages reads as an empty page list.
    const std::pair<const char *, bool> cases[] = {
        {R"(<report show_param_numbers="TRUE"/>)", true},
        {R"(<report show_param_numbers="true"/>)", true},
        {R"(<report show_param_numbers="yes"/>)", false},
        {R"(<report/>)", false},
    };
    for (const auto &[xml, shown] : cases) {
        ReportTemplateResult result;
        const CReportTemplate &read = Read(xml, result);
        EXPECT_EQ(read.showParamNumbers, shown) << xml;
        EXPECT_TRUE(read.pages.empty()) << xml;
    }
}

TEST(ReportTemplate, ReadsBlocksTablesCellsAndDiagram)
{
    ReportTemplateResult result;
    // Element names match here in any letter case (PARAMETERS, Param, TR, Diagram), yet the root
    // must be lowercase, as RootNotReport shows. The diagram after the table is attached to that
    // table instead of becoming a page item, which is why the page holds two items.
    const CReportTemplate &read = Read(R"(<report><page>
  <PARAMETERS left="100" width=" 900mm" name="Identity">
    <param number="101" index="0"/>
    <Param number="0" index="0" name="gap"/>
  </PARAMETERS>
  <table left="100" width="1200" top="+800" style="Frame" fuel="1" name="Curve">
    <tr><th width="300">Point</th><th width="300">Air</th></tr>
    <TR><td width="300">name</td><td width="300"><v number="922" index="1"/>ignored</td></TR>
  </table>
  <Diagram top="1000" left="100" width="1500" height="800" xaxis="Load" yaxis="%"/>
</page></report>)",
                                       result);
    ASSERT_EQ(read.pages.size(), 1u);
    const ReportPage &page = read.pages[0];
    ASSERT_EQ(page.items.size(), 2u);

    const ReportParamBlock &block = Block(page, 0);
    EXPECT_EQ(block.left, 100);
    // " 900mm" gives 900, and "+800" below gives 800.
    EXPECT_EQ(block.width, 900) << "the leading number of the text";
    EXPECT_EQ(block.name, QStringLiteral("Identity"));
    ASSERT_EQ(block.params.size(), 2u);
    EXPECT_EQ(block.params[0].number, 101);
    // A param without a name attribute leaves its optional name empty; the second param, numbered
    // 0, keeps its name "gap".
    EXPECT_FALSE(block.params[0].name);
    EXPECT_EQ(block.params[1].name, QStringLiteral("gap"));

    const ReportTable &table = Table(page, 1);
    EXPECT_EQ(table.top, 800);
    EXPECT_EQ(table.style, QStringLiteral("Frame"));
    EXPECT_EQ(table.fuel, 1);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].cells[1].text, QStringLiteral("Air"));
    // The element makes this a value cell, and the text "ignored" that follows it is dropped.
    const ReportCell &valueCell = table.rows[1].cells[1];
    ASSERT_TRUE(valueCell.value);
    EXPECT_EQ(valueCell.value->number, 922);
    EXPECT_EQ(valueCell.value->index, 1);
    ASSERT_TRUE(table.diagram);
    EXPECT_EQ(table.diagram->height, 800);
    EXPECT_EQ(table.diagram->xAxis, QStringLiteral("Load"));
    EXPECT_FALSE(table.diagram->name);
}

TEST(ReportTemplate, NonElementNodeEndsTheListItStandsIn)
{
    ReportTemplateResult result;
    // A comment or bare text ends the list it stands in. The comment drops the second param, the
    // "b" drops the row's second cell, and the page text drops the last table, which leaves two
    // items.
    const CReportTemplate &read = Read(R"(<report><page>
  <parameters left="0" width="100">
    <param number="1" index="0"/>
    <!-- the rest is not printed -->
    <param number="2" index="0"/>
  </parameters>
  <table left="0" width="100">
    <tr><td width="50">a</td>b<td width="50">c</td></tr>
    <tr><td width="50">d</td></tr>
  </table>
  text
  <table left="0" width="100"/>
</page></report>)",
                                       result);
    const ReportPage &page = read.pages.at(0);
    ASSERT_EQ(page.items.size(), 2u) << "the text ends the page's list";
    EXPECT_EQ(Block(page, 0).params.size(), 1u);
    const ReportTable &table = Table(page, 1);
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].cells.size(), 1u);
}

TEST(ReportTemplate, TextOfACellIsTrimmedAndAFirstElementMakesItAValue)
{
    ReportTemplateResult result;
    // The first cell loses its surrounding whitespace and line break. The second begins with text,
    // so its element is ignored. The empty td reads as empty text.
    const CReportTemplate &read = Read(R"(<report><page><table left="0" width="100"><tr>
  <td width="10">
     Air   </td>
  <td width="10">text first<v number="5" index="0"/></td>
  <td width="10"/>
</tr></table></page></report>)",
                                       result);
    const auto &cells = Table(read.pages.at(0), 0).rows.at(0).cells;
    ASSERT_EQ(cells.size(), 3u);
    EXPECT_EQ(cells[0].text, QStringLiteral("Air"));
    EXPECT_FALSE(cells[1].value) << "a text before the element makes a text cell";
    EXPECT_EQ(cells[1].text, QStringLiteral("text first"));
    EXPECT_EQ(cells[2].text, QString());
}

// One refused document: its test name, the XML, the line the error must report and a piece of text
// the message must contain.
struct Damaged {
    const char *name;
    const char *xml;
    int line;
    const char *says;
};

class DamagedTemplate : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedTemplate, IsRefusedWithFileAndLine)
{
    const Damaged &c = GetParam();
    // The error's line must match the case, and the message must carry the path, an "At line N"
    // phrase and the case's own text.
    const ReportTemplateResult result = ReadReportTemplate(QByteArray(c.xml), QStringLiteral("DATA/report_bad.xml"));
    const auto *error = std::get_if<ReportTemplateError>(&result);
    ASSERT_NE(error, nullptr) << "accepted";
    EXPECT_EQ(error->line, c.line);
    const QString message = error->Message();
    EXPECT_TRUE(message.contains(QStringLiteral("DATA/report_bad.xml"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("At line %1").arg(c.line))) << message.toStdString();
    EXPECT_TRUE(message.contains(QLatin1String(c.says))) << message.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ReportTemplate, DamagedTemplate,
    ::testing::Values(
        Damaged{"NotWellFormed", "<report>\n<page>\n</report>", 3, "At line 3"},
        Damaged{"Empty", "", 1, "At line"},
        Damaged{"RootNotReport", "<Report>\n<page/>\n</Report>", 1, "not 'report'"},
        Damaged{"UnknownInPage", "<report><page>\n<parameters left='0' width='1'/>\n<img/>\n</page></report>", 3,
                "'img' is not part of a report template"},
        Damaged{"MisspeltPage", "<report>\n<page/>\n<pgae/>\n</report>", 3, "'pgae' is not part"},
        Damaged{"PageInPage", "<report><page>\n<page/>\n</page></report>", 2, "'page' is not part"},
        Damaged{"UnknownInBlock", "<report><page><parameters left='0' width='1'>\n<param number='1' index='0'/>\n"
                                  "<value number='1' index='0'/></parameters></page></report>",
                3, "'value' is not part"},
        Damaged{"RowNotTr", "<report><page><table left='0' width='1'>\n<row/></table></page></report>", 2,
                "In 'table' element is not 'tr' element."},
        Damaged{"CellWithoutWidth",
                "<report><page><table left='0' width='1'><tr><td width='1'/>\n<td/></tr></table></page></report>", 2,
                "It seems to be corrupted XML file."},
        Damaged{"ParamWithoutIndex", "<report><page><parameters left='0' width='1'>\n<param number='1'/>"
                                     "</parameters></page></report>",
                2, "lacks its attribute 'index'"},
        Damaged{"ValueWithoutNumber",
                "<report><page><table left='0' width='1'><tr><td width='1'>\n<v index='0'/></td></tr></table>"
                "</page></report>",
                2, "lacks its attribute 'number'"},
        Damaged{"DiagramWithoutAxis", "<report><page><table left='0' width='1'/>\n<diagram top='1' left='1' "
                                      "width='1' height='1' xaxis='x'/></page></report>",
                2, "lacks its attribute 'yaxis'"},
        Damaged{"DiagramNotAfterTable", "<report><page><parameters left='0' width='1'/>\n<diagram top='1' left='1' "
                                        "width='1' height='1' xaxis='x' yaxis='y'/></page></report>",
                2, "directly after a 'table'"},
        Damaged{"NegativeWidth", "<report><page>\n<parameters left='0' width='-5'/></page></report>", 2,
                "'width' of 'parameters' reads -5"},
        Damaged{"HugeLeft", "<report><page>\n<table left='99999999999999999999' width='5'/></page></report>", 2,
                "'left' of 'table'"},
        Damaged{"IndexPastByte", "<report><page><parameters left='0' width='1'>\n<param number='1' index='256'/>"
                                 "</parameters></page></report>",
                2, "'index' of 'param' reads 256"},
        Damaged{"NumberPastWord", "<report><page><parameters left='0' width='1'>\n<param number='65536' index='0'/>"
                                  "</parameters></page></report>",
                2, "'number' of 'param'"},
        Damaged{"UnknownFuel", "<report><page>\n<table left='0' width='1' fuel='2'/></page></report>", 2,
                "'fuel' of 'table' reads 2"}),
    [](const ::testing::TestParamInfo<Damaged> &info) { return std::string(info.param.name); });

// QByteArray::repeated joins the given number of copies, so the 20000-level nesting below needs no
// literal.
QByteArray Repeated(const char *part, int times)
{
    return QByteArray(part).repeated(times);
}

// Templates that no paper holds are refused as a damaged one, before their tree is built.
TEST(ReportTemplate, DeepOrOversizeTemplateIsRefusedAsDamaged)
{
    // Each case nests 20000 levels deep, holds one page past the cap, or puts 2 MiB of text in one
    // cell. Every case must come back as the generic corrupted-file message with the path, not as
    // an accepted template.
    constexpr int Deep = 20000;
    const QByteArray page = "<page><table left='0' width='1'><tr><td width='1'>";
    const QByteArray pageEnd = "</td></tr></table></page>";
    const std::pair<const char *, QByteArray> cases[] = {
        {"groups above the pages", "<report>" + Repeated("<g>", Deep) + "<page/>" + Repeated("</g>", Deep) + "</report>"},
        {"elements in a text cell",
         "<report>" + page + "text" + Repeated("<b>", Deep) + Repeated("</b>", Deep) + pageEnd + "</report>"},
        {"elements in a value reference", "<report>" + page + "<v number='1' index='0'>" + Repeated("<b>", Deep) +
                                              Repeated("</b>", Deep) + "</v>" + pageEnd + "</report>"},
        {"more pages than a printout may have",
         "<report>" + Repeated("<page/>", CPrintView::PageCap + 1) + "</report>"},
        {"a text longer than any paper", "<report>" + page + QByteArray(2 * 1024 * 1024, 'x') + pageEnd + "</report>"},
    };
    for (const auto &[what, xml] : cases) {
        const ReportTemplateResult result = ReadReportTemplate(xml, QStringLiteral("DATA/report_big.xml"));
        const auto *error = std::get_if<ReportTemplateError>(&result);
        // continue keeps checking the remaining cases after one is accepted, where an ASSERT would
        // stop at the first.
        if (!error) {
            ADD_FAILURE() << what << " accepted";
            continue;
        }
        const QString message = error->Message();
        EXPECT_TRUE(message.contains(QStringLiteral("It seems to be corrupted XML file."))) << message.toStdString();
        EXPECT_TRUE(message.contains(QStringLiteral("DATA/report_big.xml"))) << message.toStdString();
    }
}

TEST(ReportTemplate, TemplateAsLargeAsAPrintoutMayBeIsRead)
{
    ReportTemplateResult result;
    // Exactly PageCap pages, with elements nested inside each value reference and three wrapper
    // levels above them, are still accepted. So the page cap is inclusive, and modest nesting
    // passes.
    const QByteArray pages = "<report><a><b><c>" +
                             Repeated("<page><table left='0' width='1'><tr><td width='1'><v number='1' index='0'>"
                                      "<x><y/></x></v></td></tr></table></page>",
                                      CPrintView::PageCap) +
                             "</c></b></a></report>";
    const CReportTemplate &read = Read(pages.constData(), result);
    EXPECT_EQ(read.pages.size(), static_cast<std::size_t>(CPrintView::PageCap));
}

TEST(ReportTemplate, MissingFileIsRefusedWithItsPath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing.xml"));
    const ReportTemplateResult result = LoadReportTemplate(path);
    const auto *error = std::get_if<ReportTemplateError>(&result);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line, 0);
    EXPECT_TRUE(error->Message().contains(path));
}

TEST(ReportTemplate, ShippedTemplatesAreRead)
{
    const QDir data(QStringLiteral(TORVA_SOURCE_DIR "/DATA"));
    const QStringList files = data.entryList({QStringLiteral("report_*.xml")});
    // The count of four makes the test fail when a shipped report template is added or removed.
    EXPECT_EQ(files.size(), 4);
    for (const QString &file : files) {
        const ReportTemplateResult result = LoadReportTemplate(data.filePath(file));
        const auto *read = std::get_if<CReportTemplate>(&result);
        // When read is null, the variant holds the error, whose message is printed; the ASSERT
        // stops at the first refused file.
        ASSERT_NE(read, nullptr) << std::get<ReportTemplateError>(result).Message().toStdString();
        EXPECT_FALSE(read->pages.empty()) << file.toStdString();
    }
}

TEST(ReportTemplate, ReadsTheLeadingNumberOfAText)
{
    // Leading whitespace is skipped, and a sign counts only right before the digits. Reading stops
    // at the first non-digit, so "1e3" gives 1. Text without leading digits, including " - 5" and
    // the empty string, gives 0.
    const std::pair<const char *, long long> cases[] = {
        {"12", 12}, {"  7mm", 7}, {"+3", 3}, {"-40", -40}, {"abc", 0}, {"", 0}, {"1e3", 1}, {" - 5", 0},
    };
    for (const auto &[text, value] : cases)
        EXPECT_EQ(ReadLeadingNumber(QString::fromLatin1(text)), value) << text;
}

} // namespace
