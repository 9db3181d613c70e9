#pragma once

// The program end to end for tests: the real application object and main frame in a sandbox of
// their own (app_sandbox.h), against the simulator on a pseudo-terminal bound to a COM number,
// offscreen, driven through its windows by control id.
//
//   app_testing::AppHarness h({.unit = sim::qen78Unit(), .runName = "search"});
//   ASSERT_TRUE(h.start());                       // InitInstance: the first search runs
//   ASSERT_TRUE(h.waitFor([&] { return h.login().shown > 0; }));
//   h.click(h.frame(), cmd::PrintPage);           // a command or a control, by its id
//
// The program sees a sysfs tree of the harness's own, never the machine's serial ports. A unit
// behind the interface adapter (the default for Qen units) hangs on a pseudo-terminal that this
// tree shows as the adapter's USB port; a Qad unit's line is a plain COM link. Message boxes never block: the harness answers them (IDOK unless told) and
// keeps their texts. With TORVA_SCREENSHOTS set to a folder, every window the harness visits
// (and every message box) is saved there as a PNG, for a person to look at.

#include "tests/app/harness/app_sandbox.h"
#include "tests/app/harness/login_dialog_double.h"

#include "app/torva_app.h"
#include "tests/common/fake_serial_tree.h"
#include "tests/sim/simulator.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class CChildDialog;
class CLoginDlg;
class QWidget;

namespace app_testing {

// A steady clock that moves only when told: the idle time of the inactivity log-out.
class ManualClock {
public:
    std::chrono::steady_clock::time_point now() const { return m_now; }
    void advance(std::chrono::steady_clock::duration by) { m_now += by; }

private:
    std::chrono::steady_clock::time_point m_now = std::chrono::steady_clock::now();
};

class AppHarness {
public:
    struct Options {
        // The unit on the line; none: no simulator, the COM ports stay empty.
        std::optional<sim::UnitModel> unit;
        // The unit sits behind the interface adapter (its USB port); a Qad unit never does.
        bool adapter = true;
        // Without a unit: the pty link of a simulator that runs elsewhere (torva-sim), bound as
        // the harness binds its own.
        QString port;
        sim::Simulator::Options simulator;
        // The link's pause before each transmission, in ms (none, so that tests run fast).
        int sleepTime = 0;
        // A name for the screenshots of this run.
        QString runName = QStringLiteral("app");
        // Changes the application's environment before it starts.
        std::function<void(tAppEnvironment &)> configure;
        // Sets the login dialog double up when the frame makes it.
        std::function<void(LoginDlgDouble &)> login;
        // The program's own login dialog in place of the double.
        bool realLogin = false;
        // Acts for the user on each modal dialog of the program and answers its result; without
        // it every modal dialog is confirmed with IDOK.
        std::function<int(CChildDialog &)> modal;
    };

    explicit AppHarness(Options options);
    ~AppHarness();
    AppHarness(const AppHarness &) = delete;
    AppHarness &operator=(const AppHarness &) = delete;

    AppSandbox &sandbox() { return m_sandbox; }
    sim::Simulator *simulator() { return m_simulator.get(); }
    ManualClock &clock() { return m_clock; }

    // Starts the simulator (when there is a unit) and binds its port; true when it runs.
    bool startSimulator();
    // Starts the simulator unless it runs, then the application object's InitInstance.
    bool start();

    CTorvaApp &app() { return *m_app; }
    CMainFrame &frame() { return *m_app->MainFrame(); }
    // The login dialog double, made by the frame on its first WM_LOGINDLG; null before.
    LoginDlgDouble *loginDialog() const { return m_login; }
    // The program's own login dialog of a run with realLogin; null before the frame made it.
    CLoginDlg *realLoginDialog() const { return m_realLogin; }

    // The control of the window with the id (its "controlId" property or an object name that is
    // the id); the action of a command for command ids. Null when there is none.
    static QWidget *control(QWidget *window, int id);
    // Clicks the control with the id, or triggers the command with the id; false when there is
    // none or it is disabled.
    bool click(QWidget *window, int id);
    // Types the password into the emptied password field with the id, key by key as a user does,
    // so the field's filter refuses what the keypad lacks. False without the field or when the
    // field does not hold the password afterwards.
    static bool enterPassword(QWidget *window, int id, const QString &password);

    // Runs the event loop until the condition holds; false after the deadline.
    bool waitFor(const std::function<bool()> &condition,
                 std::chrono::milliseconds deadline = std::chrono::seconds(15));
    // Delivers what has been posted so far.
    void settle();

    // Saves a screenshot of the window when TORVA_SCREENSHOTS names a folder.
    void visit(QWidget *window, const QString &name);

    // The log so far, and whether it holds the text.
    QString logText() const { return m_sandbox.logText(); }
    bool logContains(const QString &text) const { return logText().contains(text); }

    // The message boxes shown so far, and the answer to the next ones.
    const QStringList &boxes() const { return m_boxes; }
    void answerBoxesWith(int button) { m_boxAnswer = button; }

private:
    Options m_options;
    AppSandbox m_sandbox;
    ManualClock m_clock;
    std::unique_ptr<testing_support::FakeSerialTree> m_serialTree;
    std::unique_ptr<sim::Simulator> m_simulator;
    std::unique_ptr<CTorvaApp> m_app;
    LoginDlgDouble *m_login = nullptr;
    CLoginDlg *m_realLogin = nullptr;
    QStringList m_boxes;
    int m_boxAnswer;
    int m_shots = 0;
};

} // namespace app_testing
