// A Vut device object's curve operations end to end through the link against the simulated
// unit: the status reads, the points of a curve read and written, curve status and using mode.
#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;
using S = CAutomatStatus;

// Drives a CAutomatVut through its public curve calls. The rig has started it up at level 3 and
// seeded a modulating fuel-0 curve. The calls covered are the three status reads, reading every
// point of a curve, writing one point, changing the curve status and writing the using mode. Each
// call is given the page window and a reply message; the test waits for that message, then
// inspects the status store, the point accessors and the sim's transcript or stored parameters.
// Values go into the store together with their complement, and ChangeCurveStatus refuses a
// mismatched pair.
constexpr platform::MessageId Reply = WM_POINTREAD;

struct CurveRig : VutRig {
    CurveRig()
    {
        EXPECT_TRUE(StartUp(3));
        // The curve of fuel 0: modulating, first setting, all outputs active.
        for (const auto &[index, value] : std::vector<std::pair<int, std::uint16_t>>{
                 {S::CurrentFuel, 0}, {S::CurveTypeFuel0, 0}, {S::CurveStatusFuel0, 100}, {S::FuelActive, 1},
                 {S::AirActive, 1}, {S::VsdActive, 1}})
            device->Status().SetValue(index, value, static_cast<std::uint16_t>(~value));
        // Builds the point table from the seeded curve type and status, so it must run after the
        // loop. The transcript is cleared afterwards so each test sees only its own jobs.
        device->InitCouplingPoints();
        sim.clearTranscript();
    }
};

TEST(VutDeviceCurve, TheStatusReadsFillTheStatusStore)
{
    CurveRig rig;
    // Each read is started only after the previous one has answered on its own message.
    ASSERT_EQ(rig.device->GetCouplStatusStat(rig.page.handle(), WM_PERIODSTAT), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_PERIODSTAT));
    ASSERT_EQ(rig.device->GetCouplStatusPer(rig.page.handle(), WM_STATCHANGED), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_STATCHANGED));
    ASSERT_EQ(rig.device->GetCouplStatusFocus(rig.page.handle(), WM_FOCUSSTAT, 0), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_FOCUSSTAT));
    CAutomatStatus &status = rig.device->Status();
    // As the unit keeps them: its configuration (906), fuel (926), newest error (910) and state (951).
    EXPECT_EQ(status.GetValue(S::Configuration), 0x0001);
    EXPECT_EQ(status.GetValue(S::CurrentFuel), 0);
    EXPECT_EQ(status.GetValue(S::NewestError), 3);
    EXPECT_EQ(status.GetValue(S::StaticWord21), 0x0310);
    EXPECT_EQ(rig.device->m_Ident.nBurnerID, 12345678u);
    CStringB burnerId;
    rig.device->GetBurnerID(&burnerId);
    EXPECT_EQ(burnerId, CStringB("12345678"));
    // Neither a complement mismatch nor any other error reached the frame during the three reads.
    EXPECT_TRUE(rig.frame.errorInvers.empty());
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(VutDeviceCurve, AWholeCurveIsReadPointByPointWithItsFlags)
{
    CurveRig rig;
    // 100 matches the curve status the rig stored for fuel 0; the page gets one Reply per point.
    rig.device->GetCouplCurves(rig.page.handle(), Reply, 100);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Reply, 10));
    const std::vector<Recorder::Got> answers = rig.page.of(Reply);
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        // Point i answers with load 10*(i+1) in wParam, so point 0 gives 10 and point 9 gives 100.
        // lParam is 0xFFFF only on the tenth answer, marking the last point.
        EXPECT_EQ(answers[i].wParam, static_cast<platform::WParam>(10 * (i + 1))) << "the point's load";
        EXPECT_EQ(answers[i].lParam, i == 9 ? 0xFFFF : 0);
        std::uint16_t inverse = 0;
        // Fuel is 10*i and air is 100+10*i, with the air's complement returned through inverse.
        // Only point 0 is writable.
        EXPECT_EQ(rig.device->GetCouplPointFuel(static_cast<int>(i), inverse), 10 * i);
        EXPECT_EQ(rig.device->GetCouplPointAir(static_cast<int>(i), inverse), 100 + 10 * i);
        EXPECT_EQ(inverse, static_cast<std::uint16_t>(~(100 + 10 * i)));
        EXPECT_EQ(rig.device->GetCouplReadOnly(static_cast<int>(i)), i != 0);
    }
    // Each point once, from its own index of each column.
    EXPECT_EQ(rig.WireWith("read 965").size(), 10u);
    EXPECT_FALSE(rig.WireWith("read 966[12]").empty());
    // The login dialog saw every point.
    EXPECT_EQ(rig.parent.count(WM_LOGCOUPLPOINT), 10u);
}

TEST(VutDeviceCurve, WithoutAnActiveOutputNoPointIsRead)
{
    CurveRig rig;
    for (const int index : {S::FuelActive, S::AirActive, S::VsdActive})
        rig.device->Status().SetValue(index, 0, 0xFFFF);
    // With no output active, a single-point read returns 1. The whole-curve read answers once with
    // load 0 and the last-point mark, and sends nothing to the unit.
    EXPECT_EQ(rig.device->GetCouplPoint(rig.page.handle(), Reply, 0, ~0, false, false), 1);
    rig.device->GetCouplCurves(rig.page.handle(), Reply, 100);
    const auto answer = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(answer);
    EXPECT_EQ(std::make_pair(answer->wParam, answer->lParam), std::make_pair(platform::WParam{0}, platform::LParam{0xFFFF}));
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceCurve, APointIsWrittenConfirmedAndReadBack)
{
    CurveRig rig;
    const std::string confirmation = rig.Confirmation();
    // Point 4 takes the values 111, 222 and 333, each followed by its complement. The sim ends up
    // holding them at index 7 of 965, 966 and 967, low byte first.
    ASSERT_EQ(rig.device->SetCouplPoint(rig.page.handle(), WM_POINTSET, 4, 0, 111, static_cast<std::uint16_t>(~111), 222,
                                        static_cast<std::uint16_t>(~222), 333, static_cast<std::uint16_t>(~333), false,
                                        0xFFFF),
              0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_POINTSET));
    EXPECT_EQ(rig.Value(965, 7), sim::lowFirst(111, 2));
    EXPECT_EQ(rig.Value(966, 7), sim::lowFirst(222, 2));
    EXPECT_EQ(rig.Value(967, 7), sim::lowFirst(333, 2));
    // The confirmation byte was computed before the call, so the write must be confirmed with the
    // token the unit held at that moment.
    EXPECT_FALSE(rig.WireWith("write 911[0] " + confirmation).empty());
}

TEST(VutDeviceCurve, ACurveStatusGoesToTheFuelNamedOrTheCurrentOne)
{
    // Fuel 1 is always written at index 1. Fuel 5 is taken as the current fuel instead: index 1
    // when current is 1, index 0 when current is 0.
    for (const auto &[fuel, current, index] : std::vector<std::tuple<int, int, int>>{{1, 0, 1}, {5, 1, 1}, {5, 0, 0}}) {
        SCOPED_TRACE(::testing::Message() << "fuel " << fuel << " current " << current);
        CurveRig rig;
        rig.device->Status().SetValue(S::CurrentFuel, static_cast<std::uint16_t>(current),
                                      static_cast<std::uint16_t>(~current));
        ASSERT_EQ(rig.device->ChangeCurveStatus(rig.page.handle(), WM_STATCHANGED, 105, static_cast<std::uint8_t>(~105),
                                                fuel),
                  0);
        // The store takes the new using mode at the call itself, before any reply. On the wire,
        // 105 appears as the hex byte 69.
        EXPECT_EQ(rig.device->Status().GetValue(S::UsingMode), 105);
        ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_STATCHANGED));
        EXPECT_EQ(rig.WireWith("write 931").front(), "write 931[" + std::to_string(index) + "] 69");
    }
}

TEST(VutDeviceCurve, ABrokenCurveStatusOrOfflineChangesNothing)
{
    CurveRig rig;
    // The inverse passed is 105 rather than ~105, so the call returns -1 and reports one
    // complement error to the frame.
    EXPECT_EQ(rig.device->ChangeCurveStatus(rig.page.handle(), WM_STATCHANGED, 105, 105, 0), -1);
    EXPECT_EQ(rig.frame.errorInvers.size(), 1u);
    // A device initialised without a link refuses as well. Delivering the posted messages shows
    // nothing reaches the wire later either.
    CAutomatVut offline;
    offline.Init(rig.parent.handle(), rig.frame.handle(), false, CStringB(), nullptr);
    EXPECT_EQ(offline.ChangeCurveStatus(rig.page.handle(), WM_STATCHANGED, 105, static_cast<std::uint8_t>(~105), 0), -1);
    testing_support::deliverPosted();
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceCurve, TheUsingModeIsWrittenAndItsReadBackStored)
{
    CurveRig rig;
    ASSERT_EQ(rig.device->UpdateUsingMode(rig.page.handle(), WM_UPDATEUSINGMODE, 2, static_cast<std::uint8_t>(~2)), 0);
    EXPECT_EQ(rig.device->Status().GetValue(S::UsingMode), 2);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, WM_UPDATEUSINGMODE));
    EXPECT_EQ(rig.Value(932, 0), sim::Bytes{2});
    EXPECT_TRUE(rig.Errors().empty());
}

} // namespace
