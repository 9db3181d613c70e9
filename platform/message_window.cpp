#include "platform/message_window.h"

#include "platform/thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QtGlobal>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace platform {
namespace detail {

class Dispatcher;

namespace {

struct WindowEntry {
    MessageWindow *window = nullptr;
    Dispatcher *dispatcher = nullptr;
    std::thread::id thread;
    WindowHandle parent = WindowHandle::None;
    int childId = 0;
    std::shared_ptr<std::atomic<int>> queued;
};

// Live windows by handle. Handles count up from 1 and are never given out again.
struct Registry {
    std::mutex mutex;
    std::unordered_map<std::uintptr_t, WindowEntry> windows;
    std::uintptr_t nextHandle = 1;
};

Registry &registry()
{
    static Registry *r = new Registry; // outlives every thread-local dispatcher
    return *r;
}

std::atomic<std::uintptr_t> g_nextThreadTimer{1};

// Registered message ids, as the platform gives them: one per name, from 0xC000 up.
std::mutex g_registeredMutex;
std::map<std::string, MessageId> g_registered;

std::mutex g_reporterMutex;
std::function<void(const std::string &)> g_reporter;

void reportDispatchError(const std::string &text)
{
    std::function<void(const std::string &)> reporter;
    {
        std::lock_guard lock(g_reporterMutex);
        reporter = g_reporter;
    }
    if (reporter)
        reporter(text);
    else
        qCritical("%s", text.c_str());
}

// A synchronous send from another thread. The handler may use what the sender lent it (a
// borrowed payload, a pointer in wParam) for as long as it runs, so the sender returns only
// when the send is done, or before its handler has started: a stopped sender abandons a send
// that is still queued, and the dispatcher then drops it unseen.
struct SendState {
    enum class Stage { Queued, Running, Done, Abandoned };

    std::mutex mutex;
    std::condition_variable_any changed;
    Stage stage = Stage::Queued;
    std::thread::id handlerThread;
    LResult result = 0;

    // The dispatcher's side: false when the sender has given up on the send.
    bool begin()
    {
        std::lock_guard lock(mutex);
        if (stage != Stage::Queued)
            return false;
        stage = Stage::Running;
        handlerThread = std::this_thread::get_id();
        return true;
    }

    void finish(LResult value)
    {
        {
            std::lock_guard lock(mutex);
            if (stage == Stage::Done || stage == Stage::Abandoned)
                return;
            stage = Stage::Done;
            result = value;
        }
        changed.notify_all();
    }
};

const QEvent::Type MessageEventType = static_cast<QEvent::Type>(QEvent::registerEventType());

class MessageEvent : public QEvent {
public:
    MessageEvent(WindowHandle target, Message message, std::shared_ptr<SendState> send,
                 std::shared_ptr<std::atomic<int>> queued)
        : QEvent(MessageEventType)
        , target(target)
        , message(std::move(message))
        , send(std::move(send))
        , queued(std::move(queued))
    {
        ++*this->queued;
    }
    // An event that is never delivered must still release its sender.
    ~MessageEvent() override
    {
        leaveQueue();
        if (send)
            send->finish(0);
    }

    void leaveQueue()
    {
        if (queued)
            --*std::exchange(queued, nullptr);
    }

    WindowHandle target;
    Message message;
    std::shared_ptr<SendState> send;
    // The target window's count of messages waiting for its thread.
    std::shared_ptr<std::atomic<int>> queued;
};

} // namespace

// What a MessageHold keeps back while it lives.
struct Hold {
    std::set<std::uintptr_t> admitted;
    // Windows from this handle up were made while the hold lives.
    std::uintptr_t firstNew = 0;
    std::vector<std::unique_ptr<MessageEvent>> held;
    std::set<std::pair<std::uintptr_t, std::uintptr_t>> dueTimers;
    Hold *outer = nullptr;

    bool admits(std::uintptr_t window) const
    {
        return window != 0 && (window >= firstNew || admitted.count(window) > 0);
    }
};

// The per-thread receiver of posted messages and owner of that thread's timers.
class Dispatcher : public QObject {
public:
    static Dispatcher *forCurrentThread();

    static LResult deliver(MessageWindow *window, Message &message)
    {
        try {
            return window->windowProc(message);
        } catch (const std::exception &e) {
            reportDispatchError("Exception in handler of message 0x" + toHex(message.id) + ": " + e.what());
        } catch (...) {
            reportDispatchError("Unknown exception in handler of message 0x" + toHex(message.id));
        }
        return 0;
    }

    bool setTimer(WindowHandle window, std::uintptr_t id, std::chrono::milliseconds period,
                  std::function<void()> onTick)
    {
        const TimerKey key{static_cast<std::uintptr_t>(window), id};
        TimerSlot &slot = m_timers[key];
        if (!slot.timer) {
            slot.timer = new QTimer(this);
            slot.timer->setTimerType(Qt::PreciseTimer);
            QObject::connect(slot.timer, &QTimer::timeout, this, [this, key] { tick(key); });
        }
        slot.onTick = std::move(onTick);
        // A zero period would spin the loop.
        slot.timer->start(static_cast<int>(std::clamp<std::int64_t>(period.count(), 1, INT32_MAX)));
        return true;
    }

    bool killTimer(WindowHandle window, std::uintptr_t id)
    {
        auto it = m_timers.find({static_cast<std::uintptr_t>(window), id});
        if (it == m_timers.end())
            return false;
        QTimer *timer = it->second.timer;
        m_timers.erase(it);
        timer->stop();
        // The timer may be killed from inside its own tick.
        timer->deleteLater();
        return true;
    }

    void killTimersOf(WindowHandle window)
    {
        const auto key = static_cast<std::uintptr_t>(window);
        std::vector<std::uintptr_t> ids;
        for (auto it = m_timers.lower_bound({key, 0}); it != m_timers.end() && it->first.first == key; ++it)
            ids.push_back(it->first.second);
        for (auto id : ids)
            killTimer(window, id);
    }

    void beginHold(Hold &hold)
    {
        hold.outer = m_hold;
        m_hold = &hold;
    }

    // What the hold kept back comes before anything posted later; a due timer ticks once.
    void endHold(Hold &hold)
    {
        m_hold = hold.outer;
        for (auto &held : hold.held)
            QCoreApplication::postEvent(this, held.release(), Qt::HighEventPriority);
        for (const TimerKey &key : hold.dueTimers)
            QTimer::singleShot(0, this, [this, key] { tick(key); });
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != MessageEventType)
            return QObject::event(event);
        auto *e = static_cast<MessageEvent *>(event);
        // A send from another thread is handled whatever a hold keeps back, as its sender waits.
        if (m_hold && !e->send && !m_hold->admits(static_cast<std::uintptr_t>(e->target))) {
            m_hold->held.push_back(std::make_unique<MessageEvent>(e->target, std::move(e->message), nullptr, e->queued));
            e->leaveQueue();
            return true;
        }
        MessageWindow *window = nullptr;
        {
            std::lock_guard lock(registry().mutex);
            auto it = registry().windows.find(static_cast<std::uintptr_t>(e->target));
            if (it != registry().windows.end())
                window = it->second.window;
        }
        e->leaveQueue();
        // A window destroyed while the message was queued: the message (and its payload)
        // is dropped with the event. So is a send whose sender has stopped waiting for it.
        if (!window || (e->send && !e->send->begin()))
            return true;
        const LResult result = deliver(window, e->message);
        if (e->send)
            e->send->finish(result);
        return true;
    }

private:
    static std::string toHex(MessageId id)
    {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%X", id);
        return buf;
    }

    using TimerKey = std::pair<std::uintptr_t, std::uintptr_t>; // window (0 for none), id

    struct TimerSlot {
        QTimer *timer = nullptr;
        std::function<void()> onTick;
    };

    void tick(const TimerKey &key)
    {
        const auto it = m_timers.find(key);
        if (it == m_timers.end())
            return;
        if (m_hold && !m_hold->admits(key.first)) {
            m_hold->dueTimers.insert(key);
            return;
        }
        // The handler may kill or set its own timer.
        const std::function<void()> onTick = it->second.onTick;
        onTick();
    }

    std::map<TimerKey, TimerSlot> m_timers;
    Hold *m_hold = nullptr;
};

namespace {

struct DispatcherHolder {
    Dispatcher *dispatcher = nullptr;
    ~DispatcherHolder() { delete dispatcher; }
};
thread_local DispatcherHolder t_dispatcher;

} // namespace

Dispatcher *Dispatcher::forCurrentThread()
{
    if (!t_dispatcher.dispatcher)
        t_dispatcher.dispatcher = new Dispatcher;
    return t_dispatcher.dispatcher;
}

namespace {

// Looks a window up; fills what the caller asks for. False when there is no such window.
bool lookup(WindowHandle handle, WindowEntry &entry)
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().windows.find(static_cast<std::uintptr_t>(handle));
    if (it == registry().windows.end())
        return false;
    entry = it->second;
    return true;
}

bool postEvent(WindowHandle window, Message message, std::shared_ptr<SendState> send)
{
    std::lock_guard lock(registry().mutex);
    auto it = registry().windows.find(static_cast<std::uintptr_t>(window));
    if (it == registry().windows.end())
        return false;
    // Posted under the registry lock, so the dispatcher cannot go away meanwhile.
    QCoreApplication::postEvent(it->second.dispatcher,
                                new MessageEvent(window, std::move(message), std::move(send), it->second.queued));
    return true;
}

std::vector<WindowHandle> childrenOf(WindowHandle parent)
{
    std::vector<WindowHandle> children;
    {
        std::lock_guard lock(registry().mutex);
        for (const auto &[key, entry] : registry().windows) {
            if (entry.parent == parent)
                children.push_back(static_cast<WindowHandle>(key));
        }
    }
    std::sort(children.begin(), children.end());
    return children;
}

void collectDescendants(WindowHandle parent, std::vector<WindowHandle> &out)
{
    for (WindowHandle child : childrenOf(parent)) {
        out.push_back(child);
        collectDescendants(child, out);
    }
}

} // namespace
} // namespace detail

using detail::Dispatcher;
using detail::registry;

MessageWindow::MessageWindow(WindowHandle parent, int childId)
    : m_handle([&] {
        Dispatcher *dispatcher = Dispatcher::forCurrentThread();
        std::lock_guard lock(registry().mutex);
        const std::uintptr_t key = registry().nextHandle++;
        registry().windows[key] = {this, dispatcher, std::this_thread::get_id(), parent, childId,
                                   std::make_shared<std::atomic<int>>(0)};
        return static_cast<WindowHandle>(key);
    }())
{
}

MessageWindow::~MessageWindow()
{
    Dispatcher *dispatcher = nullptr;
    {
        std::lock_guard lock(registry().mutex);
        auto it = registry().windows.find(static_cast<std::uintptr_t>(m_handle));
        if (it != registry().windows.end()) {
            dispatcher = it->second.dispatcher;
            registry().windows.erase(it);
        }
    }
    if (dispatcher)
        dispatcher->killTimersOf(m_handle);
}

LResult MessageWindow::windowProc(Message &)
{
    return 0;
}

bool isWindow(WindowHandle window)
{
    detail::WindowEntry entry;
    return detail::lookup(window, entry);
}

WindowHandle parentOf(WindowHandle window)
{
    detail::WindowEntry entry;
    return detail::lookup(window, entry) ? entry.parent : WindowHandle::None;
}

int childIdOf(WindowHandle window)
{
    detail::WindowEntry entry;
    return detail::lookup(window, entry) ? entry.childId : 0;
}

bool postMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam, Payload payload)
{
    return detail::postEvent(window, Message{id, wParam, lParam, std::move(payload)}, nullptr);
}

LResult sendMessage(WindowHandle window, MessageId id, WParam wParam, LParam lParam, Payload payload)
{
    detail::WindowEntry entry;
    if (!detail::lookup(window, entry))
        return 0;
    Message message{id, wParam, lParam, std::move(payload)};
    if (entry.thread == std::this_thread::get_id())
        return Dispatcher::deliver(entry.window, message);

    using Stage = detail::SendState::Stage;
    auto state = std::make_shared<detail::SendState>();
    if (!detail::postEvent(window, std::move(message), state))
        return 0;
    std::unique_lock lock(state->mutex);
    state->changed.wait(lock, Thread::currentStopToken(), [&] { return state->stage == Stage::Done; });
    if (state->stage == Stage::Queued) {
        // Stopped before the window's thread got to it: the send is never handled.
        state->stage = Stage::Abandoned;
        return 0;
    }
    // Stopped while the handler runs: it may be using what this thread lent it, so the send
    // waits for it, unless the handler itself waits in stop() for this thread. A stop request
    // without a wait can be followed by a stop() from the handler: look again now and then.
    while (state->stage != Stage::Done && Thread::currentStopper() != state->handlerThread)
        state->changed.wait_for(lock, std::chrono::milliseconds(20));
    return state->stage == Stage::Done ? state->result : 0;
}

int queuedMessages(WindowHandle window)
{
    detail::WindowEntry entry;
    return detail::lookup(window, entry) ? entry.queued->load() : 0;
}

void sendToChildren(WindowHandle parent, MessageId id, WParam wParam, LParam lParam)
{
    for (WindowHandle child : detail::childrenOf(parent))
        sendMessage(child, id, wParam, lParam);
}

void sendToDescendants(WindowHandle parent, MessageId id, WParam wParam, LParam lParam)
{
    std::vector<WindowHandle> all;
    detail::collectDescendants(parent, all);
    for (WindowHandle window : all)
        sendMessage(window, id, wParam, lParam);
}

bool setWindowTimer(WindowHandle window, std::uintptr_t timerId, std::chrono::milliseconds period)
{
    detail::WindowEntry entry;
    if (!detail::lookup(window, entry) || entry.thread != std::this_thread::get_id())
        return false;
    return entry.dispatcher->setTimer(window, timerId, period, [window, timerId] {
        detail::WindowEntry current;
        if (detail::lookup(window, current)) {
            Message tick{msg::Timer, timerId, 0, {}};
            Dispatcher::deliver(current.window, tick);
        }
    });
}

bool killWindowTimer(WindowHandle window, std::uintptr_t timerId)
{
    detail::WindowEntry entry;
    if (!detail::lookup(window, entry) || entry.thread != std::this_thread::get_id())
        return false;
    return entry.dispatcher->killTimer(window, timerId);
}

ThreadTimerId startThreadTimer(std::chrono::milliseconds period, std::function<void()> callback)
{
    const ThreadTimerId id = detail::g_nextThreadTimer++;
    Dispatcher::forCurrentThread()->setTimer(WindowHandle::None, id, period, [callback = std::move(callback)] {
        try {
            callback();
        } catch (const std::exception &e) {
            detail::reportDispatchError(std::string("Exception in thread timer: ") + e.what());
        } catch (...) {
            detail::reportDispatchError("Unknown exception in thread timer");
        }
    });
    return id;
}

bool stopThreadTimer(ThreadTimerId timerId)
{
    return Dispatcher::forCurrentThread()->killTimer(WindowHandle::None, timerId);
}

bool runMessagesUntil(const std::function<bool()> &done, std::chrono::milliseconds bound)
{
    const QDeadlineTimer deadline(bound);
    // The tick wakes the wait for a condition that changes without a message of this thread.
    QTimer tick;
    tick.start(5);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

MessageHold::MessageHold(const std::vector<WindowHandle> &admitted)
    : m_hold(std::make_unique<detail::Hold>())
{
    for (WindowHandle window : admitted)
        m_hold->admitted.insert(static_cast<std::uintptr_t>(window));
    {
        std::lock_guard lock(registry().mutex);
        m_hold->firstNew = registry().nextHandle;
    }
    Dispatcher::forCurrentThread()->beginHold(*m_hold);
}

MessageHold::~MessageHold()
{
    Dispatcher::forCurrentThread()->endHold(*m_hold);
}

MessageId registerMessage(const std::string &name)
{
    std::lock_guard lock(detail::g_registeredMutex);
    auto [it, inserted] = detail::g_registered.try_emplace(name, 0);
    if (inserted)
        it->second = msg::RegisteredBase + static_cast<MessageId>(detail::g_registered.size() - 1);
    return it->second;
}

void setDispatchErrorReporter(std::function<void(const std::string &)> reporter)
{
    std::lock_guard lock(detail::g_reporterMutex);
    detail::g_reporter = std::move(reporter);
}

} // namespace platform
