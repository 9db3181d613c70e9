/*
 * Keeps the main window in one atomic handle: SetAppMainWindow stores it and AppMainWindow reads
 * it.
 */
#include "device/app_main_window.h"

#include <atomic>

namespace {
std::atomic<platform::WindowHandle> g_mainWindow{platform::WindowHandle::None};
}

void SetAppMainWindow(platform::WindowHandle window)
{
    g_mainWindow.store(window);
}

platform::WindowHandle AppMainWindow()
{
    return g_mainWindow.load();
}
