// The program-module page: its own print and print preview of the action history.
#include "pages/params/pm_dlg.h"

#include "app/print_service.h"
#include "foundation/translation.h"
#include "ui/frame_objects.h"

#include <QDir>

namespace {

constexpr unsigned kNotConnected = 417;
constexpr unsigned kPrintTitle = 65429;
constexpr unsigned kGeneratingPreview = 65310;

} // namespace

tPrintRequest CPMDlg::PrintRequest(const QString &title, int *ownerFlag)
{
    tPrintRequest request;
    request.pageIndex = PageIndex;
    request.pageTitle = title;
    // The sheet's head names the unit by its ASN.
    request.printTitle = m_strDeviceAsn;
    request.startDir = QDir::currentPath();
    // Run from the backup page, this is not the page host's page: the sheet prints this one.
    request.page = this;
    request.ownerFlag = ownerFlag;
    return request;
}

void CPMDlg::OnBnClickedPrint()
{
    static const char source[] = "CPMDlg::OnBnClickedPrint";
    LogEntry(3, source, __LINE__, QStringLiteral("Printing PM sheet"));
    if (!FrameAutomat()) {
        Show(2, source, __LINE__, TranslateText(kNotConnected));
        return;
    }
    int printing = 1;
    const tPrintRequest request = PrintRequest(TranslateText(kPrintTitle), &printing);
    if (!m_frame.PrintSheet(request, false))
        Show(1, source, __LINE__, QStringLiteral("Printing is not available."));
    QDir::setCurrent(request.startDir);
}

void CPMDlg::OnBnClickedPrintPreview()
{
    static const char source[] = "CPMDlg::OnBnClickedPrintPreview";
    LogEntry(3, source, __LINE__, QString::asprintf("Printing preview page sheet: %d", PageIndex));
    if (!FrameAutomat()) {
        Show(2, source, __LINE__, TranslateText(kNotConnected));
        return;
    }
    m_nPreview = 1;
    m_frame.ShowWait(TranslateText(kGeneratingPreview), true);
    // The preview's head carries the page's tab caption.
    const tPrintRequest request = PrintRequest(TranslateString(windowTitle()), &m_nPreview);
    if (!m_frame.PrintSheet(request, true)) {
        m_nPreview = 0;
        m_frame.ShowWait(QString(), false);
        Show(1, source, __LINE__, QStringLiteral("Printing is not available."));
    }
    QDir::setCurrent(request.startDir);
}
