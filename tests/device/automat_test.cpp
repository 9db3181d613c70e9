/*
 * Checks the shared base behaviour of device objects. A minimal family that supplies only its
 * identity shows what every other virtual answers by default, and that those defaults write
 * neither to their arguments nor to the frame. Further tests pin down the static value codec (byte
 * order, type sizes, invalid markers and time rounding) and the base-255 parameter key. They also
 * cover how close requests, exclusive mode and logging reach the main frame through the handle the
 * device holds. A FrameDouble stands in for that frame and records log lines, received messages
 * and exclusive starts and stops.
 */
#include "device/automat.h"
#include "device/device_state.h"

#include "tests/common/frame_double.h"
#include "tests/common/qt_printers.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using testing_support::FrameDouble;

// A family that overrides only what every family must.
class BareAutomat : public CAutomat {
public:
    // The identity answers are fixed strings so tests can compare them; each goes through Put, so
    // a null out-pointer gives -1 instead of a write.
    int GetAutomatName(CStringB *name) override { return Put(name, "name"); }
    int GetAutomatNumber(CStringB *number) override { return Put(number, "0x0101"); }
    int GetBurnerID(CStringB *burnerId) override { return Put(burnerId, "1234"); }

private:
    // Writes text into out and returns 0, or returns -1 without writing when out is null.
    static int Put(CStringB *out, const char *text)
    {
        if (!out)
            return -1;
        *out = text;
        return 0;
    }
};

// Binds the device to the frame double before each test, so every call that reaches the main frame
// lands on a recorder.
class AutomatTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so m_frame already exists when its handle is handed
    // to m_device here.
    AutomatTest() { m_device.m_pMainFrame = m_frame.handle(); }

    FrameDouble m_frame;
    BareAutomat m_device;
};

// Calls every operation BareAutomat leaves to the base and groups the answers by the default they
// share: 0, -1, false, true, zero, empty text, and void calls that must have no effect.
TEST_F(AutomatTest, OperationsAFamilyDoesNotOverrideGiveTheHarmlessBaseAnswer)
{
    // The reference calls through the base type as callers do; BareAutomat overrides none of the
    // operations called below.
    CAutomat &d = m_device;
    const auto w = m_frame.handle();
    // Each argument that could be written starts with a distinct value, so the checks at the end
    // can see any write.
    CStringB text = "kept";
    std::uint16_t inverse = 7;
    std::int32_t a = 1, b = 2, c = 3;
    std::uint8_t t = 9, r = 9, u = 9;
    std::vector<std::uint16_t> list{1, 2};
    CParamInfo info;
    CParamData data;

    // Operations whose base answer is 0.
    for (int answer : {d.Identify(1, w, w, false, "f", w, 1), d.Login(w, 1), d.Reserved1(1, 2, 3), d.GetAllPages(w),
                       d.GetPage(w, 1, 3), d.Reserved3(1), d.GetCouplCntPoints(), d.GetCouplCntPointsForFuel(1),
                       d.GetErrorHistory(w, 1), d.GetParamPageInfoList(list), d.IsBurnerIdValid(5, "5")})
        EXPECT_EQ(answer, 0);
    // Operations whose base answer is -1; pairs such as 20, ~20 pass a value with its complement,
    // the form these signatures take.
    for (int answer : {d.GetCouplPointXSc(1), d.InitCouplingPoints(), d.GetCouplPoint(w, 1, 1, 1, true, true),
                       d.GetLastCouplingPoint(), d.SetCouplPoint(w, 1, 1, 1, 1, 2, 3, 4, 5, 6, true, 1),
                       d.ReadCouplPoint(1, a, b, c), d.Calculate(w, 1, 1, 1, true, true, 1, 1), d.GetCouplColumn(1),
                       d.ChangeCurveStatus(w, 1, 1, 1, 1), d.DriveToPoint(w, 1, 1, 1, 1),
                       d.UpdateUsingMode(w, 1, 1, 0xFE), d.GetLoadFromPoint(1.5f), d.GetCouplStatusStat(w, 1),
                       d.GetCouplStatusPer(w, 1), d.GetCouplStatusFocus(w, 1, 1), d.StartParamData(w, 1, true, {1}, 10),
                       d.StopParamData(w, 1, true), d.StartPeriodicData(w, 1, 500), d.Unlock(true, false, 20, ~20, w, 1),
                       d.StartParamCheck(w, 1, 0), d.SavePassword(w, 1, 1, 0xFFFE, "p", InvertBytes("p"))})
        EXPECT_EQ(answer, -1);
    // Operations whose base answer is false, including both SetParamValue overloads.
    for (bool answer : {d.Reserved2(1), d.GetParamTree(w), d.GetParamInfo(1, &info, 0),
                        d.GetParamValue(w, 1, 1, ~1, 0, ~0), d.SetParamValue(w, 1, {data}),
                        d.SetParamValue(w, 1, "v", InvertBytes("v"), 1, ~1, 0, ~0, 0, ~0),
                        d.SupportsMultiplyParametersUpdate(), d.StartFunction(w, 1),
                        d.StartBkpRst(w, 1, true, false, "f", InvertBytes("f"), ""), d.StartPMAction(w, 1, data),
                        d.StartPmUpdate(w, 1000), d.GetParamTypeResUnit(1, t, r, u), d.IsLocked(0xFF),
                        d.GetHWInfoParams(list), d.IsCouplCurvStatStep(), d.IsCouplCurvStatGP(1),
                        d.IsStatStepGleitend(), d.IsChangeAllowed(1), d.IsDriveAllowed(1), d.RefreshCurrentPhase(w, 1)})
        EXPECT_FALSE(answer);
    // These three are the only ones here whose base answer is true.
    EXPECT_TRUE(d.GetCouplReadOnly(1));
    EXPECT_TRUE(d.GetCouplNoDrive(1));
    EXPECT_TRUE(d.IsOutOfRange(1, 0, "v", a, b, c, true));
    EXPECT_EQ(d.GetCouplPointAir(1, inverse), 0);
    EXPECT_EQ(d.GetCouplPointFuel(1, inverse), 0);
    EXPECT_EQ(d.GetCouplPointVSD(1, inverse), 0);
    EXPECT_TRUE(d.GetCurvStatusText(1).isEmpty());
    EXPECT_TRUE(d.GetPhaseName(1).isEmpty());
    EXPECT_EQ(d.GetPointFromLoad(10), 0.0f);
    // The current point defaults to -1.0, unlike the 0.0 that GetPointFromLoad gives.
    EXPECT_EQ(d.GetCurrentPoint(), -1.0f);
    EXPECT_EQ(d.GetNoErrorCode(), 0);
    EXPECT_EQ(d.GetTabMask(), 0xFF);
    EXPECT_EQ(d.GetParaNrRef(3), 0);
    // The base returns the value unchanged whatever the unit, so -1234 with unit 20 stays -1234.
    EXPECT_EQ(d.GetCalcValue(-1234, 20), -1234);
    // Void calls follow; the checks after them prove they wrote nothing and sent nothing to the
    // frame.
    d.GetCouplPointName(1, text);
    d.GetCouplPointNameForFuel(1, 0, text);
    // Init, with and without the trailing argument, must not store the parent, go online or keep
    // an unload file in the base.
    d.Init(w, w, false, "file.unl");
    d.Init(w, w, false, "file.unl", nullptr);
    d.DefineStatus();
    d.SetCouplParamInfo();
    d.OnGetCouplPoint(w, w, 1, 1, 1, 2, 3, 4, 5, 6, true, true);
    d.GetCouplCurves(w, 1, 1);
    d.EnableAllCouplPoints();
    d.OnDriveToPoint(w, 1, 1, true);
    d.StopPmUpdate();
    d.UnloadData("file.unl", w, 0);
    d.SaveCurrentPhase(3);

    // Nothing changed anywhere.
    EXPECT_EQ(text, QByteArray("kept"));
    EXPECT_EQ(inverse, 7);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(t, 9);
    EXPECT_EQ(list.size(), 2u);
    // info was never set, so -1 is its default and shows GetParamInfo left it alone.
    EXPECT_EQ(info.nParNr, -1);
    EXPECT_EQ(d.m_pParent, platform::WindowHandle::None);
    EXPECT_FALSE(d.m_bModeOnline);
    EXPECT_EQ(d.m_pUnloadFile, nullptr);
    // The frame got no log line, no message and no exclusive start or stop.
    EXPECT_TRUE(m_frame.log.empty());
    EXPECT_TRUE(m_frame.received.empty());
    EXPECT_EQ(m_frame.exclusiveStarts + m_frame.exclusiveStops, 0);
}

// FastData stores the window and message that fast data is reported to, readable back from public
// members.
TEST_F(AutomatTest, FamiliesAnswerTheirIdentityAndFastDataIsRemembered)
{
    CAutomat &d = m_device;
    CStringB name;
    EXPECT_EQ(d.GetAutomatName(&name), 0);
    EXPECT_EQ(name, QByteArray("name"));
    d.FastData(m_frame.handle(), WM_PARAMDATA);
    EXPECT_EQ(d.m_pFastDataWnd, m_frame.handle());
    EXPECT_EQ(d.m_nFastDataMsg, WM_PARAMDATA);
}

TEST_F(AutomatTest, ParameterKeysUseBase255)
{
    // A key packs a parameter number and an index as nr * 255 + ix: 3 * 255 + 254 = 1019, and
    // SplitParamKey reverses it.
    EXPECT_EQ(m_device.GetParamKey(3, 254), 1019);
    int nr = -1, ix = -1;
    m_device.SplitParamKey(1019, nr, ix);
    EXPECT_EQ(nr, 3);
    EXPECT_EQ(ix, 254);
    // 255 splits into number 1, index 0, so an index in a key stays below 255.
    m_device.SplitParamKey(255, nr, ix);
    EXPECT_EQ(nr, 1);
    EXPECT_EQ(ix, 0);
}

// The register keeps the probe's family byte; a device object carries its own code, which
// differs for the Vut family only.
TEST(FamilyCodeTest, ADeviceObjectsCodeFollowsTheRegistersFamilyByte)
{
    // Family byte and device code: family 0 gives code 3, every other family in these cases keeps
    // its own byte.
    const std::pair<std::uint8_t, std::uint8_t> codes[] = {{0, 3}, {1, 1}, {4, 4}, {99, 99}};
    for (const auto &[family, code] : codes)
        EXPECT_EQ(device_state::AutomatCode(family), code) << int(family);
}

// One codec case: the value with its type, the bytes expected on the wire, and the value read
// back, which differs where encoding drops high bits or rounds.
struct Codec {
    std::uint8_t type;
    std::int32_t value;
    QByteArray raw;
    std::int32_t decoded;
};

class CodecTest : public ::testing::TestWithParam<Codec> {};

// Encoding and decoding are checked separately against fixed bytes, so a case need not round-trip:
// 0x12345 as type 2 keeps its low bytes 45 23 and reads back as 0x2345.
TEST_P(CodecTest, EncodesLowByteFirstAndDecodesBack)
{
    const Codec &c = GetParam();
    EXPECT_EQ(CAutomat::EncodeValue(c.value, c.type), c.raw);
    EXPECT_EQ(CAutomat::DecodeValue(c.raw, c.type), c.decoded);
}

// Types 1, 3 and 4 decode as signed and types 0 and 2 as unsigned; types 17, 23 and 24 encode to
// nothing. Type 9 rounds, so 4999 goes out as 4995. Type 13 is written high byte first.
INSTANTIATE_TEST_SUITE_P(
    Types, CodecTest,
    ::testing::Values(Codec{1, -2, QByteArray("\xFE"), -2}, Codec{1, 0x17F, QByteArray("\x7F"), 0x7F},
                      Codec{2, 0x12345, QByteArray("\x45\x23"), 0x2345},
                      Codec{2, -1, QByteArray("\xFF\xFF"), 0xFFFF}, Codec{3, -2, QByteArray("\xFE\xFF"), -2},
                      Codec{6, 513, QByteArray("\x01\x02"), 513}, Codec{8, 10008, QByteArray("\x18\x27"), 10008},
                      Codec{4, -2, QByteArray("\xFE\xFF\xFF\xFF"), -2},
                      Codec{7, 0x01020304, QByteArray("\x04\x03\x02\x01"), 0x01020304},
                      Codec{9, 4999, QByteArray("\x83\x13"), 4995}, Codec{9, 5000, QByteArray("\xC0\x12"), 4800},
                      Codec{9, 49, QByteArray("\x31\x00", 2), 49}, Codec{11, 0x141, QByteArray("\x41"), 0x41},
                      Codec{12, 400, QByteArray("\x01\x01\x1D"), 400}, Codec{12, 0, QByteArray("\x00\x01\x01", 3), 0},
                      Codec{13, 0x123456, QByteArray("\x12\x34\x56"), 0x123456},
                      Codec{17, 5, QByteArray(), 0}, Codec{23, 5, QByteArray(), 0},
                      Codec{0, 0x1FF, QByteArray("\xFF"), 0xFF}, Codec{20, 200, QByteArray("\xC8"), 200},
                      Codec{24, 5, QByteArray(), 0}));

// DecodeValue reads only the type's width: a missing high byte counts as zero and bytes past the
// width are ignored, so five bytes read as type 4 give 0x1234; type 30 here takes just the first
// byte.
TEST(CodecEdgeTest, ShortAndEmptyStringsReadMissingBytesAsZero)
{
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray("\x34"), 4), 0x34);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray("\x34\x12\x00\x00\x99", 5), 4), 0x1234);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray("\xFF\xFF"), 17), 0xFFFF);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray("\x07\x01"), 30), 7);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray(), 12), 0);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray(), 1), 0);
}

TEST(CodecEdgeTest, TypeSizes)
{
    // Sizes in bytes per type; 24 and 200 have size 0.
    const std::pair<std::uint8_t, int> sizes[] = {{0, 1}, {1, 1}, {2, 2}, {3, 2}, {4, 4}, {5, 1}, {6, 2}, {7, 4},
                                                  {8, 2}, {9, 2}, {10, 1}, {12, 3}, {13, 3}, {14, 1}, {17, 2},
                                                  {18, 1}, {22, 1}, {23, 2}, {24, 0}, {200, 0}};
    for (const auto &[type, size] : sizes)
        EXPECT_EQ(CAutomat::GetTypeSize(type, 16), size) << int(type);
    // Type 11 alone takes its size from the second argument, 16 here.
    EXPECT_EQ(CAutomat::GetTypeSize(11, 16), 16);
}

// GetInvalidVal writes the marker a type uses for "no value" and returns whether it knows one;
// edit 4 gives 0, while edit 5 and the unknown type 30 with edit 0 return false and set
// 0xFFFFFFFF.
TEST(CodecEdgeTest, InvalidValueMarkers)
{
    struct Marker {
        std::uint8_t type;
        std::uint8_t edit;
        bool known;
        std::uint32_t value;
    };
    const Marker markers[] = {{2, 4, true, 0},           {30, 4, true, 0},
                              {2, 5, false, 0xFFFFFFFF}, {1, 0, true, 0x7F},
                              {2, 0, true, 0xFFFF},      {6, 3, true, 0xFFFF},
                              {9, 0, true, 0xFFFF},      {17, 0, true, 0xFFFF},
                              {23, 0, true, 0xFFFF},     {3, 0, true, 0x7FFF},
                              {8, 0, true, 0x7FFF},      {4, 0, true, 0x7FFFFFFF},
                              {7, 0, true, 0xFFFFFFFF},  {12, 0, true, 0xFFFFFF},
                              {13, 0, true, 0xFFFFFF},   {11, 0, true, 0xFF},
                              {0, 0, true, 0xFF},        {30, 0, false, 0xFFFFFFFF}};
    for (const Marker &m : markers) {
        // 12345 is overwritten in every listed case, known or not.
        std::int32_t value = 12345;
        EXPECT_EQ(CAutomat::GetInvalidVal(m.type, m.edit, value), m.known) << int(m.type) << '/' << int(m.edit);
        EXPECT_EQ(static_cast<std::uint32_t>(value), m.value) << int(m.type) << '/' << int(m.edit);
    }
    // The marker of a 32-bit type read back from the device equals the marker itself.
    std::int32_t marker = 0;
    // Four 0xFF bytes decoded as type 7 equal its marker, so an invalid reading from the device
    // compares equal to it.
    CAutomat::GetInvalidVal(7, 0, marker);
    EXPECT_EQ(CAutomat::DecodeValue(QByteArray("\xFF\xFF\xFF\xFF"), 7), marker);
}

TEST(CodecEdgeTest, TimeValuesRoundDown)
{
    // Below 50 values pass through and 54 falls to 50; 4999 and 5000 fall to the same results the
    // type 9 codec gives above.
    const std::pair<unsigned, unsigned> cases[] = {{0, 0},       {49, 49},     {50, 50},     {54, 50},
                                                   {4999, 4995}, {5000, 4800}, {5299, 5100}, {5400, 5400}};
    for (const auto &[in, out] : cases)
        EXPECT_EQ(CAutomat::RoundTimeValue(in), out) << in;
}

TEST_F(AutomatTest, CloseQueryAsksTheFrameAndTakesTheDeviceOffline)
{
    // IsCloseRequest asks the frame; only when the frame is closing does it also clear
    // m_bModeOnline.
    m_device.m_bModeOnline = true;
    EXPECT_FALSE(m_device.IsCloseRequest());
    EXPECT_TRUE(m_device.m_bModeOnline);
    m_frame.closing = true;
    EXPECT_TRUE(m_device.IsCloseRequest());
    EXPECT_FALSE(m_device.m_bModeOnline);

    // A device with no frame, or whose frame is destroyed, counts as closing; IsExclusive answers
    // false, and SetExclusive and Log must return without a frame to call.
    BareAutomat orphan;
    EXPECT_TRUE(orphan.IsCloseRequest());
    auto gone = std::make_unique<FrameDouble>();
    orphan.m_pMainFrame = gone->handle();
    // Destroying the frame leaves orphan holding a handle to nothing.
    gone.reset();
    EXPECT_TRUE(orphan.IsCloseRequest());
    EXPECT_FALSE(orphan.IsExclusive());
    orphan.SetExclusive(true);
    orphan.Log("F", 1, 0, "nowhere");
}

// Exclusive mode is kept by the frame, which counts each SetExclusive as one start or stop.
TEST_F(AutomatTest, ExclusiveModeLivesInTheFrame)
{
    EXPECT_FALSE(m_device.IsExclusive());
    m_device.SetExclusive(true);
    EXPECT_TRUE(m_frame.exclusive);
    EXPECT_TRUE(m_device.IsExclusive());
    m_device.SetExclusive(false);
    EXPECT_FALSE(m_device.IsExclusive());
    EXPECT_EQ(m_frame.exclusiveStarts, 1);
    EXPECT_EQ(m_frame.exclusiveStops, 1);

    // With hasDevice false the frame refuses exclusive mode, so the request leaves it off.
    m_frame.hasDevice = false;
    m_device.SetExclusive(true);
    EXPECT_FALSE(m_device.IsExclusive());
}

TEST_F(AutomatTest, LogLinesNameSourceLineAndTask)
{
    // The message holds a 0x01 byte and an embedded NUL; the explicit length 11 keeps the bytes
    // after the NUL, and the log line must carry all of them.
    m_device.Log("CPgSeq::OnReqData", 120, 77, QByteArray("value \x01\0end", 11));
    ASSERT_EQ(m_frame.log.size(), 1u);
    // The 55 bytes are the 44-byte prefix naming source, line and task, plus the 11 message bytes.
    EXPECT_EQ(m_frame.log[0].text, QByteArray("[CPgSeq::OnReqData, Line: 120, Task ID: 77] value \x01\0end", 55));
    EXPECT_EQ(m_frame.log[0].level, 4);
}

// The target becomes the first list, its duplicate 5 kept, and each value of the second not yet
// present is appended once: 99 is dropped, 3 and 5 are not repeated, 7 and 8 are added.
TEST(MergeDWordArrayTest, KeepsAAndAddsWhatBAdds)
{
    std::vector<std::uint32_t> target{99};
    MergeDWordArray(target, {5, 3, 5}, {3, 7, 8, 7, 5});
    EXPECT_EQ(target, (std::vector<std::uint32_t>{5, 3, 5, 7, 8}));
    // The target may also be the first list; the merge then appends only the new 1.
    MergeDWordArray(target, target, {1});
    EXPECT_EQ(target, (std::vector<std::uint32_t>{5, 3, 5, 7, 8, 1}));
}

} // namespace
