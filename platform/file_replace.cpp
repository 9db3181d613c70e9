#include "platform/file_replace.h"

#include "platform/write_all.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool fail(QString *error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

// The file a write goes to: the target of a symbolic link, else the path itself.
QByteArray writtenPath(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return QFile::encodeName(target);
    }
    return QFile::encodeName(info.absoluteFilePath());
}

// A new temporary file beside the target, open for writing; -1 with errno set when none can be made.
int createTemporary(const QByteArray &target, mode_t mode, QByteArray &temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + '.' + QByteArray::number(QRandomGenerator::global()->generate64(), 36) + ".tmp";
        const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

bool replaceFile(const QString &path, QByteArrayView data, QString *error, FileAccess access)
{
    const QByteArray target = writtenPath(path);
    struct stat old {};
    const bool existed = ::stat(target.constData(), &old) == 0;
    // A new file of the user's default modes takes them from the umask as it is created.
    const bool keepModes = access == FileAccess::AsBefore && existed;
    const mode_t mode = access == FileAccess::Private ? 0600 : keepModes ? (old.st_mode & 07777) : 0666;

    QByteArray temporary;
    const int fd = createTemporary(target, access == FileAccess::Private || keepModes ? 0600 : mode, temporary);
    if (fd < 0)
        return fail(error, errno);
    const auto abandon = [&](int code) {
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(error, code);
    };
    errno = 0;
    if (!detail::writeAll(fd, data.data(), static_cast<std::size_t>(data.size())))
        return abandon(errno ? errno : EIO);
    if ((access == FileAccess::Private || keepModes) && ::fchmod(fd, mode) != 0)
        return abandon(errno);
    if (::fsync(fd) != 0)
        return abandon(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    // The rename itself reaches the disk with the folder.
    const int dir = ::open(QFile::encodeName(QFileInfo(QFile::decodeName(target)).absolutePath()).constData(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

} // namespace platform
