#pragma once

#include <QString>

namespace platform {

// The user's configuration folder: $XDG_CONFIG_HOME when that is an absolute path, else
// ~/.config.
QString userConfigRoot();

// Makes the folder and every missing level above it private to the user (0700). The levels
// below the user's configuration folder are the program's own: one that group or others may
// enter (made by hand or by an earlier version) loses those rights; a symbolic link is left as
// the user made it. False when a level cannot be made or tightened.
bool makePrivateFolders(const QString &folder);

// Makes the file private to the user (0600): a missing one is created empty in its existing
// folder, a looser one of the user's is tightened, a symbolic link is left as it is. False when
// the file can be neither made nor tightened.
bool makePrivateFile(const QString &path);

} // namespace platform
