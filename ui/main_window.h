#pragma once

#include "platform/message.h"

class QKeyEvent;
class QWidget;

// The class library's help command, which F1 sends to the main window.
inline constexpr platform::WParam ID_HELP = 57670;

// The program's main window: the owner of every dialog and the receiver of the help command.
// The main frame registers itself once its window exists and unregisters before it goes.
void SetMainWindow(QWidget *widget, platform::WindowHandle handle);
QWidget *MainWindowWidget();
platform::WindowHandle MainWindowHandle();

// The main window's device-state register names the Vut family (false without a main window).
bool IsVutDevice();

// F1 without modifiers asks the main window for help (accepting the key); false for any
// other key, which the caller handles as before.
bool AskMainWindowForHelp(QKeyEvent *event);
