#include "pages/params/page_info.h"

CPageInfo::CPageInfo(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageInfo::~CPageInfo() = default;
