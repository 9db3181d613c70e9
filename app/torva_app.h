#pragma once

#include "app/command_ids.h"
#include "app/main_frame.h"
#include "app/single_instance.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>

class CTorvaView;
class IChangePasswordDlg;

// What the application object takes from outside; the defaults are the program's own.
struct tAppEnvironment {
    tFrameEnvironment frame;
    // The folder of the single-instance lock and the predecessor's process id.
    QString instanceFolder = CSingleInstance::DefaultFolder();
    // How long a predecessor gets to end after SIGTERM, and after SIGKILL.
    std::chrono::milliseconds predecessorGrace{2000};
    // The change-password dialog; without one the program's own.
    std::function<std::unique_ptr<IChangePasswordDlg>()> changePasswordDialog;
    // The fast-data dialog of the monitoring pages, run modally.
    std::function<void()> fastDataDialog;
};

// The program's one application object: it makes the program a single instance per user, ends a
// predecessor that hangs in its own shutdown, creates the main frame with its view, puts the
// status indicators into their first state and starts the first device search. Afterwards it
// carries out the menu and toolbar commands that are not the view's.
class CTorvaApp : public ICommandTarget {
public:
    using Environment = tAppEnvironment;

    explicit CTorvaApp(Environment environment = {});
    ~CTorvaApp() override;
    CTorvaApp(const CTorvaApp &) = delete;
    CTorvaApp &operator=(const CTorvaApp &) = delete;

    // The start-up; false ends the program before its event loop.
    bool InitInstance();
    // Called when the event loop has ended normally: a published process id is taken back.
    void ExitInstance();

    CMainFrame *MainFrame() const { return m_pFrame.get(); }
    CTorvaView *View() const { return m_pView; }
    const CSingleInstance &Instance() const { return m_instance; }

    bool OnCommand(platform::WParam id) override;
    int OnUpdateCommand(platform::WParam id) override;

    void OnAppAbout();
    void OnLogin();
    void OnSettings();
    void OnLock();
    void OnUnlock();
    void OnChPwd();
    void OnTimeout();
    void OnCrcInfo();
    void OnFastData();

private:
    // The update rule of Lock (true) and Unlock (false).
    bool LockCommandEnabled(bool unlock) const;
    bool TimeoutCommandEnabled() const;
    void Show(int level, int line, const QString &text) const;

    Environment m_env;
    CSingleInstance m_instance;
    std::unique_ptr<CMainFrame> m_pFrame;
    CTorvaView *m_pView = nullptr;
};
