#pragma once

#include "platform/message.h"

class QWidget;

// The program's main window: the owner of every dialog and the receiver of the help command.
// The main frame registers itself once its window exists and unregisters before it goes.
void SetMainWindow(QWidget *widget, platform::WindowHandle handle);
QWidget *MainWindowWidget();
platform::WindowHandle MainWindowHandle();
