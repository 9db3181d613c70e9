#pragma once

#include <cstddef>

// What the point buffers of all trend charts together may take: half of the machine's
// physical memory, so that a large buffer setting is refused up front instead of driving the
// machine into swapping or the program into an allocation failure in the middle of a run.
// UI thread only.
namespace trend_memory {

std::size_t Limit();
// Tests set a small limit; 0 goes back to half the physical memory.
void SetLimit(std::size_t bytes);

// Takes bytes from what is left; false (nothing taken) when they do not fit.
bool Take(std::size_t bytes);
void Give(std::size_t bytes);
std::size_t Taken();

} // namespace trend_memory
