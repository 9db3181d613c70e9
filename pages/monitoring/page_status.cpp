#include "pages/monitoring/page_status.h"

CPageStatus::CPageStatus(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageStatus::~CPageStatus() = default;
