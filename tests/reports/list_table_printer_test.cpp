/*
 * Tests the view's list-table printing. CListSheet runs a list over pages with its header row on
 * each page, PrintListTable and PrintListTableWrapped are called directly through CallSheet,
 * CSectionsSheet stacks several lists under captions, and CProgramModuleSheet puts a status line
 * above its list. Word positions in the PDF are checked, ListTrace catches the list printer's
 * debug trace, and paper too small for a row must end in a message box with no printout.
 */
#include "reports/page_sheets.h"
#include "tests/reports/print_fixture.h"

#include <QLoggingCategory>

#include <functional>

namespace {

using reports_testing::FakePrintList;
using reports_testing::Near;
using reports_testing::PdfPages;
using reports_testing::PdfWord;

// Rows of 4 mm from y -540 down to 30 mm above the bottom edge: 54 on portrait A4, 32 on
// landscape A4.
constexpr int PortraitRows = 54;
// Worked: portrait rows start at -540 and step by 40 while their top stays above -2970 + 300 =
// -2670, the last at -540 - 53 * 40 = -2660, so 54; landscape stops above -1800, the last at -540
// - 31 * 40 = -1780, so 32.
constexpr int LandscapeRows = 32;
constexpr double PortraitBottom = -2970;

class ListTablePrinter : public reports_testing::PrintFixture {
protected:
    ListTablePrinter()
        : list({QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Unit")}, {100, 200, 100})
    {
        view.m_nKind = CPrintView::KindChangeParameter;
        view.m_strTitle = QStringLiteral("Change parameter");
    }

    void useListSheet(const QString &caption = QStringLiteral("Parameters"))
    {
        view.m_pSheet = std::make_unique<CListSheet>(list, caption);
    }

    FakePrintList list;
};

TEST_F(ListTablePrinter, LongListRunsOverPagesWithItsHeaderRowOnEach)
{
    // 120 rows: 54 on each of the first two pages and 12 on the third.
    list.fill(2 * PortraitRows + 12);
    useListSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 3);
    for (int page = 0; page < 3; ++page) {
        EXPECT_TRUE(pages.inOrder(page, {QStringLiteral("Parameter"), QStringLiteral("Value"), QStringLiteral("Unit")}))
            << "header row on page " << page + 1;
        EXPECT_TRUE(pages.inOrder(page, {QStringLiteral("Page %1/3").arg(page + 1)}));
    }
    EXPECT_EQ(pages.find(0, QStringLiteral("Parameters")).size(), 1u);
    EXPECT_TRUE(pages.find(1, QStringLiteral("Parameters")).empty()) << "the sheet caption only where the list begins";

    // Page 1 ends at the margin; the next page goes on with the next row at the top.
    const PdfWord lastOfFirst = word(pages, 0, QStringLiteral("r%1c0").arg(PortraitRows - 1));
    // The last row of page 1 starts at -540 - 53 * 40 = -2660; its words may reach one row height
    // past the margin line, -2670 - 40 = -2710, but no further.
    EXPECT_TRUE(Near(lastOfFirst.top, -540 - (PortraitRows - 1) * 40, 10));
    EXPECT_GT(lastOfFirst.bottom, PortraitBottom + 300 - 40);
    EXPECT_TRUE(Near(word(pages, 1, QStringLiteral("r%1c0").arg(PortraitRows)).top, -540, 10));
    EXPECT_TRUE(pages.find(0, QStringLiteral("r%1c0").arg(PortraitRows)).empty());
    EXPECT_TRUE(pages.inOrder(2, {QStringLiteral("r%1c2").arg(2 * PortraitRows),
                                  QStringLiteral("r%1c2").arg(2 * PortraitRows + 11)}));
}

TEST_F(ListTablePrinter, ColumnsAreScaledAcrossThePageAndNumbersRightAligned)
{
    list.fill(1);
    useListSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    // 1700 units between the margins for 400 pixels: 425, 850 and 425 wide.
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("r0c0")).left, 210, 3)) << "the first column stays left";
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("r0c1")).right, 1465, 3));
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("r0c2")).right, 1890, 3));
    const PdfWord caption = word(pages, 0, QStringLiteral("Value"));
    EXPECT_TRUE(Near((caption.left + caption.right) / 2, 1050, 3)) << "captions centred";
}

// The debugger output of the list printer while the test lives, with its traces on or off.
class ListTrace {
public:
    // Catches messages of category torva.print.list through a static pointer, because the handler
    // lambda must capture nothing to convert to a QtMessageHandler. Only one ListTrace may live at
    // a time, since each destructor clears the pointer.
    explicit ListTrace(bool on)
    {
        s_lines = &lines;
        QLoggingCategory::setFilterRules(on ? QStringLiteral("torva.print.list.debug=true") : QString());
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &context, const QString &text) {
            if (context.category && QByteArray(context.category) == "torva.print.list")
                s_lines->append(text);
        });
    }
    ~ListTrace()
    {
        // Restores the handler found at construction and clears the rules, so later tests see
        // neither the capture nor the filter.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    QStringList lines;

private:
    static inline QStringList *s_lines = nullptr;
    QtMessageHandler m_previous = nullptr;
};

TEST_F(ListTablePrinter, TraceNamesTheScaleAndWhereEachCellGoes)
{
    list.fill(1);
    useListSheet();
    {
        // The silent trace is destroyed at the end of the block, before the traced one is made,
        // which keeps the single static pointer valid.
        ListTrace silent(false);
        ASSERT_EQ(pdf.print(view).count, 1);
        EXPECT_TRUE(silent.lines.isEmpty()) << "no trace unless asked for";
    }
    ListTrace trace(true);
    // Columns of 100, 200 and 100 pixels become 425, 850 and 425 units from x 200: 200 to 625, 625
    // to 1475 and 1475 to 1900.
    ASSERT_EQ(pdf.print(view).count, 1);
    // Portrait A4 in 0.1 mm; 1700 units for 400 pixels; the first row 40 units under the header.
    for (const char *line : {"Ration 4.250000  at [0,0] : [2100,-2970]", "#0 r0c0 at [200,-540] : [625,-580]",
                             "#1 r0c1 at [625,-540] : [1475,-580]", "#2 r0c2 at [1475,-540] : [1900,-580]"})
        EXPECT_TRUE(trace.lines.contains(QLatin1String(line))) << line << "\n" << trace.lines.join(u'\n').toStdString();
}

TEST_F(ListTablePrinter, EmptyListPrintsItsHeaderRowOnly)
{
    useListSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Parameters"), QStringLiteral("Parameter"), QStringLiteral("Unit"),
                                  QStringLiteral("Page 1/1")}));
    EXPECT_TRUE(pages.find(0, QStringLiteral("r0c0")).empty());
}

// A sheet that prints the list once through the call under test.
class CallSheet : public IPageSheet {
public:
    explicit CallSheet(std::function<void(CPrintView &, CPrintDC &, const PrintInfo &)> call)
        : m_call(std::move(call))
    {
    }
    // Runs the call once; if it left m_nPage unchanged, m_nPage is set to 1 afterwards, while a
    // call that moved the page on keeps its value.
    void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) override
    {
        const int page = view.m_nPage;
        m_call(view, dc, info);
        if (view.m_nPage == page)
            view.m_nPage = 1;
    }

private:
    std::function<void(CPrintView &, CPrintDC &, const PrintInfo &)> m_call;
};

TEST_F(ListTablePrinter, StartTooLowForAFirstRowStartsTheRowsHigherOnTheSamePage)
{
    list.fill(2);
    int returned = 0;
    view.m_pSheet = std::make_unique<CallSheet>([&](CPrintView &v, CPrintDC &dc, const PrintInfo &info) {
        returned = v.PrintListTable(dc, info.rect, F35B, F35, list, info.rect.bottom + 320, true, true, 40);
    });
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    // Started 320 units above the rect's bottom, too low for a row, the rows begin at -400 on the
    // same page; two rows of 40 then end at -400 - 80 = -480, the y returned.
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("r0c0")).top, -400, 10));
    EXPECT_EQ(returned, -400 - 2 * 40);
}

TEST_F(ListTablePrinter, WrappedRowsKeepLongTextsInsideTheirCell)
{
    FakePrintList actions({QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                           QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7"),
                           QStringLiteral("c8"), QStringLiteral("c9")},
                          {40, 40, 40, 40, 40, 40, 40, 40, 40, 60});
    // Nine columns of 40 pixels and a last one of 60, 420 in all; the long text in column 9 must
    // wrap, and the 1 in column 1 checks alignment.
    actions.fill(1);
    actions.rows[0][9] = QStringLiteral("restored from the backup of the unit after the exchange of its module");
    actions.rows[0][1] = QStringLiteral("1");
    view.m_nKind = CPrintView::KindProgramModule;
    view.m_pSheet = std::make_unique<CallSheet>([&](CPrintView &v, CPrintDC &dc, const PrintInfo &info) {
        v.PrintListTableWrapped(dc, info.rect, F30B, F28, actions, -490, true, false, 100);
    });
    ListTrace trace(true);
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_TRUE(trace.lines.isEmpty()) << "the wrapped table writes no trace";
    const PdfWord first = word(pages, 0, QStringLiteral("restored"));
    const PdfWord last = word(pages, 0, QStringLiteral("module"));
    EXPECT_LT(last.top, first.bottom) << "the text wraps onto a second line";
    // The first row of 10 mm begins 11 mm below the header row.
    EXPECT_TRUE(Near(first.top, -490 - 100 - 10, 3));
    EXPECT_GT(last.bottom, -600 - 100) << "inside the row";
    // Landscape: the table spans 2570 units for 420 pixels.
    const double scale = (2970.0 - 400) / 420;
    // 2570 / 420 is about 6.12, so each 40-pixel column becomes int(244.8) = 244 units. Column 9
    // starts at 200 + 9 * 244 = 2396 with its text at 2406, and the 1 ends at 200 + 488 - 10 =
    // 678.
    const double column9 = 200 + static_cast<int>(40 * scale) * 9;
    EXPECT_TRUE(Near(first.left, column9 + 10, 3)) << "column 9 stays left-aligned";
    EXPECT_TRUE(Near(word(pages, 0, QStringLiteral("1")).right, 200 + 2 * static_cast<int>(40 * scale) - 10, 3))
        << "other columns follow the alignment asked for";
}

class SectionsSheet : public ListTablePrinter {
protected:
    // Four more lists for the sections: errors with two columns, and three status lists whose
    // third column, Icon, is 50 pixels wide.
    SectionsSheet()
        : errors({QStringLiteral("Code"), QStringLiteral("Description")}, {100, 300})
        , states({QStringLiteral("State"), QStringLiteral("Value"), QStringLiteral("Icon"), QStringLiteral("Unit")},
                 {100, 100, 50, 100})
        , inputs({QStringLiteral("Input"), QStringLiteral("Value"), QStringLiteral("Icon"), QStringLiteral("Unit")},
                 {100, 100, 50, 100})
        , outputs({QStringLiteral("Output"), QStringLiteral("Value"), QStringLiteral("Icon"), QStringLiteral("Unit")},
                  {100, 100, 50, 100})
    {
    }

    void useInformationSheet()
    {
        view.m_nKind = CPrintView::KindInformation;
        // Each Section holds a list, its caption, a flag and a column number. The number is -1
        // here and 2 on the status sheet, where the test below finds that third column left out of
        // the print and its width of 50 back afterwards.
        view.m_pSheet = std::make_unique<CSectionsSheet>(std::vector<CSectionsSheet::Section>{
            {&list, QStringLiteral("Parameter:"), true, -1}, {&errors, QStringLiteral("Error history:"), false, -1}});
    }

    void useStatusSheet()
    {
        view.m_nKind = CPrintView::KindStatus;
        view.m_pSheet = std::make_unique<CSectionsSheet>(
            std::vector<CSectionsSheet::Section>{{&states, QStringLiteral("StateBox"), true, 2},
                                                 {&inputs, QStringLiteral("InputBox"), true, 2},
                                                 {&outputs, QStringLiteral("OutputBox"), true, 2}});
    }

    FakePrintList errors;
    FakePrintList states;
    FakePrintList inputs;
    FakePrintList outputs;
};

TEST_F(SectionsSheet, ErrorHistoryFollowsTheParameterListWhereThereIsRoom)
{
    // 37 rows: 32 fill landscape page 1 and 5 go on to page 2. The error history follows there one
    // row and 12 mm below, at lastParameter - 40 - 120.
    list.fill(LandscapeRows + 5);
    errors.fill(3);
    useInformationSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 2);
    EXPECT_TRUE(pages.landscape(0));
    EXPECT_TRUE(pages.find(1, QStringLiteral("Parameter:")).empty());
    const double lastParameter = word(pages, 1, QStringLiteral("r%1c0").arg(LandscapeRows + 4)).top;
    const PdfWord caption = word(pages, 1, QStringLiteral("history:"));
    EXPECT_TRUE(Near(caption.top, lastParameter - 40 - 120, 10)) << "12 mm below the last row";
    EXPECT_TRUE(pages.inOrder(1, {QStringLiteral("Error history:"), QStringLiteral("Code"), QStringLiteral("r2c1")}));
}

TEST_F(SectionsSheet, ParameterListFillingThePageExactlyMovesTheErrorHistoryToTheNextPage)
{
    // Exactly 32 rows leave no room, so the history starts page 2 with its caption at -450 and its
    // first row at -540.
    list.fill(LandscapeRows);
    errors.fill(1);
    useInformationSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 2);
    EXPECT_TRUE(pages.find(0, QStringLiteral("Code")).empty());
    EXPECT_TRUE(Near(word(pages, 1, QStringLiteral("history:")).top, -450, 10));
    EXPECT_TRUE(Near(word(pages, 1, QStringLiteral("r0c0")).top, -540, 10));
}

TEST_F(SectionsSheet, StatusListsLeaveOutTheirThirdColumnAndCaptionOnlyWhereTheyBegin)
{
    // 5 state rows and 54 input rows overflow portrait page 1, so page 2 holds the inputs' last
    // row, r53c0, then the outputs under their caption.
    states.fill(5);
    inputs.fill(PortraitRows);
    outputs.fill(2);
    useStatusSheet();
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 2);
    EXPECT_FALSE(pages.landscape(0));
    EXPECT_TRUE(pages.find(0, QStringLiteral("Icon")).empty());
    EXPECT_TRUE(pages.find(0, QStringLiteral("r0c2")).empty());
    EXPECT_EQ(inputs.widths[2], 50) << "the column is back on screen";
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("StateBox"), QStringLiteral("InputBox")}));
    EXPECT_TRUE(pages.find(1, QStringLiteral("InputBox")).empty()) << "a continued list has no caption";
    EXPECT_TRUE(pages.inOrder(1, {QStringLiteral("r%1c0").arg(PortraitRows - 1), QStringLiteral("OutputBox"),
                                  QStringLiteral("r1c3")}));
}

TEST_F(SectionsSheet, PaperTooSmallForAnyRowStopsWithAMessage)
{
    list.fill(3);
    useListSheet();
    // A page of 150 by 60 mm leaves no room for even one row: nothing prints, and exactly one
    // message box says the paper is too small.
    pdf.pageSize = QPageSize(QSizeF(150, 60), QPageSize::Millimeter);
    const PdfPages pages = pdf.print(view);
    EXPECT_FALSE(pdf.printed);
    EXPECT_EQ(pages.count, 0);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.contains(QStringLiteral("too small")));

    // The information sheet refuses a page less than 95 mm high the same way.
    host.boxes.clear();
    useInformationSheet();
    // The information sheet prints landscape, so this 90 by 200 mm sheet stands 90 mm high.
    pdf.pageSize = QPageSize(QSizeF(90, 200), QPageSize::Millimeter);
    pdf.print(view);
    EXPECT_FALSE(pdf.printed);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.contains(QStringLiteral("too small")));
}

TEST_F(SectionsSheet, ProgramModuleSheetPrintsItsStatusAndWidensTwoColumns)
{
    FakePrintList actions({QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3"),
                           QStringLiteral("c4"), QStringLiteral("c5"), QStringLiteral("c6"), QStringLiteral("c7"),
                           QStringLiteral("c8"), QStringLiteral("c9")},
                          {40, 40, 40, 40, 40, 40, 40, 40, 40, 40});
    actions.windowText = QStringLiteral("Actions");
    actions.fill(30);
    view.m_nKind = CPrintView::KindProgramModule;
    view.m_pSheet = std::make_unique<CProgramModuleSheet>(actions, QStringLiteral("Status Dev.:"),
                                                          QStringLiteral("Module OK"));
    const PdfPages pages = pdf.print(view);
    ASSERT_GE(pages.count, 2);
    EXPECT_TRUE(pages.landscape(0));
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Status Dev.:"), QStringLiteral("Module OK"),
                                  QStringLiteral("Actions"), QStringLiteral("r0c0")}));
    EXPECT_TRUE(pages.find(1, QStringLiteral("Module")).empty()) << "the status is on the first page only";
    // After printing, columns 8 and 9 keep their widened widths of 45 and 230, unlike the status
    // lists, whose hidden column gets its width back.
    EXPECT_EQ(actions.widths[8], 45);
    EXPECT_EQ(actions.widths[9], 230);
}

} // namespace
