#pragma once

#include "link/sio.h"

#include <chrono>

namespace link_testing {

// Drives one exchange as the job layer does: poll, and between polls wait for the port
// threads' events up to twice the response time-out. Answers the last poll result
// (SIO::PollReceived or a negative one), or Unfinished when the deadline passed first.
inline constexpr int Unfinished = -100;

inline int runExchange(SIO &sio, platform::Event &transmitDone, platform::Event &receiveDone,
                       std::chrono::milliseconds deadline = std::chrono::seconds(20))
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        const int result = sio.Poll();
        if (result == SIO::PollReceived || result < 0)
            return result;
        if (std::chrono::steady_clock::now() > end)
            return Unfinished;
        platform::Event *events[] = {&transmitDone, &receiveDone};
        platform::waitAny(events, 2 * std::chrono::milliseconds(sio.GetResponseTimeout()));
        transmitDone.reset();
        receiveDone.reset();
    }
}

} // namespace link_testing
