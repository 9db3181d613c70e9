// The coupling-point model of the current fuel's curve: point sets, names, flags, the load axis
// and the channel limits.
#include "tests/device/vut/vut_fixture.h"

namespace vut_testing {
namespace {

using S = CAutomatStatus;

// Exercises the Vut device's coupling-point model on the VutTest fixture: status values are set
// directly with Set, then device methods are queried. Curve sets the current fuel plus that fuel's
// curve type and status, 100 by default, and calls InitCouplingPoints, which builds the point list
// the later queries read. Names gathers every point's name in index order. The tests cover the
// point set of each curve shape, neutral answers outside the list, conversion between points and
// the load axis, status texts and GP phases, and columns found by parameter number. They also
// cover channel limits taken from descriptor pages after GenerateParamInfo and SetCouplParamInfo.
class CouplingTest : public VutTest {
protected:
    // The current fuel with its curve: shape 0 modulating, 1 to 3 stages.
    void Curve(int fuel, int shape, int status = 100)
    {
        Set(S::CurrentFuel, static_cast<std::uint16_t>(fuel));
        // Fuel 0 selects the Fuel0 status items; any other number selects the Fuel1 items.
        Set(fuel == 0 ? S::CurveTypeFuel0 : S::CurveTypeFuel1, static_cast<std::uint16_t>(shape));
        Set(fuel == 0 ? S::CurveStatusFuel0 : S::CurveStatusFuel1, static_cast<std::uint16_t>(status));
        // The point list is rebuilt from the values just set, so this call must come after them.
        device->InitCouplingPoints();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < device->GetCouplCntPoints(); ++i) {
            CStringB name;
            device->GetCouplPointName(i, name);
            names.push_back(name.toStdString());
        }
        return names;
    }
};

TEST_F(CouplingTest, EachCurveShapeHasItsPointSet)
{
    struct Case {
        int shape;
        std::vector<std::string> names;
        std::vector<int> xScale;
        std::vector<bool> readOnly;
    };
    // Shape 0 gives ten read-only points, P0 to P9, at x 0 to 9. Each stage after P1 adds an "on"
    // and an "off" point sharing one x, with the stage's own point one step later, so shape 2 has
    // 5 points and shape 3 has 8.
    const std::vector<Case> cases = {
        {0, {"P0", "P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"}, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9},
         std::vector<bool>(10, true)},
        {1, {"P0", "P1"}, {0, 1}, {false, false}},
        {2, {"P0", "P1", "P2 on", "P2 off", "P2"}, {0, 1, 2, 2, 3}, {false, false, false, true, false}},
        {3, {"P0", "P1", "P2 on", "P2 off", "P2", "P3 on", "P3 off", "P3"}, {0, 1, 2, 2, 3, 4, 4, 5},
         {false, false, false, true, false, false, true, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape);
        Curve(1, c.shape);
        EXPECT_EQ(Names(), c.names);
        EXPECT_EQ(device->GetLastCouplingPoint(), static_cast<int>(c.names.size()) - 1);
        EXPECT_EQ(device->GetCouplCntPointsForFuel(1), static_cast<int>(c.names.size()));
        for (int i = 0; i < device->GetCouplCntPoints(); ++i) {
            EXPECT_EQ(device->GetCouplPointXSc(i), c.xScale[static_cast<std::size_t>(i)]) << i;
            EXPECT_EQ(device->GetCouplReadOnly(i), c.readOnly[static_cast<std::size_t>(i)]) << i;
            // Only the "off" points of a stage curve cannot be driven to.
            EXPECT_EQ(device->GetCouplNoDrive(i), c.shape != 0 && (i == 3 || i == 6)) << i;
            std::uint16_t inverse = 1;
            // The air query of each point answers 0xFFFF here and writes 0 into the complement
            // out-parameter.
            EXPECT_EQ(device->GetCouplPointAir(i, inverse), 0xFFFF);
            EXPECT_EQ(inverse, 0);
        }
        EXPECT_EQ(device->IsCouplCurvStatStep(), c.shape != 0);
    }
}

TEST_F(CouplingTest, AFuelWithoutCurveHasNoPointsAndKeepsTheLastPointIndex)
{
    Curve(0, 2);
    ASSERT_EQ(device->GetLastCouplingPoint(), 4);
    // Curve status 255 leaves fuel 1 with no points, yet the last point index stays 4 from fuel
    // 0's shape 2 curve.
    Curve(1, 0, 255);
    EXPECT_EQ(device->GetCouplCntPoints(), 0);
    EXPECT_EQ(device->GetLastCouplingPoint(), 4);
    std::int32_t fuel = 0, air = 0, vsd = 0;
    // With no points at all, ReadCouplPoint answers -2, unlike the -1 returned for an index
    // outside a list.
    EXPECT_EQ(device->ReadCouplPoint(0, fuel, air, vsd), -2);
}

TEST_F(CouplingTest, QueriesOutsideThePointListAnswerTheirNeutralValues)
{
    Curve(0, 1);
    for (const int point : {-1, 2, 3}) {
        SCOPED_TRACE(point);
        CStringB name = "x";
        device->GetCouplPointName(point, name);
        EXPECT_TRUE(name.isEmpty());
        std::uint16_t inverse = 7;
        EXPECT_EQ(device->GetCouplPointFuel(point, inverse), 0);
        // Out of range, the complement out-parameter is left untouched, unlike the 0 written for a
        // valid point.
        EXPECT_EQ(inverse, 7);
        EXPECT_EQ(device->GetCouplPointXSc(point), -1);
        EXPECT_FALSE(device->GetCouplReadOnly(point));
        EXPECT_FALSE(device->GetCouplNoDrive(point));
        std::int32_t fuel = 0, air = 0, vsd = 0;
        EXPECT_EQ(device->ReadCouplPoint(static_cast<short>(point), fuel, air, vsd), -1);
    }
}

TEST_F(CouplingTest, PointNamesOfAnyFuelFollowThatFuelsShape)
{
    Set(S::CurveTypeFuel0, 0);
    Set(S::CurveTypeFuel1, 3);
    // Fuel 1's shape 3 curve has points 0 to 7, so point 8 has no name there, while fuel 0's
    // modulating curve names it P8.
    const std::vector<std::tuple<int, int, std::string>> cases = {
        {8, 0, "P8"}, {8, 1, ""}, {2, 1, "P2 on"}, {6, 1, "P3 off"}, {1, 1, "P1"}, {7, 1, "P3"},
    };
    for (const auto &[point, fuel, expected] : cases) {
        CStringB name = "x";
        device->GetCouplPointNameForFuel(point, fuel, name);
        EXPECT_EQ(name.toStdString(), expected) << point << " of fuel " << fuel;
    }
    EXPECT_EQ(device->GetCouplCntPointsForFuel(0), 10);
    EXPECT_EQ(device->GetCouplCntPointsForFuel(1), 8);
}

TEST_F(CouplingTest, TheLoadAxisRunsInTensForModulatingAndFromTenThousandAndOneForStages)
{
    // On a modulating curve the load is ten per point, counted from 10, so point 3 gives 40. On a
    // stage curve the loads count from 10001, so point 3 gives 10004, 10008 is the last of eight
    // points, and 10009 answers -1. Load 0 maps to point 0 on both.
    Curve(0, 0);
    EXPECT_EQ(device->GetLoadFromPoint(3.0f), 40);
    EXPECT_EQ(device->GetLoadFromPoint(0.0f), 10);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(40), 3.0f);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(0), 0.0f);
    Curve(0, 3);
    EXPECT_EQ(device->GetLoadFromPoint(3.0f), 10004);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(10004), 3.0f);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(10008), 7.0f);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(10009), -1.0f);
    EXPECT_FLOAT_EQ(device->GetPointFromLoad(0), 0.0f);
}

TEST_F(CouplingTest, CurrentPointTakesTheLoadPositionWithItsDecimals)
{
    EXPECT_FLOAT_EQ(device->GetCurrentPoint(), 0.0f);
    SetReferences(device->m_tPageData, {{CAutomatVut::RefLoadPosition, 121}});
    SetDescriptorPages(device->m_tPageData, {{.number = 121, .resolution = 1}});
    device->GenerateParamInfo();
    Curve(0, 0);
    // With resolution 1, the raw 400 reads as 40.0, the load of point 3; the stage value 10003
    // gives point 2, as load 10003 does on the stage axis.
    Set(S::LoadPosition, 400);
    EXPECT_FLOAT_EQ(device->GetCurrentPoint(), 3.0f);
    Curve(0, 2);
    Set(S::LoadPosition, 10003);
    EXPECT_FLOAT_EQ(device->GetCurrentPoint(), 2.0f);
}

TEST_F(CouplingTest, StatusTextsColumnsAndGpPhases)
{
    // Statuses 100 and 101, 102 to 109, and 110 each have their own text; 99 and 111 are unknown.
    const std::vector<std::pair<int, const char *>> texts = {
        {100, "KS_VOREINSTELLUNG"}, {101, "KS_VOREINSTELLUNG"}, {102, "KS_ERSTEINSTELLUNG"},
        {109, "KS_ERSTEINSTELLUNG"}, {110, "KS_AUTOMATIKBETRIEB"}, {99, "KS_UNKNOWN"}, {111, "KS_UNKNOWN"},
    };
    for (const auto &[status, text] : texts)
        EXPECT_EQ(device->GetCurvStatusText(status), CStringB(text)) << status;
    for (int phase = 0; phase < 100; ++phase) {
        const bool gp = phase == 2 || phase == 3 || (phase >= 8 && phase <= 11) || phase == 13 || phase == 15
            || phase == 16 || phase == 20 || phase == 21;
        EXPECT_EQ(device->IsCouplCurvStatGP(static_cast<std::uint16_t>(phase)), gp) << phase;
    }
    // References 35 to 40 point at 501 to 506. 35 and 38 map to column 1, 36 and 39 to column 0,
    // 37 and 40 to column 2, and a number that no reference names maps to -1.
    SetReferences(device->m_tPageData, {{35, 501}, {36, 502}, {37, 503}, {38, 504}, {39, 505}, {40, 506}});
    const std::vector<std::pair<int, int>> columns = {{501, 1}, {504, 1}, {502, 0}, {505, 0}, {503, 2}, {506, 2},
                                                      {507, -1}};
    for (const auto &[number, column] : columns)
        EXPECT_EQ(device->GetCouplColumn(number), column) << number;
}

TEST_F(CouplingTest, EnablingAllPointsClearsTheirReadOnlyFlags)
{
    Curve(0, 0);
    device->EnableAllCouplPoints();
    for (int i = 0; i < device->GetCouplCntPoints(); ++i)
        EXPECT_FALSE(device->GetCouplReadOnly(i)) << i;
}

TEST_F(CouplingTest, ChannelLimitsComeFromTheCurrentFuelsCurveParameters)
{
    // References 38 to 40 hold fuel 1's fuel, air and VSD parameters and 35 to 37 hold fuel 0's,
    // as the channel values below show; 543 gets no descriptor.
    SetReferences(device->m_tPageData, {{35, 521}, {36, 522}, {37, 523}, {38, 541}, {39, 542}, {40, 543}});
    SetDescriptorPages(device->m_tPageData,
                       {{.number = 521, .type = 2, .resolution = 1, .min = 10, .max = 900},
                        {.number = 522, .min = 20, .max = 800},
                        {.number = 523, .min = 30, .max = 700},
                        {.number = 541, .type = 3, .min = -5, .max = 5},
                        {.number = 542, .min = 1, .max = 2}});
    device->GenerateParamInfo();
    Set(S::CurrentFuel, 1);
    device->SetCouplParamInfo();
    CAutomatStatus &status = device->Status();
    EXPECT_EQ(status.m_Channels[S::ChannelFuel].nParNr, 541);
    EXPECT_EQ(status.m_Channels[S::ChannelFuel].cType, 3);
    EXPECT_EQ(status.ChannelMin(S::ChannelFuel), -5);
    EXPECT_EQ(status.ChannelMax(S::ChannelFuel), 5);
    EXPECT_EQ(status.ChannelMax(S::ChannelAir), 2);
    // The VSD parameter of fuel 1 has no descriptor: the channel keeps what it had.
    EXPECT_EQ(status.m_Channels[S::ChannelVSD].nParNr, 543);
    // The missing descriptor shows up only when the limit is read: errorInvers is empty before
    // ChannelMin and holds one entry once it has returned INT_MAX.
    EXPECT_TRUE(frame.errorInvers.empty());
    EXPECT_EQ(status.ChannelMin(S::ChannelVSD), INT_MAX);
    EXPECT_EQ(frame.errorInvers.size(), 1u);

    Set(S::CurrentFuel, 0);
    device->SetCouplParamInfo();
    // Switching to fuel 0 and calling SetCouplParamInfo again takes 523's minimum and 521's
    // resolution.
    EXPECT_EQ(status.ChannelMin(S::ChannelVSD), 30);
    EXPECT_EQ(status.m_Channels[S::ChannelFuel].cResolution, 1);
}

TEST_F(VutTest, TwoFuelsWhenAnyConfigurationBitIsSet)
{
    Set(S::Configuration, 0);
    EXPECT_FALSE(device->Is2Fuels());
    Set(S::Configuration, 0x80);
    EXPECT_TRUE(device->Is2Fuels());
}

} // namespace
} // namespace vut_testing
