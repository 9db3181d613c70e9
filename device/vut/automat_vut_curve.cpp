// The points of a Vut unit's curve read and written, its curve status and its using mode.
#include "device/vut/automat_vut.h"

#include "device/vut/read_curve_point_seq.h"
#include "device/vut/using_mode_seq.h"
#include "device/vut/write_curve_point_seq.h"
#include "device/vut/write_param_seq_vut.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

namespace {

using S = CAutomatStatus;

// Id handed to the parameter-write sequence that ChangeCurveStatus starts; the write side uses 15
// for values and 31 for passwords.
constexpr int CurveStatusControlId = 25;
// The load the caller hears with the last point of a curve.
constexpr platform::LParam LastPoint = 0xFFFF;

// Which points of a curve a read may change and drive to, by the curve status the caller names.
struct PointFlags {
    // Set for a point the caller may not change; it travels to the point read and, unless noDrive
    // is also set, lands on the stored coupling point.
    bool readOnly;
    bool noDrive;
};

// Maps a curve status to the flags of one point. Statuses 100 to 102 open a leading run of points:
// 100 only point 0, 101 points 0 and 1, 102 points 0 to 2. Statuses 103 to 107 open the points in
// their lists. Status 0 opens only the first and the last point and blocks driving everywhere.
// Example: status 0 with lastPoint 10 gives point 5 {true, true} and point 10 {false, true}.
PointFlags FlagsFor(int status, int point, int lastPoint, bool stages)
{
    // True when the point is not in the open list, so a listed point is writable. Example: status
    // 104 and point 3 give readOnly true, because 3 is not in {0, 1, 2, 4}.
    const auto except = [point](std::initializer_list<int> open) {
        for (const int p : open)
            if (p == point)
                return false;
        return true;
    };
    switch (status) {
    case 0: return {point != 0 && point != lastPoint, true};
    case 100: return {point != 0, false};
    case 101: return {point > 1, false};
    case 102: return {point >= 3, false};
    case 103: return {except({0, 1, 2, 3, 4, 5, 7}), point == 3};
    case 104: return {except({0, 1, 2, 4}), false};
    case 105: return {except({0, 1, 2, 4, 5}), false};
    case 106: return {except({0, 1, 2, 3, 4, 5, 6, 7}), point == 3 || point == 6};
    case 107: return {except({0, 1, 2, 4, 5, 7}), false};
    // Any other status leaves every point writable; only stage curves block driving to points 3
    // and 6.
    default: return {false, stages && (point == 3 || point == 6)};
    }
}

} // namespace

void CAutomatVut::LogToFrame(const CStringB &text)
{
    // Trace level: written only when the log is opened up that far.
    hul::SendSeqLog(m_pMainFrame, text, 103);
}

// Returns -1 when closing or disconnected, and 1 when no output is active. Otherwise it returns
// whatever Start gives back for a new point-read sequence, which receives the active flags, the
// current fuel, the online mode and the unload file.
int CAutomatVut::GetCouplPoint(Window window, MessageId msg, int point, int pointInv, bool readOnly, bool noDrive)
{
    if (IsCloseRequest() || !IsDeviceConnected())
        return -1;
    const std::uint16_t fuelActive = m_pStatus->GetValue(S::FuelActive);
    const std::uint16_t airActive = m_pStatus->GetValue(S::AirActive);
    const std::uint16_t vsdActive = m_pStatus->GetValue(S::VsdActive);
    // With fuel, air and VSD all inactive there is nothing to read; GetCouplCurves takes the 1 as
    // the end of the curve.
    if (fuelActive == 0 && airActive == 0 && vsdActive == 0) {
        LogToFrame("CAutomatVut::GetCouplPoint: No active output -> no point read.");
        return 1;
    }
    const std::uint16_t fuel = m_pStatus->GetValue(S::CurrentFuel);
    LogToFrame(hul::Format("CAutomatVut::GetCouplPoint before point reading: nActFuel=%d, nFuelActive=%d, "
                           "nAirActive=%d, nVsdActive=%d, nPoint=%d, m_bModeOnline=%d",
                           fuel, fuelActive, airActive, vsdActive, point, m_bModeOnline ? 1 : 0));
    return (new CRCurvePointSeq(this))
        ->Start(window, msg, fuel, fuelActive, airActive, vsdActive, point, pointInv, readOnly, noDrive,
                m_bModeOnline, m_pUnloadFile);
}

// Starts point reads from m_nCurvePoint up to the status's last point, one per pass, with flags
// chosen by FlagsFor. Because m_nCurvePoint is a member, a call that stops on a 1 leaves it where
// it stopped, and the next call carries on from that point. A call that runs past the last point
// resets it to 0. Example: last 2 and start 0 read points 0, 1 and 2, then reset.
void CAutomatVut::GetCouplCurves(Window window, MessageId msg, int curve)
{
    const int last = m_pStatus->m_nLastPoint;
    const bool stages = IsCouplCurvStatStep();
    while (true) {
        const PointFlags flags = FlagsFor(curve, m_nCurvePoint, last, stages);
        if (GetCouplPoint(window, msg, m_nCurvePoint, ~m_nCurvePoint, flags.readOnly, flags.noDrive) == 1) {
            // The caller hears (0, LastPoint), the same end signal OnGetCouplPoint posts.
            platform::postMessage(window, msg, 0, LastPoint);
            return;
        }
        if (++m_nCurvePoint > last) {
            m_nCurvePoint = 0;
            return;
        }
    }
}

// Builds one write record from three sources: the curve's fuel, the active flags from the status,
// and the caller's fuel, air and VSD pairs. Each value goes with its complement.
int CAutomatVut::SetCouplPoint(Window window, MessageId msg, int point, int further, std::uint16_t fuel,
                               std::uint16_t fuelInv, std::uint16_t air, std::uint16_t airInv, std::uint16_t vsd,
                               std::uint16_t vsdInv, bool ram, std::uint16_t curve)
{
    if (IsCloseRequest() || !IsDeviceConnected())
        return -1;
    std::uint16_t curveFuel = curve;
    auto curveFuelInv = static_cast<std::uint16_t>(~curve);
    // 0xFFFF means the current fuel, taken with its stored complement. Example: curve 1 gives the
    // pair 1 and 0xFFFE.
    if (curve == 0xFFFF) {
        curveFuel = m_pStatus->GetValue(S::CurrentFuel);
        curveFuelInv = m_pStatus->GetComplement(S::CurrentFuel);
    }
    const CWCurvePointSeq::Point values{curveFuel,
                                        curveFuelInv,
                                        m_pStatus->GetValue(S::FuelActive),
                                        m_pStatus->GetComplement(S::FuelActive),
                                        m_pStatus->GetValue(S::AirActive),
                                        m_pStatus->GetComplement(S::AirActive),
                                        m_pStatus->GetValue(S::VsdActive),
                                        m_pStatus->GetComplement(S::VsdActive),
                                        fuel,
                                        fuelInv,
                                        air,
                                        airInv,
                                        vsd,
                                        vsdInv};
    return (new CWCurvePointSeq(this))->Start(window, msg, values, point, further, ram);
}

// Checks run in order. Offline returns -1 silently. A broken status pair is reported to the frame.
// A closing or disconnected unit also returns -1.
int CAutomatVut::ChangeCurveStatus(Window window, MessageId msg, std::uint8_t status, std::uint8_t statusInv,
                                   int fuel)
{
    if (!m_bModeOnline)
        return -1;
    if (!IsInverse(status, statusInv)) {
        SendToFrame(WM_ERRORINVERS, 0, 0, 0);
        return -1;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return -1;
    // A fuel the unit does not have means the current one.
    if (fuel > 1)
        fuel = m_pStatus->GetValue(S::CurrentFuel) != 0 ? 1 : 0;
    const int number = GetParaNrRef(RefCurveStatus);
    if ((new CWParamSeqVut(this, CurveStatusControlId))
            ->Start(window, msg, number, ~number, fuel, ~fuel, CStringB(1, static_cast<char>(status)),
                    CStringB(1, static_cast<char>(statusInv)), false, false)
        != 0)
        return -1;
    // The status byte is sign-extended before it is stored. Example: 0xFF becomes 0xFFFF with
    // complement 0x0000, and 100 becomes 0x0064 with 0xFF9B. UsingMode is set as soon as Start
    // returns 0.
    const auto word = static_cast<std::uint16_t>(static_cast<std::int8_t>(status));
    m_pStatus->SetValue(S::UsingMode, word, static_cast<std::uint16_t>(~word));
    return 0;
}

// Returns 0 even when Start fails; only a start that returns 0 stores the mode. The mode is
// zero-extended, unlike in ChangeCurveStatus. Example: 0xFF is stored as 0x00FF with 0xFF00.
int CAutomatVut::UpdateUsingMode(Window window, MessageId msg, std::uint8_t mode, std::uint8_t modeInv)
{
    if (IsCloseRequest() || !IsDeviceConnected())
        return -1;
    if ((new CUpdateUsingModeSeq(this))
            ->Start(window, msg, m_pStatus->GetValue(S::CurrentFuel), m_pStatus->GetComplement(S::CurrentFuel), mode,
                    modeInv)
        == 0)
        m_pStatus->SetValue(S::UsingMode, mode, static_cast<std::uint16_t>(~mode));
    return 0;
}
