#pragma once

#include <QByteArrayView>
#include <QString>

namespace platform {

// Who may read a file once it is replaced.
enum class FileAccess {
    // The modes the file had; a new file gets the user's default ones (umask).
    AsBefore,
    // The user alone (0600): the file holds secrets, the unit's identity or the user's actions.
    Private,
};

// Replaces the file whole or not at all: the data goes into a temporary file beside it, which
// is flushed and synced to the disk before it is renamed over the old file (a symbolic link is
// written through to its target). On any failure (a full disk, a size limit, a missing folder)
// the old file stays as it was, no temporary file is left and the answer is false, with the
// system's reason in error when given. QSaveFile::commit() is not enough for this: it can
// report success after its last flush failed.
bool replaceFile(const QString &path, QByteArrayView data, QString *error = nullptr,
                 FileAccess access = FileAccess::AsBefore);

} // namespace platform
