/*
 * Formats narrow text printf-style and sends it to a frame window's log in a WM_SEQLOG message
 * that only borrows it.
 */
#include "link/seq_log.h"

#include "foundation/window_messages.h"

#include "platform/message_window.h"

#include <cstdarg>
#include <cstdio>

namespace hul {

void SendSeqLog(platform::WindowHandle frame, const QByteArray &text, int level)
{
    if (frame == platform::WindowHandle::None)
        return;
    platform::sendMessage(frame, WM_SEQLOG, 0, level, platform::Payload::borrowed(&text));
}

QByteArray Format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measuring consumes its va_list, hence the copy.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    QByteArray text;
    if (length > 0) {
        text.resize(length);
        // QByteArray keeps a terminating zero past its size, so length + 1 fits.
        std::vsnprintf(text.data(), static_cast<std::size_t>(length) + 1, format, args);
    }
    va_end(args);
    return text;
}

} // namespace hul
