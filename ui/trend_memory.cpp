/*
 * Counts the bytes that all point buffers have taken against one process-wide limit, which is
 * worked out from physical memory on first use. Take refuses any request that would pass the
 * limit, and Give lowers the count.
 */
#include "ui/trend_memory.h"

#include <unistd.h>

namespace {

std::size_t g_limit = 0;
std::size_t g_taken = 0;

std::size_t HalfThePhysicalMemory()
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return std::size_t{1} << 30; // unknown: a gigabyte
    return static_cast<std::size_t>(pages) / 2 * static_cast<std::size_t>(pageSize);
}

} // namespace

namespace trend_memory {

std::size_t Limit()
{
    if (g_limit == 0)
        g_limit = HalfThePhysicalMemory();
    return g_limit;
}

void SetLimit(std::size_t bytes)
{
    g_limit = bytes;
}

bool Take(std::size_t bytes)
{
    // The check is written as a subtraction so that g_taken + bytes cannot wrap around.
    if (bytes > Limit() || g_taken > Limit() - bytes)
        return false;
    g_taken += bytes;
    return true;
}

void Give(std::size_t bytes)
{
    g_taken = bytes > g_taken ? 0 : g_taken - bytes;
}

std::size_t Taken()
{
    return g_taken;
}

} // namespace trend_memory
