/*
 * Keeps the frame's configuration pointer, and a function that yields its device object, in two
 * file-scope globals. FrameAutomat calls that function on every request and returns null while
 * none is set.
 */
#include "ui/frame_objects.h"

namespace {
CConfiguration *g_configuration = nullptr;
std::function<std::shared_ptr<CAutomat>()> g_automatSource;
} // namespace

void SetFrameConfiguration(CConfiguration *configuration)
{
    g_configuration = configuration;
}

CConfiguration *FrameConfiguration()
{
    return g_configuration;
}

std::shared_ptr<CAutomat> FrameAutomat()
{
    return g_automatSource ? g_automatSource() : nullptr;
}

void SetFrameAutomatSource(std::function<std::shared_ptr<CAutomat>()> source)
{
    g_automatSource = std::move(source);
}

void SetFrameAutomat(CAutomat *automat)
{
    if (!automat) {
        g_automatSource = nullptr;
        return;
    }
    // Not owned: the test keeps it alive.
    const std::shared_ptr<CAutomat> held(automat, [](CAutomat *) {});
    // The no-op deleter means no copy of this shared_ptr ever deletes the test's object.
    g_automatSource = [held] { return held; };
}
