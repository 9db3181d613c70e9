/*
 * Hosts the page sheet inside the main frame, passes language changes down to it and carries out
 * the print commands. Page print, preview and report all pass MayPrint, get a tPrintRequest from
 * PageRequest and hand it to the frame's print service. The report path runs in order:
 * OnFilePrintReport, then OnPrintPreviewBackup, which asks for a description, previews the report
 * and sets m_bReport. While that flag is set, a later FilePrint command prints the report, with
 * the flag then cleared; PrintPage clears it first. The view registers itself with the frame on
 * construction and unregisters on destruction.
 */
#include "app/page_tabs.h"
#include "app/torva_view.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/print_service.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/vut/automat_status.h"
#include "foundation/ansi_text.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "res/string_table.h"
#include "ui/child_property_sheet.h"
#include "ui/wait_for_end.h"

#include <QAction>
#include <QDir>
#include <QVBoxLayout>

#include <exception>

namespace {

// Compared with the family the frame returns for WM_DEVICESTATE in GetReportTemplate.
constexpr int kVutFamily = CConfiguration::TypeVut;
// The current folder handed to the print view is cut like the system's path buffer.
constexpr qsizetype kMaxStartDir = 512;

} // namespace

QString ReportTemplateName(const QString &configured, bool vut, std::uint16_t statusValue7)
{
    if (!vut || configured.size() < 4)
        return configured;
    const unsigned bits = statusValue7 & 0x3;
    const QString variant = (bits == 1 || bits == 3) ? QStringLiteral("_2") : QStringLiteral("_1");
    // Treats the last four characters as the extension: "Report.rtf" with status value 5 (bits 1)
    // gives "Report_2.rtf"; with value 4 (bits 0) it gives "Report_1.rtf".
    return configured.left(configured.size() - 4) + variant + configured.right(4);
}

CTorvaView::CTorvaView(CMainFrame &frame)
    : QWidget(&frame)
    , platform::MessageWindow(frame.handle())
    , m_frame(frame)
{
    // The object name is IDD as decimal text, "101".
    setObjectName(QString::number(IDD));
    // The frame keeps this pointer, so the destructor resets it to null.
    frame.SetView(this);
}

CTorvaView::~CTorvaView()
{
    m_frame.SetView(nullptr);
}

void CTorvaView::OnInitialUpdate()
{
    // Until this runs m_pDialogSheet is null, and PageRequest then leaves the page title empty.
    m_pDialogSheet = new CDialogSheet(m_frame, this, handle());
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_pDialogSheet);
    // The pages are initialised before the sheet is shown.
    m_pDialogSheet->OnInitDialog();
    m_pDialogSheet->show();

    const QPoint origin = mapToGlobal(QPoint(0, 0));
    // Reports the view's screen origin to the frame, with y in wParam and x in lParam.
    platform::sendMessage(m_frame.handle(), WM_VIEWSIZE, static_cast<platform::WParam>(origin.y()), origin.x());
    try {
        // Any std::exception is caught and logged at level 1, so start-up goes on.
        platform::sendMessage(m_pDialogSheet->handle(), WM_LANGUAGE, 0, 0);
        LogLine(3, "CTorvaView::OnInitialUpdate", __LINE__, QStringLiteral("Sent lparam=0 to CDialogSheet from TorvaView"));
    } catch (const std::exception &) {
        LogLine(1, "CTorvaView::OnInitialUpdate", __LINE__, TranslateText(65010));
    }
}

platform::LResult CTorvaView::windowProc(platform::Message &message)
{
    // Only WM_LANGUAGE is handled here; every other message goes to the base window procedure.
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.lParam);
    return platform::MessageWindow::windowProc(message);
}

platform::LResult CTorvaView::OnLanguage(platform::LParam mode)
{
    try {
        // The mode reaches every descendant unchanged in lParam; the log zero-pads it to six
        // digits, so 3 appears as "000003".
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
        LogLine(3, "CTorvaView::OnLanguage", __LINE__,
                QStringLiteral("After SendMessageToDescendants inside CTorvaView %1").arg(mode, 6, 10, QLatin1Char('0')));
    } catch (const std::exception &) {
        LogLine(1, "CTorvaView::OnLanguage", __LINE__, TranslateText(65010));
    }
    return 0;
}

bool CTorvaView::OnCommand(platform::WParam id)
{
    switch (id) {
    // Clearing the flag makes this command print the active page even after a report preview.
    case cmd::PrintPage:
        m_bReport = false;
        OnFilePrint();
        return true;
    // Prints the report if a report preview left m_bReport set, otherwise the active page.
    case cmd::FilePrint:
        OnFilePrint();
        return true;
    case cmd::FilePrintPreview:
        OnFilePrintPreview();
        return true;
    case cmd::PrintReport:
        OnFilePrintReport();
        return true;
    default:
        return false;
    }
}

bool CTorvaView::MayPrint(int pageIndex, bool reportAllowed)
{
    if (!m_frame.GetAutomat()) {
        LogLine(3, "TorvaView", __LINE__, TranslateText(417), true);
        return false;
    }
    // Valid pages are 0..PageCount-1, so -1 (no child sheet) fails unless the report is allowed
    // and the index is Report.
    const bool page = pageIndex >= 0 && pageIndex < CDialogSheet::PageCount;
    if (!page && !(reportAllowed && pageIndex == tPrintRequest::Report)) {
        LogLine(3, "TorvaView", __LINE__, TranslateText(218), true);
        return false;
    }
    if (!m_frame.Env().printService) {
        // Seam: printing comes with the print view.
        LogLine(1, "TorvaView", __LINE__, QStringLiteral("Printing is not available."), true);
        return false;
    }
    return true;
}

tPrintRequest CTorvaView::PageRequest(int pageIndex) const
{
    tPrintRequest request;
    request.pageIndex = pageIndex;
    request.pageTitle = m_pDialogSheet ? m_pDialogSheet->GetPageCaption(pageIndex) : QString();
    request.printTitle = GetPrintTitle();
    request.printLogo = m_frame.m_strPrintLogo;
    // The saved folder is restored after printing in OnFilePrint.
    request.startDir = QDir::currentPath().left(kMaxStartDir);
    return request;
}

void CTorvaView::OnFilePrint()
{
    const int active = m_frame.Sheet() ? m_frame.Sheet()->GetActiveIndex() : -1;
    LogLine(3, "TorvaView", __LINE__, QStringLiteral("Printing page sheet: %1").arg(active));
    const int index = m_bReport ? tPrintRequest::Report : active;
    if (!MayPrint(index, true))
        return;
    tPrintRequest request = PageRequest(index);
    // The flag is consumed, so one report preview yields at most one report print.
    if (m_bReport) {
        m_bReport = false;
        request.pageTitle = TranslateText(328);
        request.reportDescription = m_strReportDescription;
        request.reportTemplate = GetReportTemplate();
    }
    m_frame.Env().printService->Print(request);
    // Whatever folder the print service left current, the start folder is restored.
    QDir::setCurrent(request.startDir);
}

void CTorvaView::OnFilePrintPreview()
{
    const int active = m_frame.Sheet() ? m_frame.Sheet()->GetActiveIndex() : -1;
    LogLine(3, "TorvaView", __LINE__, QStringLiteral("Printing preview page sheet: %1").arg(active));
    if (!MayPrint(active, false))
        return;
    if (CWaitForEnd *wait = m_frame.WaitDlg())
        wait->ShowWait(TranslateText(65310), true);
    m_frame.Env().printService->Preview(PageRequest(active));
}

void CTorvaView::OnFilePrintReport()
{
    // Reaching this with no device means the button was left enabled, so it is disabled here.
    if (!m_frame.GetAutomat()) {
        LogLine(3, "CTorvaView::OnFilePrintReport", __LINE__, QStringLiteral("Error: Enabled print button."));
        if (QAction *report = m_frame.CommandAction(cmd::PrintReport))
            report->setEnabled(false);
        return;
    }
    const CAutomatHolder::Ptr automat = m_frame.GetAutomat();
    CChildPropertySheet *sheet = m_frame.Sheet();
    if (automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut) && sheet) {
        // The coupling page reads the curves the report shows when it becomes active.
        const int active = sheet->GetActiveIndex();
        // Activating the coupling page and then the previous one leaves the user's tab unchanged.
        sheet->SetCurFocus(kCouplingTab);
        sheet->SetCurFocus(active);
    }
    OnPrintPreviewBackup();
    // An empty text with false ends the wait notice once the report preview has returned.
    if (CWaitForEnd *wait = m_frame.WaitDlg())
        wait->ShowWait(QString(), false);
}

void CTorvaView::OnPrintPreviewBackup()
{
    const auto &ask = m_frame.Env().reportDescription;
    QString description;
    // -1 stands for a missing description callback; the callback's own negative answers also count
    // as failure.
    const int answer = ask ? ask(description) : -1;
    if (answer < 0) {
        LogLine(1, "CTorvaView::OnPrintPreviewBackup", __LINE__, QStringLiteral("CBackupDescDlg couldn't be created."));
        return;
    }
    // Any answer other than IDOK leaves the stored description and the flag as they were.
    if (answer != IDOK)
        return;
    m_strReportDescription = description;
    // Keeping the description and the flag lets a later FilePrint print this report.
    m_bReport = true;
    LogLine(3, "TorvaView", __LINE__, QStringLiteral("Printing backup preview"));
    if (!MayPrint(tPrintRequest::Report, true))
        return;
    tPrintRequest request = PageRequest(tPrintRequest::Report);
    request.pageTitle = TranslateText(328);
    request.reportTemplate = GetReportTemplate();
    request.reportDescription = m_strReportDescription;
    m_frame.Env().printService->Preview(request);
}

QString CTorvaView::GetPrintTitle() const
{
    const ILoginDlg *login = m_frame.LoginDlg();
    // Online gives "name - burnerId". Offline gives the data file's name after the last '/':
    // "/data/unit.dat" gives "unit.dat", a name without '/' comes back whole, and no login dialog
    // gives an empty title.
    if (login && login->IsOnline()) {
        const CAutomatHolder::Ptr automat = m_frame.GetAutomat();
        if (!automat)
            return {};
        CStringB name;
        CStringB burnerId;
        automat->GetAutomatName(&name);
        automat->GetBurnerID(&burnerId);
        return ConvertToWide(name) + QStringLiteral(" - ") + ConvertToWide(burnerId);
    }
    const QString file = login ? login->GetDataFile() : QString();
    return file.mid(file.lastIndexOf(u'/') + 1);
}

QString CTorvaView::GetReportTemplate() const
{
    // Without Vut, or without coupling data, the configuration stays 0, which selects the "_1"
    // variant.
    const bool vut = platform::sendMessage(m_frame.handle(), WM_DEVICESTATE, 0, device_state::GetFamily) == kVutFamily;
    std::uint16_t configuration = 0;
    if (vut) {
        const CAutomatHolder::Ptr automat = m_frame.GetAutomat();
        if (CAutomatStatus *status = automat ? automat->m_pCouplData : nullptr)
            configuration = status->GetValue(CAutomatStatus::Configuration);
    }
    return ReportTemplateName(m_frame.Configuration()->GetReportFile(), vut, configuration);
}

void CTorvaView::LogLine(int level, const char *source, int line, const QString &text, bool show) const
{
    // Entries are dropped when the frame has no log.
    if (CLog *log = m_frame.Log())
        log->WriteEntry(show, 0, level, QString::fromLatin1(source), line, text);
}
