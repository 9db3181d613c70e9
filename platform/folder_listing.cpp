#include "platform/folder_listing.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>

namespace platform {

int folderListingError(const QString &folder)
{
    DIR *dir = ::opendir(QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder).constData());
    if (!dir)
        return errno != 0 ? errno : ENOENT;
    errno = 0;
    // The first entry shows whether the folder can be walked at all.
    const bool read = ::readdir(dir) != nullptr || errno == 0;
    const int error = read ? 0 : errno;
    ::closedir(dir);
    return error;
}

} // namespace platform
