#pragma once

#include "platform/message.h"

#include <QString>

#include <cstdint>

// What the UI kit needs of the main frame beyond its configuration and device object (those
// are in frame_objects.h): the login dialog and the Vut device's status store. The frame
// installs itself once it has its login dialog and takes itself out before it goes; tests
// install a double. Without one the login dialog counts as online (nothing is loaded in place
// of a device) and no status value can be read. UI thread only.
class IMainFrameServices {
public:
    virtual ~IMainFrameServices() = default;

    // The current Vut device's status value; 0xFFFF when it cannot be read or the device is
    // no Vut.
    virtual std::uint16_t GetVutStatusValue(int index) = 0;

    // Whether the login dialog's mode is online.
    virtual bool IsLoginOnline() = 0;
    // The file the login dialog loads in place of a device at its next start-up.
    virtual void SetOfflineFile(const QString &path) = 0;
    // The login dialog's window, which WM_NEXTSTEP restarts.
    virtual platform::WindowHandle LoginDialog() = 0;
};

void SetMainFrameServices(IMainFrameServices *services);
IMainFrameServices *MainFrameServices();
