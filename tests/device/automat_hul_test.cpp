/*
 * Drives a CAutomatHul, through the HulDevice that HulRig wires to frame, parent, caller and
 * broker doubles, and checks what it does at start-up, in range checks, when a sequence ends and
 * on error reports. Sequences are IdleSequence objects made with new that bump the fixture's
 * deleted counter when they die, so each test can tell when the device destroyed one. Results that
 * the device posts arrive only through the event loop, so tests wait with processEventsUntil and
 * then take the newest matching message with Last. Table-driven cases feed the range, end and
 * error tests, each instance named after its case.
 */
#include "device/automat_hul.h"
#include "device/sequence.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/device/hul_rig.h"

#include <QFile>
#include <QTemporaryDir>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <climits>

namespace {

using device_testing::HulDevice;
using device_testing::HulRig;
using testing_support::FrameDouble;
using testing_support::processEventsUntil;

// A sequence that only waits; it counts its own deletion.
class IdleSequence : public CSequence {
public:
    // The test never deletes one itself: OnSeqFinished, OnError, DestroyWindow or destroying the
    // device must. The counter must outlive the sequence, which the fixture's deleted field does.
    IdleSequence(CAutomatHul *automat, int *deleted)
        : CSequence(automat, "IdleSeq", 99)
        , m_deleted(deleted)
    {
    }
    ~IdleSequence() override { ++*m_deleted; }

private:
    int *m_deleted;
};

// Walks backwards, so the newest message with that id wins; null if none came. The pointer goes
// stale once more messages are recorded.
const FrameDouble::Received *Last(const FrameDouble &window, platform::MessageId id)
{
    for (auto it = window.received.rbegin(); it != window.received.rend(); ++it) {
        if (it->id == id)
            return &*it;
    }
    return nullptr;
}

// rig is declared before device, so the rig is built before the reference binds to its device.
class AutomatHulTest : public ::testing::Test {
protected:
    HulRig rig;
    HulDevice &device = *rig.device;
    int deleted = 0;
};

// postInits at 1 shows the family's start step ran exactly once during Init.
TEST_F(AutomatHulTest, InitTakesWindowsAndLinkAndRunsTheFamilysStart)
{
    EXPECT_EQ(device.m_pParent, rig.parent.handle());
    EXPECT_EQ(device.m_pMainFrame, rig.frame.handle());
    EXPECT_EQ(device.m_pErrorHandler, &rig.broker);
    EXPECT_TRUE(device.m_bModeOnline);
    EXPECT_EQ(device.m_pUnloadFile, &device.m_UnloadFile);
    EXPECT_EQ(device.postInits, 1);
}

// The file is created under its UTF-8 name, but Init gets the same name with the a-umlaut as the
// single Latin-1 byte, and must still find it. The second device gets a path that does not exist:
// it logs the failure yet still points at its own unload file and runs the start step.
TEST_F(AutomatHulTest, OfflineInitLoadsTheUnloadFile)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QString::fromUtf8("Ger\xC3\xA4t.unl"));
    QFile file(name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("<AutomatName>Offline unit</AutomatName>\r\n");
    file.close();

    HulDevice offline;
    offline.Init(rig.parent.handle(), rig.frame.handle(), false, dir.path().toLatin1() + "/Ger\xE4t.unl", nullptr);
    CStringB value;
    ASSERT_TRUE(offline.m_pUnloadFile->GetValue("<AutomatName>", value));
    EXPECT_EQ(value, QByteArray("Offline unit"));
    EXPECT_FALSE(offline.m_bModeOnline);

    HulDevice broken;
    broken.Init(rig.parent.handle(), rig.frame.handle(), false, dir.path().toLatin1() + "/no/such/x.unl", nullptr);
    EXPECT_EQ(broken.m_pUnloadFile, &broken.m_UnloadFile);
    EXPECT_EQ(broken.postInits, 1);
    EXPECT_TRUE(rig.frame.logContains("Unload file not loaded"));
}

// Only statuses with bit 0 or 1 (mask 0x03) count; 0x04 and 0xFC carry neither. A device that
// never ran Init has no frame to ask and reports no connection.
TEST_F(AutomatHulTest, DeviceIsConnectedWhileStatusBitZeroOrOneIsSet)
{
    const std::pair<std::uint8_t, bool> cases[] = {{0x01, true}, {0x02, true}, {0x03, true}, {0x04, false},
                                                   {0x00, false}, {0xFC, false}};
    for (const auto &[status, connected] : cases) {
        rig.frame.status = status;
        EXPECT_EQ(device.IsDeviceConnected(), connected) << int(status);
    }
    HulDevice alone;
    EXPECT_FALSE(alone.IsDeviceConnected());
}

// value holds the raw little-endian bytes handed to IsOutOfRange; v and maxSeen are the decoded
// value and the maximum it should report back. Bytes with an embedded zero need the explicit
// length 2.
struct RangeCase {
    const char *name;
    std::uint8_t family;
    std::uint8_t type;
    std::uint8_t edit;
    int min;
    int max;
    QByteArray value;
    bool acceptInvalid;
    bool outOfRange;
    std::int32_t v;
    std::int32_t maxSeen;
};

class RangeTest : public AutomatHulTest, public ::testing::WithParamInterface<RangeCase> {};

// Each case stores a descriptor under the key for parameter 600, index 1, and sets the frame's
// family first. Min always comes back unchanged. The posted events are delivered before checking
// that no complement report was raised.
TEST_P(RangeTest, ValueIsCheckedAgainstTheDescriptor)
{
    const RangeCase &c = GetParam();
    rig.frame.family = c.family;
    CParamInfo info;
    info.nParNr = 600;
    info.cType = c.type;
    info.cEdit = c.edit;
    info.SetMin(c.min);
    info.SetMax(c.max);
    device.infos[device.GetParamKey(600, 1)] = info;

    std::int32_t v = -99, min = -99, max = -99;
    EXPECT_EQ(device.IsOutOfRange(600, 1, c.value, v, min, max, c.acceptInvalid), c.outOfRange);
    EXPECT_EQ(v, c.v);
    EXPECT_EQ(min, c.min);
    EXPECT_EQ(max, c.maxSeen);
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(rig.frame.errorInvers.empty());
}

// Worked values: bytes F5 FF with type 3 read as -11, below -10, so out of range. Type 2 reads FF
// FF as 0xFFFF, allowed only when acceptInvalid is set. With family 0 and type 8, bytes 18 27 are
// 10008 and the reported maximum becomes 10008 in place of 5000, so 10009 fails; family 4 keeps
// 5000. For edit 4 a zero passes as the marker, for edit 5 it does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, RangeTest,
    ::testing::Values(
        RangeCase{"inside", 4, 2, 0, 10, 100, QByteArray("\x32\x00", 2), false, false, 50, 100},
        RangeCase{"atMinimum", 4, 2, 0, 10, 100, QByteArray("\x0A\x00", 2), false, false, 10, 100},
        RangeCase{"aboveMaximum", 4, 2, 0, 10, 100, QByteArray("\x65\x00", 2), false, true, 101, 100},
        RangeCase{"negative", 4, 3, 0, -10, 10, QByteArray("\xF5\xFF"), false, true, -11, 10},
        RangeCase{"vutTypeEightReachesFurther", 0, 8, 0, 0, 5000, QByteArray("\x18\x27"), false, false, 10008, 10008},
        RangeCase{"vutTypeEightStopsThere", 0, 8, 0, 0, 5000, QByteArray("\x19\x27"), false, true, 10009, 10008},
        RangeCase{"otherFamilyKeepsTheMaximum", 4, 8, 0, 0, 5000, QByteArray("\x18\x27"), false, true, 10008, 5000},
        RangeCase{"markerRefusedUnlessAsked", 4, 2, 0, 10, 100, QByteArray("\xFF\xFF"), false, true, 0xFFFF, 100},
        RangeCase{"markerAcceptedWhenAsked", 4, 2, 0, 10, 100, QByteArray("\xFF\xFF"), true, false, 0xFFFF, 100},
        RangeCase{"otherValueStillRefused", 4, 2, 0, 10, 100, QByteArray("\xFE\xFF"), true, true, 0xFFFE, 100},
        RangeCase{"editFourMarkerIsZero", 4, 2, 4, 10, 100, QByteArray("\x00\x00", 2), true, false, 0, 100},
        RangeCase{"noMarkerForEditFive", 4, 2, 5, 10, 100, QByteArray("\x00\x00", 2), true, true, 0, 100}),
    [](const auto &info) { return std::string(info.param.name); });

// With nMaxInv set to 0, even an accepted value counts as out of range. v is left alone, max comes
// back as INT_MIN, and exactly one complement report for parameter 600 reaches the frame.
TEST_F(AutomatHulTest, BrokenBoundMakesEveryValueOutOfRange)
{
    CParamInfo info;
    info.nParNr = 600;
    info.cType = 2;
    info.SetMin(0);
    info.SetMax(100);
    info.nMaxInv = 0;
    device.infos[device.GetParamKey(600, 0)] = info;

    std::int32_t v = -99, min = 0, max = 0;
    EXPECT_TRUE(device.IsOutOfRange(600, 0, QByteArray("\x05\x00", 2), v, min, max, true));
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, INT_MIN);
    EXPECT_EQ(v, -99);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(rig.frame.errorInvers, std::vector<platform::WParam>{600});

    // Without a descriptor there is nothing to check against.
    EXPECT_FALSE(device.IsOutOfRange(601, 0, QByteArray("\x05"), v, min, max, false));
}

// kind, value and extra go into OnSeqFinished; wParam and lParam are what the caller's
// WM_PARAMVALUE should carry; the three counters are the resets the device should make.
struct EndCase {
    const char *name;
    std::uint16_t kind;
    std::uint16_t value;
    std::uint16_t extra;
    platform::WParam wParam;
    platform::LParam lParam;
    int driveResets;
    int unlockResets;
    int reservedResets;
};

class EndTest : public AutomatHulTest, public ::testing::WithParamInterface<EndCase> {};

// With keep false the sequence is deleted before OnSeqFinished returns, while the result is
// posted, so the test waits for it.
TEST_P(EndTest, ResultReachesTheCallerAndTheSequenceEnds)
{
    const EndCase &c = GetParam();
    auto *seq = new IdleSequence(&device, &deleted);
    EXPECT_EQ(device.OnSeqFinished(seq, WM_PARAMVALUE, rig.caller.handle(), c.kind, c.value, false, c.extra), 0);
    EXPECT_EQ(deleted, 1);
    ASSERT_TRUE(processEventsUntil([&] { return Last(rig.caller, WM_PARAMVALUE) != nullptr; }));
    EXPECT_EQ(Last(rig.caller, WM_PARAMVALUE)->wParam, c.wParam);
    EXPECT_EQ(Last(rig.caller, WM_PARAMVALUE)->lParam, c.lParam);
    EXPECT_EQ(device.driveResets, c.driveResets);
    EXPECT_EQ(device.unlockResets, c.unlockResets);
    EXPECT_EQ(device.reservedResets, c.reservedResets);
}

// The mapping differs by kind. Drive (0) sends 0 and the value. Unlock (2) sends extra and the
// value. Reserved (6) swaps them to value and kind. All pages (7) sends value and extra. Kinds 3,
// 5 and 12 send kind and value.
INSTANTIATE_TEST_SUITE_P(Kinds, EndTest,
                         ::testing::Values(EndCase{"drive", 0, 77, 5, 0, 77, 1, 0, 0},
                                           EndCase{"unlock", 2, 33, 20, 20, 33, 0, 1, 0},
                                           EndCase{"backupRestore", 3, 128, 0, 3, 128, 0, 0, 0},
                                           EndCase{"five", 5, 9, 0, 5, 9, 0, 0, 0},
                                           EndCase{"reserved", 6, 9, 0, 9, 6, 0, 0, 1},
                                           EndCase{"allPages", 7, 0xFFFF, 11, 0xFFFF, 11, 0, 0, 0},
                                           EndCase{"unknown", 12, 9, 0, 12, 9, 0, 0, 0}),
                         [](const auto &info) { return std::string(info.param.name); });

// For kind 4, extra 0x0402 is written to the frame's register as family 4 and status 2; a refused
// password leaves that state untouched. The caller then gets lParam 3 for the first end and 0xAAAA
// for the refusal.
TEST_F(AutomatHulTest, LoginEndSetsTheDeviceStateUnlessThePasswordWasRefused)
{
    device.OnSeqFinished(new IdleSequence(&device, &deleted), WM_PING, rig.caller.handle(), 4, 0x0003, false,
                         0x0402);
    EXPECT_EQ(rig.frame.family, 0x04);
    EXPECT_EQ(rig.frame.status, 0x02);

    device.OnSeqFinished(new IdleSequence(&device, &deleted), WM_PING, rig.caller.handle(), 4,
                         CAutomatHul::PasswordRefused, false, 0x0101);
    EXPECT_EQ(rig.frame.family, 0x04);
    EXPECT_EQ(rig.frame.status, 0x02);
    EXPECT_EQ(deleted, 2);
    ASSERT_TRUE(processEventsUntil([&] { return rig.caller.received.size() >= 2; }));
    EXPECT_EQ(rig.caller.received[0].wParam, 4u);
    EXPECT_EQ(rig.caller.received[0].lParam, 3);
    EXPECT_EQ(rig.caller.received[1].lParam, 0xAAAA);
}

// Kind 1 without a sequence returns 1 and counts a reset. Pending events are run to show that
// nothing was posted to the caller.
TEST_F(AutomatHulTest, ResetOfTheOperatingModeAnswersInsteadOfPosting)
{
    EXPECT_EQ(device.OnSeqFinished(nullptr, WM_PARAMVALUE, rig.caller.handle(), 1, 5, false, 0), 1);
    EXPECT_EQ(device.resets, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.caller.received.empty());
}

// Keeping the sequence skips both the deletion and the unlock reset. The handle comes from a
// double already destroyed, so the second end still deletes the sequence but counts no reset.
TEST_F(AutomatHulTest, KeptSequenceRunsOnAndGoneCallerGetsNothing)
{
    auto *seq = new IdleSequence(&device, &deleted);
    device.OnSeqFinished(seq, WM_PARAMVALUE, rig.caller.handle(), 2, 1, true, 0);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(device.unlockResets, 0);

    platform::WindowHandle gone;
    {
        FrameDouble caller;
        gone = caller.handle();
    }
    device.OnSeqFinished(seq, WM_PARAMVALUE, gone, 1, 1, false, 0);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(device.resets, 0);
}

// e1 to e3 are the error words given to OnError, result its expected return, and passwordSent
// whether a TRM_PASSWORT job should be queued.
struct ErrorCase {
    const char *name;
    std::uint32_t e1;
    int e2;
    int e3;
    int result;
    bool passwordSent;
};

class ErrorTest : public AutomatHulTest, public ::testing::WithParamInterface<ErrorCase> {};

// A return of -1 means OnError already deleted the sequence; for 0 the test destroys it so that
// every case ends with one deletion. The parent's WM_ERROR packs parameter and index as 113 * 255
// + 2 = 28817.
TEST_P(ErrorTest, ErrorIsLoggedReportedToTheParentAndEndsExclusiveMode)
{
    const ErrorCase &c = GetParam();
    auto *seq = new IdleSequence(&device, &deleted);
    device.SetExclusive(true);
    const int passwordsBefore = rig.state->countOfKind(TRM_PASSWORT);

    EXPECT_EQ(device.OnError("CPgSeq::OnReqData", 321, seq, 65126, c.e1, c.e2, c.e3, 17, 113, 2), c.result);
    EXPECT_EQ(deleted, c.result == -1 ? 1 : 0);
    EXPECT_EQ(device.m_nE1, c.e1);
    EXPECT_EQ(device.m_nE2, static_cast<std::uint32_t>(c.e2));
    EXPECT_EQ(device.m_nE3, static_cast<std::uint32_t>(c.e3));
    EXPECT_FALSE(rig.frame.exclusive);
    EXPECT_EQ(rig.state->countOfKind(TRM_PASSWORT) - passwordsBefore, c.passwordSent ? 1 : 0);
    EXPECT_TRUE(rig.frame.logContains(
        hul::Format("] [CPgSeq::OnReqData; Line: 321] Error:65126, E1= 0x%x, E2= 0x%x, E3= 0x%x, nAuftrag=17, "
                    "nParNr=113, nIx=2",
                    c.e1, c.e2, c.e3)));
    EXPECT_TRUE(rig.frame.logContains("[CAutomatHul::OnError, Line: "));
    EXPECT_TRUE(rig.frame.logContains(", Task ID: 17]"));

    ASSERT_TRUE(processEventsUntil([&] { return Last(rig.parent, WM_ERROR) != nullptr; }));
    EXPECT_EQ(Last(rig.parent, WM_ERROR)->wParam, 65126u);
    EXPECT_EQ(Last(rig.parent, WM_ERROR)->lParam, 113 * 255 + 2);
    if (c.result == 0)
        seq->DestroyWindow();
    EXPECT_EQ(deleted, 1);
}

// e1 values 0 and 0x800000 return 0, all others -1. A password goes out only for 0x400000 with e2
// 0x100 and e3 0, or e2 0x400 and e3 0x120; e3 1 beside 0x100 sends none.
INSTANTIATE_TEST_SUITE_P(Words, ErrorTest,
                         ::testing::Values(ErrorCase{"none", 0, 0, 0, 0, false},
                                           ErrorCase{"uncritical", 0x800000, 0, 0, 0, false},
                                           ErrorCase{"generalError", 0xFF, 0, 0, -1, false},
                                           ErrorCase{"noAnswer", 0x200000, 0, 0, -1, false},
                                           ErrorCase{"refused", 0x400000, 0x1, 0, -1, false},
                                           ErrorCase{"loginDropped", 0x400000, 0x100, 0, -1, true},
                                           ErrorCase{"loginDroppedInPage", 0x400000, 0x400, 0x120, -1, true},
                                           ErrorCase{"otherSessionWord", 0x400000, 0x100, 1, -1, false}),
                         [](const auto &info) { return std::string(info.param.name); });

// Exclusive mode belongs to the exchanges that hold it: an error report of another one (a poll
// that finds the device busy) leaves it on, and it ends when its last holder lets go, also when
// a holder ends without letting go.
TEST_F(AutomatHulTest, ExclusiveModeEndsOnlyWithItsHolders)
{
    auto *restore = new IdleSequence(&device, &deleted);
    auto *write = new IdleSequence(&device, &deleted);
    auto *poll = new IdleSequence(&device, &deleted);
    device.HoldExclusive(restore);
    device.HoldExclusive(write);
    EXPECT_TRUE(rig.frame.exclusive);

    // Neither the poll, which holds nothing, nor a report without a sequence may release the
    // holders.
    device.OnError("CPgSeq::OnTimer", 1, poll, 0, 0, 0, 0, 0, 0, 0);
    device.OnError("CAutomatQen::Unlock", 2, nullptr, 268, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(rig.frame.exclusive) << "held by others";
    device.OnError("CRestoreSeq::OnSeqLoop", 3, restore, 268, 0, 0, 0, 0, 0, 0);
    EXPECT_TRUE(rig.frame.exclusive) << "still held by the write";
    write->DestroyWindow();
    EXPECT_FALSE(rig.frame.exclusive) << "the last holder has gone";

    // Without holders an error report ends it, whoever set it.
    device.SetExclusive(true);
    device.OnError("CPgSeq::OnTimer", 1, poll, 0, 0, 0, 0, 0, 0, 0);
    EXPECT_FALSE(rig.frame.exclusive);
    restore->DestroyWindow();
    poll->DestroyWindow();
    // restore and poll survived their error reports because OnError returned 0 for zero error
    // words; with write that makes three.
    EXPECT_EQ(deleted, 3);
}

// The two sequences are never stored by the test, so only the device's destruction can account for
// both deletions.
TEST_F(AutomatHulTest, DeviceTakesItsRunningSequencesWithIt)
{
    new IdleSequence(&device, &deleted);
    new IdleSequence(&device, &deleted);
    rig.device.reset();
    EXPECT_EQ(deleted, 2);
}

} // namespace
