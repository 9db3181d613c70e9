/*
 * Holds the log host and the plain error box in two file-scope globals; ShowPlainError falls back
 * to qCritical when no box is installed.
 */
#include "foundation/log_host.h"

#include <utility>

namespace {
ILogHost *g_host = nullptr;
std::function<void(const QString &)> g_plainErrorBox;
}

void SetLogHost(ILogHost *host)
{
    g_host = host;
}

ILogHost *LogHost()
{
    return g_host;
}

void SetPlainErrorBox(std::function<void(const QString &text)> show)
{
    g_plainErrorBox = std::move(show);
}

void ShowPlainError(const QString &text)
{
    if (g_plainErrorBox)
        g_plainErrorBox(text);
    else
        qCritical("%s", qUtf8Printable(text));
}
