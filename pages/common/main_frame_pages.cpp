/*
 * Adapts the program's main window to the IPageFrame interface that the pages use. Each
 * CMainFramePages method finds the main window as a CMainFrame through Frame() on every call, so
 * the adapter keeps no state of its own and follows whatever frame exists at the moment. When no
 * frame is found, each method gives a fixed fallback instead: false, null, -1, 255, true for the
 * disk check, or no action. The IPageFrame base bodies below give the answers an implementation
 * gets when it does not override them. ProgramPageFrame hands out one function-local static
 * instance.
 */
#include "pages/common/page_frame.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/print_service.h"
#include "device/automat.h"
#include "foundation/log.h"
#include "link/error_handler.h"
#include "foundation/window_messages.h"
#include "ui/main_window.h"
#include "ui/wait_for_end.h"

#include <QAction>

namespace {

// Tab index of the trending page on the frame's dialog sheet. IsTrendRunning looks this page up
// through PageAs.
constexpr int kTrendingTab = 4;

// Writes a level-3 entry (show false, style 0) under the given source name and line. Nothing is
// written when AppLog() gives no log.
void logCall(const char *source, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, 3, QString::fromLatin1(source), line, text);
}

// The frame's parameter services for its pages, over the device object it holds.
class CMainFramePages : public IPageFrame {
public:
    // The read is only started here; the value comes back later to caller as WM_PARAMVALUE. The
    // log records the result as 1 or 0.
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override
    {
        CMainFrame *frame = Frame();
        const CAutomatHolder::Ptr automat = frame ? frame->GetAutomat() : nullptr;
        if (!automat)
            return false;
        // Number and index each travel with their bitwise complement. For example, nParNr 641 goes
        // as 641 and ~641 = -642, and index 0 goes as 0 and -1.
        const bool started = automat->GetParamValue(caller, WM_PARAMVALUE, nParNr, ~nParNr, nIndex, ~nIndex);
        logCall("CMainFrame::GetParamValue", __LINE__,
                QStringLiteral("m_hAutomat->GetParamValue() returned %1, nParNr=%2, nIndex=%3")
                    .arg(started ? 1 : 0)
                    .arg(nParNr)
                    .arg(nIndex));
        return started;
    }

    // A null info is refused before the device object is asked, so the call then reports false
    // without logging.
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        CMainFrame *frame = Frame();
        const CAutomatHolder::Ptr automat = frame ? frame->GetAutomat() : nullptr;
        if (!automat || !info)
            return false;
        const bool found = automat->GetParamInfo(nParNr, info, nIndex);
        logCall("CMainFrame::GetParamInfo", __LINE__,
                QStringLiteral("m_hAutomat->GetParamInfo(nParNr, pParamInfo, index) returned %1, nParNr=%2, index=%3")
                    .arg(found ? 1 : 0)
                    .arg(nParNr)
                    .arg(nIndex));
        return found;
    }

    void LockNavigation(bool lock, int page) override
    {
        if (CMainFrame *frame = Frame())
            frame->LockNavigation(lock, page);
    }

    bool IsLinkActivity() const override
    {
        const CMainFrame *frame = Frame();
        // Reads the frame's flag directly; without a frame it is false.
        return frame && frame->m_bLinkActivity;
    }

    std::uint8_t CurrentPhase() const override
    {
        const CMainFrame *frame = Frame();
        // 255 without a frame, the same value the interface gives before any phase was reported.
        return frame ? frame->m_nCurrentPhase : 255;
    }

    void SetLinkActivity(bool on, int operation) override
    {
        if (CMainFrame *frame = Frame()) {
            frame->m_bLinkActivity = on;
            // Switching the flag off leaves m_nActivity as it was; only switching it on records
            // the operation.
            if (on)
                frame->m_nActivity = operation;
        }
    }

    void ShowWait(const QString &text, bool show) override
    {
        CMainFrame *frame = Frame();
        // Without a frame or a wait dialog, the show or hide request is dropped silently.
        if (CWaitForEnd *wait = frame ? frame->WaitDlg() : nullptr)
            wait->ShowWait(text, show);
    }

    bool IsTrendRunning() const override
    {
        const CMainFrame *frame = Frame();
        const CDialogSheet *sheet = frame ? frame->DialogSheet() : nullptr;
        // Each link in frame, sheet, page at kTrendingTab gives null when missing, and any null
        // ends in false.
        const auto *trending = sheet ? sheet->PageAs<ITrendingPageServices>(kTrendingTab) : nullptr;
        return trending && trending->IsTrendRunning();
    }

    platform::WindowHandle PageHandle(int tab) const override
    {
        const CMainFrame *frame = Frame();
        const CDialogSheet *sheet = frame ? frame->DialogSheet() : nullptr;
        // Without a frame or sheet the answer is WindowHandle::None rather than an invalid handle.
        return sheet ? sheet->PageHandle(tab) : platform::WindowHandle::None;
    }

    bool IsClosing() const override
    {
        const CMainFrame *frame = Frame();
        return frame && frame->m_bClosing;
    }

    bool IsStartUpComplete() const override
    {
        const CMainFrame *frame = Frame();
        // Start-up counts as complete only once the frame reports its data ready; without a frame
        // it is false, unlike the interface's default of true.
        return frame && frame->m_bDataReady;
    }

    void ResendPassword() override
    {
        CMainFrame *frame = Frame();
        if (CErrorHandler *link = frame ? frame->ErrorHandler() : nullptr)
            link->SendPassword(false);
    }

    void RunCommand(platform::WParam id) override
    {
        CMainFrame *frame = Frame();
        if (QAction *action = frame ? frame->CommandAction(id) : nullptr)
            action->trigger();
    }

    int StartParamData(platform::WindowHandle caller, bool trend, const std::vector<std::uint32_t> &keys) override
    {
        CMainFrame *frame = Frame();
        // -1 without a frame, matching the interface's answer for a missing device object.
        return frame ? frame->StartParamData(caller, trend, keys) : -1;
    }

    int StopParamData(bool trend) override
    {
        CMainFrame *frame = Frame();
        // 0 without a frame, which callers read as "stopped".
        return frame ? frame->StopParamData(trend) : 0;
    }

    bool IsDiskSpaceOk() const override
    {
        const CMainFrame *frame = Frame();
        // Without a frame the disk counts as having space; only a frame whose check failed answers
        // false.
        return !frame || frame->m_bDiskSpaceOk;
    }

    void EnableLoginMenu(bool enable) override
    {
        if (CMainFrame *frame = Frame())
            frame->EnableLoginMenu(enable);
    }

    void UpdateNoErrorCode() override
    {
        if (CMainFrame *frame = Frame())
            frame->UpdateNoErrorCode();
    }

    CErrorHandler *Broker() const override
    {
        const CMainFrame *frame = Frame();
        return frame ? frame->ErrorHandler() : nullptr;
    }

    std::shared_ptr<CAutomat> CurrentAutomat() const override
    {
        const CMainFrame *frame = Frame();
        return frame ? frame->CurrentAutomat() : nullptr;
    }

    // Without a print service, the call returns false and nothing is shown.
    bool PrintSheet(const tPrintRequest &request, bool preview) override
    {
        CMainFrame *frame = Frame();
        IPrintService *printing = frame ? frame->Env().printService : nullptr;
        if (!printing)
            return false;
        // Works on a copy, so the caller's request keeps its own printLogo while the frame's logo
        // is printed.
        tPrintRequest withLogo = request;
        withLogo.printLogo = frame->m_strPrintLogo;
        if (preview)
            printing->Preview(withLogo);
        else
            printing->Print(withLogo);
        return true;
    }

private:
    // qobject_cast yields null when the main window widget is null or not a CMainFrame, which
    // every caller above checks.
    static CMainFrame *Frame() { return qobject_cast<CMainFrame *>(MainWindowWidget()); }
};

} // namespace

// Base fallbacks: no stream, nothing to stop, disk fine, no login menu, no broker, no device
// object, no printing.
int IPageFrame::StartParamData(platform::WindowHandle, bool, const std::vector<std::uint32_t> &)
{
    return -1;
}

int IPageFrame::StopParamData(bool)
{
    return 0;
}

bool IPageFrame::IsDiskSpaceOk() const
{
    return true;
}

void IPageFrame::EnableLoginMenu(bool) {}

void IPageFrame::UpdateNoErrorCode() {}

CErrorHandler *IPageFrame::Broker() const
{
    return nullptr;
}

std::shared_ptr<CAutomat> IPageFrame::CurrentAutomat() const
{
    return nullptr;
}

bool IPageFrame::PrintSheet(const tPrintRequest &, bool)
{
    return false;
}

// The static is built on the first call, and every later call returns that same object.
IPageFrame &ProgramPageFrame()
{
    static CMainFramePages frame;
    return frame;
}
