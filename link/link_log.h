#pragma once

#include <functional>
#include <string>

namespace hul {

// Levels as the program's log counts them: 1 errors up to 4 details.
enum class LogLevel : int { Error = 1, Warning = 2, Info = 3, Detail = 4 };

// Every log entry of the link goes through here; a shown entry also goes to the message box.
void linkLog(LogLevel level, const char *source, const std::string &text, bool shown = false);

// Tests watch the entries; an empty sink restores the default.
using LinkLogSink = std::function<void(LogLevel, const std::string &source, const std::string &text)>;
void setLinkLogSink(LinkLogSink sink);

} // namespace hul
