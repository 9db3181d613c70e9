#pragma once

#include <QString>

// Paths in the settings keep the form they have always had (".\LOG\Log.txt"); here they are
// read as paths relative to the program's current folder ("LOG/Log.txt"). A path already in
// POSIX form is left as it is.
QString ToLocalPath(const QString &path);
