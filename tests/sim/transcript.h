#pragma once

#include "tests/sim/telegram.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace sim {

// One request frame as the unit received it and what went back, decoded, so that a test
// asserts on what the program actually sent. A Qad stream records only the frames that a
// fault touched.
struct Exchange {
    std::uint64_t id = 0;
    std::chrono::steady_clock::time_point at;
    Bytes request;                 // raw bytes as received
    std::optional<Frame> frame;    // empty when the bytes were not a valid frame
    std::vector<SubRequest> jobs;
    std::string note;              // why the unit did not answer as it normally would
    std::vector<SubReply> replies; // as the unit answered (after faults on jobs)
    Bytes reply;                   // raw bytes as written (after faults on the frame); empty: none
    std::vector<std::size_t> chunks; // sizes of the writes that carried the reply
    std::vector<std::string> faults;
};

// One job with its answer, flattened out of the exchanges.
struct Call {
    std::uint64_t exchange = 0;
    std::uint8_t node = 0;
    SubRequest job;
    std::optional<SubReply> reply;

    std::string text() const { return describe(job); }
    bool failed() const;
};

std::vector<Call> callsOf(const std::vector<Exchange> &exchanges);
// The exchanges without the program's own repeats: a frame sent again byte for byte after its
// reply was late (a slow or loaded machine) is the same request, not another one.
std::vector<Exchange> withoutResends(const std::vector<Exchange> &exchanges);
std::string describe(const Exchange &exchange);

} // namespace sim
