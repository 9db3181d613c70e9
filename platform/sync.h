#pragma once

#include <chrono>
#include <mutex>
#include <span>

namespace platform {

// Re-entrant: the broker's global link lock is taken again by calls it makes itself.
using CriticalSection = std::recursive_mutex;

inline constexpr std::chrono::milliseconds Infinite{-1};

// A signal that threads wait on, manual or auto reset. Every event is also a file
// descriptor that is readable while it is set, so threads that poll() a port can wait on
// their stop event in the same call.
class Event {
public:
    enum class Reset { Manual, Auto };

    explicit Event(Reset reset, bool signalled = false);
    ~Event();
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;

    void set();
    void reset();
    // True when the event was set within the time-out; an auto-reset event is then cleared
    // for this waiter only, so exactly one waiter wakes per set().
    bool wait(std::chrono::milliseconds timeout = Infinite);
    bool isSet() const;
    int fd() const { return m_fd; }
    Reset resetMode() const { return m_reset; }

private:
    friend int waitAny(std::span<Event *const>, std::chrono::milliseconds);
    bool consume();

    const Reset m_reset;
    int m_fd = -1;
};

// Waits until one of the events is set; answers its index, or -1 after the time-out. Throws
// std::system_error when poll fails or an event's descriptor is no longer a working one.
int waitAny(std::span<Event *const> events, std::chrono::milliseconds timeout = Infinite);

} // namespace platform
