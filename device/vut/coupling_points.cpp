// The points of the current fuel's coupling curve, their names and flags, the load axis and
// the channel limits of the status store.
#include "device/vut/automat_vut.h"

#include "link/seq_log.h"

#include <cmath>

namespace {

using S = CAutomatStatus;

// Curve types: 0 is a modulating curve, and 1 to 3 are stage curves with that many stages, whose
// points sit on loads from FirstStageLoad up to LastStageLoad.
constexpr int Modulating = 0;
constexpr int ModulatingPoints = 10;
constexpr int FirstStageLoad = 10001;
constexpr int LastStageLoad = 10008;

struct PointShape {
    const char *name;
    std::uint16_t xScale;
    std::uint8_t readOnly;
    std::uint8_t noDrive;
};

// The points of a stage curve, the first 2, 5 or 8 of them for 1, 2 or 3 stages.
constexpr PointShape StagePoints[] = {
    {"P0", 0, 0, 0},     {"P1", 1, 0, 0}, {"P2 on", 2, 0, 0}, {"P2 off", 2, 1, 1},
    {"P2", 3, 0, 0},     {"P3 on", 4, 0, 0}, {"P3 off", 4, 1, 1}, {"P3", 5, 0, 0},
};
// Indexed by stage count. Entry 0 is never read, since shape 0 is handled as a modulating curve.
constexpr int StagePointCount[] = {0, 2, 5, 8};

} // namespace

int CAutomatVut::CurveShape(int fuel)
{
    // Fuel 0 reads fuel 0's curve type; any other value reads fuel 1's.
    return m_pStatus->GetValue(fuel == 0 ? S::CurveTypeFuel0 : S::CurveTypeFuel1);
}

const tCouplingPoint *CAutomatVut::Point(int point) const
{
    // Any index outside 0..size-1 gives nullptr, which each getter below turns into its own empty
    // answer.
    if (point < 0 || static_cast<std::size_t>(point) >= m_CouplPoints.size())
        return nullptr;
    return m_CouplPoints[static_cast<std::size_t>(point)].get();
}

void CAutomatVut::DeleteCouplPoins()
{
    m_CouplPoints.clear();
}

void CAutomatVut::AddP(std::unique_ptr<tCouplingPoint> point)
{
    // Channel positions are always reset to unset, so whatever the caller filled in for them is
    // dropped.
    point->Air = point->Fuel = point->VSD = tCouplingPoint::Unset;
    point->AirInv = point->FuelInv = point->VSDInv = 0;
    m_CouplPoints.push_back(std::move(point));
}

int CAutomatVut::InitCouplingPoints()
{
    DeleteCouplPoins();
    // Any current fuel other than 0 counts as fuel 1 here.
    const int fuel = m_pStatus->GetValue(S::CurrentFuel) == 0 ? 0 : 1;
    // Without a curve the list stays empty and m_nLastPoint keeps its earlier value.
    if (m_pStatus->GetValue(fuel == 0 ? S::CurveStatusFuel0 : S::CurveStatusFuel1) == S::NoCurve)
        return 0;
    const int shape = CurveShape(fuel);
    if (shape == Modulating) {
        // A modulating curve always has ten points, P0 to P9 at loads 0 to 9, all read-only.
        for (int i = 0; i < ModulatingPoints; ++i) {
            auto point = std::make_unique<tCouplingPoint>();
            point->Name = hul::Format("P%i", i);
            point->XScale = static_cast<std::uint16_t>(i);
            point->ReadOnly = 1;
            AddP(std::move(point));
        }
    } else if (shape >= 1 && shape <= 3) {
        for (int i = 0; i < StagePointCount[shape]; ++i) {
            auto point = std::make_unique<tCouplingPoint>();
            point->Name = StagePoints[i].name;
            point->XScale = StagePoints[i].xScale;
            point->ReadOnly = StagePoints[i].readOnly;
            point->NoDrive = StagePoints[i].noDrive;
            AddP(std::move(point));
        }
    } else {
        // An unknown curve type builds no points and leaves m_nLastPoint as it was.
        return 0;
    }
    // The last valid index: 9 for a modulating curve, or 1, 4 or 7 for one to three stages.
    m_pStatus->m_nLastPoint = static_cast<std::int16_t>(m_CouplPoints.size() - 1);
    return 0;
}

int CAutomatVut::GetCouplCntPoints()
{
    return static_cast<int>(m_CouplPoints.size());
}

int CAutomatVut::GetCouplCntPointsForFuel(int fuel)
{
    const int shape = CurveShape(fuel);
    // Unlike InitCouplingPoints, any curve type other than 1 to 3 counts as ten modulating points
    // here, and the curve status is not checked.
    return shape >= 1 && shape <= 3 ? StagePointCount[shape] : ModulatingPoints;
}

void CAutomatVut::GetCouplPointName(int point, CStringB &name)
{
    const tCouplingPoint *p = Point(point);
    name = p ? p->Name : CStringB();
}

void CAutomatVut::GetCouplPointNameForFuel(int point, int fuel, CStringB &name)
{
    // Starting empty means an index past the eight stage points leaves no name, while a modulating
    // curve names any index, even a negative one, as P<n>.
    name.clear();
    if (CurveShape(fuel) == Modulating) {
        name = hul::Format("P%d", point);
        return;
    }
    if (point >= 0 && point < static_cast<int>(std::size(StagePoints)))
        name = StagePoints[point].name;
}

std::uint16_t CAutomatVut::GetCouplPointAir(int point, std::uint16_t &inverse)
{
    const tCouplingPoint *p = Point(point);
    // Without the point the result is 0 and inverse is left untouched. An unset position comes
    // back as 0xFFFF with complement 0.
    if (!p)
        return 0;
    inverse = p->AirInv;
    return p->Air;
}

std::uint16_t CAutomatVut::GetCouplPointFuel(int point, std::uint16_t &inverse)
{
    const tCouplingPoint *p = Point(point);
    if (!p)
        return 0;
    inverse = p->FuelInv;
    return p->Fuel;
}

std::uint16_t CAutomatVut::GetCouplPointVSD(int point, std::uint16_t &inverse)
{
    const tCouplingPoint *p = Point(point);
    if (!p)
        return 0;
    inverse = p->VSDInv;
    return p->VSD;
}

int CAutomatVut::GetCouplPointXSc(int point)
{
    const tCouplingPoint *p = Point(point);
    // -1 marks a point that does not exist.
    return p ? p->XScale : -1;
}

bool CAutomatVut::GetCouplReadOnly(int point)
{
    const tCouplingPoint *p = Point(point);
    return p && p->ReadOnly != 0;
}

bool CAutomatVut::GetCouplNoDrive(int point)
{
    // The "off" points of a stage curve; the point's own byte is not asked.
    return Point(point) && IsCouplCurvStatStep() && (point == 3 || point == 6);
}

CStringB CAutomatVut::GetCurvStatusText(int status)
{
    // Statuses 100 and 101, 102 to 109, and 110 each map to one text key; any other value gives
    // KS_UNKNOWN.
    if (status == 100 || status == 101)
        return "KS_VOREINSTELLUNG";
    if (status >= 102 && status <= 109)
        return "KS_ERSTEINSTELLUNG";
    if (status == 110)
        return "KS_AUTOMATIKBETRIEB";
    return "KS_UNKNOWN";
}

int CAutomatVut::GetLastCouplingPoint()
{
    return m_pStatus->m_nLastPoint;
}

int CAutomatVut::ReadCouplPoint(short point, std::int32_t &fuel, std::int32_t &air, std::int32_t &vsd)
{
    // An empty list gives -2 before any index is checked. An unset channel comes out as 65535.
    if (m_CouplPoints.empty())
        return -2;
    const tCouplingPoint *p = Point(point);
    if (!p)
        return -1;
    fuel = p->Fuel;
    air = p->Air;
    vsd = p->VSD;
    return 0;
}

int CAutomatVut::GetCouplColumn(int nParNr)
{
    // Fuel, air and VSD of either fuel; fuel first as the unit's table orders them.
    static constexpr std::pair<int, int> Columns[] = {
        {RefCurveFuel0, 1}, {RefCurveFuel1, 1}, {RefCurveFuel0 + 1, 0},
        {RefCurveFuel1 + 1, 0}, {RefCurveFuel0 + 2, 2}, {RefCurveFuel1 + 2, 2},
    };
    // Either fuel's triple maps the same way: its first parameter to column 1, its second to
    // column 0 and its third to column 2. Any other number gives -1.
    for (const auto &[reference, column] : Columns) {
        if (nParNr == GetParaNrRef(reference))
            return column;
    }
    return -1;
}

void CAutomatVut::EnableAllCouplPoints()
{
    // Only the read-only flag is cleared. GetCouplNoDrive is unaffected, since it never reads
    // NoDrive.
    for (const auto &point : m_CouplPoints)
        point->ReadOnly = 0;
}

int CAutomatVut::GetLoadFromPoint(float point)
{
    // On a stage curve, point 3 becomes load 10004. On a modulating curve, the point plus one is
    // truncated before scaling, so point 2.5 becomes 30.
    if (IsCouplCurvStatStep())
        return static_cast<int>(point + static_cast<float>(FirstStageLoad));
    return static_cast<int>(point + 1.0f) * 10;
}

float CAutomatVut::GetPointFromLoad(int load)
{
    // Load 0 maps to point 0 in either mode.
    if (load == 0)
        return 0.0f;
    // Example: load 30 gives point 2.
    if (!IsCouplCurvStatStep())
        return static_cast<float>(load) / 10.0f - 1.0f;
    if (load >= FirstStageLoad && load <= LastStageLoad)
        return static_cast<float>(load - FirstStageLoad);
    return -1.0f;
}

void CAutomatVut::SetCouplParamInfo()
{
    const bool fuel1 = m_pStatus->GetValue(S::CurrentFuel) != 0;
    const int first = fuel1 ? RefCurveFuel1 : RefCurveFuel0;
    // Each channel number doubles as the offset within the fuel's triple of curve references.
    for (int channel = S::ChannelFuel; channel <= S::ChannelVSD; ++channel) {
        tCouplChannel &c = m_pStatus->m_Channels[static_cast<std::size_t>(channel)];
        // The parameter number is set even when no descriptor is found; the limits and type bytes
        // then keep their earlier values.
        c.nParNr = GetParaNrRef(first + channel);
        const auto it = m_ParamInfos.find(c.nParNr);
        if (it == m_ParamInfos.end())
            continue;
        // A broken limit is reported by the descriptor and leaves the empty range.
        c.nMin = it->second.GetMin();
        // Complements are bitwise, so a minimum of 0 is kept with ~0.
        c.nMinInv = ~c.nMin;
        c.nMax = it->second.GetMax();
        c.nMaxInv = ~c.nMax;
        c.cType = it->second.cType;
        c.cResolution = it->second.cResolution;
        c.cUnit = it->second.cUnit;
        c.cEdit = it->second.cEdit;
    }
}

bool CAutomatVut::IsCouplCurvStatStep()
{
    const std::uint16_t fuel = m_pStatus->GetValue(S::CurrentFuel);
    // Only fuels 0 and 1 are recognized. Any other current fuel counts as modulating here,
    // although InitCouplingPoints treats it as fuel 1.
    return (fuel == 0 && CurveShape(0) != 0) || (fuel == 1 && CurveShape(1) != 0);
}

bool CAutomatVut::IsCouplCurvStatGP(std::uint16_t phase)
{
    switch (phase) {
    case 2: case 3: case 8: case 9: case 10: case 11: case 13: case 15: case 16: case 20: case 21:
        return true;
    default:
        return false;
    }
}

float CAutomatVut::GetCurrentPoint()
{
    CParamInfo load;
    // Without the load parameter's descriptor, the current point is 0.
    if (!GetParamInfo(GetParaNrRef(RefLoadPosition), &load, 0))
        return 0.0f;
    int value = m_pStatus->GetValue(S::LoadPosition);
    // A modulating unit reports its load with the parameter's decimals.
    if (!IsCouplCurvStatStep())
        value /= static_cast<int>(std::pow(10.0, load.cResolution));
    return GetPointFromLoad(value);
}

bool CAutomatVut::Is2Fuels()
{
    // Any non-zero configuration counts as two fuels.
    return m_pStatus->GetValue(S::Configuration) != 0;
}
