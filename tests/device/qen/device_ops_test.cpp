// The answers the Qen device objects give from their own data, without the device.
#include "device/qen/automat_qen.h"
#include "device/qen/automat_qen78.h"

#include "device/app_main_window.h"
#include "foundation/window_messages.h"
#include "tests/common/frame_double.h"
#include "tests/common/wait.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <gtest/gtest.h>

namespace {

using List = std::vector<std::uint16_t>;

// Builds a device without Init, with only its login level set, so answers that come from the
// object's own data can be asked for.
template<class Device>
std::unique_ptr<Device> Make(int level)
{
    auto device = std::make_unique<Device>();
    device->m_Login.nUsr = static_cast<std::uint16_t>(level);
    return device;
}

// The same list is passed to each call and then compared whole, so each call replaces its contents
// instead of appending to them. Higher levels add entries. At level 4 the Qen family puts 81, 82,
// 105 and 107 before 101.
TEST(QenDeviceOps, InformationPageListsByAccessLevel)
{
    List list;
    Make<CAutomatQen78>(2)->GetParamPageInfoList(list);
    EXPECT_EQ(list, (List{10000, 101, 102, 103, 113, 164, 166, 170, 171, 11000, 903, 908, 922, 923, 935, 936, 944}));
    Make<CAutomatQen78>(4)->GetParamPageInfoList(list);
    EXPECT_EQ(list, (List{10000, 81, 82, 101, 102, 103, 105, 107, 113, 164, 166, 170, 171, 11000, 903, 908, 920,
                          922, 923, 935, 936, 940, 944, 962, 977, 978, 981, 982}));
    Make<CAutomatQen78>(1)->GetParamPageInfoList(list);
    EXPECT_EQ(list, (List{10000, 101, 102, 103, 113, 164, 166, 170, 171, 11000}));
    Make<CAutomatQen>(2)->GetParamPageInfoList(list);
    EXPECT_EQ(list, (List{10000, 101, 102, 103, 113, 164, 166}));
    Make<CAutomatQen>(4)->GetParamPageInfoList(list);
    EXPECT_EQ(list, (List{10000, 81, 82, 105, 107, 101, 102, 103, 113, 164, 166, 11000, 981, 982}));
}

TEST(QenDeviceOps, FixedAnswers)
{
    CAutomatQen78 qen78;
    CAutomatQen qen;
    // The two masks differ only in bit 0x40, which the Qen78 sets and the Qen does not.
    EXPECT_EQ(qen78.GetTabMask(), 0x7B);
    EXPECT_EQ(qen.GetTabMask(), 0x3B);
    // The list starts with two entries and ends with exactly six, so GetHWInfoParams replaces what
    // was there.
    List list{1, 2};
    EXPECT_TRUE(qen.GetHWInfoParams(list));
    EXPECT_EQ(list, (List{101, 102, 103, 105, 107, 113}));
    // What the Qen family does not have.
    EXPECT_FALSE(qen.StartPmUpdate(platform::WindowHandle::None, 100));
    EXPECT_EQ(qen.StartParamCheck(platform::WindowHandle::None, 0, 0), -1);
}

// id is the text handed to IsBurnerIdValid, and answer is the result expected: 0 for accepted, 1
// for empty, 2 for refused.
struct BurnerIdCase {
    const char *id;
    int answer;
};

TEST(QenDeviceOps, BurnerIdCharacters)
{
    CAutomatQen78 device;
    // Case matters: "12Ab" is accepted, but "12AB" and "12 Ab" are refused. The last string holds
    // the characters that the check accepts.
    for (const BurnerIdCase &c : {BurnerIdCase{"", 1}, BurnerIdCase{"burnErId", 2}, BurnerIdCase{"12Ab", 0},
                                  BurnerIdCase{"12AB", 2}, BurnerIdCase{"12 Ab", 2},
                                  BurnerIdCase{"0123456789AbCdEFGHIJLnoPrStuY", 0}})
        EXPECT_EQ(device.IsBurnerIdValid(0, c.id), c.answer) << c.id;
}

// Keys and codes go to the unit one byte per telegram: one of another length is never taken.
TEST(QenDeviceOps, KeysOfAnotherLengthAreRefused)
{
    CAutomatQen78 device;
    tDeviceKeys keys;
    // Three-byte keys are accepted first. Then each of the four members in turn is given 0, 2 or 4
    // bytes, and every set must fail and leave the accepted keys unchanged.
    keys.openKey = QByteArray("\x01\x02\x03", 3);
    ASSERT_TRUE(device.SetDeviceKeys(keys));
    for (QByteArray tDeviceKeys::*member :
         {&tDeviceKeys::openKey, &tDeviceKeys::closeKey, &tDeviceKeys::unlockCode, &tDeviceKeys::lockCode}) {
        for (const QByteArray &wrong : {QByteArray(), QByteArray("\x01\x02", 2), QByteArray("\x01\x02\x03\x04", 4)}) {
            tDeviceKeys broken = keys;
            broken.*member = wrong;
            EXPECT_FALSE(device.SetDeviceKeys(broken)) << wrong.size();
            EXPECT_EQ(device.DeviceKeys(), keys);
        }
    }
}

TEST(QenDeviceOps, DecToBcdKeepsFourDigits)
{
    // Only the last four decimal digits are kept. 123456 gives 0x3456, 10000 gives 0x0000, and a
    // negative input gives 0.
    for (const auto &[in, out] : std::vector<std::pair<int, int>>{{0, 0}, {-7, 0}, {9999, 0x9999}, {10000, 0},
                                                                   {123456, 0x3456}, {1234, 0x1234}})
        EXPECT_EQ(CAutomatQen78::DecToBCD(in), out) << in;
}

TEST(QenDeviceOps, BurnerIdTrailingBlanks)
{
    // Both devices get the same ID with two trailing blanks. The Qen78 strips them and the Qen
    // returns them as they are.
    CAutomatQen78 qen78;
    CAutomatQen qen;
    qen78.m_sBurnerID = qen.m_sBurnerID = "12Ab  ";
    CStringB id;
    qen78.GetBurnerID(&id);
    EXPECT_EQ(id, "12Ab");
    qen.GetBurnerID(&id);
    EXPECT_EQ(id, "12Ab  ");
}

// The frame double is installed as the main window, with family 4 and status 2, before Init.
// TearDown removes it so that later tests do not see a handle to a destroyed frame.
class QenImageOps : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetAppMainWindow(frame.handle());
        frame.family = 4;
        frame.status = 2;
        device.Init(parent.handle(), frame.handle(), true, CStringB(), nullptr);
    }
    void TearDown() override { SetAppMainWindow(platform::WindowHandle::None); }
    void LoadImage()
    {
        // The image is built from the simulator's Qen78 blocks and loaded with SetRawData, without
        // any link.
        const sim::Bytes image = sim::buildImage(sim::qen78ImageBlocks());
        ASSERT_TRUE(device.BlockData().SetRawData(image.data(), static_cast<int>(image.size())));
    }

    testing_support::FrameDouble frame;
    testing_support::FrameDouble parent;
    testing_support::FrameDouble caller;
    CAutomatQen78 device;
};

TEST_F(QenImageOps, LockedUntilTheProgramRangesAreKnown)
{
    // Level 2 unlocks only once an image is loaded. Levels 1 and 0 stay locked after loading as
    // well.
    EXPECT_TRUE(device.IsLocked(2));
    EXPECT_TRUE(device.IsLocked(1));
    LoadImage();
    EXPECT_FALSE(device.IsLocked(2));
    EXPECT_TRUE(device.IsLocked(1));
    EXPECT_TRUE(device.IsLocked(0));
}

TEST_F(QenImageOps, ErrorHistoryGoesToTheCallerUnlessClosing)
{
    LoadImage();
    // When the device is ready, the answer is 0 and a message reaches the caller with lParam 4.
    // Status 0 answers -8 here, not the -7 that other operations give.
    EXPECT_EQ(device.GetErrorHistory(caller.handle(), WM_PARAMVALUE), 0);
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !caller.received.empty(); }));
    EXPECT_EQ(caller.received[0].lParam, 4);
    frame.status = 0;
    EXPECT_EQ(device.GetErrorHistory(caller.handle(), WM_PARAMVALUE), -8);
    frame.closing = true;
    EXPECT_EQ(device.GetErrorHistory(caller.handle(), WM_PARAMVALUE), -1);
}

TEST_F(QenImageOps, OperationsThatNeedTheDeviceAnswerItsAbsence)
{
    frame.status = 0;
    // Status 0 gives -7 from both calls, and closing gives -1. GetParamValue, given a parameter
    // number and its complement, answers false.
    EXPECT_EQ(device.GetAllPages(parent.handle()), -7);
    EXPECT_EQ(device.StartPeriodicData(caller.handle(), WM_PERIODICDATA, 100), -7);
    EXPECT_FALSE(device.GetParamValue(caller.handle(), WM_PARAMVALUE, 281, ~281, 0, ~0));
    frame.closing = true;
    EXPECT_EQ(device.GetAllPages(parent.handle()), -1);
    EXPECT_EQ(device.StartPeriodicData(caller.handle(), WM_PERIODICDATA, 100), -1);
}

// Offline there is no unit to back up or to restore into: the false answer is the caller's
// news, and nothing tells it of a saved file or a restore that did not happen.
TEST(QenDeviceOps, OfflineBackupAndRestoreAreFailuresOnly)
{
    testing_support::FrameDouble frame;
    testing_support::FrameDouble page;
    SetAppMainWindow(frame.handle());
    CAutomatQen78 qen78;
    CAutomatQen qen;
    // Both families are initialised offline against the same frame. Each of the two StartBkpRst
    // calls must answer false.
    for (CAutomatQenBase *device : {static_cast<CAutomatQenBase *>(&qen78), static_cast<CAutomatQenBase *>(&qen)}) {
        device->Init(frame.handle(), frame.handle(), false, CStringB(), nullptr);
        const CStringB file("unit.bkp");
        EXPECT_FALSE(device->StartBkpRst(page.handle(), WM_BACKUPOK, true, false, file, InvertBytes(file), {}));
        EXPECT_FALSE(device->StartBkpRst(page.handle(), WM_EEPROMADDR, false, true, file, InvertBytes(file), {}));
    }
    // Every posted message is delivered first, so an empty page shows that neither refusal posted
    // anything to it.
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(page.received.empty());
    SetAppMainWindow(platform::WindowHandle::None);
}

TEST_F(QenImageOps, PhaseByteHundredMeansNoProgramPhase)
{
    LoadImage();
    // A zeroed 32-byte fast-data packet is sent twice. The first time its phase byte is 0xF0. The
    // second time byte 21 is also set to 100, and the second report must carry 100.
    CStringB packet(32, '\0');
    packet[sim::FastDataPosition + 2] = static_cast<char>(0xF0);
    device.AddPacketParams(&packet);
    packet[21] = 100;
    device.AddPacketParams(&packet);
    ASSERT_TRUE(testing_support::processEventsUntil([&] {
        int n = 0;
        for (const auto &r : frame.received)
            n += r.id == WM_PERIODICDATA;
        return n >= 2;
    }));
    std::vector<platform::WParam> phases;
    for (const auto &r : frame.received)
        if (r.id == WM_PERIODICDATA)
            phases.push_back(r.wParam);
    // A phase byte of 0xF0 arrives sign-extended.
    EXPECT_EQ(phases[0], static_cast<platform::WParam>(static_cast<std::intptr_t>(-16)));
    // Unlike 0xF0, a phase of 100 passes through unchanged.
    EXPECT_EQ(phases[1], 100u);
}

// The status packet goes into the model; the phase and state the main frame hears stay those
// of the fast-data packet.
TEST_F(QenImageOps, AStatusPacketIsDecodedAndThePhaseComesFromTheFastData)
{
    LoadImage();
    CStringB fast(32, '\0');
    fast[sim::FastDataPosition + 2] = 7;
    device.AddPacketParams(&fast);
    // The status packet sets byte 2 to 3, which is expected back as parameter 962. Its own phase
    // byte, 9, must not reach the frame, so both WM_PERIODICDATA reports carry the fast-data phase
    // 7.
    CStringB status(24, '\0');
    status[2] = 3;
    status[sim::FastDataPosition + 2] = 9;
    device.AddPacketStatusParams(&status);
    ASSERT_TRUE(testing_support::deliverPosted());
    std::vector<platform::WParam> phases;
    for (const auto &r : frame.received)
        if (r.id == WM_PERIODICDATA)
            phases.push_back(r.wParam);
    EXPECT_EQ(phases, (std::vector<platform::WParam>{7, 7}));
    CParamInfoValue entry;
    // Index 0 of parameter 962 must hold the single byte 0x03 from the status packet.
    ASSERT_TRUE(device.BlockData().GetParam(962, &entry, 0));
    EXPECT_EQ(entry.data.sValue, CStringB(1, '\x03'));
}

} // namespace
