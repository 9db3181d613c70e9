#include "platform/sync.h"

#include "platform/poll_timeout.h"

#include <cerrno>
#include <cstdint>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace platform {

using Clock = std::chrono::steady_clock;
using detail::pollTimeoutLeft;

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
        const int n = ::poll(fds.data(), fds.size(), pollTimeoutLeft(timeout, start));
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
            // An event that no longer is one would wake every poll at once, for ever.
            if (fds[i].revents & POLLNVAL)
                throw std::system_error(EBADF, std::generic_category(), "poll on an event");
            if (fds[i].revents & (POLLERR | POLLHUP))
                throw std::system_error(EIO, std::generic_category(), "poll on an event");
        }
        // Another waiter took an auto event first: wait on for the time that is left.
        if (pollTimeoutLeft(timeout, start) == 0)
            return -1;
    }
}

} // namespace platform
