#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTimer>

#include <chrono>

namespace testing_support {

// Runs the event loop until the condition holds or the deadline passes; answers the condition.
// The deadline only bounds a failing test; no test depends on how long anything takes.
template<class Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    QDeadlineTimer timer(deadline);
    // Waits for events rather than spinning; the tick bounds a wait for a condition that
    // another thread changes without posting anything.
    QTimer tick;
    tick.start(5);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

// Delivers whatever was posted to this thread's windows and objects so far: posted events go
// out in order, so a marker posted now arrives after all of them. True once it arrived.
inline bool deliverPosted(std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    struct Marker : QObject {
        bool arrived = false;
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            arrived = true;
            return true;
        }
    } marker;
    QCoreApplication::postEvent(&marker, new QEvent(QEvent::User));
    return processEventsUntil([&] { return marker.arrived; }, deadline);
}

} // namespace testing_support
