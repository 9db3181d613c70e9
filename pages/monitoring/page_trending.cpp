#include "pages/monitoring/page_trending.h"

CPageTrending::CPageTrending(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageTrending::~CPageTrending() = default;
