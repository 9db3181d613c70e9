#pragma once

#include "device/param_data.h"
#include "platform/message_window.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

class QEventLoop;

// Fetches one parameter value for a report: asks the device to answer this window with
// WM_PARAMVALUE and waits a short while, letting the program's messages through meanwhile.
// Only an answer for the number and index asked for, with its complements in order, fills
// the value; an answer that comes after its wait, or belongs to another parameter, is
// dropped, so it can never stand in another value's place. UI thread only.
class CParamValueFetch : public platform::MessageWindow {
public:
    // Starts the device's read: (receiver, reply message, number, index) -> started.
    using Request = std::function<bool(platform::WindowHandle, platform::MessageId, int, int)>;

    // Values come from the device's cache at once, so a report waits only briefly for each.
    static constexpr std::chrono::milliseconds DefaultWait{20};

    explicit CParamValueFetch(Request request, std::chrono::milliseconds wait = DefaultWait);
    ~CParamValueFetch() override;

    // The value, or an empty value when the read did not start or nothing fitting came in time.
    CParamData Fetch(int number, int index);

    int DroppedAnswers() const { return m_dropped; }

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    Request m_request;
    std::chrono::milliseconds m_wait;
    std::optional<std::pair<int, int>> m_awaited;
    std::optional<CParamData> m_answer;
    QEventLoop *m_loop = nullptr;
    int m_dropped = 0;
};
