/*
 * Adapts the program's page frame and main window to the ITriggerFrame interface the trigger
 * recorder works with. Every call except TriggerRuns forwards to ProgramPageFrame(). TriggerRuns
 * instead posts WM_TRIGRUNS to the main window, so the main window reacts on its own message loop
 * after the call has returned.
 */
#include "pages/monitoring/trigger_recorder.h"

#include "foundation/window_messages.h"
#include "pages/common/page_frame.h"
#include "platform/message_window.h"
#include "ui/main_window.h"

namespace {

// The program's main frame behind the recorder's frame interface.
class CMainFrameTrigger : public ITriggerFrame {
public:
    std::shared_ptr<CAutomat> Automat() const override { return ProgramPageFrame().CurrentAutomat(); }

    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override
    {
        return ProgramPageFrame().GetParamInfo(nParNr, info, nIndex);
    }

    int StartParamData(platform::WindowHandle caller, const std::vector<std::uint32_t> &keys) override
    {
        // The false argument is passed to the page frame unchanged, together with the recorder's
        // window and keys.
        return ProgramPageFrame().StartParamData(caller, false, keys);
    }

    int StopParamData() override { return ProgramPageFrame().StopParamData(false); }

    void TriggerRuns(bool on) override
    {
        // wParam 2 reports a running trigger and 1 a stopped one. The message is posted, so the
        // caller goes on before the main window sees it.
        platform::postMessage(MainWindowHandle(), WM_TRIGRUNS, on ? 2 : 1, 0);
    }

    bool IsLinkActivity() const override { return ProgramPageFrame().IsLinkActivity(); }

    void SetLinkActivity(bool on, int operation) override { ProgramPageFrame().SetLinkActivity(on, operation); }

    void ShowWait(const QString &text, bool show) override { ProgramPageFrame().ShowWait(text, show); }

    void EnableLoginMenu(bool enable) override { ProgramPageFrame().EnableLoginMenu(enable); }
};

} // namespace

ITriggerFrame &ProgramTriggerFrame()
{
    // Function-local static, built on the first call; every caller shares this one instance for
    // the program's lifetime.
    static CMainFrameTrigger frame;
    return frame;
}
