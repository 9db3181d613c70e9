/*
 * Tests printing of CPrintView by writing PDFs and reading back their pages, words and sizes, with
 * a fixed clock and header from the fixture. PrintView switches the view to the change-parameter
 * kind and supplies a two-column list double for list sheets. The tests cover the header and
 * footer frame positions, orientation by kind, printing page ranges, and the page cap for a
 * printout that never ends. They also cover where the logo is loaded from and where it is placed,
 * and the flag cleared when a view is destroyed. Static dialog and preview hooks stand in for the
 * user and must be reset afterwards.
 */
#include "foundation/log.h"
#include "reports/page_sheets.h"
#include "reports/print_preview.h"
#include "tests/reports/print_fixture.h"

#include <QDir>
#include <QImage>
#include <QPushButton>
#include <QPrinter>
#include <QProcess>

namespace {

using reports_testing::FakePrintList;
using reports_testing::Near;
using reports_testing::PdfPages;
using reports_testing::PdfWord;

class PrintView : public reports_testing::PrintFixture {
protected:
    // Two columns, Name and Value, each 100 units wide.
    PrintView()
        : list({QStringLiteral("Name"), QStringLiteral("Value")}, {100, 100})
    {
        // Replaces the fixture's report kind, so these tests print sheets rather than templates.
        view.m_nKind = CPrintView::KindChangeParameter;
        view.m_strTitle = QStringLiteral("Sheet title");
    }

    FakePrintList list;
};

TEST_F(PrintView, EveryPageCarriesTheFrame)
{
    const PdfPages pages = pdf.print(view);
    ASSERT_EQ(pages.count, 1);
    EXPECT_EQ(pages.title, QStringLiteral("Sheet title")) << "and the file's document information its title";
    // Portrait A4: the middle is at 1050, the right edge at 2100, the bottom at -2970.
    const PdfWord title = word(pages, 0, QStringLiteral("title"));
    // The title is centred in the box from mid - 700 to mid + 500, i.e. 350 .. 1550, whose centre
    // is 950. The centre is measured from the left of "Sheet" to the right of "title".
    EXPECT_TRUE(Near((word(pages, 0, QStringLiteral("Sheet")).left + title.right) / 2, 1050 - 100, 3))
        << "centred in x mid - 700 .. mid + 500";
    EXPECT_TRUE(Near(middle(title), -230));
    // The program's name and the date open the two header rows at x 200, at heights -230 and -280.
    const PdfWord program = word(pages, 0, QStringLiteral("Torva"));
    EXPECT_TRUE(Near(program.left, 200, 3));
    EXPECT_TRUE(Near(middle(program), -230));
    const PdfWord identity = word(pages, 0, QStringLiteral("QEN"));
    EXPECT_TRUE(Near(identity.left, 1050 - 260, 3));
    EXPECT_TRUE(Near(middle(identity), -280));
    const PdfWord date = word(pages, 0, QStringLiteral("2024-03-05"));
    EXPECT_TRUE(Near(date.left, 200, 3));
    EXPECT_TRUE(Near(middle(date), -280));
    const PdfWord number = word(pages, 0, QStringLiteral("1/1"));
    // The page number ends 20 mm from the right edge of 2100 and sits 22 mm above the bottom, at
    // -2750.
    EXPECT_TRUE(Near(number.right, 1900, 3));
    EXPECT_TRUE(Near(middle(number), -2970 + 220));
}

TEST_F(PrintView, SheetsTakeTheOrientationOfTheirKind)
{
    // Kinds 0 to 6 with whether each prints landscape; GetPageOrientation gives 2 for landscape
    // and 1 for portrait.
    const std::pair<int, bool> kinds[] = {{0, true}, {1, false}, {2, false}, {3, false},
                                          {4, true}, {5, true},  {6, true}};
    for (const auto &[kind, landscape] : kinds) {
        view.m_nKind = kind;
        const PdfPages pages = pdf.print(view);
        ASSERT_EQ(pages.count, 1) << "kind " << kind;
        EXPECT_EQ(pages.landscape(0), landscape) << "kind " << kind;
        EXPECT_EQ(view.GetPageOrientation(1), landscape ? 2 : 1);
    }
}

TEST_F(PrintView, PagesPrintedAloneMatchThePagesOfTheWholeJob)
{
    // 140 rows fill three pages. Each range below is 1-based and inclusive, and must reproduce the
    // same page text, numbering included, as in the whole job.
    list.fill(140);
    view.m_pSheet = std::make_unique<CListSheet>(list, QStringLiteral("Parameters"));
    const PdfPages whole = pdf.print(view);
    ASSERT_EQ(whole.count, 3);
    for (const auto &[from, to] : {std::pair(3, 3), std::pair(2, 3), std::pair(1, 1)}) {
        const PdfPages part = pdf.print(view, from, to);
        ASSERT_EQ(part.count, to - from + 1);
        for (int page = from; page <= to; ++page)
            EXPECT_EQ(part.texts[static_cast<std::size_t>(page - from)], whole.texts[static_cast<std::size_t>(page - 1)])
                << "page " << page << " of " << from << ".." << to;
    }
}

// A sheet that always needs another page.
class EndlessSheet : public IPageSheet {
public:
    void Print(CPrintView &view, CPrintDC &, const PrintInfo &) override
    {
        // Advancing both the page and the row to continue from on every call leaves the view
        // always with more to print.
        ++view.m_nPage;
        ++view.m_nContinueRow;
        ++rendered;
    }
    int rendered = 0;
};

TEST_F(PrintView, PrintoutThatWouldNeverEndStopsAtThePageCap)
{
    auto sheet = std::make_unique<EndlessSheet>();
    EndlessSheet &endless = *sheet;
    view.m_pSheet = std::move(sheet);
    const PdfPages pages = pdf.print(view);
    EXPECT_FALSE(pdf.printed);
    EXPECT_EQ(pages.count, 0);
    // Printing stops after exactly PageCap pages, fails with no PDF, and tells the user once
    // through a message box.
    EXPECT_EQ(endless.rendered, CPrintView::PageCap);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_TRUE(host.boxes[0].text.contains(QStringLiteral("1000 pages"))) << host.boxes[0].text.toStdString();
}

class PrintViewLog : public PrintView {
protected:
    // A log with a fixed clock is written into the temporary folder, installed for the
    // application, and removed again in the destructor so later tests do not write into it.
    PrintViewLog()
        : log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        EXPECT_EQ(log.Init(pdf.folder() + QStringLiteral("/LOG/Log.txt"), 4, 0), 0);
        SetAppLog(&log);
    }
    ~PrintViewLog() override { SetAppLog(nullptr); }

    QString logged() const
    {
        QFile file(log.GetFilePath());
        // An unreadable log reads as empty text.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    CLog log;
};

TEST_F(PrintViewLog, LogoIsTakenFromTheStartFolderAndMissingOneIsNoError)
{
    const QString start = pdf.folder() + QStringLiteral("/start");
    ASSERT_TRUE(QDir().mkpath(start + QStringLiteral("/OEM")));
    QImage logo(300, 100, QImage::Format_RGB32);
    logo.fill(Qt::darkBlue);
    ASSERT_TRUE(logo.save(start + QStringLiteral("/OEM/Print.bmp")));
    view.m_strStartDir = start;
    // A relative path with backslashes is resolved against the start folder; 100 rows give two
    // pages.
    view.m_strLogoPath = QStringLiteral(".\\OEM\\Print.bmp");
    list.fill(100);
    view.m_pSheet = std::make_unique<CListSheet>(list, QStringLiteral("Parameters"));
    EXPECT_EQ(pdf.print(view).count, 2);
    EXPECT_TRUE(logged().contains(QStringLiteral("Loaded image: x:300, y:100")));

    view.m_strLogoPath = QStringLiteral(".\\OEM\\Missing.bmp");
    EXPECT_EQ(pdf.print(view).count, 2);
    EXPECT_TRUE(host.boxes.empty());
    // The start folder is logged twice for each load: twice for the loaded logo and twice for the
    // missing one.
    EXPECT_EQ(logged().count(start), 4) << "the folder is logged before and after each load";
}

TEST_F(PrintView, LogoStandsAtTheTopRightSixPointSixMillimetresHigh)
{
    QImage logo(250, 100, QImage::Format_RGB32);
    logo.fill(Qt::black);
    view.m_strLogoPath = pdf.folder() + QStringLiteral("/logo.png");
    ASSERT_TRUE(logo.save(view.m_strLogoPath));
    // The trending kind prints landscape; with no title or identity, only the logo can darken the
    // top right.
    view.m_nKind = CPrintView::KindTrending;
    view.m_strTitle.clear();
    view.m_strIdentity.clear();
    ASSERT_EQ(pdf.print(view).count, 1);

    // At 254 dots per inch a pixel is 0.1 mm: the logo keeps its shape, 2.5 times as wide as
    // high: x 2605 .. 2770 (20 mm from the right edge of 2970) and y 200 .. 266 from the top.
    QProcess render;
    // At 254 dots per inch the page renders as 2970 by 2100 pixels. The logo is 66 high and 2.5 *
    // 66 = 165 wide, so it spans x 2605 .. 2770 and y 200 .. 266.
    render.start(QStringLiteral("pdftoppm"),
                 {QStringLiteral("-r"), QStringLiteral("254"), QStringLiteral("-png"), QStringLiteral("-singlefile"),
                  pdf.folder() + QStringLiteral("/print1.pdf"), pdf.folder() + QStringLiteral("/page")});
    ASSERT_TRUE(render.waitForFinished(30000));
    const QImage page(pdf.folder() + QStringLiteral("/page.png"));
    ASSERT_TRUE(Near(page.width(), 2970, 1) && Near(page.height(), 2100, 1));
    const auto dark = [&](int x, int y) { return qGray(page.pixel(x, y)) < 128; };
    // The first two probes lie just inside opposite corners of the logo; the rest lie just outside
    // each side.
    EXPECT_TRUE(dark(2612, 205));
    EXPECT_TRUE(dark(2763, 260));
    EXPECT_FALSE(dark(2595, 233)) << "left of the logo";
    EXPECT_FALSE(dark(2780, 233)) << "right of the logo";
    EXPECT_FALSE(dark(2690, 190)) << "above the logo";
    EXPECT_FALSE(dark(2690, 275)) << "below the logo";
}

TEST_F(PrintView, DestroyingTheViewTellsItsCreator)
{
    int owner = 1;
    {
        CPrintView gone;
        // The view clears the creator's flag when it is destroyed.
        gone.m_pOwnerFlag = &owner;
    }
    EXPECT_EQ(owner, 0);
}

TEST_F(PrintView, PrintDialogChoosesThePagesToPrint)
{
    list.fill(140);
    view.m_pSheet = std::make_unique<CListSheet>(list, QStringLiteral("Parameters"));
    const QString path = pdf.folder() + QStringLiteral("/dialog.pdf");
    QString job;
    // The hook stands in for the print dialog. It records the job name, sends the output to a PDF
    // and picks pages 2 to 3; returning true lets printing go on.
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        job = printer.docName();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(2, 3);
        return true;
    });
    EXPECT_TRUE(view.FilePrint());
    EXPECT_EQ(job, QStringLiteral("Torva Print"));
    // A hook returning false acts as a cancelled dialog; the empty hook afterwards restores the
    // normal dialog for later tests.
    CPrintView::SetPrintDialogHook([](QPrinter &) { return false; });
    EXPECT_FALSE(view.FilePrint()) << "cancelled";
    CPrintView::SetPrintDialogHook({});
    const PdfPages pages = PdfPages::Read(path);
    ASSERT_EQ(pages.count, 2);
    // The first printed page is still numbered as page 2 of the whole job.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Page 2/3")}));
    EXPECT_EQ(pages.title, QStringLiteral("Sheet title")) << "a PDF is titled as its pages, not as the job";
}

TEST_F(PrintView, PrinterTurnsEachPageOfAReportAsItsTemplateSays)
{
    view.m_nKind = CPrintView::KindReport;
    // Three template pages, only the middle one landscape; the printer must turn each page to
    // match.
    view.m_strTemplatePath = writeTemplate(R"(<report><page/><page page_orientation="landscape"/><page/></report>)");
    const QString path = pdf.folder() + QStringLiteral("/turned.pdf");
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    EXPECT_TRUE(view.FilePrint());
    CPrintView::SetPrintDialogHook({});
    const PdfPages pages = PdfPages::Read(path);
    ASSERT_EQ(pages.count, 3);
    EXPECT_FALSE(pages.landscape(0));
    EXPECT_TRUE(pages.landscape(1));
    EXPECT_FALSE(pages.landscape(2));
}

TEST_F(PrintView, PreviewShowsEveryPageOnItsOwnPaper)
{
    source.add(1, 0, QStringLiteral("One"), QStringLiteral("1"));
    view.m_nKind = CPrintView::KindReport;
    view.m_strTemplatePath = writeTemplate(R"(<report>
  <page/><page page_orientation="landscape"/><page/>
</report>)");
    std::vector<QSizeF> papers;
    QString title;
    // The hook runs with the preview: it records each page's paper, then zooms in. Unchanged fetch
    // counts show the zoom redraws the pages without reading the source again.
    CPrintView::SetPreviewHook([&](CPrintPreview &preview) {
        title = preview.windowTitle();
        for (const auto &page : preview.Pages())
            papers.push_back(page.paper);
        // Zooming shows the same pages larger, without printing again.
        const std::size_t fetched = source.fetched.size();
        auto *zoomIn = preview.findChild<QPushButton *>(QString::number(CPrintPreview::IDC_ZOOM_IN));
        ASSERT_NE(zoomIn, nullptr);
        const double before = preview.Zoom();
        zoomIn->click();
        EXPECT_GT(preview.Zoom(), before);
        EXPECT_EQ(source.fetched.size(), fetched);
    });
    EXPECT_TRUE(view.FilePrintPreview());
    CPrintView::SetPreviewHook({});
    ASSERT_EQ(papers.size(), 3u);
    // Portrait, landscape, then the same portrait paper again.
    EXPECT_LT(papers[0].width(), papers[0].height());
    EXPECT_GT(papers[1].width(), papers[1].height());
    EXPECT_EQ(papers[2], papers[0]);
    EXPECT_EQ(title, QStringLiteral("Torva Print Preview"));
}

TEST_F(PrintView, PrintingFromThePreviewPrintsTheViewAgain)
{
    list.fill(3);
    view.m_pSheet = std::make_unique<CListSheet>(list, QStringLiteral("Parameters"));
    const QString path = pdf.folder() + QStringLiteral("/from_preview.pdf");
    CPrintView::SetPrintDialogHook([&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        return true;
    });
    CPrintView::SetPreviewHook([&](CPrintPreview &preview) {
        // The print button runs the same dialog hook, which sends the pages to the file.
        preview.findChild<QPushButton *>(QString::number(CPrintPreview::IDC_PRINT))->click();
    });
    EXPECT_TRUE(view.FilePrintPreview());
    CPrintView::SetPreviewHook({});
    CPrintView::SetPrintDialogHook({});
    const PdfPages pages = PdfPages::Read(path);
    ASSERT_EQ(pages.count, 1);
    // Three rows fit one page; the sheet's name comes before the cell of row 2, column 1.
    EXPECT_TRUE(pages.inOrder(0, {QStringLiteral("Parameters"), QStringLiteral("r2c1")}));
}

} // namespace
