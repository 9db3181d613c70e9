#pragma once

#include "platform/message.h"

// Command ids of the menu and the toolbar: they travel as WM_COMMAND (wParam the id) to the
// main frame, which hands them to the view and the application object.
namespace cmd {

inline constexpr platform::WParam FileNew = 57600;
inline constexpr platform::WParam FilePrint = 57607;
inline constexpr platform::WParam FilePrintPreview = 57609;
inline constexpr platform::WParam AppAbout = 57664;
inline constexpr platform::WParam AppExit = 57665;
inline constexpr platform::WParam HelpFinder = 57667;

inline constexpr platform::WParam Login = 32787;
inline constexpr platform::WParam Settings = 32790;
inline constexpr platform::WParam Lock = 32791;
inline constexpr platform::WParam Unlock = 32792;
inline constexpr platform::WParam ChangePassword = 32799;
inline constexpr platform::WParam PrintPage = 32808;
inline constexpr platform::WParam FastData = 32812;
inline constexpr platform::WParam PrintReport = 32817;
inline constexpr platform::WParam CrcInfo = 32818;
inline constexpr platform::WParam TimeoutButton = 32821;
inline constexpr platform::WParam TimeoutMenu = 32823;

} // namespace cmd

// A window that carries out commands: the view and the application object. The frame offers
// each command to the view first, then to the application object.
class ICommandTarget {
public:
    virtual ~ICommandTarget() = default;
    // True when the command was this target's.
    virtual bool OnCommand(platform::WParam id) = 0;
    // Whether the command is enabled, for the commands this target decides; -1 for the others.
    virtual int OnUpdateCommand(platform::WParam id) = 0;
};
