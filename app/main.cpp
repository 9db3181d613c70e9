#include "app/torva_app.h"
#include "pages/page_set.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    tAppEnvironment environment;
    environment.frame.pageMaker = MakePage;
    CTorvaApp app(std::move(environment));
    if (!app.InitInstance())
        return 0;
    const int result = QApplication::exec();
    app.ExitInstance();
    return result;
}
