/*
 * Renders every printout of the program page by page through OnPrint, onto a printer, a PDF writer
 * or the preview's pages. A job runs PrepareJob for the template and logo, then OnBeginPrinting.
 * That step renders the whole document silently onto a scratch image to count its pages and, for a
 * report, to collect the values it prints. Then the chosen pages are rendered for real, and
 * OnEndPrinting releases the scratch painter. The pagination state advances with each OnPrint and
 * returns to page 1 when the document completes. The first failure reason is kept and shown once
 * at the end.
 */
#include "reports/print_view.h"

#include "foundation/local_path.h"
#include "foundation/log.h"
#include "foundation/log_host.h"
#include "foundation/message_box_style.h"
#include "foundation/string_ids.h"
#include "foundation/translation.h"
#include "reports/page_output.h"
#include "reports/print_preview.h"
#include "reports/report_renderer.h"
#include "reports/report_source.h"

#include <QDir>
#include <QPainter>
#include <QPrintDialog>
#include <QPdfWriter>
#include <QPrinter>

#include <cmath>

namespace {

const QString Source = QStringLiteral("PrintView");

// "Torva Print".
constexpr unsigned PrintJobNameId = 216;

// Function-local statics: one hook serves every view until an empty function is set.
CPrintView::PrintDialogHook &PrintDialogHookSlot()
{
    static CPrintView::PrintDialogHook hook;
    return hook;
}

CPrintView::PreviewHook &PreviewHookSlot()
{
    static CPrintView::PreviewHook hook;
    return hook;
}

void LogStep(int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, MB_OK, 3, Source, line, text);
}

// A relative path is taken from the folder the view was set up in.
QString FromStartDir(const QString &startDir, const QString &path)
{
    // QDir::filePath keeps an absolute path unchanged, so only relative paths are joined: start
    // dir C:/a with logo b.png gives C:/a/b.png.
    const QString local = ToLocalPath(path);
    return startDir.isEmpty() ? local : QDir(startDir).filePath(local);
}

// The pages a printer was told to print; 0 for either end leaves it open.
std::pair<int, int> PrinterRange(const QPrinter &printer)
{
    // All pages or a selection leave both ends at 0, which PrintPages reads as the whole document.
    if (printer.printRange() != QPrinter::PageRange)
        return {0, 0};
    return {printer.fromPage(), printer.toPage()};
}

} // namespace

CPrintView::CPrintView() = default;

CPrintView::~CPrintView()
{
    if (m_pOwnerFlag)
        *m_pOwnerFlag = 0;
}

void CPrintView::SetPrintDialogHook(PrintDialogHook hook)
{
    PrintDialogHookSlot() = std::move(hook);
}

void CPrintView::SetPreviewHook(PreviewHook hook)
{
    PreviewHookSlot() = std::move(hook);
}

bool CPrintView::FilePrint(QWidget *parent)
{
    // Full-page mode puts the painter's origin at the paper's corner, matching PageRect's
    // whole-paper rectangle.
    QPrinter printer(QPrinter::HighResolution);
    printer.setFullPage(true);
    // The job's name in the printer's queue.
    printer.setDocName(TranslateText(PrintJobNameId));
    bool accepted = false;
    // A set hook replaces the modal dialog; it may configure the printer and answers whether to
    // print.
    if (const PrintDialogHook &hook = PrintDialogHookSlot()) {
        accepted = hook(printer);
    } else {
        QPrintDialog dialog(&printer, parent);
        accepted = dialog.exec() == QDialog::Accepted;
    }
    if (!accepted)
        return false;
    const auto [from, to] = PrinterRange(printer);
    return Print(printer, from, to);
}

bool CPrintView::FilePrintPreview(QWidget *parent)
{
    CPrintPreview preview(*this, parent);
    // Render has already shown the reason, so the preview is not opened.
    if (!preview.Render())
        return false;
    if (const PreviewHook &hook = PreviewHookSlot()) {
        hook(preview);
    } else {
        preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
        preview.exec();
    }
    return true;
}

bool CPrintView::Print(QPagedPaintDevice &device, int fromPage, int toPage)
{
    // A PDF file carries the printout's title in its document information; a printer's queue
    // keeps the job's name.
    if (auto *writer = dynamic_cast<QPdfWriter *>(&device))
        writer->setTitle(m_strTitle);
    else if (auto *printer = dynamic_cast<QPrinter *>(&device); printer && printer->outputFormat() == QPrinter::PdfFormat)
        printer->setDocName(m_strTitle);
    // Wraps the device in the IPageOutput interface that PrintPages drives.
    CDeviceOutput output(device);
    return PrintPages(output, fromPage, toPage);
}

bool CPrintView::PrintPages(IPageOutput &output, int fromPage, int toPage)
{
    // The value fetches of a report let events through; a second job must not start inside.
    if (m_bPrinting)
        return false;
    // The guard struct clears the flag on every return path below, early failures included.
    m_bPrinting = true;
    struct Done {
        bool &flag;
        ~Done() { flag = false; }
    } done{m_bPrinting};

    // A failure left from an earlier job must not stop this one.
    m_failure.reset();
    if (!PrepareJob()) {
        ShowFailure();
        return false;
    }
    // The counting pass uses the paper of the kind's default orientation: landscape for landscape
    // kinds, otherwise portrait.
    if (!OnBeginPrinting(PageRect(output.Paper(IsLandscapeKind())))) {
        OnEndPrinting();
        ShowFailure();
        return false;
    }
    // The range is clamped to the counted document. From 0 means page 1, and to 0 or past the end
    // means the last page: 2..50 of a 7-page printout prints pages 2 to 7.
    const int lastPage = m_nLastPage;
    const int first = fromPage > 0 ? fromPage : 1;
    const int last = toPage > 0 ? std::min(toPage, lastPage) : lastPage;

    for (int page = first; page <= last && !m_failure; ++page) {
        // Each page takes the orientation recorded while counting, so one report can mix portrait
        // and landscape pages.
        const bool landscape = GetPageOrientation(page) == 2;
        QPainter *painter = output.NextPage(landscape);
        if (!painter) {
            Fail(TranslateString(QStringLiteral("The printer does not take the printout.")));
            break;
        }
        CPrintDC dc(*painter);
        OnPrint(dc, PrintInfo{page, lastPage, PageRect(output.Paper(landscape))});
    }
    // These run after a failure too, so the output is finished and the busy indicator hidden.
    output.Finish();
    OnEndPrinting();
    if (m_failure) {
        ShowFailure();
        return false;
    }
    // A range that starts past the last page prints nothing and answers false without a message.
    return first <= last;
}

bool CPrintView::PrepareJob()
{
    // The template is read again from its file for every job.
    m_template.reset();
    if (m_nKind == KindReport) {
        ReportTemplateResult loaded = LoadReportTemplate(FromStartDir(m_strStartDir, m_strTemplatePath));
        if (const auto *error = std::get_if<ReportTemplateError>(&loaded)) {
            Fail(error->Message());
            return false;
        }
        m_template = std::move(std::get<CReportTemplate>(loaded));
    }

    // Used only in the log; the image path itself is resolved by FromStartDir.
    const QString directory = m_strStartDir.isEmpty() ? QDir::currentPath() : m_strStartDir;
    LogStep(__LINE__, QStringLiteral("Load image; Actual directory: %1 Load image: %2").arg(directory, m_strLogoPath));
    // A missing or unreadable logo leaves a null image, which DrawLogo skips.
    m_logo = m_strLogoPath.isEmpty() ? QImage() : QImage(FromStartDir(m_strStartDir, m_strLogoPath));
    if (!m_logo.isNull())
        LogStep(__LINE__, QStringLiteral("Loaded image: x:%1, y:%2").arg(m_logo.width()).arg(m_logo.height()));
    LogStep(__LINE__, QStringLiteral("Actual directory: %1").arg(directory));
    return true;
}

bool CPrintView::OnBeginPrinting(const PrintRect &rect)
{
    m_pageOrientation.clear();
    // A small white scratch image gives silent pages a real painter. Their drawing is discarded;
    // only the pagination moves.
    m_scratchImage = std::make_unique<QImage>(16, 16, QImage::Format_RGB32);
    m_scratchImage->fill(Qt::white);
    m_scratchPainter = std::make_unique<QPainter>(m_scratchImage.get());
    m_scratchDC = std::make_unique<CPrintDC>(*m_scratchPainter);
    m_scratchRect = rect;

    ResetPagination();
    m_nLastPage = 1;
    // Coupling and trending printouts count as a single page and are not rendered ahead.
    if (m_nKind == KindCoupling || m_nKind == KindTrending)
        return true;

    m_bCounting = true;
    m_aheadValues.reset();
    if (m_nKind == KindReport)
        m_aheadValues.emplace();
    int remembered = 1;
    // Renders silently until the pagination falls back to page 1; a 3-page document leaves
    // remembered at 3. If page 1000 still does not complete the document, the job fails.
    do {
        remembered = m_nPage;
        OnPrint(*m_scratchDC, PrintInfo{remembered, PageCap, rect});
        if (m_nPage != 1 && remembered >= PageCap) {
            Fail(TranslateString(QStringLiteral("The printout was stopped: it would take more than %1 pages."))
                     .arg(PageCap));
        }
    } while (m_nPage != 1 && !m_failure);
    m_bCounting = false;
    m_nLastPage = remembered;
    // The counting has asked for every value the pages print: one read of them all now takes
    // the line's time once, where each page would wait for its values in turn.
    if (m_aheadValues && m_pReportSource && !m_failure)
        m_pReportSource->FetchAhead(*m_aheadValues);
    m_aheadValues.reset();
    // Printing starts from a fresh state; a job that starts past page 1 skips to its page.
    ResetPagination();
    return !m_failure;
}

void CPrintView::OnPrint(CPrintDC &dc, const PrintInfo &info)
{
    // Page 1 of a real pass starts the document from scratch, dropping whatever the counting left.
    if (info.currentPage == 1 && !m_bCounting)
        ResetPagination();
    dc.SelectFont(F35);
    DrawLogo(dc, info.rect);
    // When a range starts past page 1, the pages before it are rendered silently first.
    if (m_nPage != info.currentPage && !m_bCounting)
        SkipToPage(info);

    // The state before rendering, kept to check that the page moved it.
    const int section = m_nSection;
    const int row = m_nContinueRow;
    const int item = m_nContinueItem;
    if (m_nKind == KindReport)
        RenderReport(dc, info);
    else if (m_pSheet)
        m_pSheet->Print(*this, dc, info);
    // A page that leaves page, section, row and item as they were would repeat forever, so the job
    // fails. Landing on page 1 means the document just completed.
    if (m_nPage != 1 && section == m_nSection && row == m_nContinueRow && item == m_nContinueItem)
        Fail(TranslateString(QStringLiteral("The paper is too small for this printout: nothing more fits on a page.")));

    DrawPageFrame(dc, info);
}

void CPrintView::SkipToPage(const PrintInfo &info)
{
    m_bCounting = true;
    // The pagination only moves forward, so going back starts over from page 1.
    if (m_nPage > info.currentPage)
        ResetPagination();
    // Asking for page 9 of a 5-page printout cycles 1 to 5 repeatedly and never matches; the cap
    // ends that with a failure.
    for (int rendered = 0; m_nPage != info.currentPage && !m_failure; ++rendered) {
        if (rendered >= PageCap) {
            Fail(TranslateString(QStringLiteral("The printout has no page %1.")).arg(info.currentPage));
            break;
        }
        OnPrint(*m_scratchDC, PrintInfo{m_nPage, info.lastPage, m_scratchRect});
    }
    m_bCounting = false;
}

void CPrintView::ResetPagination()
{
    m_nPage = 1;
    m_nSection = 1;
    m_nContinueRow = 0;
    m_nContinueItem = 0;
}

void CPrintView::OnEndPrinting()
{
    // Released in reverse order of creation: the DC before its painter, and the painter before its
    // image.
    m_scratchDC.reset();
    m_scratchPainter.reset();
    m_scratchImage.reset();
    m_bCounting = false;
    if (m_hideBusyIndicator)
        m_hideBusyIndicator();
}

void CPrintView::DrawLogo(CPrintDC &dc, const PrintRect &rect)
{
    if (m_logo.isNull() || m_logo.height() == 0)
        return;
    // 6.6 mm high, 20 mm from the right and the top edge.
    const int width = static_cast<int>(static_cast<double>(m_logo.width()) / m_logo.height() * 66);
    // 66 units is 6.6 mm, and the width keeps the logo's aspect: a 300 by 100 pixel image gives
    // 198 units. y grows upwards, so -200 to -266 lies 20 to 26.6 mm below the top.
    dc.DrawImage(PrintRect{rect.right - width - 200, -200, rect.right - 200, -266}, m_logo);
}

void CPrintView::DrawPageFrame(CPrintDC &dc, const PrintInfo &info)
{
    // Header texts sit 21 to 30 mm below the top edge, with a rule at 31 mm. The page number sits
    // 20 to 24 mm above the bottom edge, under a rule at 25 mm.
    const int mid = info.rect.right / 2;
    const int right = info.rect.right;
    const int bottom = info.rect.bottom;
    const int line = Qt::TextSingleLine | Qt::AlignVCenter;
    dc.SelectFont(F35B);
    dc.DrawText({mid - 700, -210, mid + 500, -250}, m_strTitle, line | Qt::AlignHCenter);
    dc.DrawText({200, -210, right - 200, -250}, TranslateText(ids::AppTitle), line | Qt::AlignLeft);
    dc.DrawText({mid - 260, -260, mid + 500, -300}, m_strIdentity, line | Qt::AlignLeft);
    // A set clock gives a fixed time; otherwise the current local time is printed.
    const QDateTime now = m_clock ? m_clock() : QDateTime::currentDateTime();
    dc.DrawText({200, -260, right - 200, -300}, now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                line | Qt::AlignLeft);
    dc.SelectBlackPen();
    dc.Line(200, -310, right - 200, -310);
    dc.Line(200, bottom + 250, right - 200, bottom + 250);
    dc.DrawText({200, bottom + 240, right - 200, bottom + 200},
                TranslateString(QStringLiteral("Page")) + QStringLiteral(" %1/%2").arg(info.currentPage).arg(info.lastPage),
                line | Qt::AlignRight);
}

void CPrintView::RenderReport(CPrintDC &dc, const PrintInfo &info)
{
    // Each template page starts a printed page; an error history that runs over goes on over
    // the next ones, and the rest of its template page follows it there.
    const int count = m_template ? static_cast<int>(m_template->pages.size()) : 0;
    // No template, or a section past its pages, ends the document, so the next page is page 1
    // again.
    if (m_nSection < 1 || m_nSection > count) {
        ResetPagination();
        return;
    }
    const ReportPage &page = m_template->pages[static_cast<std::size_t>(m_nSection - 1)];
    // Only counting records orientations, one per printed page in order; a page already recorded
    // is not pushed twice.
    if (m_bCounting && static_cast<int>(m_pageOrientation.size()) < m_nPage)
        m_pageOrientation.push_back(page.landscape ? 2 : 1);
    const std::optional<int> goesOn =
        CReportPageRenderer(*this, dc, info.rect, m_pReportSource, m_template->showParamNumbers)
            .Render(page, m_nPage == 1, m_nContinueItem);
    if (goesOn) {
        m_nContinueItem = *goesOn;
        return;
    }
    m_nContinueItem = 0;
    // After the last template page the document is complete and the pagination returns to 1.
    if (m_nSection < count) {
        ++m_nSection;
        ++m_nPage;
    } else {
        ResetPagination();
    }
}

int CPrintView::GetPageOrientation(int page) const
{
    // Pages never recorded, such as those of uncounted kinds, print portrait.
    if (IsLandscapeKind())
        return 2;
    if (page < 1 || page > static_cast<int>(m_pageOrientation.size()))
        return 1;
    return m_pageOrientation[static_cast<std::size_t>(page - 1)];
}

CParamData CPrintView::FetchParamValue(int number, int index)
{
    // While counting or without a source, the request is only recorded for the read-ahead. An
    // empty value carrying its number and index is returned.
    if (m_bCounting || !m_pReportSource) {
        if (m_aheadValues)
            m_aheadValues->emplace_back(number, index);
        CParamData none;
        none.nParNr = number;
        none.nParIdx = index;
        return none;
    }
    return m_pReportSource->FetchParamValue(number, index);
}

void CPrintView::Fail(const QString &reason)
{
    // Keeps the first reason, so later follow-on failures do not hide the cause.
    if (!m_failure)
        m_failure = reason;
}

void CPrintView::ShowFailure()
{
    if (!m_failure)
        return;
    // With an application log the failure goes to the log; only without one is a message box
    // shown.
    if (CLog *log = AppLog())
        log->WriteEntry(true, MB_OK, 0, Source, __LINE__, *m_failure);
    else if (ILogHost *host = LogHost())
        host->ShowMessageBox(*m_failure, MB_OK | MB_ICONERROR);
}

bool CPrintView::IsLandscapeKind() const
{
    return m_nKind == KindInformation || m_nKind == KindTrending || m_nKind == KindBackup ||
           m_nKind == KindProgramModule;
}

PrintRect CPrintView::PageRect(QSizeF paper)
{
    // Millimetres become 0.1 mm units with y negative downwards: A4 portrait, 210 by 297, gives
    // (0, 0, 2100, -2970).
    return PrintRect{0, 0, static_cast<int>(std::lround(paper.width() * 10)),
                     -static_cast<int>(std::lround(paper.height() * 10))};
}
