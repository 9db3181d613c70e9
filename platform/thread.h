#pragma once

#include "platform/sync.h"

#include <atomic>
#include <functional>
#include <stop_token>
#include <string>
#include <thread>

namespace platform {

// A worker thread that is only ever stopped by asking it: the body watches stopRequested(),
// stopToken() or stopEvent() (for poll()) and returns. There is no forced termination.
class Thread {
public:
    enum class Priority { BelowNormal, Normal, AboveNormal, Highest };
    using Body = std::function<void(Thread &self)>;

    explicit Thread(std::string name);
    ~Thread();
    Thread(const Thread &) = delete;
    Thread &operator=(const Thread &) = delete;

    // False when the thread runs already or the system could not create it.
    bool start(Body body, Priority priority = Priority::Normal);
    void requestStop();
    // Asks the thread to stop and waits for it. A send the thread is blocked in is released:
    // at once (answering 0, never handled) while it waits in the window's queue, else when its
    // handler returns. A handler that stops the thread whose send it handles releases that
    // send at once and must not use what the send lent it afterwards. Must not be called by
    // the thread itself.
    void stop();

    bool isRunning() const { return m_thread.joinable(); }
    bool stopRequested() const { return m_stop.stop_requested(); }
    std::stop_token stopToken() const { return m_stop.get_token(); }
    Event &stopEvent() { return m_stopEvent; }
    const std::string &name() const { return m_name; }

    // The stop token of the platform thread that calls this, or an empty token.
    static std::stop_token currentStopToken();
    // The thread that is waiting in stop() for the platform thread that calls this, or none.
    static std::thread::id currentStopper();

private:
    const std::string m_name;
    Event m_stopEvent{Event::Reset::Manual};
    // Set before the thread starts and only read while it runs.
    std::stop_source m_stop;
    std::atomic<std::thread::id> m_stopper;
    std::thread m_thread;
};

// Raises or lowers the calling thread's scheduling priority where Linux allows it (raising
// needs CAP_SYS_NICE); false when it could not be changed.
bool setCurrentThreadPriority(Thread::Priority priority);

} // namespace platform
