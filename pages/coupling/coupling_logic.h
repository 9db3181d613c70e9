#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

// The parts of the coupling page that decide without a window: the page state from the curve
// status and the phase, the walk from point to point, and the small steps of a drive in parts.
namespace coupling {

// Page states; -2 for a curve status the page does not know.
enum PageState : short {
    StateUnknown = -2,
    StatePresetNoMode = 100,
    StatePreset = 101,
    StateReadingPoint = 102,
    StateBeforeStop = 103,
    StateAtStop36 = 104,
    StateRunning = 105,
    StateAbove60 = 106,
    StateWait44 = 107,
    StateStagesReached = 108,
    StateAllDriven = 109,
    StateAutomatic = 110,
};

// Bit 15 of a state request: the state is computed from the device.
inline constexpr int FromDevice = 0x8000;
inline constexpr int NoUsingMode = 255;

struct tCurveInputs {
    int curveStatus = 0;
    int phase = 0;
    int usingMode = NoUsingMode;
    // The device treats the using mode as one that waits in phase 44.
    bool waitsFor44 = false;
    bool everyPointReached = false;
    bool stages = false;
};
short PageStateOf(const tCurveInputs &in);

inline constexpr int MaxPoints = 10;

// The walk of a drive from the point the burner stands at to the point asked for: every field
// is kept with its complement, and a walk whose fields disagree goes no further.
class CDrivePath {
public:
    // Points whose "to drive" mark a step clears.
    using Unmark = std::function<void(int point)>;

    void Begin(int current, int target, bool stages);
    // -1 corrupted, 0 nothing more to do, 1 the next point is set.
    int NextPoint(int state, const Unmark &unmark = {});
    bool Intact() const;

    int Start() const { return m_nStart; }
    int Target() const { return m_nTarget; }
    int Current() const { return m_nCurrent; }
    int First() const { return m_nFirst; }
    bool Reached(int point) const;
    void SetReached(int point, bool reached);
    bool EveryReached(int count) const;
    // Spoils a field's complement: for tests of the check.
    void CorruptForTest() { m_nCurrentInv ^= 0x100; }

private:
    static void Put(int &field, int &inverse, int value)
    {
        field = value;
        inverse = ~value;
    }

    int m_nStart = 0, m_nStartInv = ~0;
    int m_nTarget = 0, m_nTargetInv = ~0;
    int m_nCurrent = 0, m_nCurrentInv = ~0;
    bool m_bStage = false, m_bNotStage = true;
    std::array<bool, MaxPoints> m_abReached{};
    int m_nFirst = -1;
};

// The step of a channel in a drive in parts: the fuel and air channels move by their drive
// speed, the VSD by its limits. No value when the step would be zero, unbounded or not a
// number: such a drive must not start.
std::optional<double> ActuatorStep(int driveSpeed);
std::optional<double> VsdStep(int vsdMin, int vsdMax);

// One channel of a drive in parts.
struct tPartsChannel {
    bool present = false;
    double current = 0;
    double target = 0;
    double step = 0;
    int direction = 0;

    void Aim(double goal);
    // The channel is at its target or has a step to get there.
    bool Reachable() const { return direction == 0 || step > 0; }
    // Moves one step toward the target; a step that would pass or meet it takes the target.
    // Without a step the channel stays where it is.
    void Move();
};

// The text of an x-axis label of the chart (position x), from the point names; empty where the
// position is not a whole point.
QString AxisLabel(double x, bool stages, const std::function<QString(int point)> &name);

} // namespace coupling
