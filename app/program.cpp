/*
 * Builds the application object as the executable runs it, filling the frame's environment with
 * the page maker, printing, report description, login dialog and fast-data dialog.
 */
#include "app/program.h"

#include "app/login_dlg.h"
#include "pages/monitoring/fast_data_dlg.h"
#include "pages/page_set.h"
#include "pages/params/backup_desc_dlg.h"

namespace {

tAppEnvironment programEnvironment(CPrintService &printing)
{
    tAppEnvironment environment;
    environment.frame.pageMaker = MakePage;
    environment.frame.printService = &printing;
    environment.frame.reportDescription = RunReportDescription;
    environment.frame.loginDialog = [](CMainFrame &frame) { return std::make_unique<CLoginDlg>(frame); };
    environment.fastDataDialog = RunFastDataDialog;
    return environment;
}

} // namespace

// m_printing is declared before m_app, so its address is valid when the environment takes it; its
// lambda reads m_app only when called.
CProgram::CProgram()
    : m_printing([this] { return m_app.MainFrame(); })
    , m_app(programEnvironment(m_printing))
{
}
