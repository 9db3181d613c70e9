#pragma once

#include "device/param_data.h"
#include "reports/print_dc.h"
#include "reports/report_template.h"

#include <QDateTime>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CPrintView;
class CPrintPreview;
class IPageOutput;
class IPrintList;
class IReportSource;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class QWidget;

// The page being rendered: its number in the job, the job's last page and the drawing
// rectangle, the whole paper in 0.1 mm: (0, 0, width, -height).
struct PrintInfo {
    int currentPage = 1;
    int lastPage = 1;
    PrintRect rect;
};

// What one page of the page host prints as its sheet. A sheet draws the page's content of the
// view's current page and keeps its place in the view's pagination state (page, section,
// continue row) when it runs over; the view draws the logo and the page frame around it.
class IPageSheet {
public:
    virtual ~IPageSheet() = default;
    virtual void Print(CPrintView &view, CPrintDC &dc, const PrintInfo &info) = 0;
};

// The single renderer of everything the program prints: the sheet of one of the pages of the
// page host (kinds 0 to 6) or a report drawn from a report template (kind 99). Printing, the
// print preview and a PDF file all render through the same OnPrint, one page per call, in
// 0.1 mm with y upwards.
class CPrintView {
public:
    enum Kind : int {
        KindInformation = 0,
        KindChangeParameter = 1,
        KindCoupling = 2,
        KindStatus = 3,
        KindTrending = 4,
        KindBackup = 5,
        KindProgramModule = 6,
        KindReport = 99,
    };
    // No printout of this program runs longer; one that would is stopped with a message.
    static constexpr int PageCap = 1000;

    using Clock = std::function<QDateTime()>;

    CPrintView();
    ~CPrintView();
    CPrintView(const CPrintView &) = delete;
    CPrintView &operator=(const CPrintView &) = delete;

    // Shows the print dialog and prints the pages chosen there; false when the user cancelled
    // or the printout failed (the failure has been shown).
    bool FilePrint(QWidget *parent = nullptr);
    // Shows the print preview, from which the user may print; false when the printout failed
    // (the reason has been shown).
    bool FilePrintPreview(QWidget *parent = nullptr);
    // Prints pages from..to (0 for either: from the first, to the last) onto a printer or a
    // PDF writer, each page in its own orientation. False when nothing could be printed; the
    // reason has been shown.
    bool Print(QPagedPaintDevice &device, int fromPage = 0, int toPage = 0);
    bool PrintPages(IPageOutput &output, int fromPage = 0, int toPage = 0);

    // 1 portrait, 2 landscape.
    int GetPageOrientation(int page) const;
    // The value of this number and index for a report; an empty value when the device did not
    // give one in time. A silent rendering (counting, skipping) asks the device for nothing;
    // the values the counting meets are read ahead before the first page is printed.
    CParamData FetchParamValue(int number, int index);

    // The list-table printer: a list drawn as a table from x 200 to right - 200, its columns
    // scaled from their on-screen widths, breaking to the next page 30 mm above the bottom.
    // Answers the y below the last row printed.
    int PrintListTable(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                       IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight);
    void PrintListHeader(CPrintDC &dc, const PrintRect &rect, IPrintList &list, int y, bool centre, bool grid);
    // The same with the cell texts wrapped inside the row; columns 0 and 9 stay left-aligned.
    int PrintListTableWrapped(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                              IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight);

    // Stops the printout; the first reason given is shown once the rendering has ended.
    void Fail(const QString &reason);

    // Set up by the creator.
    int m_nKind = KindReport;
    QString m_strTitle;
    QString m_strIdentity;
    QString m_strLogoPath;
    // Relative paths (logo, template) are taken from here.
    QString m_strStartDir;
    QString m_strTemplatePath;
    QString m_strDescription;
    // Set to 0 when the view goes away.
    int *m_pOwnerFlag = nullptr;
    // Kind 99: the device behind the report, and the information page's error-history list.
    IReportSource *m_pReportSource = nullptr;
    IPrintList *m_pErrorHistory = nullptr;
    // Kinds 0 to 6.
    std::unique_ptr<IPageSheet> m_pSheet;
    // The time printed in the page header.
    Clock m_clock;
    // Hides the program's busy indicator once the pages are rendered.
    std::function<void()> m_hideBusyIndicator;

    // Pagination: the page the next OnPrint renders (back to 1 when the document is
    // complete), the list of a multi-list sheet or the template page of a report being
    // printed, the row where an interrupted list goes on (0 when none is) and the element of
    // the report's template page that holds it, and whether pages are rendered silently.
    int m_nPage = 1;
    int m_nSection = 1;
    int m_nContinueRow = 0;
    int m_nContinueItem = 0;
    bool m_bCounting = false;
    std::vector<std::uint16_t> m_pageOrientation;

    // Tests answer the modal dialogs: the print dialog hook answers whether the user printed
    // (with the printer set up as it likes); the preview hook stands in for the preview's run.
    using PrintDialogHook = std::function<bool(QPrinter &printer)>;
    using PreviewHook = std::function<void(CPrintPreview &preview)>;
    static void SetPrintDialogHook(PrintDialogHook hook);
    static void SetPreviewHook(PreviewHook hook);

private:
    // The document starts again from its first page.
    void ResetPagination();
    bool PrepareJob();
    bool OnBeginPrinting(const PrintRect &rect);
    void OnPrint(CPrintDC &dc, const PrintInfo &info);
    // One page with the check that a sheet gets on: a page that ends where it started can
    // never finish the document.
    void RenderPage(CPrintDC &dc, const PrintInfo &info);
    void SkipToPage(const PrintInfo &info);
    void OnEndPrinting();
    void DrawLogo(CPrintDC &dc, const PrintRect &rect);
    void DrawPageFrame(CPrintDC &dc, const PrintInfo &info);
    void RenderReport(CPrintDC &dc, const PrintInfo &info);
    bool IsLandscapeKind() const;
    static PrintRect PageRect(QSizeF paper);
    void ShowFailure();
    int PrintListRows(CPrintDC &dc, const PrintRect &rect, PrintFont headerFont, PrintFont bodyFont,
                      IPrintList &list, int startY, bool rightAlign, bool grid, int rowHeight, bool wrapped);

    std::optional<CReportTemplate> m_template;
    QImage m_logo;
    // Silent pages are drawn here.
    std::unique_ptr<QImage> m_scratchImage;
    std::unique_ptr<QPainter> m_scratchPainter;
    std::unique_ptr<CPrintDC> m_scratchDC;
    PrintRect m_scratchRect;
    int m_nLastPage = 1;
    std::optional<QString> m_failure;
    // While a report is counted: the values (number, index) its pages print, in order.
    std::optional<std::vector<std::pair<int, int>>> m_aheadValues;
    bool m_bPrinting = false;
};

// Keeps the view's page and continue row as they are while it lives, and starts a list from its
// first row: a list printed on a one-page sheet or a report page never moves the document's
// pagination.
class KeepPagination {
public:
    explicit KeepPagination(CPrintView &view)
        : m_view(view)
        , m_page(view.m_nPage)
        , m_row(view.m_nContinueRow)
    {
        view.m_nContinueRow = 0;
    }
    ~KeepPagination()
    {
        m_view.m_nPage = m_page;
        m_view.m_nContinueRow = m_row;
    }
    KeepPagination(const KeepPagination &) = delete;
    KeepPagination &operator=(const KeepPagination &) = delete;

private:
    CPrintView &m_view;
    int m_page;
    int m_row;
};
