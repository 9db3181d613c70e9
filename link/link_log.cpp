#include "link/link_log.h"

#include <QDebug>

#include <mutex>

namespace hul {
namespace {

std::mutex g_mutex;
LinkLogSink g_sink;

} // namespace

void linkLog(LogLevel level, const char *source, const std::string &text)
{
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(level, source, text);
        return;
    }
    if (level <= LogLevel::Warning)
        qWarning("%s: %s", source, text.c_str());
    else
        qInfo("%s: %s", source, text.c_str());
}

void setLinkLogSink(LinkLogSink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace hul
