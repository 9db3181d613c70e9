#include "platform/sync.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds left until the deadline for poll(): -1 waits for ever.
int remainingMs(std::chrono::milliseconds timeout, Clock::time_point start)
{
    if (timeout < std::chrono::milliseconds::zero())
        return -1;
    const auto left = timeout - std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace

Event::Event(Reset reset, bool signalled)
    : m_reset(reset)
{
    m_fd = ::eventfd(signalled ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category(), "eventfd");
}

Event::~Event()
{
    ::close(m_fd);
}

void Event::set()
{
    const std::uint64_t one = 1;
    // EAGAIN only when the counter is saturated, which still leaves the event set.
    [[maybe_unused]] auto n = ::write(m_fd, &one, sizeof one);
}

void Event::reset()
{
    std::uint64_t value;
    [[maybe_unused]] auto n = ::read(m_fd, &value, sizeof value);
}

bool Event::isSet() const
{
    pollfd p{m_fd, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// A manual event stays set; an auto event is taken by the one waiter whose read succeeds.
bool Event::consume()
{
    if (m_reset == Reset::Manual)
        return true;
    std::uint64_t value;
    return ::read(m_fd, &value, sizeof value) == sizeof value;
}

bool Event::wait(std::chrono::milliseconds timeout)
{
    Event *self = this;
    return waitAny(std::span<Event *const>(&self, 1), timeout) == 0;
}

int waitAny(std::span<Event *const> events, std::chrono::milliseconds timeout)
{
    std::vector<pollfd> fds;
    fds.reserve(events.size());
    for (Event *e : events)
        fds.push_back({e->fd(), POLLIN, 0});

    const auto start = Clock::now();
    for (;;) {
        const int n = ::poll(fds.data(), fds.size(), remainingMs(timeout, start));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "poll");
        }
        if (n == 0)
            return -1;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) && events[i]->consume())
                return static_cast<int>(i);
        }
        // Another waiter took an auto event first: wait on for the time that is left.
        if (remainingMs(timeout, start) == 0)
            return -1;
    }
}

} // namespace platform
