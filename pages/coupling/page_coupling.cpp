#include "pages/coupling/page_coupling.h"

CPageCoupling::CPageCoupling(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageCoupling::~CPageCoupling() = default;
