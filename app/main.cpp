#include "app/program.h"
#include "ui/frame_log_host.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The settings and the log start before the main window that shows their failures.
    InstallPlainErrorBox();
    CProgram program;
    if (!program.App().InitInstance())
        return 0;
    const int result = QApplication::exec();
    program.App().ExitInstance();
    return result;
}
