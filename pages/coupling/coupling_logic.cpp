/*
 * Holds the coupling page's decisions that need no window. PageStateOf maps curve status and phase
 * to a page state. CDrivePath walks a drive from point to point, storing each field with its
 * complement so that NextPoint stops once they disagree. ActuatorStep and VsdStep derive the step
 * of a drive in parts; tPartsChannel takes that step, is aimed with Aim, and then advances by
 * repeated Move calls. AxisLabel turns a chart x position into point names. A walk is started with
 * Begin before NextPoint is called.
 */
#include "pages/coupling/coupling_logic.h"

#include <cmath>

namespace coupling {

// Trace for curve status 1: phase 20 gives BeforeStop, 36 gives AtStop36, 40 gives Wait44 or
// Running depending on waitsFor44, 50 gives Running, and 61 gives Above60. For status 2 at phase
// 60, every point reached wins over stages. Statuses other than 0, 1, 2, 5 and 10 give
// StateUnknown.
short PageStateOf(const tCurveInputs &in)
{
    const int p = in.phase;
    switch (in.curveStatus) {
    case 0:
        // Any using mode below NoUsingMode (255) counts as set.
        return in.usingMode < NoUsingMode ? StatePreset : StatePresetNoMode;
    case 1:
        if (p < 36)
            return StateBeforeStop;
        if (p == 36)
            return StateAtStop36;
        if (p <= 44)
            return in.waitsFor44 ? StateWait44 : StateRunning;
        if (p <= 60)
            return StateRunning;
        return StateAbove60;
    case 2:
        if (p < 36)
            return StateAtStop36;
        if (p == 36)
            return StateRunning;
        if (p == 60 && in.everyPointReached)
            return StateAllDriven;
        if (p == 60 && in.stages)
            return StateStagesReached;
        return StateRunning;
    case 5:
        return StateAllDriven;
    case 10:
        return StateAutomatic;
    default:
        return StateUnknown;
    }
}

// Start and current both take the point the drive begins from. m_nFirst returns to -1 so that
// NextPoint records the first point it steps from. The reached flags are not cleared here.
void CDrivePath::Begin(int current, int target, bool stages)
{
    Put(m_nCurrent, m_nCurrentInv, current);
    Put(m_nStart, m_nStartInv, current);
    Put(m_nTarget, m_nTargetInv, target);
    m_bStage = stages;
    m_bNotStage = !stages;
    m_nFirst = -1;
}

bool CDrivePath::Intact() const
{
    // The two bools count as intact only while they differ, so both true or both false is corrupt
    // too.
    return m_nStart == ~m_nStartInv && m_nTarget == ~m_nTargetInv && m_nCurrent == ~m_nCurrentInv
        && m_bStage != m_bNotStage;
}

bool CDrivePath::Reached(int point) const
{
    // Points outside 0..MaxPoints-1 read as not reached.
    return point >= 0 && point < MaxPoints && m_abReached[static_cast<std::size_t>(point)];
}

void CDrivePath::SetReached(int point, bool reached)
{
    if (point >= 0 && point < MaxPoints)
        m_abReached[static_cast<std::size_t>(point)] = reached;
}

// A count of 0 or less gives false; a count above MaxPoints checks only the first 10 points.
bool CDrivePath::EveryReached(int count) const
{
    for (int i = 0; i < count && i < MaxPoints; ++i)
        if (!m_abReached[static_cast<std::size_t>(i)])
            return false;
    return count > 0;
}

// Marks the current point reached and lets unmark clear its mark before deciding whether to move.
// It returns 0 once the target is negative, equals the start, or has been reached. A stage walk up
// from 0 to 6 goes 0, 1, 2, 4, 5, 7.
int CDrivePath::NextPoint(int state, const Unmark &unmark)
{
    if (!Intact())
        return -1;
    SetReached(m_nCurrent, true);
    if (unmark && m_nCurrent >= 0)
        unmark(m_nCurrent);
    if (m_nTarget < 0 || m_nTarget == m_nStart || m_nTarget == m_nCurrent)
        return 0;
    if (m_nFirst == -1)
        m_nFirst = m_nCurrent;

    int next = m_nCurrent;
    if (m_bStage) {
        if (m_nStart < m_nTarget) {
            // "P2 off" and "P3 off" are passed over on the way up.
            next = m_nCurrent == 2 || m_nCurrent == 5 ? m_nCurrent + 2 : m_nCurrent + 1;
        } else if (m_nCurrent == 4 || m_nCurrent == 7) {
            // Down from 4 goes to 1, and down from 7 goes to 4. Example: current 7, target 5. Next
            // is 4 and start becomes 4, so the next call sees start below target and steps 4 to 5,
            // where it returns 0.
            next = m_nCurrent - 3;
            // Down to the stage below, from where the walk turns up to an "on" point.
            if (m_nTarget == 2 || m_nTarget == 5)
                Put(m_nStart, m_nStartInv, next);
        } else {
            next = m_nCurrent - 1;
        }
    } else if (m_nStart < m_nTarget) {
        // Without stages the walk moves one point at a time and holds at the target.
        next = m_nCurrent < m_nTarget ? m_nCurrent + 1 : m_nCurrent;
    } else {
        next = m_nCurrent > m_nTarget ? m_nCurrent - 1 : m_nCurrent;
    }
    Put(m_nCurrent, m_nCurrentInv, next);

    if (state < StateAutomatic) {
        // The "off" points are passed on the way down.
        if (m_nFirst >= 4 && m_nCurrent == 1)
            SetReached(3, true);
        if (m_nFirst >= 7 && m_nCurrent == 4)
            SetReached(6, true);
    }
    return 1;
}

namespace {

// Rejects NaN, infinite, zero and negative steps.
std::optional<double> usable(double step)
{
    if (!std::isfinite(step) || step <= 0)
        return std::nullopt;
    return step;
}

} // namespace

// Example: speed 5 gives 90 / 5 / 5.72, about 3.15 per step. Speed 0 or below is treated as 5.
std::optional<double> ActuatorStep(int driveSpeed)
{
    // A speed the unit does not give counts as the slowest.
    const int speed = driveSpeed < 1 ? 5 : driveSpeed;
    return usable(90.0 / speed / 5.72);
}

// Example: limits 10 and 50 use 50, giving 100 / 50 / 5 * 0.5 = 0.2. If both limits are 0 or
// below, there is no value.
std::optional<double> VsdStep(int vsdMin, int vsdMax)
{
    const int larger = std::max(vsdMin, vsdMax);
    if (larger <= 0)
        return std::nullopt;
    return usable(100.0 / larger / 5 * 0.5);
}

// An absent channel, or one already at its goal, gets direction 0, so Move leaves it where it is.
void tPartsChannel::Aim(double goal)
{
    target = goal;
    direction = !present || goal == current ? 0 : goal > current ? 1 : -1;
}

// Example: current 10, target 11, step 3. The next value 13 passes 11, so the channel takes 11 and
// direction becomes 0.
void tPartsChannel::Move()
{
    if (!(direction != 0 && step > 0))
        return;
    const double next = current + direction * step;
    if ((direction > 0 && next >= target) || (direction < 0 && next <= target)) {
        current = target;
        direction = 0;
        return;
    }
    current = next;
}

// Works in tenths: x 2.0 gives a = 20, which is point 2, while x 2.5 gives 25 and an empty label.
// With stages, position 2 shows names 2/3, position 3 shows 4, position 4 shows 5/6, and position
// 5 and up shows name p+2.
QString AxisLabel(double x, bool stages, const std::function<QString(int)> &name)
{
    // Half up; the small margin keeps x = 1.95 (stored a little below) on the half.
    const long a = std::lround(std::floor(x * 10 + 0.5 + 1e-9));
    if (a % 10 != 0 || a / 10 == -1)
        return {};
    const int p = static_cast<int>(a / 10);
    if (p < 0)
        return {};
    if (!stages)
        return name(p);
    switch (p) {
    case 0:
    case 1:
        return name(p);
    case 2:
        return name(2) + u'/' + name(3);
    case 3:
        return name(4);
    case 4:
        return name(5) + u'/' + name(6);
    default:
        return name(p + 2);
    }
}

} // namespace coupling
