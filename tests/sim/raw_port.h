#pragma once

#include "tests/sim/telegram.h"

#include <chrono>
#include <deque>
#include <optional>
#include <string>

namespace sim {

// The program's end of the pseudo-terminal, opened raw, for tests that look at the bytes on
// the wire themselves. Reads wait with a deadline and never longer.
class RawPort {
public:
    RawPort() = default;
    ~RawPort();
    RawPort(const RawPort &) = delete;
    RawPort &operator=(const RawPort &) = delete;

    bool open(const std::string &path, std::string *error = nullptr);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    bool write(const Bytes &bytes);
    // Whatever one read() gets once bytes are there; empty after the deadline. A port whose
    // far end is gone reads as failed.
    Bytes readSome(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Reads until at least count bytes arrived or the deadline passed.
    Bytes readAtLeast(std::size_t count, std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // The next complete, valid frame (rejected bytes before it are dropped and counted).
    std::optional<Frame> readFrame(std::chrono::milliseconds deadline = std::chrono::seconds(5));
    // Nothing arrives within the window (for a silence that is expected).
    bool quietFor(std::chrono::milliseconds window);
    bool failed() const { return m_failed; }
    std::size_t rejected() const { return m_rejected; }

private:
    int m_fd = -1;
    bool m_failed = false;
    std::size_t m_rejected = 0;
    FrameScanner m_scanner;
    std::deque<FrameScanner::Item> m_pending;
};

} // namespace sim
