/*
 * Turns a settings path into one relative to the current folder.
 */
#include "foundation/local_path.h"

QString ToLocalPath(const QString &path)
{
    QString local = path;
    local.replace(u'\\', u'/');
    while (local.startsWith(QLatin1String("./")))
        local.remove(0, 2);
    return local;
}
