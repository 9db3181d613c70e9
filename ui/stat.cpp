#include "ui/stat.h"

CStat::CStat(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QLabel(parent)
    , platform::MessageWindow(parentWindow, controlId)
    , m_nControlId(controlId)
{
    setObjectName(QString::number(controlId));
}

CStat::~CStat() = default;
