#include "pages/params/warm_ramp.h"

#include <algorithm>
#include <cmath>

std::vector<int> WarmRampValues(double current, double target, int minimum, int maximum, int maxStepPercent)
{
    const double range = static_cast<double>(maximum) - static_cast<double>(minimum);
    double step = maxStepPercent / 100.0 * range;
    // Without a positive step the ramp would never reach the target.
    if (!(step > 0))
        return {};
    const double distance = std::min(std::abs(current - target), std::abs(range));
    if (distance <= step)
        return {};
    if (current > target)
        step = -step;
    // A target beyond the range ends the ramp at the range's end.
    const double end = step > 0 ? maximum : minimum;
    std::vector<int> values;
    for (double m = current + step;; m += step) {
        m = std::clamp(m, static_cast<double>(minimum), static_cast<double>(maximum));
        values.push_back(static_cast<int>(std::trunc(m)));
        if (std::abs(step) > std::abs(m - target) || m == end)
            break;
    }
    return values;
}
