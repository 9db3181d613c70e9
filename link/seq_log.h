#pragma once

#include "platform/message.h"

#include <QByteArray>

namespace hul {

// The level at which the broker's lines reach the log: above the configured level, so that
// they are written only when the log is opened up that far.
inline constexpr int BrokerLogLevel = 120;

// Sends the narrow text to the frame's log (WM_SEQLOG; the text is borrowed for the call).
// Nothing happens without a frame.
void SendSeqLog(platform::WindowHandle frame, const QByteArray &text, int level = BrokerLogLevel);

// printf-style formatting into a narrow text of any length.
QByteArray Format(const char *format, ...) __attribute__((format(printf, 1, 2)));

} // namespace hul
