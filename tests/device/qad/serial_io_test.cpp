/*
 * Tests CSerialIO, which opens a port through the injected `openPort` opener, configures the line
 * and posts frame, block, line and modem events to a notify window. The fixture's opener counts
 * its calls and can refuse a chosen number of them with an error text. Otherwise it hands out a
 * FakePort, or one whose configure fails, and keeps a pointer to it in `fake`. Through `fake` each
 * test queues bytes, adds line errors or drops the line. Each test calls Start, waits with
 * started() or ended() while events are processed, then checks the posted messages and ExitCode.
 */
#include "device/qad/serial_io.h"

#include "tests/common/wait.h"
#include "tests/device/qad/qad_fixture.h"
#include "tests/link/fake_port.h"
#include "tests/sim/memory_layout.h"
#include "tests/sim/unit_fixtures.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>

using namespace qad_testing;
using namespace std::chrono_literals;
using link_testing::FakePort;
using testing_support::processEventsUntil;

namespace {

// Opening succeeds but line setup fails, so the reader ends after a good open.
class RefusingSetupPort : public FakePort {
public:
    bool configure(const platform::LineSettings &) override { return false; }
};

class SerialIOTest : public ::testing::Test {
protected:
    CSerialIO::Options options()
    {
        CSerialIO::Options o;
        // `attempts`, `refusals` and `fake` are atomics so the test thread can read them while the
        // reader uses them.
        o.openPort = [this](int port, QString &error) -> std::unique_ptr<platform::Port> {
            ++attempts;
            // Each refusal uses up one from `refusals`. With refusals = 2, the first two calls
            // return nullptr and the third opens, so attempts reaches 3.
            if (refusals > 0) {
                --refusals;
                error = QStringLiteral("COM%1 is in use.").arg(port);
                return nullptr;
            }
            std::unique_ptr<FakePort> p = refuseSetup ? std::make_unique<RefusingSetupPort>() : std::make_unique<FakePort>();
            // Kept before ownership passes to CSerialIO, so `fake` is a non-owning pointer to the
            // port in use.
            fake = p.get();
            return p;
        };
        o.linkPeriod = std::chrono::hours(1);
        o.eventSlice = 5ms;
        return o;
    }

    // Both return processEventsUntil's result, which the tests assert. started() also needs the
    // opener to have produced a port, so `fake` is usable after it.
    bool started() { return processEventsUntil([&] { return fake && io->IsRunning(); }); }
    bool ended() { return processEventsUntil([&] { return io->ExitCode() != CSerialIO::ExitRunning; }); }

    std::atomic<int> attempts{0};
    std::atomic<int> refusals{0};
    bool refuseSetup = false;
    std::atomic<FakePort *> fake{nullptr};
    NotifyWindow notify;
    // Declared last because options() captures `this`, and the opener touches the counters and
    // `fake`, which must be built first.
    std::unique_ptr<CSerialIO> io = std::make_unique<CSerialIO>(false, options());
};

// Frames of two whole images and the start of a third, in chunks cut at random places.
std::vector<Bytes> choppedStream(const Bytes &image, unsigned seed)
{
    // framesOf yields one frame per two bytes, which is why the test checks for an even image
    // size. The trailing six bytes start a third image that never completes.
    const Bytes stream = concat({{0x13, 0xCD, 0x00}, framesOf(concat({image, image, Bytes(image.begin(), image.begin() + 6)}))});
    std::mt19937 random(seed);
    std::vector<Bytes> chunks;
    for (std::size_t at = 0; at < stream.size();) {
        // Chunks are 1 to 17 bytes, clipped to what is left. The seed makes the cut points repeat
        // from run to run.
        const std::size_t n = std::min<std::size_t>(1 + random() % 17, stream.size() - at);
        chunks.emplace_back(stream.begin() + static_cast<long>(at), stream.begin() + static_cast<long>(at + n));
        at += n;
    }
    return chunks;
}

} // namespace

TEST_F(SerialIOTest, ReadsTheLineAt9600OddParityAndAssemblesDataSetsFromChunksCutAnywhere)
{
    const Bytes image = sim::buildImage(sim::qen78ImageBlocks("Qad chopped"), 13, 10);
    ASSERT_EQ(image.size() % 2, 0u) << "whole pairs keep the images aligned in this stream";
    ASSERT_TRUE(io->Start(7, notify.handle()));
    ASSERT_TRUE(started());
    // Exactly one configure call reaches the port: 9600 baud, 8 data bits, odd parity, with the
    // fourth setting false.
    EXPECT_EQ(fake.load()->configured(), (std::vector<platform::LineSettings>{{9600, 8, platform::Parity::Odd, false}}));

    for (Bytes &chunk : choppedStream(image, 3))
        fake.load()->queue(std::move(chunk));
    // One frame per byte pair. A 100-byte image gives (200 + 6) / 2 = 103 frames.
    const std::size_t frames = (2 * image.size() + 6) / 2;
    ASSERT_TRUE(processEventsUntil([&] { return notify.count(WM_SYNCHQEN, QadFrameReceiver::SynchFrame) == frames; }));
    EXPECT_EQ(notify.count(WM_DATAREADY), 1u);
    ASSERT_EQ(notify.count(WM_BLOCKTEXT), 4u);
    EXPECT_EQ(notify.of(WM_BLOCKTEXT)[2].text, text(image));
    // One periodic-data post for each of the two whole images; the partial third image posts none.
    EXPECT_EQ(notify.count(WM_PERIODICDATA), 2u);

    EXPECT_TRUE(io->Stop());
    EXPECT_EQ(io->ExitCode(), CSerialIO::ExitStopped);
    drain();
    // Draining after Stop shows the single data-ready post is not repeated.
    EXPECT_EQ(notify.count(WM_DATAREADY), 1u) << "once";
}

TEST_F(SerialIOTest, LineAndModemEventsArePostedLineErrorsOnlyOnceFramesAreFound)
{
    ASSERT_TRUE(io->Start(1, notify.handle()));
    ASSERT_TRUE(started());
    fake.load()->addLineErrors({.parity = 1});
    fake.load()->addModemEvents({.cts = 1, .dsr = 1, .dcd = 1, .ring = 1});
    // Four posts: the parity error and the four modem lines add up to four, checked in the order
    // they were posted.
    ASSERT_TRUE(processEventsUntil([&] { return notify.count(WM_COMMINTERRUPT) == 4; }));
    EXPECT_EQ(notify.codes(WM_COMMINTERRUPT), (std::vector<platform::WParam>{2, 3, 8, 7}));
    EXPECT_FALSE(io->Receiver().HasLineError()) << "no frames yet: a parity error only costs a byte";

    notify.clear();
    // These two bytes are enough for the receiver to report itself synchronised.
    fake.load()->queue({0xCD, 0xF3});
    ASSERT_TRUE(processEventsUntil([&] { return io->Receiver().IsSynchronised(); }));
    fake.load()->addLineErrors({.framing = 1, .breaks = 1});
    ASSERT_TRUE(processEventsUntil([&] { return notify.count(WM_COMMINTERRUPT) == 2; }));
    EXPECT_EQ(notify.codes(WM_COMMINTERRUPT), (std::vector<platform::WParam>{1, 6}));
    EXPECT_TRUE(io->Receiver().HasLineError());

    io->Stop();
    EXPECT_FALSE(io->Receiver().IsSynchronised());
    // Stop clears both synchronisation and the line-error flag.
    EXPECT_FALSE(io->Receiver().HasLineError()) << "a stop starts the line afresh";
}

TEST_F(SerialIOTest, APortIsTriedFiveTimesInTheLifeOfTheLinkThenNoMore)
{
    refusals = 100;
    ASSERT_TRUE(io->Start(4, notify.handle()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(io->ExitCode(), CSerialIO::ExitFailed);
    // Every refusal is retried until MaxOpenAttempts is reached. Only a sequence-log entry is
    // posted.
    EXPECT_EQ(attempts, CSerialIO::MaxOpenAttempts);
    drain();
    EXPECT_EQ(notify.count(WM_COMMINTERRUPT), 0u) << "nothing is posted";
    ASSERT_EQ(notify.count(WM_SEQLOG), 1u);
    EXPECT_TRUE(notify.of(WM_SEQLOG)[0].text->contains("COM4 not opened: COM4 is in use."));

    refusals = 0;
    ASSERT_TRUE(io->Start(4, notify.handle()));
    ASSERT_TRUE(ended());
    // A second Start on the same object opens nothing, because the attempt count is kept for the
    // object's life.
    EXPECT_EQ(attempts, CSerialIO::MaxOpenAttempts) << "the count is the link's, not the start's";
    ASSERT_TRUE(processEventsUntil([&] { return notify.count(WM_SEQLOG) == 2; }));
    EXPECT_TRUE(notify.of(WM_SEQLOG)[1].text->contains("COM4 not opened: given up after 5 attempts"));

    // A new CSerialIO starts a new count, so two refusals still leave room for a third, successful
    // open.
    io = std::make_unique<CSerialIO>(false, options());
    attempts = 0;
    refusals = 2;
    ASSERT_TRUE(io->Start(4, notify.handle()));
    ASSERT_TRUE(started());
    EXPECT_EQ(attempts, 3);
}

TEST_F(SerialIOTest, ARefusedLineSettingOrALostLineEndsTheReader)
{
    refuseSetup = true;
    ASSERT_TRUE(io->Start(2, notify.handle()));
    ASSERT_TRUE(ended());
    EXPECT_EQ(io->ExitCode(), CSerialIO::ExitFailed);
    EXPECT_FALSE(io->IsRunning());

    refuseSetup = false;
    io = std::make_unique<CSerialIO>(false, options());
    ASSERT_TRUE(io->Start(2, notify.handle()));
    ASSERT_TRUE(started());
    fake.load()->queue(framesOf({1, 2, 3, 4}));
    ASSERT_TRUE(processEventsUntil([&] { return notify.count(WM_SYNCHQEN) == 2; }));
    // Losing the line ends the reader with ExitFailed, not ExitStopped.
    fake.load()->lose();
    ASSERT_TRUE(ended());
    EXPECT_EQ(io->ExitCode(), CSerialIO::ExitFailed);

    notify.clear();
    // Called by hand; each call posts one code, first the last data and then the lost line.
    io->Receiver().OnLinkTimer();
    io->Receiver().OnLinkTimer();
    drain();
    EXPECT_EQ(notify.codes(WM_COMMINTERRUPT), (std::vector<platform::WParam>{14, 13}))
        << "the last data, then the silence of a line that is gone";
}

TEST_F(SerialIOTest, StopReleasesAReaderThatIsBlockedSendingToThisThread)
{
    // No notify window: the only send is the fast data to a window whose thread (this one) is
    // not looking at its messages.
    ASSERT_TRUE(io->Start(1, platform::WindowHandle::None));
    ASSERT_TRUE(started());
    NotifyWindow fastData;
    // Fast data goes to a window owned by this thread, which does not pump messages while it waits
    // below.
    io->Receiver().SetFastData(fastData.handle(), 0x6CE);
    const Bytes image = sim::buildImage(sim::qen78ImageBlocks("Qad blocked"), 13, 10);
    // The data set completes with the last bytes: the reader has taken everything by then.
    fake.load()->queue(framesOf(concat({image, Bytes(image.begin(), image.begin() + 6)})));
    // This thread must not look at its messages meanwhile: it waits on the port alone, and a
    // reader that stalls fails the test instead of hanging it.
    const QDeadlineTimer deadline(std::chrono::seconds(10));
    // Sleeps instead of processing events, so a reader that sends to this thread stays blocked.
    // The deadline turns a stall into a failure.
    while (!fake.load()->drained() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(fake.load()->drained()) << "the reader took nothing";

    // Stop must release the blocked reader and still report ExitStopped.
    io->Stop();
    EXPECT_EQ(io->ExitCode(), CSerialIO::ExitStopped);
}
