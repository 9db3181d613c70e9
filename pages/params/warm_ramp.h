#pragma once

#include <vector>

// The values through which a Warm parameter (one changed while the burner runs) goes from its
// current value towards the target: steps of maxStepPercent percent of the range, each clamped
// to the range and cut toward zero, the last one at or just past the target. Empty when the
// distance is at most one step, and when the step is not positive (a percentage of 0 or less,
// or an empty range): the target is then written in one step. The target itself is not among
// them.
std::vector<int> WarmRampValues(double current, double target, int minimum, int maximum, int maxStepPercent);
