#include "pages/params/page_change_parameter.h"

CPageChangeParameter::CPageChangeParameter(QWidget *parent, platform::WindowHandle parentWindow)
    : CPropPage(IDD, parent, parentWindow)
{
}

CPageChangeParameter::~CPageChangeParameter() = default;
