#pragma once

#include "device/param_data.h"
#include "device/string_b.h"
#include "pages/common/page_frame.h"

#include <memory>
#include <vector>

class CAutomat;
class CConfiguration;

// What the change-parameter page asks of the main frame beyond every page's services: its
// window (device-state register, replies meant for the frame), the device object, the writes
// with their read-back, the lock asked for during a save, and the login and page modes. The
// program's frame stands behind it (CMainFrameParams); tests put a double. UI thread only.
class IParamPageFrame : public IPageFrame {
public:
    virtual platform::WindowHandle Handle() const = 0;
    // The current device object; empty without one. Keep the hold only while it is used.
    virtual std::shared_ptr<CAutomat> Automat() const = 0;
    virtual CConfiguration *Configuration() const = 0;

    // Writes a value; the caller gets WM_PARAMUPDATE with the value read back. False when the
    // write did not start.
    virtual bool SetParamValue(platform::WindowHandle caller, const CStringB &value, const CStringB &valueInv,
                               int nParNr, int nParNrInv, int nIx, int nIxInv, int warm, int warmInv) = 0;
    virtual bool SetParamValues(platform::WindowHandle caller, const std::vector<CParamData> &values) = 0;

    // Starts the parameter lock asked for while the page was writing; true when it started (the
    // frame then calls the page's WriteNextParam when the lock has ended).
    virtual bool StartLock(int stage) = 0;
    virtual void EnableLoginMenu(bool enable) = 0;
    virtual bool IsLoginOnline() const = 0;
    virtual void SetErrorMode(int mode) = 0;
    virtual void SetPageMode(int mode) = 0;
};
