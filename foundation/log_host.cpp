#include "foundation/log_host.h"

namespace {
ILogHost *g_host = nullptr;
}

void SetLogHost(ILogHost *host)
{
    g_host = host;
}

ILogHost *LogHost()
{
    return g_host;
}
