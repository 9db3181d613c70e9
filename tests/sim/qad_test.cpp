#include "tests/sim/checksum.h"
#include "tests/sim/raw_port.h"
#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include "tests/common/wait.h"

#include <gtest/gtest.h>

#include <memory>

using namespace sim;
using namespace std::chrono_literals;

namespace {

struct QadFrames {
    std::vector<Bytes> frames;
    Bytes payload; // the pairs of every frame, in order
};

// Cuts a raw capture into frames of the given size, starting at the first header.
QadFrames cut(const Bytes &raw, std::size_t size)
{
    QadFrames out;
    std::size_t at = 0;
    while (at + 1 < raw.size() && !(raw[at] == 0xCD && raw[at + 1] == 0xF0 + size / 2))
        ++at;
    for (; at + size <= raw.size(); at += size) {
        Bytes frame(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + size));
        out.payload.push_back(frame[size - 3]);
        out.payload.push_back(frame[size - 2]);
        out.frames.push_back(std::move(frame));
    }
    return out;
}

bool checksumOk(const Bytes &frame)
{
    return qadChecksum(std::span(frame).first(frame.size() - 1)) == frame.back();
}

class QadTest : public ::testing::Test {
protected:
    // Faults go in before the stream starts, so that they count frames from the first one.
    void start(UnitModel unit, std::vector<Fault> faults = {})
    {
        image = unit.qad.image;
        simulator = std::make_unique<Simulator>(std::move(unit));
        for (Fault &f : faults)
            simulator->addFault(std::move(f));
        ASSERT_TRUE(simulator->start());
        ASSERT_TRUE(port.open(simulator->portPath()));
    }

    Bytes image;
    std::unique_ptr<Simulator> simulator;
    RawPort port;
};

} // namespace

TEST_F(QadTest, TheImageLooksLikeAStreamedImage)
{
    const Bytes qad = qadUnit().qad.image;
    ASSERT_GT(qad.size(), 6u);
    EXPECT_EQ(qad[0], 13);
    EXPECT_EQ(qad[1], 10);
    EXPECT_EQ(qad[2] | qad[3] << 8, static_cast<int>(qad.size()));
    EXPECT_EQ(qad[4], 1) << "block 1 comes first";
}

TEST_F(QadTest, FramesCarryTheImageBackToBack)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit()));
    const Bytes raw = port.readAtLeast(image.size() * 8);
    const QadFrames q = cut(raw, 6);
    ASSERT_GT(q.frames.size(), image.size());
    for (const Bytes &f : q.frames) {
        EXPECT_EQ(f[0], 0xCD);
        EXPECT_EQ(f[1], 0xF3);
        EXPECT_TRUE(checksumOk(f)) << hex(f);
    }
    // Two whole images in a row: the first stands at 0, since the stream starts with one.
    ASSERT_GE(q.payload.size(), 2 * image.size());
    EXPECT_EQ(Bytes(q.payload.begin(), q.payload.begin() + static_cast<long>(image.size())), image);
    EXPECT_EQ(Bytes(q.payload.begin() + static_cast<long>(image.size()),
                    q.payload.begin() + static_cast<long>(2 * image.size())),
              image);
}

TEST_F(QadTest, TheFrameLengthIsPartOfTheModel)
{
    UnitModel unit = qadUnit();
    unit.qad.frameHalf = 5;
    unit.qad.filler = {0xAA, 0xBB};
    ASSERT_NO_FATAL_FAILURE(start(unit));
    const QadFrames q = cut(port.readAtLeast(200), 10);
    ASSERT_FALSE(q.frames.empty());
    EXPECT_EQ(q.frames[0][1], 0xF5);
    EXPECT_EQ(q.frames[0][2], 0xAA);
    EXPECT_EQ(q.frames[0][3], 0xBB);
    EXPECT_EQ(q.frames[0][4], 0x00);
    EXPECT_TRUE(checksumOk(q.frames[0]));
}

TEST_F(QadTest, AChangedImageStartsAtTheNextImageBoundary)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit()));
    // The stream has begun with the old image before it changes.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return simulator->qadFramesSent() > 0; }));
    const Bytes other = buildImage(qen78ImageBlocks("Qen8 other"), 13, 10);
    simulator->withUnit([&](UnitModel &u) { u.qad.image = other; });
    // However far the stream ran ahead meanwhile, the new image is whole after the frames sent
    // so far, the rest of the old image and its own frames.
    const std::size_t frames = simulator->qadFramesSent() + (image.size() + other.size()) / 2 + 4;
    const QadFrames q = cut(port.readAtLeast(6 * frames, 60s), 6);
    const Bytes &s = q.payload;
    const auto found = std::search(s.begin(), s.end(), other.begin(), other.end());
    ASSERT_NE(found, s.end());
    const std::size_t at = static_cast<std::size_t>(found - s.begin());
    EXPECT_GE(at, image.size());
    EXPECT_EQ(at % image.size(), 0u) << "only whole images of the old kind before it";
}

TEST_F(QadTest, ABadChecksumShowsInOneFrame)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit(), {namedFault("bad-checksum")->after(3)}));
    const QadFrames q = cut(port.readAtLeast(6 * 40), 6);
    ASSERT_GE(q.frames.size(), 10u);
    std::vector<bool> ok;
    for (const Bytes &f : q.frames)
        ok.push_back(checksumOk(f));
    EXPECT_FALSE(ok[3]);
    EXPECT_EQ(std::count(ok.begin(), ok.end(), false), 1);
}

TEST_F(QadTest, ALostFrameTakesItsPairOutOfTheStream)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit(), {namedFault("silence")->after(2)}));
    const QadFrames q = cut(port.readAtLeast(6 * 20), 6);
    ASSERT_GE(q.payload.size(), 10u);
    EXPECT_EQ(Bytes(q.payload.begin(), q.payload.begin() + 4), Bytes(image.begin(), image.begin() + 4));
    EXPECT_EQ(Bytes(q.payload.begin() + 4, q.payload.begin() + 8), Bytes(image.begin() + 6, image.begin() + 10));
}

TEST_F(QadTest, ALineSilentForGoodStaysQuietAndSpeaksAgainWhenTheFaultGoes)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit(), {namedFault("silence")->always()}));
    ASSERT_TRUE(simulator->waitForExchanges(3, 10s)) << "the lost frames are in the transcript";
    EXPECT_TRUE(port.quietFor(200ms));
    EXPECT_EQ(simulator->qadFramesSent(), 0u);

    simulator->clearFaults();
    const QadFrames q = cut(port.readAtLeast(6 * 10), 6);
    ASSERT_GE(q.frames.size(), 5u);
    for (const Bytes &f : q.frames)
        EXPECT_TRUE(checksumOk(f)) << hex(f);
}

TEST_F(QadTest, TheStreamPausesAndGoesOn)
{
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_NO_FATAL_FAILURE(start(qadUnit(), {namedFault("late-reply")->after(20).lasting(1000ms)}));
    // What arrived within the pause counted from before the start can only be the first 20
    // frames, however late this test gets to read it.
    std::size_t early = 0;
    Bytes raw;
    while (raw.size() < 6 * 21 && std::chrono::steady_clock::now() - begun < 30s) {
        const Bytes more = port.readSome(100ms);
        if (std::chrono::steady_clock::now() - begun < 1000ms)
            early += more.size();
        raw.insert(raw.end(), more.begin(), more.end());
    }
    EXPECT_LE(early, 6u * 20);
    ASSERT_GE(raw.size(), 6u * 21) << "the stream goes on";
    const QadFrames q = cut(raw, 6);
    ASSERT_GE(q.payload.size(), 42u);
    EXPECT_EQ(Bytes(q.payload.begin(), q.payload.begin() + 42), Bytes(image.begin(), image.begin() + 42))
        << "no frame lost to the pause";
}

TEST_F(QadTest, TheLineVanishesAndReturns)
{
    ASSERT_NO_FATAL_FAILURE(start(qadUnit()));
    // Only once the port is open here: a port that vanished first could not be opened at all.
    simulator->addFault(namedFault("port-vanish")->after(5).lasting(300ms));
    // Reading keeps the stream going until the fault's frame; a vanished port fails for good.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!port.failed() && std::chrono::steady_clock::now() < deadline)
        port.readSome(100ms);
    EXPECT_TRUE(port.failed());
    ASSERT_TRUE(simulator->waitForPort(true));
    RawPort again;
    ASSERT_TRUE(again.open(simulator->portPath()));
    EXPECT_FALSE(again.readSome().empty());
}
