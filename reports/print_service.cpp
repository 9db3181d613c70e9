/*
 * Carries out the main frame's print and preview requests. Each request gets a fresh print view,
 * filled in by SetUp from the request and the frame, and then runs either the print dialog or the
 * print preview. The frame is fetched through the stored function at every call, so a request made
 * while it returns null does nothing. The report source and the error-history list are locals of
 * the calling method because the view keeps only raw pointers to them.
 */
#include "reports/print_service.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "reports/device_report_source.h"
#include "reports/page_sheet_makers.h"
#include "reports/print_view.h"
#include "ui/wait_for_end.h"

namespace {

constexpr int InformationTab = 0;

// The page widget at this tab of the frame's dialog sheet, or null while the frame has no sheet.
QWidget *PageOf(CMainFrame &frame, int tab)
{
    const CDialogSheet *pages = frame.DialogSheet();
    return pages ? pages->Page(tab) : nullptr;
}

} // namespace

CPrintService::CPrintService(std::function<CMainFrame *()> frame)
    : m_frame(std::move(frame))
{
}

void CPrintService::SetUp(CMainFrame &frame, CPrintView &view, const tPrintRequest &request,
                          CDeviceReportSource &source, std::unique_ptr<IPrintList> &errors) const
{
    view.m_nKind = request.pageIndex;
    view.m_strTitle = request.pageTitle;
    view.m_strIdentity = request.printTitle;
    view.m_strLogoPath = request.printLogo;
    view.m_strStartDir = request.startDir;
    view.m_pOwnerFlag = request.ownerFlag;
    // Captures the frame by reference; the view that runs it is a local of Print or Preview, so
    // the frame outlives it.
    view.m_hideBusyIndicator = [&frame] {
        if (CWaitForEnd *wait = frame.WaitDlg())
            wait->ShowWait(QString(), false);
    };
    if (request.pageIndex == tPrintRequest::Report) {
        view.m_strTemplatePath = request.reportTemplate;
        view.m_strDescription = request.reportDescription;
        view.m_pReportSource = &source;
        // The report's error history comes from the list of the information page (tab 0). The
        // caller's unique_ptr owns it, so it stays alive after SetUp returns.
        errors = MakeErrorHistoryList(PageOf(frame, InformationTab));
        view.m_pErrorHistory = errors.get();
    } else {
        // A page passed with the request is printed as given; otherwise the frame's tab with the
        // same number as the kind is used.
        view.m_pSheet = MakePageSheet(request.pageIndex, request.page ? request.page : PageOf(frame, request.pageIndex));
    }
}

void CPrintService::Print(const tPrintRequest &request)
{
    CMainFrame *frame = m_frame();
    if (!frame)
        return;
    CPrintView view;
    CDeviceReportSource source(*frame);
    std::unique_ptr<IPrintList> errors;
    SetUp(*frame, view, request, source, errors);
    view.FilePrint(frame);
}

void CPrintService::Preview(const tPrintRequest &request)
{
    CMainFrame *frame = m_frame();
    if (!frame)
        return;
    CPrintView view;
    CDeviceReportSource source(*frame);
    std::unique_ptr<IPrintList> errors;
    SetUp(*frame, view, request, source, errors);
    // The preview takes the main window's place until it is closed.
    frame->hide();
    view.FilePrintPreview();
    // Shown again when the modal preview returns, whether or not it rendered.
    frame->show();
    frame->activateWindow();
}
