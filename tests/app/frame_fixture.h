/*
 * Gives the frame tests a running main frame whose pages are page doubles, with short close and
 * kill times, and whose modal dialogs are recorded by class name and answered with modalAnswer.
 * SetUp starts the frame. A test then calls connect, which installs an AutomatDouble and marks the
 * frame detected and ready, and then drives the frame with send.
 */
#pragma once

#include "tests/app/app_fixture.h"
#include "tests/app/automat_double.h"
#include "tests/app/page_doubles.h"

#include "app/dialog_sheet.h"
#include "device/device_state.h"
#include "foundation/configuration.h"
#include "foundation/message_box_style.h"
#include "foundation/window_messages.h"
#include "ui/child_dialog.h"
#include "ui/child_property_sheet.h"
#include "ui/tool_bar_torva.h"

#include <QMenuBar>

namespace app_testing {

// The real frame with page doubles and short timers, and a device object double the test
// connects with the family, level and mode it chooses.
class FrameFixture : public AppFixture {
protected:
    void SetUp() override { startFrame(); }

    void startFrame(const std::function<void(tAppEnvironment &)> &more = {},
                    const std::function<void(AppHarness &)> &beforeStart = {})
    {
        AppHarness::Options options = optionsForThisTest();
        options.configure = [more](tAppEnvironment &environment) {
            environment.frame.pageMaker = MakePageDouble;
            // Short close and kill times keep the tests that end the program from waiting long.
            // more runs after them, so a test can change them again.
            environment.frame.times.close = std::chrono::milliseconds(30);
            environment.frame.times.kill = std::chrono::milliseconds(400);
            if (more)
                more(environment);
        };
        // Each modal dialog gets modalAnswer back without a user; its class name goes to
        // modalDialogs, for example CDlgUnlock1 in the unlock test.
        options.modal = [this](CChildDialog &dialog) {
            modalDialogs << dialog.metaObject()->className();
            return modalAnswer;
        };
        start(options, beforeStart);
    }

    AutomatDouble &connect(std::uint8_t family, int level, bool online = true)
    {
        auto automat = std::make_unique<AutomatDouble>(family);
        AutomatDouble &raw = *automat;
        frame().SetAutomat(std::move(automat));
        // The family reaches the frame as a device-state message. The login dialog object then
        // reports the chosen level and mode as an accepted login.
        platform::sendMessage(frame().handle(), WM_DEVICESTATE, family, device_state::SetFamily);
        h().loginDialog()->online = online;
        h().loginDialog()->level = level;
        h().loginDialog()->loginAccepted = true;
        frame().m_bDetected = true;
        frame().m_bDataReady = true;
        return raw;
    }

    template<class T>
    T &page(int tab)
    {
        return *frame().DialogSheet()->PageAs<T>(tab);
    }
    platform::LResult send(platform::MessageId id, platform::WParam wParam = 0, platform::LParam lParam = 0)
    {
        return platform::sendMessage(frame().handle(), id, wParam, lParam);
    }
    QAction *menuCommand(platform::WParam id)
    {
        for (QAction *action : frame().menuBar()->findChildren<QAction *>())
            if (CToolBarTorva::CommandId(action) == id)
                return action;
        return nullptr;
    }

    QStringList modalDialogs;
    int modalAnswer = IDOK;
};

} // namespace app_testing
