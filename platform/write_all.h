#pragma once

#include <cerrno>
#include <cstddef>

#include <unistd.h>

namespace platform::detail {

// Writes every byte, going on after a signal; false on any error.
inline bool writeAll(int fd, const char *data, std::size_t size)
{
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace platform::detail
