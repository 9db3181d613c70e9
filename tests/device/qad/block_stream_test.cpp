/*
 * Drives CBlockData with the two payload bytes of each frame and checks how it finds image starts,
 * pairs them by the length word into complete data sets, and reports them. The fixture wraps each
 * byte pair in a frame and sets that frame as the current one before handing the pair over. It
 * then lets posted messages reach a NotifyWindow, whose records the tests read back as block
 * texts, periodic data, synchronisation codes and unload answers. Unload requests, a broken block
 * and long stretches of noise are traced through the same path.
 */
#include "device/block_data.h"

#include "device/tag_file.h"
#include "tests/device/qad/qad_fixture.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <random>

using namespace qad_testing;

namespace {

// The message id that RequestUnload is given, so that its answers can be picked out of the
// window's records.
constexpr platform::MessageId UnloadMessage = 0x6D6;

// A unit that flashes fault 1, so that its state number has both its parts.
Bytes qadImage(std::string_view name)
{
    // The simulator's images begin with the start bytes 13 and 10; the garbage test below copies
    // this start, followed by a two-byte length word and block number 1.
    return sim::buildImage(sim::qen78ImageBlocks(name, 1), 13, 10);
}

// An image of exactly `size` bytes: the header and one block 1 that fills the rest.
Bytes sizedImage(std::size_t size)
{
    // Six bytes of every image come before the block's data, so sizedImage(40) holds 34 bytes of
    // 0x41; size must be at least 6.
    const Bytes data(size - 6, 0x41);
    const sim::ImageBlock block{1, data};
    return sim::buildImage(std::span(&block, 1), 13, 10);
}

Bytes repeat(const Bytes &image, int times)
{
    Bytes out;
    for (int i = 0; i < times; ++i)
        out.insert(out.end(), image.begin(), image.end());
    return out;
}

class BlockStreamTest : public ::testing::Test {
protected:
    // Notifications are posted to this window and are only recorded once drain lets the event loop
    // run.
    void SetUp() override { data.SetNotifyWnd(notify.handle()); }

    // Feeds the stream two bytes a frame, each frame a 30-byte one whose byte 7 (the fast-data
    // position of the simulator's images, plus 2) is `programByte`; answers the data sets.
    // A byte left over from an odd stream goes first in the next one.
    int feed(const Bytes &stream, std::uint8_t programByte = 0x7B)
    {
        Bytes filler(25, 0);
        filler[5] = programByte;
        // Prepending leftOver keeps the byte pairs aligned across calls: a 7-byte stream sends
        // three pairs and holds its last byte for the next feed.
        Bytes bytes = concat({leftOver, stream});
        leftOver.clear();
        if (bytes.size() % 2)
            leftOver.push_back(bytes.back());
        int sets = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            lastFrame = qadFrame(15, bytes[i], bytes[i + 1], filler);
            // The current frame is set before the pair goes in, so a pair that completes a data
            // set makes this frame the set's fast-data packet, which the tests compare with
            // completing.
            data.SetCurrentFrame(text(lastFrame));
            if (data.AddStreamBytes(bytes[i], bytes[i + 1])) {
                ++sets;
                completing = lastFrame;
            }
        }
        // Messages posted while sets completed are only delivered here, after all the pairs.
        drain();
        return sets;
    }

    NotifyWindow notify;
    CBlockData data;
    Bytes lastFrame;
    Bytes completing; // the frame that completed the last data set
    Bytes leftOver;
};

} // namespace

TEST_F(BlockStreamTest, AStreamFromTheMiddleOfAnImageSynchronisesAtTheSecondStartAndDecodes)
{
    const Bytes image = qadImage("Qad SIM");
    const Bytes tail(image.begin() + 17, image.end());
    // The tail holds no start, so the first start seen is that of the whole image; a set needs a
    // second start at the distance its length word gives.
    EXPECT_EQ(feed(concat({tail, image})), 0) << "the first start is only recorded";
    EXPECT_FALSE(data.IsStreamSynchronised());
    EXPECT_EQ(notify.codes(WM_SYNCHQEN), (std::vector<platform::WParam>{CBlockData::SynchImageStart}));

    // Two more images bring two more starts, each completing the image before it, so the held
    // image and the first copy give two sets.
    EXPECT_EQ(feed(repeat(image, 2)), 2);
    EXPECT_TRUE(data.IsStreamSynchronised());
    EXPECT_EQ(data.SlowData(), text(image));
    EXPECT_EQ(data.Blocks().b01.sName, CStringB("Qad SIM"));
    EXPECT_EQ(notify.count(WM_SYNCHQEN, CBlockData::SynchImageComplete), 2u);

    // Each set posts its slow text and then its fast text, so two sets give four block texts, the
    // last carrying the second set's completing frame.
    const auto texts = notify.of(WM_BLOCKTEXT);
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[0].wParam, CBlockData::BlockTextSlow);
    EXPECT_EQ(texts[0].text, text(image));
    EXPECT_EQ(texts[1].wParam, CBlockData::BlockTextFast);
    EXPECT_EQ(texts[3].text, text(completing)) << "the frame that completed the set";
    EXPECT_EQ(data.FastDataPacket(), text(completing));

    // Program byte 0x7B; block 24's blinking information 1 x 100 + block 18's write position 2.
    const auto periodic = notify.of(WM_PERIODICDATA);
    ASSERT_EQ(periodic.size(), 2u);
    EXPECT_EQ(periodic[0].wParam, 0x7Bu);
    EXPECT_EQ(periodic[0].lParam, 102);
    CParamInfoValue name;
    // Parameter 101 answers with the same name as block 1's sName.
    ASSERT_TRUE(data.GetParam(101, &name, 0));
    EXPECT_EQ(name.data.sValue, CStringB("Qad SIM"));
}

TEST_F(BlockStreamTest, AnImageEndsExactlyWhereItsLengthWordSaysOrTheTextIsDropped)
{
    const Bytes forty = sizedImage(40);
    ASSERT_EQ(forty.size(), 40u);
    // Starts at 0, 40 and 80 give two sets; the third image has no successor yet and stays as raw
    // text.
    ASSERT_EQ(feed(repeat(forty, 3)), 2);
    ASSERT_TRUE(data.IsStreamSynchronised());
    EXPECT_EQ(data.RawData(), text(forty)) << "the start that completed an image begins the next";

    // Ten spaces and the next image's first six bytes put a start 50 bytes after the held one,
    // which disagrees with its length word of 40.
    EXPECT_EQ(feed(concat({Bytes(10, 0x20), Bytes(forty.begin(), forty.begin() + 6)})), 0);
    EXPECT_FALSE(data.IsStreamSynchronised()) << "a start at 50 behind a length word of 40";
    EXPECT_TRUE(data.RawData().isEmpty()) << "the new start goes with the rest";

    // The dropped start no longer counts, so only the starts of the two following images pair up,
    // giving one set.
    EXPECT_EQ(feed(concat({Bytes(forty.begin() + 6, forty.end()), repeat(forty, 2)})), 1)
        << "two starts at the right distance synchronise again";
}

TEST_F(BlockStreamTest, AnImageThatDoesNotDecodeIsNoDataSetAndTheStreamGoesOn)
{
    Bytes broken = sizedImage(40);
    broken[5] = 60; // block 1 claims to run past the end of its image
    const Bytes good = sizedImage(40);
    // Starts every 40 bytes give three candidate images; the broken second one fails to decode and
    // is no set, while the third, completed by the fourth's start, is one.
    EXPECT_EQ(feed(concat({good, broken, good, good})), 2);
    EXPECT_EQ(data.SlowData(), text(good));
}

TEST_F(BlockStreamTest, AnUnloadWritesTheSecondCompleteImageAfterTheRequest)
{
    QTemporaryDir dir;
    const CStringB file = QFile::encodeName(dir.filePath(QStringLiteral("unit.unl")));
    const Bytes first = qadImage("Qad first");
    const Bytes second = qadImage("Qad second");
    // Two copies leave the second copy held, so the first feed of second completes it and the next
    // feed completes second itself.
    ASSERT_EQ(feed(repeat(first, 2)), 1);

    ASSERT_TRUE(data.RequestUnload(file, notify.handle(), UnloadMessage));
    EXPECT_FALSE(data.RequestUnload(file, notify.handle(), UnloadMessage)) << "one at a time";
    ASSERT_EQ(feed(second), 1);
    auto unload = notify.of(UnloadMessage);
    ASSERT_EQ(unload.size(), 1u);
    // The first complete image after the request is not written: its answer carries lParam 0.
    EXPECT_EQ(unload[0].wParam, 0u);
    EXPECT_EQ(unload[0].lParam, 0);

    ASSERT_EQ(feed(second), 1);
    unload = notify.of(UnloadMessage);
    ASSERT_EQ(unload.size(), 2u);
    EXPECT_EQ(unload[1].wParam, 0u);
    // The second complete image is the one written, with lParam 1, and its slow text is second's.
    EXPECT_EQ(unload[1].lParam, 1);

    CTagFile tags;
    ASSERT_TRUE(tags.Load(dir.filePath(QStringLiteral("unit.unl"))));
    CStringB slow;
    CStringB fast;
    ASSERT_TRUE(tags.GetValue("<SlowData>", slow));
    ASSERT_TRUE(tags.GetValue("<FastData>", fast));
    EXPECT_EQ(slow, text(second));
    EXPECT_EQ(fast, text(completing));
    EXPECT_TRUE(data.RequestUnload(file, notify.handle(), UnloadMessage)) << "free again";
}

TEST_F(BlockStreamTest, AnUnloadThatCannotBeWrittenIsReportedAsFailed)
{
    const Bytes image = qadImage("Qad SIM");
    ASSERT_EQ(feed(repeat(image, 2)), 1);
    // A folder that does not exist makes the write fail.
    ASSERT_TRUE(data.RequestUnload("/nonexistent/folder/unit.unl", notify.handle(), UnloadMessage));
    ASSERT_EQ(feed(repeat(image, 2)), 2);
    const auto unload = notify.of(UnloadMessage);
    ASSERT_EQ(unload.size(), 2u);
    EXPECT_EQ(unload[1].wParam, CBlockData::UnloadFailed);
    EXPECT_EQ(unload[1].lParam, 1);
}

TEST_F(BlockStreamTest, GarbageFullOfFalseStartsKeepsTextAndCandidatesBounded)
{
    // A fixed seed makes the garbage the same on every run.
    std::mt19937 random(7);
    Bytes garbage;
    while (garbage.size() < 400000) {
        // A start pattern with a random length word, then a few random bytes.
        const std::uint16_t length = static_cast<std::uint16_t>(random());
        // Each false start copies an image start, with a random length word that may point up to
        // 65535 bytes ahead.
        garbage.insert(garbage.end(), {13, 10, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8), 1});
        for (int i = static_cast<int>(random() % 7); i > 0; --i)
            garbage.push_back(static_cast<std::uint8_t>(random()));
    }
    std::size_t largest = 0;
    std::size_t mostCandidates = 0;
    for (std::size_t i = 0; i + 1 < garbage.size(); i += 2) {
        // Pairs go in directly, with no frame and no drain, so the sizes are sampled after every
        // pair.
        data.AddStreamBytes(garbage[i], garbage[i + 1]);
        largest = std::max(largest, static_cast<std::size_t>(data.RawData().size()));
        mostCandidates = std::max(mostCandidates, data.StartCandidates());
    }
    notify.clear();
    drain();
    // The raw text stays within a 16-bit length word's reach plus a fixed margin, however many
    // false starts are pending.
    EXPECT_LE(largest, 0x10000u + 4096u + 8u);
    EXPECT_LE(mostCandidates, CBlockData::MaxStartCandidates);

    // Synchronised, an image whose successor never starts is dropped once no image could
    // follow it any more.
    const Bytes image = qadImage("Qad SIM");
    // Clearing the raw text lets the real images start from nothing after the garbage.
    data.ClearRawData();
    ASSERT_EQ(feed(repeat(image, 2)), 1);
    // 65535 spaces after the held image's start are still within reach of a 16-bit length word, so
    // its successor could yet start.
    feed(Bytes(0xFFFF, 0x20));
    EXPECT_TRUE(data.IsStreamSynchronised()) << "a successor may still start";
    feed(Bytes(16, 0x20));
    EXPECT_FALSE(data.IsStreamSynchronised());
    EXPECT_LT(data.RawData().size(), 16) << "only what came after the drop";
}
