/*
 * Checks WarmRampValues, which gives the values written when a value moves from current towards
 * target in steps of stepPercent of the range between minimum and maximum. Each Ramp row is one
 * case. PrintTo puts its name in failure output, and the instantiation's lambda turns the same
 * name into the test name.
 */
#include "pages/params/warm_ramp.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Ramp {
    const char *name;
    double current;
    double target;
    int minimum;
    int maximum;
    int stepPercent;
    std::vector<int> values;
    friend void PrintTo(const Ramp &r, std::ostream *os) { *os << r.name; }
};

class WarmRamp : public ::testing::TestWithParam<Ramp> {};

// The values written before the target itself.
TEST_P(WarmRamp, GoesTowardsTheTargetInStepsOfTheRange)
{
    const Ramp &r = GetParam();
    EXPECT_EQ(WarmRampValues(r.current, r.target, r.minimum, r.maximum, r.stepPercent), r.values);
}

// With range 0 to 1000 and 10 percent the step is 100, so 100 to 400 gives 200, 300, 400. In
// "cutTowardZero", 30 percent of 9 is 2.7, and 7 − 2.7 = 4.3 is expected as 4.
INSTANTIATE_TEST_SUITE_P(
    Cases, WarmRamp,
    ::testing::Values(Ramp{"upInThreeSteps", 100, 400, 0, 1000, 10, {200, 300, 400}},
                      Ramp{"withinOneStep", 100, 150, 0, 1000, 10, {}},
                      Ramp{"exactlyOneStep", 100, 200, 0, 1000, 10, {}},
                      Ramp{"down", 400, 100, 0, 1000, 10, {300, 200, 100}},
                      Ramp{"stopsWithinAStepOfTheTarget", 100, 350, 0, 1000, 10, {200, 300}},
                      Ramp{"cutTowardZero", 7, 2, 0, 9, 30, {4}},
                      Ramp{"smallSteps", 7, 2, 0, 9, 10, {6, 5, 4, 3, 2}},
                      Ramp{"negativeRange", -50, 50, -100, 100, 25, {0, 50}},
                      Ramp{"distanceLimitedToTheRange", 0, 5000, 0, 1000, 50, {500, 1000}},
                      Ramp{"zeroPercentWritesTheTarget", 100, 900, 0, 1000, 0, {}},
                      Ramp{"negativePercentWritesTheTarget", 100, 900, 0, 1000, -10, {}},
                      Ramp{"emptyRangeWritesTheTarget", 5, 9, 5, 5, 10, {}}),
    [](const auto &info) { return std::string(info.param.name); });

// A target outside the range ends the ramp at the range's end rather than stepping for ever.
TEST(WarmRampBounds, ATargetBeyondTheRangeStopsAtItsEnd)
{
    EXPECT_EQ(WarmRampValues(800, 1500, 0, 1000, 10), (std::vector<int>{900, 1000}));
    EXPECT_EQ(WarmRampValues(200, -500, 0, 1000, 10), (std::vector<int>{100, 0}));
}

} // namespace
