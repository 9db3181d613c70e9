/*
 * Creates the program's folders and files private to the user; every check uses lstat, so a
 * symbolic link is seen as a link and is never followed into a chmod.
 */
#include "platform/private_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

namespace platform {

QString userConfigRoot()
{
    const QString root = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG ignores a relative value.
    if (root.isEmpty() || QDir::isRelativePath(root))
        return QDir::homePath() + QLatin1String("/.config");
    return QDir::cleanPath(root);
}

bool makePrivateFolders(const QString &folder)
{
    const QString clean = QDir::cleanPath(QDir(folder).absolutePath());
    const QString ours = userConfigRoot() + u'/';
    QString path;
    // An absolute path splits with an empty first part, so the levels built are "/", "/home",
    // "/home/u" and so on.
    for (const QString &part : clean.split(u'/')) {
        path += part;
        if (!path.isEmpty()) {
            const QByteArray native = QFile::encodeName(path);
            struct stat status {};
            if (::lstat(native.constData(), &status) != 0) {
                // EEXIST lets through a level that appeared between the lstat and the mkdir.
                if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
                    return false;
            } else if (S_ISDIR(status.st_mode) && (status.st_mode & 077) != 0 && path.startsWith(ours)) {
                // ours ends in a slash, so the configuration root itself is never tightened, only
                // the levels below it.
                if (::chmod(native.constData(), status.st_mode & 0700) != 0)
                    return false;
            }
        }
        path += u'/';
    }
    return QFileInfo(clean).isDir();
}

bool makePrivateFile(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(native.constData(), &status) != 0) {
        const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        return fd >= 0 && ::close(fd) == 0;
    }
    if (!S_ISREG(status.st_mode))
        return S_ISLNK(status.st_mode);
    // The mask 07700 keeps the owner and special bits and clears those of group and others.
    return (status.st_mode & 077) == 0 || ::chmod(native.constData(), status.st_mode & 07700) == 0;
}

} // namespace platform
