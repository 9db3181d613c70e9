#pragma once

#include "platform/message.h"

#include <QString>

// What the UI kit needs of the main frame beyond its configuration and device object (those
// are in frame_objects.h): the login dialog. The frame
// installs itself once it has its login dialog and takes itself out before it goes; tests
// install a double. Without one nothing is loaded in place of a device. UI thread only.
class IMainFrameServices {
public:
    virtual ~IMainFrameServices() = default;

    // Whether the login dialog's mode is online.
    virtual bool IsLoginOnline() = 0;
    // Whether the last start-up ran without a connected device (from a data file).
    virtual bool IsOfflineStart() = 0;
    // The file the login dialog loads in place of a device at its next start-up.
    virtual void SetOfflineFile(const QString &path) = 0;
    // The login dialog's window, which WM_NEXTSTEP restarts.
    virtual platform::WindowHandle LoginDialog() = 0;
};

void SetMainFrameServices(IMainFrameServices *services);
IMainFrameServices *MainFrameServices();
