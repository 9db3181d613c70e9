#include "pages/params/main_frame_params.h"

#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "device/automat.h"
#include "foundation/window_messages.h"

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
    const std::shared_ptr<CAutomat> automat = Automat();
    return automat
        && automat->SetParamValue(caller, WM_PARAMUPDATE, value, valueInv, nParNr, nParNrInv, nIx, nIxInv, warm,
                                  warmInv);
}

bool CMainFrameParams::SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    return automat && automat->SetParamValue(caller, WM_PARAMUPDATE, values);
}

bool CMainFrameParams::StartLock(int)
{
    // The parameter lock's request during a save comes with the frame's lock command.
    return false;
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
    if (CDialogSheet *sheet = m_frame.DialogSheet())
        sheet->SetPageMode(mode);
}
