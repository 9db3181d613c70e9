#pragma once

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>

namespace testing_support {

// Counts how often a file is replaced by a rename into its folder (the way the settings store
// writes) from construction on. The kernel queues each event as the rename happens, so a
// count taken after the writes returned sees all of them.
class FileReplacements {
public:
    explicit FileReplacements(const QString &path)
        : m_name(QFile::encodeName(QFileInfo(path).fileName()))
        , m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_MOVED_TO);
    }
    ~FileReplacements()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileReplacements(const FileReplacements &) = delete;
    FileReplacements &operator=(const FileReplacements &) = delete;

    bool watching() const { return m_fd >= 0; }

    // The replacements since the last call.
    int count()
    {
        int n = 0;
        alignas(inotify_event) char buffer[8192];
        for (ssize_t got; (got = ::read(m_fd, buffer, sizeof buffer)) > 0;) {
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && m_name == event->name)
                    ++n;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return n;
    }

private:
    QByteArray m_name;
    int m_fd;
};

} // namespace testing_support
