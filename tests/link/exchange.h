#pragma once

#include "link/protokol.h"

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

// A read of parameter 0x0961 index 0 at node 1: the worked frame of the bus.
inline hul::TelegramJob parameterReadJob(std::uint8_t tag)
{
    hul::TelegramJob job;
    job.kind = hul::JobKind::Parameter;
    job.flags = hul::jobflag::Read;
    job.node = 1;
    job.tag = tag;
    job.number = 0x0961;
    return job;
}

// Sends one parameter read in a frame of its own and runs its exchange.
inline int runParameterRead(Protokol &link, std::uint8_t tag, platform::Event &transmitDone,
                            platform::Event &receiveDone)
{
    link.ClearFrame();
    if (link.AddJob(parameterReadJob(tag)) != 0 || link.SendFrame() != 0)
        return Unfinished;
    return runExchange(link, transmitDone, receiveDone);
}

} // namespace link_testing
