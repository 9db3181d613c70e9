#pragma once

#include "app/login_dialog.h"

#include "platform/message_window.h"

#include <functional>
#include <vector>

namespace app_testing {

// Stands in for the login dialog: holds the choices a test gives it, counts what the frame asks
// of it, and runs the test's own start-up when the frame posts WM_STARTUP.
class LoginDlgDouble : public platform::MessageWindow, public ILoginDlg {
public:
    bool online = true;
    bool offlineStart = false;
    int level = 0;
    bool loginAccepted = false;
    bool deleteAutomat = false;
    bool autoBackup = false;
    QString dataFile;
    QString password;

    int shown = 0;
    int hidden = 0;
    int startups = 0;
    int cautions = 0;
    bool visible = false;
    std::vector<platform::WParam> nextSteps;
    // What the start-up does; called for every WM_STARTUP.
    std::function<void()> onStartup;
    // Every other message the dialog gets (the replies of the device operations it started).
    std::function<void(platform::Message &)> onMessage;

    platform::WindowHandle Handle() const override { return handle(); }
    void ShowDialog() override
    {
        ++shown;
        visible = true;
    }
    void HideDialog() override
    {
        ++hidden;
        visible = false;
    }
    bool IsOnline() const override { return online; }
    bool IsOfflineStart() const override { return offlineStart; }
    int GetLevel() const override { return level; }
    bool IsLoginAccepted() const override { return loginAccepted; }
    bool GetDeleteAutomat() const override { return deleteAutomat; }
    void SetDeleteAutomat(bool on) override { deleteAutomat = on; }
    bool IsAutoBackup() const override { return autoBackup; }
    void SetAutoBackup(bool on) override { autoBackup = on; }
    QString GetDataFile() const override { return dataFile; }
    void SetDataFile(const QString &path) override { dataFile = path; }
    void InitUser(bool) override {}
    void ShowCautionOnce() override { ++cautions; }
    void SetPassword(const QString &text) override { password = text; }

protected:
    platform::LResult windowProc(platform::Message &message) override;
};

} // namespace app_testing
