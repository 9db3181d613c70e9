#pragma once

#include <functional>
#include <string>

namespace hul {

// Levels as the program's log counts them: 0 errors, 1 warnings, 2 information, 3 details.
enum class LogLevel : int { Error = 0, Warning = 1, Info = 2, Detail = 3 };

// Every log entry of the link goes through here; a shown entry also goes to the message box.
void linkLog(LogLevel level, const char *source, const std::string &text, bool shown = false);

// Tests watch the entries; an empty sink restores the default.
using LinkLogSink = std::function<void(LogLevel, const std::string &source, const std::string &text)>;
void setLinkLogSink(LinkLogSink sink);

} // namespace hul
