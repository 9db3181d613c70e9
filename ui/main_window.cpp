/*
 * Keeps the registered main window's widget and handle in file-level globals. Device-family
 * queries and F1 help go to that window. Because the widget is held by QPointer, MainWindowWidget
 * returns null after the widget is destroyed, while the handle keeps its last set value.
 */
#include "ui/main_window.h"

#include "device/device_state.h"
#include "foundation/window_messages.h"

#include "platform/message_window.h"

#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {
QPointer<QWidget> g_widget;
platform::WindowHandle g_handle = platform::WindowHandle::None;
} // namespace

void SetMainWindow(QWidget *widget, platform::WindowHandle handle)
{
    g_widget = widget;
    g_handle = handle;
}

QWidget *MainWindowWidget()
{
    return g_widget;
}

platform::WindowHandle MainWindowHandle()
{
    return g_handle;
}

bool IsVutDevice()
{
    // A family reply of 0 means the Vut family.
    constexpr platform::LResult vutFamily = 0;
    return platform::isWindow(g_handle)
        && platform::sendMessage(g_handle, WM_DEVICESTATE, 0, device_state::GetFamily) == vutFamily;
}

bool AskMainWindowForHelp(QKeyEvent *event)
{
    // F1 with any modifier, Shift for example, is left to the caller.
    if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier)
        return false;
    platform::sendMessage(MainWindowHandle(), WM_COMMAND, ID_HELP);
    event->accept();
    return true;
}
