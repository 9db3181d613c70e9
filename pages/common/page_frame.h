#pragma once

#include "platform/message.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class CAutomat;
class CErrorHandler;
class CParamInfo;
struct tPrintRequest;

// What the pages ask of the main frame beyond the window messages, the device object and the
// configuration that the UI kit already reaches (ui/main_window.h, ui/frame_objects.h,
// ui/main_frame_services.h). The program's pages talk to the frame through ProgramPageFrame();
// tests give a page a double of their own. UI thread only.
class IPageFrame {
public:
    virtual ~IPageFrame() = default;

    // Reads the value of (number, index) for the caller, who gets it as WM_PARAMVALUE with a
    // CParamData it owns; false when no read was started (no device object, or the device
    // refused), and then no answer comes.
    virtual bool GetParamValue(platform::WindowHandle caller, int nParNr, int nIndex) = 0;
    // The device object's descriptor of (number, index); false without one.
    virtual bool GetParamInfo(int nParNr, CParamInfo *info, int nIndex) = 0;
    // Locks the menus and every tab but the page's while an operation runs; (false, page)
    // restores them, page -1 forces the restore.
    virtual void LockNavigation(bool lock, int page) = 0;
    // A backup, a restore or an unload holds the device.
    virtual bool IsLinkActivity() const = 0;
    // The operating phase the periodic data last reported; 255 before any.
    virtual std::uint8_t CurrentPhase() const = 0;
    // Sets or clears the backup-running flag with the operation that holds the device
    // (5 backup, 99 restore).
    virtual void SetLinkActivity(bool on, int operation) = 0;
    // The frame's busy indicator with its text, or hidden.
    virtual void ShowWait(const QString &text, bool show) = 0;
    // The trending page records a trend.
    virtual bool IsTrendRunning() const = 0;
    // The window of a page of the page host; none without one.
    virtual platform::WindowHandle PageHandle(int tab) const = 0;
    // The program is closing.
    virtual bool IsClosing() const = 0;
    // A device's start-up has finished (its data are ready).
    virtual bool IsStartUpComplete() const { return true; }
    // The link sends the stored device password again (after a restore).
    virtual void ResendPassword() = 0;
    // Runs a command of the frame's menus and tool bar (app/command_ids.h) as if chosen.
    virtual void RunCommand(platform::WParam id) = 0;

    // The trend (trend true) or trigger stream of the keys' values to the caller as
    // WM_PARAMDATA; 0 when started, -1 without a device object.
    virtual int StartParamData(platform::WindowHandle caller, bool trend, const std::vector<std::uint32_t> &keys);
    // 0 when the stream stopped.
    virtual int StopParamData(bool trend);
    // False once the disk-space check found too little space for records.
    virtual bool IsDiskSpaceOk() const;
    // The "&Login" command.
    virtual void EnableLoginMenu(bool enable);
    // The next periodic data is compared afresh: an error code that stands is reported again.
    virtual void UpdateNoErrorCode();
    // The request broker of the link; null without a link.
    virtual CErrorHandler *Broker() const;
    // The device object the frame holds now, not one it has retired; empty without one.
    virtual std::shared_ptr<CAutomat> CurrentAutomat() const;
    // Prints a page's sheet through the frame's printing with the frame's print logo, or shows
    // its preview while the main window steps aside; false when the frame cannot print.
    virtual bool PrintSheet(const tPrintRequest &request, bool preview);
};

// The program's main frame, found as the program's main window; a frame-less call answers as
// a frame without a device object would.
IPageFrame &ProgramPageFrame();
