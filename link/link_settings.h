#pragma once

#include "foundation/device_keys.h"

#include <cstdint>
#include <string>

// The time-outs, periods and limits of the link above the port, and the value it shares with
// the devices. The defaults are the program's; tests shorten the times so that a silent unit
// costs milliseconds, not seconds.
namespace hul {

struct LinkSettings {
    // The start value of the hash in which a new password travels; the devices use the same
    // (the configuration's setting).
    std::uint16_t passwordHashStart = DefaultPasswordHashStart;

    // Job layer and job interface.
    int responseTimeout = 5000;      // ms per job of a frame, set when the link opens
    int imageResponseTimeout = 7000; // ms while a device image moves block by block
    int imageBlockWait = 10000;      // ms the image transfer waits for one block job
    int minFrameTimeout = 1000;      // the response time-out never drops below this after a frame
    int minErrorTimeout = 2500;      // ... nor below this after a failed frame
    int retries = 2;                 // per job, for the retryable error bits
    int queueLimit = 201;            // jobs the queue holds at most

    // Request broker.
    int periodicPassword = 50000;    // ms between two password sends while logged in
    int requestTimeout = 5000;       // ms after a request before the connection counts as lost
    int requestTimeoutReset = 30000; // ms after which a longer request time-out falls back
    int reconnect = 3000;            // ms between reconnection attempts
    int secondPasswordTry = 3000;    // ms before a failed password is sent once more
    int logoutClose = 1000;          // ms between the log-out password and closing the frame

    // Bus probe.
    int probeTimeout = 3000;

    // A developer's trace of every request frame, appended as raw bytes, with the bytes of
    // passwords masked; off (empty) unless the build sets TORVA_LINK_TRACE.
#ifdef TORVA_LINK_TRACE
    std::string traceFile = "test.hex";
#else
    std::string traceFile;
#endif
};

} // namespace hul
