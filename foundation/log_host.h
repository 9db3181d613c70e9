#pragma once

#include <QString>

#include <functional>

// What the log needs of the user interface above it. The main frame installs its own once its
// window exists; tests install a double that answers. Without one there is no main window:
// nothing is shown and the disk is not checked.
class ILogHost {
public:
    virtual ~ILogHost() = default;
    // Shows the text in the program's system-modal message box; answers the button's id.
    virtual int ShowMessageBox(const QString &text, unsigned style) = 0;
    // Hides the busy indicator, so that it does not stand over the box.
    virtual void HideBusyIndicator() = 0;
    // The frame's disk-space flag is clear: less than 1 MiB is free on the program's disk.
    virtual bool IsDiskNearlyFull() const = 0;
};

void SetLogHost(ILogHost *host);
ILogHost *LogHost();

// Before the log host is there (the settings or the log failing at the first start), a failure
// is shown in a plain message box with the error icon: the user interface installs how, at
// the start of the program. Without one the text goes to the standard error stream.
void SetPlainErrorBox(std::function<void(const QString &text)> show);
void ShowPlainError(const QString &text);
