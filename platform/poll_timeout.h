#pragma once

#include <chrono>

namespace platform::detail {

// Milliseconds left for poll() of a wait that began at `start`: -1 (for ever) for a negative
// time-out, 0 once it has passed.
inline int pollTimeoutLeft(std::chrono::milliseconds timeout, std::chrono::steady_clock::time_point start)
{
    if (timeout < std::chrono::milliseconds::zero())
        return -1;
    const auto left =
        timeout - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

} // namespace platform::detail
