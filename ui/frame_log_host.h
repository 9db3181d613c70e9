#pragma once

#include "foundation/log_host.h"

class CWaitForEnd;

// Until the frame's log host is installed, failures of the settings and the log are shown in a
// plain message box with the error icon: called once at the start of the program.
void InstallPlainErrorBox();

// The log's view of the main frame: message boxes over the main window, the frame's busy
// indicator and its disk-space flag. The frame creates one, installs it with SetLogHost once
// its window exists, and feeds it from its disk-space timer.
class CFrameLogHost : public ILogHost {
public:
    int ShowMessageBox(const QString &text, unsigned style) override;
    void HideBusyIndicator() override;
    bool IsDiskNearlyFull() const override { return !m_bDiskSpace; }

    void SetWaitDialog(CWaitForEnd *wait) { m_pWait = wait; }
    // Set while more than 1 MiB is free on the program's disk; set from the start.
    void SetDiskSpace(bool enough) { m_bDiskSpace = enough; }

private:
    CWaitForEnd *m_pWait = nullptr;
    bool m_bDiskSpace = true;
};
