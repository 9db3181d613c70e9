#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>

#include <chrono>

namespace testing_support {

// Runs the event loop until the condition holds or the deadline passes; answers the condition.
// The deadline only bounds a failing test; no test depends on how long anything takes.
template<class Condition>
bool processEventsUntil(Condition condition, std::chrono::milliseconds deadline = std::chrono::seconds(10))
{
    QDeadlineTimer timer(deadline);
    while (!condition()) {
        if (timer.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

} // namespace testing_support
