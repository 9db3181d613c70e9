#pragma once

#include "platform/message_window.h"

#include <QCoreApplication>
#include <QEvent>

#include <chrono>

namespace testing_support {

// Runs the event loop until the condition holds or the deadline passes; answers the condition.
// The deadline only bounds a failing test; no test depends on how long anything takes.
template<class Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    return platform::runMessagesUntil(condition, deadline);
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
