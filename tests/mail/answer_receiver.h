#pragma once

#include "platform/message_window.h"
#include "tests/common/wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace testing_support {

// The window the mail connection answers: each answer's success and operation.
class AnswerReceiver : public platform::MessageWindow {
public:
    static constexpr platform::MessageId kDone = platform::msg::UserBase + 77;

    struct Answer {
        bool ok;
        int operation;
    };
    std::vector<Answer> answers;

    // Waits for the answer to the operation just started; nullopt when it did not start.
    std::optional<bool> Await(bool started, int operation)
    {
        if (!started)
            return std::nullopt;
        const std::size_t before = answers.size();
        if (!processEventsUntil([&] { return answers.size() > before; })) {
            ADD_FAILURE() << "no answer";
            return std::nullopt;
        }
        EXPECT_EQ(answers.back().operation, operation);
        return answers.back().ok;
    }

protected:
    platform::LResult windowProc(platform::Message &message) override
    {
        if (message.id == kDone)
            answers.push_back({message.wParam == 1, static_cast<int>(message.lParam)});
        return 0;
    }
};

} // namespace testing_support
