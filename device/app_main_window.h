#pragma once

#include "device/device_export.h"
#include "platform/message.h"

// The program's main window, which parameter records report a broken complement to. The main
// frame sets it once its window exists; until then it is none and nothing is reported.
DEVICE_EXPORT void SetAppMainWindow(platform::WindowHandle window);
DEVICE_EXPORT platform::WindowHandle AppMainWindow();
