#include "ui/main_window.h"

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

bool AskMainWindowForHelp(QKeyEvent *event)
{
    if (event->key() != Qt::Key_F1 || event->modifiers() != Qt::NoModifier)
        return false;
    platform::sendMessage(MainWindowHandle(), WM_COMMAND, ID_HELP);
    event->accept();
    return true;
}
