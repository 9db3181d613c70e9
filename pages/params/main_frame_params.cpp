/*
 * Adapts the program's main frame to the change-parameter page's frame interface. One adapter
 * object is kept in function statics and is rebuilt whenever the main window is a different
 * CMainFrame. Because the frame is tracked by a QPointer, a destroyed frame reads as null and also
 * forces a rebuild. The first group of overrides forwards to ProgramPageFrame(), the general
 * page-frame services. The second group calls the bound CMainFrame directly, and SetPageMode goes
 * through the frame's dialog sheet when there is one.
 */
#include "pages/params/main_frame_params.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "ui/main_window.h"

#include <QPointer>

#include <memory>

namespace {

// The program's main frame behind the change-parameter page's frame interface.
class CMainFrameParams : public IParamPageFrame {
public:
    // Binds to the frame by reference, so the adapter is only valid while that frame lives.
    explicit CMainFrameParams(CMainFrame &frame);

    // These overrides pass straight through to ProgramPageFrame() and do not use m_frame.
    bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) override;
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) override;
    void LockNavigation(bool lock, int page) override;
    bool IsLinkActivity() const override;
    std::uint8_t CurrentPhase() const override;
    void SetLinkActivity(bool on, int operation) override;
    void ShowWait(const QString &text, bool show) override;
    bool IsTrendRunning() const override;
    platform::WindowHandle PageHandle(int tab) const override;
    bool IsClosing() const override;
    void ResendPassword() override;
    void RunCommand(platform::WParam id) override;

    // These overrides use the bound main frame itself rather than ProgramPageFrame().
    platform::WindowHandle Handle() const override;
    std::shared_ptr<CAutomat> Automat() const override;
    CConfiguration *Configuration() const override;
    bool SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv, int nParNr,
                       int nParNrInv, int nIx, int nIxInv, int warm, int warmInv) override;
    bool SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values) override;
    bool StartLock(int stage) override;
    void EnableLoginMenu(bool enable) override;
    bool IsLoginOnline() const override;
    void SetErrorMode(int mode) override;
    void SetPageMode(int mode) override;

private:
    CMainFrame &m_frame;
};

} // namespace

// A pointer returned earlier belongs to the adapter of the frame bound at that time. A later call
// that rebinds destroys that adapter, so callers fetch the pointer anew instead of keeping it.
IParamPageFrame *ProgramParamPageFrame()
{
    static std::unique_ptr<CMainFrameParams> params;
    // A QPointer becomes null when the frame is destroyed. A new frame created at the same address
    // then still differs from it and is rebound.
    static QPointer<CMainFrame> bound;
    // Returns null whenever the main window is missing or is not a CMainFrame, for example before
    // the frame exists.
    auto *frame = qobject_cast<CMainFrame *>(MainWindowWidget());
    if (!frame)
        return nullptr;
    // The adapter is built on first use and again after the main window changes. Otherwise the
    // same object is handed out on every call.
    if (!params || bound != frame) {
        params = std::make_unique<CMainFrameParams>(*frame);
        bound = frame;
    }
    return params.get();
}

CMainFrameParams::CMainFrameParams(CMainFrame &frame)
    : m_frame(frame)
{
}

bool CMainFrameParams::GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex)
{
    return ProgramPageFrame().GetParamValue(caller, nParNr, nIndex);
}

bool CMainFrameParams::GetParamInfo(int nParNr, CParamInfo *info, int nIndex)
{
    return ProgramPageFrame().GetParamInfo(nParNr, info, nIndex);
}

void CMainFrameParams::LockNavigation(bool lock, int page)
{
    ProgramPageFrame().LockNavigation(lock, page);
}

bool CMainFrameParams::IsLinkActivity() const
{
    return ProgramPageFrame().IsLinkActivity();
}

std::uint8_t CMainFrameParams::CurrentPhase() const
{
    return ProgramPageFrame().CurrentPhase();
}

void CMainFrameParams::SetLinkActivity(bool on, int operation)
{
    ProgramPageFrame().SetLinkActivity(on, operation);
}

void CMainFrameParams::ShowWait(const QString &text, bool show)
{
    ProgramPageFrame().ShowWait(text, show);
}

bool CMainFrameParams::IsTrendRunning() const
{
    return ProgramPageFrame().IsTrendRunning();
}

platform::WindowHandle CMainFrameParams::PageHandle(int tab) const
{
    return ProgramPageFrame().PageHandle(tab);
}

bool CMainFrameParams::IsClosing() const
{
    return ProgramPageFrame().IsClosing();
}

void CMainFrameParams::ResendPassword()
{
    ProgramPageFrame().ResendPassword();
}

void CMainFrameParams::RunCommand(platform::WParam id)
{
    ProgramPageFrame().RunCommand(id);
}

platform::WindowHandle CMainFrameParams::Handle() const
{
    return m_frame.handle();
}

std::shared_ptr<CAutomat> CMainFrameParams::Automat() const
{
    return m_frame.CurrentAutomat();
}

CConfiguration *CMainFrameParams::Configuration() const
{
    return m_frame.Configuration();
}

bool CMainFrameParams::SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv,
                                     int nParNr, int nParNrInv, int nIx, int nIxInv, int warm, int warmInv)
{
    return m_frame.SetParamValue(caller, value, valueInv, nParNr, nParNrInv, nIx, nIxInv, warm, warmInv);
}

bool CMainFrameParams::SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values)
{
    return m_frame.SetParamValues(caller, values);
}

bool CMainFrameParams::StartLock(int stage)
{
    return m_frame.StartLock(stage);
}

void CMainFrameParams::EnableLoginMenu(bool enable)
{
    m_frame.EnableLoginMenu(enable);
}

bool CMainFrameParams::IsLoginOnline() const
{
    return m_frame.IsLoginOnline();
}

void CMainFrameParams::SetErrorMode(int mode)
{
    m_frame.SetErrorMode(mode);
}

void CMainFrameParams::SetPageMode(int mode)
{
    // A frame without a dialog sheet ignores the mode.
    if (CDialogSheet *sheet = m_frame.DialogSheet())
        sheet->SetPageMode(mode);
}
