/*
 * Runs a body on a named std::thread with a stop_source and a stop Event; stop() sets both and
 * joins. Thread-locals, set at the body's start and cleared when it returns, let code inside the
 * body find its stop token and the thread that is stopping it.
 */
#include "platform/thread.h"

#include <cerrno>
#include <system_error>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {
namespace {

thread_local std::stop_token t_stopToken;
thread_local const Thread *t_current = nullptr;

// Lower nice values get more CPU time. Values below 0 usually need privilege, and the result of
// setCurrentThreadPriority() is not checked at start.
int niceFor(Thread::Priority priority)
{
    switch (priority) {
    case Thread::Priority::BelowNormal:
        return 5;
    case Thread::Priority::Normal:
        return 0;
    case Thread::Priority::AboveNormal:
        return -5;
    case Thread::Priority::Highest:
        return -10;
    }
    return 0;
}

} // namespace

Thread::Thread(std::string name)
    : m_name(std::move(name))
{
}

Thread::~Thread()
{
    stop();
}

bool Thread::start(Body body, Priority priority)
{
    // Refused while a thread is running or not yet joined.
    if (m_thread.joinable())
        return false;
    // A fresh event and stop_source keep a restart after stop() from stopping at once.
    m_stopEvent.reset();
    m_stop = std::stop_source();
    try {
        m_thread = std::thread([this, body = std::move(body), priority, token = m_stop.get_token()] {
            t_stopToken = token;
            t_current = this;
            // Linux keeps names to 15 characters.
            pthread_setname_np(pthread_self(), m_name.substr(0, 15).c_str());
            if (priority != Priority::Normal)
                setCurrentThreadPriority(priority);
            body(*this);
            t_stopToken = {};
            t_current = nullptr;
        });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void Thread::requestStop()
{
    m_stop.request_stop();
    m_stopEvent.set();
}

void Thread::stop()
{
    if (!m_thread.joinable())
        return;
    // Exposed to the body through currentStopper() until join() returns.
    m_stopper = std::this_thread::get_id();
    requestStop();
    m_thread.join();
    m_stopper = std::thread::id();
}

std::stop_token Thread::currentStopToken()
{
    return t_stopToken;
}

std::thread::id Thread::currentStopper()
{
    // Outside a Thread body there is no stopper, so the default id is returned.
    return t_current ? t_current->m_stopper.load() : std::thread::id();
}

bool setCurrentThreadPriority(Thread::Priority priority)
{
    // Under SCHED_OTHER a thread's nice value is its own (by thread id).
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), niceFor(priority)) == 0;
}

} // namespace platform
