#include "pages/params/pm_dlg.h"

CPMDlg::CPMDlg(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPMDlg::~CPMDlg() = default;
