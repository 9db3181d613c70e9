#include "ui/stat.h"

CStat::CStat(QWidget *parent, platform::WindowHandle parentWindow, int controlId)
    : QLabel(parent)
    , platform::MessageWindow(parentWindow, controlId)
{
    setObjectName(QString::number(controlId));
}

CStat::~CStat() = default;
