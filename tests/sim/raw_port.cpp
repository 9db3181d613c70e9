/*
 * Wraps one pseudo-terminal descriptor, opened raw and non-blocking, behind reads and writes that
 * each wait no longer than a deadline. readSome is the one place that waits for input and the one
 * place reads mark the port failed; readAtLeast, readFrame and quietFor are loops or checks over
 * it. readFrame keeps scanner output in m_pending, so several frames parsed from one read come out
 * one per call. Once m_failed is set, readAtLeast and readFrame stop reading until a later
 * successful open clears it.
 */
#include "tests/sim/raw_port.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace sim {

using Clock = std::chrono::steady_clock;

RawPort::~RawPort()
{
    close();
}

bool RawPort::open(const std::string &path, std::string *error)
{
    // Reopening drops the old descriptor and any half-scanned bytes, so nothing from the old
    // stream joins a frame from the new one.
    close();
    m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    termios raw{};
    // A path that cannot be opened and a descriptor that is not a terminal both end here, with
    // m_fd back at -1.
    if (m_fd < 0 || ::tcgetattr(m_fd, &raw) != 0) {
        if (error)
            *error = path + ": " + std::strerror(errno);
        close();
        return false;
    }
    ::cfmakeraw(&raw);
    ::tcsetattr(m_fd, TCSANOW, &raw);
    m_failed = false;
    return true;
}

void RawPort::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_scanner.clear();
    m_pending.clear();
}

bool RawPort::write(const Bytes &bytes)
{
    std::size_t done = 0;
    // A full terminal buffer is waited on in 50 ms polls; after five seconds a partial write
    // returns false without marking the port failed.
    const auto deadline = Clock::now() + std::chrono::seconds(5);
    while (done < bytes.size() && Clock::now() < deadline) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            m_failed = true;
            return false;
        } else {
            pollfd p{m_fd, POLLOUT, 0};
            ::poll(&p, 1, 50);
        }
    }
    return done == bytes.size();
}

Bytes RawPort::readSome(std::chrono::milliseconds deadline)
{
    if (m_fd < 0)
        return {};
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(deadline.count()));
    if (ready <= 0)
        return {};
    std::uint8_t buffer[4096];
    const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
    if (n < 0 && errno != EAGAIN && errno != EINTR)
        m_failed = true;
    // A hangup that still delivers data returns that data first; the port only counts as failed
    // once a read comes back empty.
    if ((p.revents & (POLLHUP | POLLERR)) && n <= 0)
        m_failed = true;
    return n > 0 ? Bytes(buffer, buffer + n) : Bytes{};
}

Bytes RawPort::readAtLeast(std::size_t count, std::chrono::milliseconds deadline)
{
    Bytes bytes;
    const auto end = Clock::now() + deadline;
    while (bytes.size() < count && !m_failed) {
        // The remaining time is worked out again on each pass, so many short reads together stay
        // within one deadline.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        if (left.count() <= 0)
            break;
        const Bytes more = readSome(left);
        bytes.insert(bytes.end(), more.begin(), more.end());
    }
    return bytes;
}

std::optional<Frame> RawPort::readFrame(std::chrono::milliseconds deadline)
{
    const auto end = Clock::now() + deadline;
    for (;;) {
        while (!m_pending.empty()) {
            FrameScanner::Item item = std::move(m_pending.front());
            m_pending.pop_front();
            if (item.frame)
                return item.frame;
            ++m_rejected;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
        // Checked only after the queue is drained, so frames parsed before a failure are still
        // handed out.
        if (left.count() <= 0 || m_failed)
            return std::nullopt;
        for (FrameScanner::Item &item : m_scanner.feed(readSome(left)))
            m_pending.push_back(std::move(item));
    }
}

bool RawPort::quietFor(std::chrono::milliseconds window)
{
    // A failed port also reads empty; the flag check keeps a hangup from passing as silence.
    return readSome(window).empty() && !m_failed;
}

} // namespace sim
