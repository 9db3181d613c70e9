#pragma once

#include "platform/message.h"

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

namespace detail {
class Dispatcher;
struct Hold;
}

// A window in the program's own sense: something with a handle that receives messages on
// the thread that created it. It may be hidden (broker, probe, sequences) or be the message
// side of a Qt widget (frame, dialogs, pages), which then also derives from this class.
//
// Windows are created and destroyed on a thread that runs a Qt event loop; their messages,
// sent or posted from any thread, are handled on that thread. Destroying the object
// destroys the window: pending posted messages are dropped, its timers stop.
class MessageWindow {
public:
    explicit MessageWindow(WindowHandle parent = WindowHandle::None, int childId = 0);
    virtual ~MessageWindow();
    MessageWindow(const MessageWindow &) = delete;
    MessageWindow &operator=(const MessageWindow &) = delete;

    WindowHandle handle() const { return m_handle; }

protected:
    // Called for every message; a message a class does not handle answers 0.
    virtual LResult windowProc(Message &message);

private:
    friend class detail::Dispatcher;
    const WindowHandle m_handle;
};

bool isWindow(WindowHandle window);
WindowHandle parentOf(WindowHandle window);
int childIdOf(WindowHandle window);

// Queues the message for the window's thread; messages to one thread are handled in the
// order they were posted. False when the window does not exist; the payload is then freed.
bool postMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0,
                 Payload payload = {});

// Handles the message before returning and answers the handler's result (0 when the window
// does not exist or goes away before its thread gets to the message).
// On the window's own thread the handler is called directly, so sends nest freely.
// From another thread the caller blocks until the window's thread has handled it. The one
// rule that keeps this from dead-locking: a thread never waits (join, event, send) for a
// thread that may be blocked sending to it. Worker threads send only to the UI thread, and
// the UI thread stops a worker through platform::Thread, whose stop also releases a send
// the worker is blocked in (see Thread::stop): what the send lends its handler stays valid for
// as long as the handler runs.
LResult sendMessage(WindowHandle window, MessageId id, WParam wParam = 0, LParam lParam = 0,
                    Payload payload = {});

// Messages posted or sent to the window that wait for its thread to handle them.
int queuedMessages(WindowHandle window);

// Sends to the direct children of a window, in the order they were created.
void sendToChildren(WindowHandle parent, MessageId id, WParam wParam = 0, LParam lParam = 0);
// Sends to all descendants, each parent before its children.
void sendToDescendants(WindowHandle parent, MessageId id, WParam wParam = 0, LParam lParam = 0);

// Window timers deliver msg::Timer with wParam = timerId until killed. Setting an id that
// runs already re-arms it with the new period. Both must be called on the window's thread.
bool setWindowTimer(WindowHandle window, std::uintptr_t timerId, std::chrono::milliseconds period);
// True when the timer was running.
bool killWindowTimer(WindowHandle window, std::uintptr_t timerId);

// Timers without a window: the callback runs on the calling thread's event loop until the
// timer is stopped. Ids are never 0 and never reused.
using ThreadTimerId = std::uintptr_t;
ThreadTimerId startThreadTimer(std::chrono::milliseconds period, std::function<void()> callback);
bool stopThreadTimer(ThreadTimerId timerId);

// Handles the calling thread's messages, timers and events until done() holds or the bound
// has passed; answers done(). For an object that must let its exchanges end before it goes:
// anything may run meanwhile, the caller's own handlers included.
bool runMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds bound);

// While it lives, the calling thread handles the posted messages and timer ticks only of the
// windows it admits and of the windows made meanwhile; the others wait, each window's in the
// order they came, and are handled after it ends (a timer that came due ticks once then).
// Messages sent from other threads are handled as ever, so no sender is held up. For a wait
// in which the rest of the program must not run: only what the wait depends on goes on.
class MessageHold {
public:
    explicit MessageHold(const std::vector<WindowHandle> &admitted);
    ~MessageHold();
    MessageHold(const MessageHold &) = delete;
    MessageHold &operator=(const MessageHold &) = delete;

private:
    std::unique_ptr<detail::Hold> m_hold;
};

// The same id for the same name for the whole run, above every fixed id.
MessageId registerMessage(const std::string &name);

// Where an exception that escaped a handler is reported (qCritical by default). The loop and
// the sender always go on; a send whose handler threw answers 0.
void setDispatchErrorReporter(std::function<void(const std::string &)> reporter);

} // namespace platform
