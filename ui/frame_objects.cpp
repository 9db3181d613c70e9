#include "ui/frame_objects.h"

namespace {
CConfiguration *g_configuration = nullptr;
CAutomat *g_automat = nullptr;
} // namespace

void SetFrameConfiguration(CConfiguration *configuration)
{
    g_configuration = configuration;
}

CConfiguration *FrameConfiguration()
{
    return g_configuration;
}

void SetFrameAutomat(CAutomat *automat)
{
    g_automat = automat;
}

CAutomat *FrameAutomat()
{
    return g_automat;
}
