/*
 * Routes the link's log entries. An installed sink takes every entry. Otherwise entries go to the
 * application log on the thread that owns QCoreApplication, or to Qt's debug output when no
 * application log exists.
 */
#include "link/link_log.h"

#include "foundation/log.h"
#include "foundation/message_box_style.h"

#include <QCoreApplication>
#include <QDebug>
#include <QThread>

#include <mutex>

namespace hul {
namespace {

std::mutex g_mutex;
LinkLogSink g_sink;

void writeToAppLog(LogLevel level, const QString &source, const QString &text, bool shown)
{
    if (CLog *log = AppLog()) {
        log->WriteEntry(shown, shown ? MB_ICONERROR : MB_OK, static_cast<int>(level), source, 0, text);
        return;
    }
    // Lower numbers are more severe, so Error and Warning go to qWarning, and Info and Detail go
    // to qInfo.
    if (level <= LogLevel::Warning)
        qWarning().noquote() << source << ":" << text;
    else
        qInfo().noquote() << source << ":" << text;
}

} // namespace

void linkLog(LogLevel level, const char *source, const std::string &text, bool shown)
{
    {
        std::lock_guard lock(g_mutex);
        if (g_sink) {
            // The sink runs while the mutex is held, so it must not call linkLog or setLinkLogSink
            // itself.
            g_sink(level, source, text);
            return;
        }
    }
    const QString from = QString::fromUtf8(source);
    const QString what = QString::fromStdString(text);
    QCoreApplication *app = QCoreApplication::instance();
    // The log belongs to the user-interface thread; the port threads hand their entries over.
    if (app && QThread::currentThread() != app->thread()) {
        // Both strings are captured by value, so the queued call still has them after this
        // function returns.
        QMetaObject::invokeMethod(
            app, [level, from, what, shown] { writeToAppLog(level, from, what, shown); }, Qt::QueuedConnection);
        return;
    }
    writeToAppLog(level, from, what, shown);
}

void setLinkLogSink(LinkLogSink sink)
{
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

} // namespace hul
