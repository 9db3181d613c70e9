#pragma once

namespace platform::detail {

// Sets a speed that has no Bxxx constant (14400, 56000, ...) through the kernel's termios2
// interface. Kept apart because its header clashes with <termios.h>.
bool setOtherSerialSpeed(int fd, int baud);

} // namespace platform::detail
