// The coupling page's decisions without a window: its state from curve status and phase, the
// walk of a drive from point to point, the steps of a drive in parts and the chart's labels.
#include "pages/coupling/coupling_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace coupling;

namespace {

// One row of the state table: the inputs to tCurveInputs and the state PageStateOf is expected to
// return for them.
struct StateCase {
    int curveStatus;
    int phase;
    int usingMode;
    bool waitsFor44;
    bool everyReached;
    bool stages;
    short expected;
};

class PageStateTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(PageStateTable, FoldsCurveStatusAndPhaseIntoOneState)
{
    // Each field goes across to tCurveInputs one for one; everyReached fills everyPointReached.
    const StateCase c = GetParam();
    tCurveInputs in;
    in.curveStatus = c.curveStatus;
    in.phase = c.phase;
    in.usingMode = c.usingMode;
    in.waitsFor44 = c.waitsFor44;
    in.everyPointReached = c.everyReached;
    in.stages = c.stages;
    EXPECT_EQ(PageStateOf(in), c.expected)
        << "status " << c.curveStatus << " phase " << c.phase << " mode " << c.usingMode;
}

// The rows show which input wins. At status 1, phase 44 gives StateWait44 only with waitsFor44,
// while phase 45 stays StateRunning even then. At status 2, phase 60, everyReached gives
// StateAllDriven and stages alone gives StateStagesReached; at phase 61 both give only
// StateRunning. Statuses 3 and 0xFFFF fall to StateUnknown.
INSTANTIATE_TEST_SUITE_P(
    Coupling, PageStateTable,
    ::testing::Values(
        // A using mode of 255 is presetting without a mode whatever the phase.
        StateCase{0, 12, 255, false, false, false, StatePresetNoMode},
        StateCase{0, 60, 255, true, true, true, StatePresetNoMode},
        StateCase{0, 12, 3, false, false, false, StatePreset},
        StateCase{1, 35, 3, false, false, false, StateBeforeStop},
        StateCase{1, 36, 3, false, false, false, StateAtStop36},
        StateCase{1, 44, 3, true, false, false, StateWait44},
        StateCase{1, 44, 3, false, false, false, StateRunning},
        StateCase{1, 45, 3, true, false, false, StateRunning},
        StateCase{1, 60, 3, false, false, false, StateRunning},
        StateCase{1, 61, 3, false, false, false, StateAbove60},
        StateCase{2, 35, 3, false, false, false, StateAtStop36},
        StateCase{2, 36, 3, false, false, false, StateRunning},
        StateCase{2, 60, 3, false, true, false, StateAllDriven},
        StateCase{2, 60, 3, false, false, true, StateStagesReached},
        StateCase{2, 60, 3, false, false, false, StateRunning},
        StateCase{2, 61, 3, false, true, true, StateRunning},
        StateCase{5, 0, 3, false, false, false, StateAllDriven},
        StateCase{10, 12, 3, false, false, false, StateAutomatic},
        StateCase{3, 12, 3, false, false, false, StateUnknown},
        StateCase{0xFFFF, 12, 3, false, false, false, StateUnknown}));

// The points a walk commands, from its start to its end.
std::vector<int> Walk(int start, int target, bool stages, CDrivePath &path, int state = StateRunning)
{
    path.Begin(start, target, stages);
    std::vector<int> commanded;
    // The guard of 20 steps ends a walk that never stops. A NextPoint of 0 (nothing left) or below
    // 0 (a corrupted walk) ends the loop before the point is recorded.
    for (int guard = 0; guard < 20; ++guard) {
        const int next = path.NextPoint(state);
        if (next <= 0)
            break;
        // Current() after the step is the point commanded, not NextPoint's return value.
        commanded.push_back(path.Current());
    }
    return commanded;
}

TEST(DrivePath, ModulatingWalksPointByPointBothWays)
{
    CDrivePath path;
    // The start counts as reached as well as each commanded point: 5 to 2 marks 5, 4, 3 and 2.
    EXPECT_EQ(Walk(5, 2, false, path), (std::vector<int>{4, 3, 2}));
    for (int p : {5, 4, 3, 2})
        EXPECT_TRUE(path.Reached(p)) << p;
    EXPECT_EQ(Walk(0, 3, false, path), (std::vector<int>{1, 2, 3}));
}

TEST(DrivePath, StageCurveUpPassesOverTheOffPoints)
{
    CDrivePath path;
    // From 1 to 7, points 3 and 6 are skipped and stay unreached.
    EXPECT_EQ(Walk(1, 7, true, path), (std::vector<int>{2, 4, 5, 7}));
    EXPECT_FALSE(path.Reached(3));
    EXPECT_FALSE(path.Reached(6));
}

TEST(DrivePath, StageCurveDownToAnOnPointTurnsUpFromTheStageBelow)
{
    CDrivePath path;
    // Down from 7 to 2, the walk goes past 2 to 1 and turns up from there. The start moves to 1.
    EXPECT_EQ(Walk(7, 2, true, path), (std::vector<int>{4, 1, 2}));
    // The off points are passed on the way down.
    EXPECT_TRUE(path.Reached(6));
    EXPECT_TRUE(path.Reached(3));
    EXPECT_EQ(path.Start(), 1);
}

TEST(DrivePath, InAutomaticOperationTheOffPointsAreNotMarked)
{
    CDrivePath path;
    // The same downward walk as above, but in StateAutomatic the points passed on the way are not
    // marked.
    Walk(7, 2, true, path, StateAutomatic);
    EXPECT_FALSE(path.Reached(6));
    EXPECT_FALSE(path.Reached(3));
}

TEST(DrivePath, ATargetAtTheStartOrOffTheCurveNeedsNoStep)
{
    CDrivePath path;
    // A target equal to the start needs no step, and the start still counts as reached.
    path.Begin(3, 3, false);
    EXPECT_EQ(path.NextPoint(StateRunning), 0);
    EXPECT_TRUE(path.Reached(3));
    // A target of -1 is off the curve and also returns 0.
    path.Begin(3, -1, false);
    EXPECT_EQ(path.NextPoint(StateRunning), 0);
}

TEST(DrivePath, ACorruptedFieldStopsTheWalk)
{
    CDrivePath path;
    path.Begin(2, 6, false);
    // After corruption, NextPoint returns -1, and even the start no longer counts.
    path.CorruptForTest();
    EXPECT_EQ(path.NextPoint(StateRunning), -1);
    EXPECT_FALSE(path.Reached(2)) << "nothing of a corrupted walk counts";
}

TEST(DrivePath, EveryPointReachedCountsTheCurvesPoints)
{
    CDrivePath path;
    Walk(0, 3, false, path);
    // Walking 0 to 3 reaches four points: a curve of 4 is complete, one of 5 is not, and a curve
    // of 0 points never counts as complete.
    EXPECT_TRUE(path.EveryReached(4));
    EXPECT_FALSE(path.EveryReached(5));
    EXPECT_FALSE(path.EveryReached(0));
}

TEST(PartsStep, ADriveSpeedBelowOneCountsAsFive)
{
    // Speed 0 is treated as 5, so the step is 90 / 5 / 5.72, about 3.147. A speed of -3 gives that
    // same step.
    ASSERT_TRUE(ActuatorStep(0));
    EXPECT_DOUBLE_EQ(*ActuatorStep(0), 90.0 / 5 / 5.72);
    EXPECT_DOUBLE_EQ(*ActuatorStep(-3), *ActuatorStep(5));
    EXPECT_DOUBLE_EQ(*ActuatorStep(10), 90.0 / 10 / 5.72);
}

TEST(PartsStep, VsdLimitsWithoutRangeGiveNoStep)
{
    // Both limits 0 would make the VSD jump to its target in one part.
    EXPECT_FALSE(VsdStep(0, 0));
    EXPECT_FALSE(VsdStep(-5, 0));
    // VsdStep(0, 100) gives 100 / 100 / 5 * 0.5 = 0.1, and VsdStep(200, 100) gives 0.05. A second
    // argument of 0 gives no step.
    ASSERT_TRUE(VsdStep(0, 100));
    EXPECT_DOUBLE_EQ(*VsdStep(0, 100), 100.0 / 100 / 5 * 0.5);
    EXPECT_DOUBLE_EQ(*VsdStep(200, 100), 100.0 / 200 / 5 * 0.5);
}

TEST(PartsStep, AChannelMovesByItsStepAndTakesTheTargetAtTheEnd)
{
    tPartsChannel c;
    c.present = true;
    c.current = 10.0;
    c.step = 0.4;
    // Aim sets the direction from the target: +1 here, since 11 is above 10.
    c.Aim(11.0);
    EXPECT_EQ(c.direction, 1);
    std::vector<double> seen;
    while (c.direction != 0) {
        c.Move();
        seen.push_back(c.current);
        // ASSERT_LT stops a channel that never reaches its target from looping forever.
        ASSERT_LT(seen.size(), 10u);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(seen[0], 10.4);
    EXPECT_DOUBLE_EQ(seen[1], 10.8);
    // The third move would overshoot to 11.2, so it is clamped to 11.0. The direction then drops
    // to 0 and the loop ends.
    EXPECT_DOUBLE_EQ(seen[2], 11.0);
}

TEST(PartsStep, AChannelWithoutStepOrNotShownNeverJumpsOrMoves)
{
    // Without present, Aim leaves the direction at 0 and Move leaves the position untouched.
    tPartsChannel absent;
    absent.current = 3;
    absent.Aim(50);
    EXPECT_EQ(absent.direction, 0);
    absent.Move();
    EXPECT_EQ(absent.current, 3);

    tPartsChannel down;
    down.present = true;
    down.current = 5;
    down.step = 2;
    down.Aim(0);
    EXPECT_EQ(down.direction, -1);
    down.Move();
    EXPECT_EQ(down.current, 3);
}

// A shown channel that must move but has no step (zero, negative, not a number) stays where it
// is: it never jumps to its target in one part.
TEST(PartsStep, AShownChannelWithoutAStepStaysWhereItIs)
{
    // A zero, negative or NaN step all make the channel unreachable, and Move leaves it where it
    // is.
    for (const double step : {0.0, -1.0, std::nan("")}) {
        SCOPED_TRACE(step);
        tPartsChannel c;
        c.present = true;
        c.current = 13.0;
        c.step = step;
        c.Aim(40.0);
        EXPECT_FALSE(c.Reachable());
        c.Move();
        EXPECT_EQ(c.current, 13.0);
    }
    tPartsChannel still;
    still.present = true;
    still.current = 13.0;
    // No step is set here, yet the channel is reachable because it already stands at its target.
    still.Aim(13.0);
    EXPECT_TRUE(still.Reachable()) << "a channel at its target needs no step";
}

TEST(AxisLabel, WholePointsOnlyRoundedHalfUp)
{
    const auto name = [](int point) { return QStringLiteral("P%1").arg(point); };
    // 1.95 rounds half up to 2.0 and is labelled. 1.94 rounds to 1.9, which is no whole point, so
    // it gets no label; negative positions get none either.
    EXPECT_EQ(AxisLabel(1.95, false, name), QStringLiteral("P2"));
    EXPECT_EQ(AxisLabel(1.94, false, name), QString());
    EXPECT_EQ(AxisLabel(-1.0, false, name), QString());
    EXPECT_EQ(AxisLabel(0.0, false, name), QStringLiteral("P0"));
}

TEST(AxisLabel, StageCurvesJoinThePointsOnOnePosition)
{
    // On a stage curve a position can stand for more than one name. Position 2 joins names 2 and 3
    // with a slash, position 3 takes name 4, and position 4 joins names 5 and 6.
    const std::vector<QString> names = {"P0", "P1", "P2 on", "P2 off", "P2", "P3 on", "P3 off", "P3"};
    const auto name = [&](int point) { return point < int(names.size()) ? names[std::size_t(point)] : QString(); };
    EXPECT_EQ(AxisLabel(1, true, name), QStringLiteral("P1"));
    EXPECT_EQ(AxisLabel(2, true, name), QStringLiteral("P2 on/P2 off"));
    EXPECT_EQ(AxisLabel(3, true, name), QStringLiteral("P2"));
    EXPECT_EQ(AxisLabel(4, true, name), QStringLiteral("P3 on/P3 off"));
    EXPECT_EQ(AxisLabel(5, true, name), QStringLiteral("P3"));
}

} // namespace
