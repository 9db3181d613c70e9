#pragma once

#include <cstddef>

#include <pthread.h>

namespace testing_support {

// While it lives, the system creates no new thread of this process: each one would need a
// stack larger than the address space.
class ThreadCreationRefused {
public:
    ThreadCreationRefused()
    {
        pthread_getattr_default_np(&m_previous);
        pthread_attr_t huge;
        pthread_attr_init(&huge);
        pthread_attr_setstacksize(&huge, std::size_t(1) << 50);
        pthread_setattr_default_np(&huge);
        pthread_attr_destroy(&huge);
    }
    ~ThreadCreationRefused()
    {
        pthread_setattr_default_np(&m_previous);
        pthread_attr_destroy(&m_previous);
    }
    ThreadCreationRefused(const ThreadCreationRefused &) = delete;
    ThreadCreationRefused &operator=(const ThreadCreationRefused &) = delete;

private:
    pthread_attr_t m_previous;
};

} // namespace testing_support
