#include "ui/main_window.h"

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
