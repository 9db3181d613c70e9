#pragma once

#include <QString>

namespace platform {

// 0 when the folder's entries can be read, else the system's error: ENOENT for a folder that is
// not there. QDir lists an unreadable folder as an empty one without a word.
int folderListingError(const QString &folder);

} // namespace platform
