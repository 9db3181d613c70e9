#pragma once

#include "device/param_data.h"
#include "tests/app/harness/app_harness.h"
#include "platform/message_window.h"

#include <chrono>
#include <map>
#include <vector>

class CAutomatQen78;

namespace app_testing {

// Keeps the messages a device sends its parent and its callers: their count by id and the
// values that come with them.
class ReplyCounter : public platform::MessageWindow {
public:
    std::map<platform::MessageId, int> counts;
    // The wParam of the last message by id.
    std::map<platform::MessageId, platform::WParam> lastWParam;
    std::vector<CParamData> values;

protected:
    platform::LResult windowProc(platform::Message &message) override;
};

// As the end of the start-up leaves the frame: the login accepted, its data ready, its commands
// and tabs on.
void EndStartup(AppHarness &harness);

// A harness with the simulated Qen78 unit, which a user of level 2 logs in to online.
AppHarness::Options Qen78OnlineOptions(const QString &runName);

// The harness's simulated Qen78 unit online as the start-up leaves it: a device object of the
// frame logged in at level 2, its pages and its name read, the frame's data ready and its
// commands and tabs on. The parent gets the device's replies and must outlive it. Null when a
// step failed or took longer than the deadline (a paced line needs a longer one).
CAutomatQen78 *ConnectQen78(AppHarness &harness, ReplyCounter &parent,
                            std::chrono::milliseconds deadline = std::chrono::seconds(15));

} // namespace app_testing
