/*
 * A login dialog double that counts WM_STARTUP, records each WM_NEXTSTEP's wParam, and passes
 * other messages to an optional callback and then the base window.
 */
#include "tests/app/harness/login_dialog_double.h"

#include "foundation/window_messages.h"

namespace app_testing {

platform::LResult LoginDlgDouble::windowProc(platform::Message &message)
{
    switch (message.id) {
    case WM_STARTUP:
        ++startups;
        if (onStartup)
            onStartup();
        // Startup and next-step messages are answered 0 here and never reach the base window.
        return 0;
    case WM_NEXTSTEP:
        nextSteps.push_back(message.wParam);
        return 0;
    default:
        if (onMessage)
            onMessage(message);
        return platform::MessageWindow::windowProc(message);
    }
}

} // namespace app_testing
