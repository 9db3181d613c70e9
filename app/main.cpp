#include "app/login_dlg.h"
#include "app/torva_app.h"
#include "pages/monitoring/fast_data_dlg.h"
#include "pages/page_set.h"
#include "pages/params/backup_desc_dlg.h"
#include "reports/print_service.h"
#include "ui/frame_log_host.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The settings and the log start before the main window that shows their failures.
    InstallPlainErrorBox();
    CTorvaApp *running = nullptr;
    CPrintService printing([&running] { return running ? running->MainFrame() : nullptr; });
    tAppEnvironment environment;
    environment.frame.pageMaker = MakePage;
    environment.frame.printService = &printing;
    environment.frame.reportDescription = RunReportDescription;
    environment.frame.loginDialog = [](CMainFrame &frame) { return std::make_unique<CLoginDlg>(frame); };
    environment.fastDataDialog = RunFastDataDialog;
    CTorvaApp app(std::move(environment));
    running = &app;
    if (!app.InitInstance())
        return 0;
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
