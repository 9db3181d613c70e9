/*
 * Holds the one installed services pointer, which stays null until SetMainFrameServices sets it.
 */
#include "ui/main_frame_services.h"

namespace {
IMainFrameServices *g_services = nullptr;
} // namespace

void SetMainFrameServices(IMainFrameServices *services)
{
    g_services = services;
}

IMainFrameServices *MainFrameServices()
{
    return g_services;
}
