#pragma once

#include "app/torva_app.h"
#include "reports/print_service.h"

// The program as its executable runs it: the application object with its pages, printing, login
// dialog and dialogs. A whole-program test runs this very object.
class CProgram {
public:
    CProgram();
    CProgram(const CProgram &) = delete;
    CProgram &operator=(const CProgram &) = delete;

    CTorvaApp &App() { return m_app; }

private:
    CPrintService m_printing;
    CTorvaApp m_app;
};
