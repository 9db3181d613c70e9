#pragma once

#include "pages/params/param_page_frame.h"

class CMainFrame;

// The program's main frame behind the change-parameter page's frame interface; every page's
// services come from ProgramPageFrame().
class CMainFrameParams : public IParamPageFrame {
public:
    explicit CMainFrameParams(CMainFrame &frame);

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
