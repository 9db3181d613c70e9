/*
 * Tests QadFrameReceiver as it takes one byte at a time, finds frame headers, checks each frame's
 * check byte and hands the payload of good frames to its data model, posting a synchronisation
 * code for each. A table of streams gives, for each one, the payload expected after the last reset
 * and the number of good frames. Other tests follow the lock on a header and its loss on a bad
 * check byte. They also cover the link watch, ticked by hand through OnLinkTimer or by its own
 * timer, which posts communication codes as ticks pass with or without data.
 */
#include "device/qad/frame_receiver.h"

#include "tests/common/wait.h"
#include "tests/device/qad/qad_fixture.h"
#include "tests/sim/checksum.h"

#include <gtest/gtest.h>

using namespace qad_testing;
using namespace std::chrono_literals;

namespace {

// The link watch is ticked by hand; its own timer would come after an hour.
constexpr std::chrono::milliseconds NoTimer = std::chrono::hours(1);

// Each value is cut to its low byte.
Bytes pairs(std::initializer_list<int> values)
{
    Bytes out;
    for (int v : values)
        out.push_back(static_cast<std::uint8_t>(v));
    return out;
}

struct StreamCase {
    const char *name;
    Bytes stream;
    Bytes payload; // what the data model got, in order, after the last reset
    // How many synchronisation notifications of the frame kind the case must post.
    std::size_t goodFrames;
};

std::vector<StreamCase> streamCases()
{
    // Three frames of half count 3, each carrying two payload bytes.
    const Bytes six = framesOf(pairs({0x21, 0x22, 0x23, 0x24, 0x25, 0x26}));
    const Bytes bad = [] {
        Bytes f = qadFrame(3, 0x31, 0x32);
        // Flipping the lowest bit of the check byte makes a frame that fails only its check.
        f.back() ^= 0x01;
        return f;
    }();
    Bytes shortHeader = {0xCD, 0xF2};
    const Bytes afterShort = qadFrame(3, 0x41, 0x42);
    // Dropping afterShort's own start byte lets the CD kept from the short header stand in for it.
    shortHeader.insert(shortHeader.end(), afterShort.begin() + 1, afterShort.end()); // CD F2 F3 ...
    Bytes noStart = qadFrame(3, 0x51, 0x52, {0x11});
    noStart[0] = 0x77;
    noStart[1] = 0x66;
    // Only the two header bytes are wrong: the check byte is recomputed over the first five bytes,
    // so a receiver that is already locked accepts the frame.
    noStart.back() = sim::qadChecksum(std::span(noStart).first(5));
    Bytes ten;
    // Four frames of half count 5, carrying payload 0x60 to 0x67.
    for (int i = 0; i < 4; ++i) {
        const Bytes f = qadFrame(5, static_cast<std::uint8_t>(0x60 + 2 * i), static_cast<std::uint8_t>(0x61 + 2 * i));
        ten.insert(ten.end(), f.begin(), f.end());
    }

    // In the last case the receiver, locked on six-byte frames, reads only the first six bytes of
    // the first long frame, which fails the check, so 0x60 and 0x61 are dropped along with
    // everything before them; 3 plus 3 frames count as good.
    return {
        {"clean", six, pairs({0x21, 0x22, 0x23, 0x24, 0x25, 0x26}), 3},
        {"garbage before the first header", concat({{0x00, 0xCD, 0x12, 0xF3, 0xFF, 0xCD}, six}),
         pairs({0x21, 0x22, 0x23, 0x24, 0x25, 0x26}), 3},
        {"a header below three halves is skipped, its start byte kept", shortHeader, pairs({0x41, 0x42}), 1},
        {"a bad check byte drops the frame and what came before", concat({six, bad, framesOf(pairs({0x33, 0x34}))}),
         pairs({0x33, 0x34}), 4},
        {"once locked, frames are taken back to back without a start byte", concat({six, noStart}),
         pairs({0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x51, 0x52}), 4},
        // The first long frame fails as a short one; the receiver finds the next header.
        {"the frame length changes", concat({six, ten}), pairs({0x62, 0x63, 0x64, 0x65, 0x66, 0x67}), 6},
    };
}

class FrameReceiverTest : public ::testing::Test {
protected:
    void SetUp() override { receiver.Data().SetNotifyWnd(notify.handle()); }

    void feed(const Bytes &bytes)
    {
        for (std::uint8_t b : bytes)
            receiver.OnByte(b);
        drain();
    }
    // Earlier records are cleared, so the result holds only the codes of these n ticks.
    std::vector<platform::WParam> ticks(int n)
    {
        notify.clear();
        for (int i = 0; i < n; ++i)
            receiver.OnLinkTimer();
        drain();
        return notify.codes(WM_COMMINTERRUPT);
    }

    NotifyWindow notify;
    // false marks a line receiver; the file test passes true.
    QadFrameReceiver receiver{false, NoTimer};
};

} // namespace

TEST_F(FrameReceiverTest, FindsChecksAndFeedsFramesFromAnyStream)
{
    for (const StreamCase &c : streamCases()) {
        SCOPED_TRACE(c.name);
        // A fresh receiver for each case keeps one case's lock from carrying into the next, while
        // the shared window is cleared instead.
        QadFrameReceiver r(false, NoTimer);
        r.Data().SetNotifyWnd(notify.handle());
        notify.clear();
        for (std::uint8_t b : c.stream)
            r.OnByte(b);
        drain();
        EXPECT_EQ(r.Data().RawData(), text(c.payload));
        EXPECT_EQ(notify.count(WM_SYNCHQEN, QadFrameReceiver::SynchFrame), c.goodFrames);
        EXPECT_TRUE(r.IsSynchronised());
    }
}

TEST_F(FrameReceiverTest, LocksOnTheFirstHeaderAndUnlocksOnABadCheckByte)
{
    EXPECT_FALSE(receiver.IsSynchronised());
    // 0x10 is skipped, and CD F2 names fewer than three halves, so there is no lock yet.
    feed({0x10, 0xCD, 0xF2});
    EXPECT_FALSE(receiver.IsSynchronised()) << "two halves make no frame";
    feed({0xCD, 0xF3});
    EXPECT_TRUE(receiver.IsSynchronised());
    EXPECT_FALSE(receiver.WaitForCheckedFrame(0ms)) << "a header alone is no frame found";

    // These four bytes complete the six-byte frame with check byte 0, which fails: the lock is
    // lost and nothing reaches the data model.
    feed({0x01, 0x02, 0x03, 0x00});
    EXPECT_FALSE(receiver.IsSynchronised());
    EXPECT_FALSE(receiver.WaitForCheckedFrame(0ms));
    EXPECT_TRUE(receiver.Data().RawData().isEmpty());
    EXPECT_EQ(notify.count(WM_SYNCHQEN), 0u);

    feed(qadFrame(3, 0x31, 0x32));
    EXPECT_TRUE(receiver.WaitForCheckedFrame(0ms));
}

TEST_F(FrameReceiverTest, SilenceIsReportedEveryTickUntilTheLineCountsAsLost)
{
    // Of 33 ticks, 32 post a code: 31 report no data, and the last one reports the line lost,
    // after which the receiver is inactive.
    const std::vector<platform::WParam> silent = ticks(33);
    ASSERT_EQ(silent.size(), 32u);
    EXPECT_EQ(std::count(silent.begin(), silent.end(), QadFrameReceiver::CommNoData), 31);
    EXPECT_EQ(silent.back(), QadFrameReceiver::CommLineLost);
    EXPECT_FALSE(receiver.IsActive());
    EXPECT_EQ(receiver.GetSilentTicks(), 31);

    // One frame resets the silent count, and the first tick after it reports data once.
    feed(qadFrame(3, 1, 2));
    EXPECT_EQ(ticks(3), (std::vector<platform::WParam>{QadFrameReceiver::CommData}))
        << "data seen once, then an inactive receiver keeps quiet";
    EXPECT_EQ(receiver.GetSilentTicks(), 0);

    // Once reactivated, the receiver reports again, first no data, since nothing came after the
    // last tick.
    receiver.SetActive(true);
    EXPECT_EQ(ticks(1), (std::vector<platform::WParam>{QadFrameReceiver::CommNoData}));
    feed(qadFrame(3, 3, 4));
    EXPECT_EQ(ticks(1), (std::vector<platform::WParam>{QadFrameReceiver::CommData}));
}

TEST_F(FrameReceiverTest, AReceiverForAFileAlwaysSeesData)
{
    QadFrameReceiver offline(true, NoTimer);
    offline.Data().SetNotifyWnd(notify.handle());
    offline.SetActive(false);
    // 40 ticks are more than a line survives without data, yet each of them reports data.
    for (int i = 0; i < 40; ++i)
        offline.OnLinkTimer();
    drain();
    EXPECT_EQ(notify.codes(WM_COMMINTERRUPT), std::vector<platform::WParam>(40, QadFrameReceiver::CommData));
    EXPECT_EQ(offline.GetSilentTicks(), 0);
}

TEST_F(FrameReceiverTest, TheLinkWatchRunsOnItsOwnTimer)
{
    QadFrameReceiver watched(false, 5ms);
    watched.Data().SetNotifyWnd(notify.handle());
    // With a 5 ms period the receiver's own timer posts codes without any OnLinkTimer call; the
    // first says no data, because nothing was fed.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return notify.count(WM_COMMINTERRUPT) >= 3; }));
    EXPECT_EQ(notify.codes(WM_COMMINTERRUPT)[0], QadFrameReceiver::CommNoData);
}
