#include "app/single_instance.h"

#include "foundation/string_ids.h"
#include "platform/file_replace.h"
#include "platform/private_folders.h"
#include "platform/settings_store.h"
#include "res/string_table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <thread>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

const QString kLockName = QStringLiteral("torva.lock");
const QString kPidName = QStringLiteral("torva.pid");

// A descriptor that refers to one process for as long as it is open, so that a signal can
// never reach another process that was given the same number in the meantime.
int openProcess(pid_t pid)
{
    return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
}

int signalProcess(int pidfd, int signal)
{
    return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, signal, nullptr, 0));
}

// True when the process has ended within the time.
bool waitForEnd(int pidfd, std::chrono::milliseconds timeout)
{
    pollfd p{pidfd, POLLIN, 0};
    int result;
    do {
        result = ::poll(&p, 1, static_cast<int>(timeout.count()));
    } while (result < 0 && errno == EINTR);
    return result > 0;
}

bool sameFile(const char *a, const char *b)
{
    struct stat sa{};
    struct stat sb{};
    return ::stat(a, &sa) == 0 && ::stat(b, &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// This user's process running this program's executable; the executable is compared as the
// file it is, so a path given differently or a rebuilt file on disk changes nothing.
bool isOwnProgram(pid_t pid, QString &why)
{
    const QByteArray proc = "/proc/" + QByteArray::number(pid);
    struct stat info{};
    if (::stat(proc.constData(), &info) != 0) {
        why = QStringLiteral("it does not exist");
        return false;
    }
    if (info.st_uid != ::getuid()) {
        why = QStringLiteral("it belongs to another user");
        return false;
    }
    if (!sameFile((proc + "/exe").constData(), "/proc/self/exe")) {
        why = QStringLiteral("it runs another program");
        return false;
    }
    return true;
}

} // namespace

QString CSingleInstance::DefaultFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir())
        return runtime;
    return QFileInfo(platform::SettingsStore::userFilePath(res::stringText(ids::CompanyName),
                                                           res::stringText(ids::AppTitle)))
        .path();
}

CSingleInstance::CSingleInstance(QString folder)
    : m_folder(std::move(folder))
{
}

CSingleInstance::~CSingleInstance()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

QString CSingleInstance::LockPath() const
{
    return m_folder + u'/' + kLockName;
}

QString CSingleInstance::PidPath() const
{
    return m_folder + u'/' + kPidName;
}

bool CSingleInstance::Acquire(std::chrono::milliseconds wait)
{
    if (m_fd >= 0)
        return true;
    // Without a runtime folder the lock lies beside the settings, in folders as private as theirs.
    platform::makePrivateFolders(m_folder);
    const QByteArray path = QFile::encodeName(LockPath());
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const auto end = std::chrono::steady_clock::now() + wait;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK || std::chrono::steady_clock::now() >= end) {
            ::close(fd);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_fd = fd;
    return true;
}

bool CSingleInstance::PublishProcessId() const
{
    return platform::replaceFile(PidPath(), QByteArray::number(static_cast<qint64>(::getpid())), nullptr,
                                 platform::FileAccess::Private);
}

void CSingleInstance::WithdrawProcessId() const
{
    QFile file(PidPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const bool ours = file.read(32).trimmed().toLongLong() == ::getpid();
    file.close();
    if (ours)
        file.remove();
}

bool CSingleInstance::KillPreviousInstance(const Reporter &report, std::chrono::milliseconds grace) const
{
    QFile file(PidPath());
    if (!file.open(QIODevice::ReadOnly))
        return false; // the normal case: no instance is shutting down
    bool number = false;
    const qint64 value = file.read(32).trimmed().toLongLong(&number);
    file.close();
    file.remove();

    const auto tell = [&](const QString &text) {
        if (report)
            report(text);
    };
    if (!number || value <= 1 || value > INT32_MAX || value == ::getpid()) {
        tell(QStringLiteral("Previous instance not ended: the process id file holds no other process."));
        return false;
    }
    const auto pid = static_cast<pid_t>(value);
    const int pidfd = openProcess(pid);
    if (pidfd < 0) {
        tell(QStringLiteral("Previous instance %1 has ended already.").arg(pid));
        return false;
    }
    QString why;
    // The checks look at the process the descriptor holds: it cannot have been replaced
    // while the descriptor is open and the process still runs.
    const bool ours = isOwnProgram(pid, why) && signalProcess(pidfd, 0) == 0;
    if (!ours) {
        ::close(pidfd);
        tell(QStringLiteral("Process %1 left alone: %2.").arg(pid).arg(why.isEmpty() ? QStringLiteral("it has ended") : why));
        return false;
    }
    bool ended = signalProcess(pidfd, SIGTERM) == 0 && waitForEnd(pidfd, grace);
    if (!ended)
        ended = signalProcess(pidfd, SIGKILL) == 0 && waitForEnd(pidfd, grace);
    ::close(pidfd);
    tell(ended ? QStringLiteral("Previous instance %1 ended.").arg(pid)
               : QStringLiteral("Previous instance %1 could not be ended.").arg(pid));
    return ended;
}
