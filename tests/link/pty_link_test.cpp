// The port, its threads and the frame layer over a real pseudo-terminal, with the test as the
// far end of the bus.
#include "link/error_bits.h"
#include "link/link_log.h"
#include "link/protokol.h"
#include "platform/serial_port.h"
#include "tests/common/pty_pair.h"
#include "tests/link/exchange.h"
#include "tests/link/pty_far_end.h"
#include "tests/link/reply_frames.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

using namespace hul;
using namespace link_testing;
using namespace std::chrono_literals;
using testing_support::PtyPair;

namespace {

// The fixture's Protokol talks to the slave side of a pseudo-terminal pair, and a PtyFarEnd thread
// reading the master plays the unit; each test installs its answer with answerWith before it sends
// anything.
class PtyLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Link log lines are dropped for the test's duration; TearDown puts back an empty sink.
        setLinkLogSink([](LogLevel, const std::string &, const std::string &) {});
        // The process id in the name keeps test processes running side by side from sharing one
        // sleep-time file, which is written with SleepTime=0.
        sleepFile = std::filesystem::temp_directory_path() / ("pty_link_test_" + std::to_string(::getpid()) + ".ini");
        std::ofstream(sleepFile) << "[SleepTime]\nSleepTime=0\n";

        SIO::Options options;
        // Each Open opens the pty's slave path as a serial port; on failure the system error text
        // goes back through error and the null port is returned.
        options.openPort = [this](int, std::string &error) -> std::unique_ptr<platform::Port> {
            std::error_code code;
            auto port = platform::SerialPort::open(pty.slavePath(), code);
            if (!port)
                error = code.message();
            return port;
        };
        options.sleepTimeFile = sleepFile;
        link = std::make_unique<Protokol>(options);
        link->SetEvents(&transmitDone, &receiveDone);
        // Ample for a reply in pieces on a loaded machine; the silence test sets its own.
        link->SetResponseTimeout(2000);
        ASSERT_TRUE(link->Open(1));
        ASSERT_TRUE(link->Configure(19200, 8, 'N', 1));
    }
    void TearDown() override
    {
        // The far end's thread is stopped and joined first, before the link and its port go away.
        farEnd.reset();
        link.reset();
        std::filesystem::remove(sleepFile);
        setLinkLogSink({});
    }

    // Starting the far end here, not in SetUp, lets each test pick its handler; its thread reads
    // the master from construction on.
    void answerWith(PtyFarEnd::Handler handler) { farEnd = std::make_unique<PtyFarEnd>(pty, std::move(handler)); }

    int readParameter(std::uint8_t tag) { return runParameterRead(*link, tag, transmitDone, receiveDone); }

    // Reads the last reply's single sub-telegram; error is seeded from the link, so any error bits
    // already set make the zero check fail.
    Bytes parsedValue()
    {
        ReplySubTelegram reply;
        std::uint32_t error = link->GetErrors();
        EXPECT_EQ(link->ParseReply(reply, error), ParseLast);
        EXPECT_EQ(error, 0u);
        return Bytes(reply.data.begin(), reply.data.begin() + reply.length);
    }

    PtyPair pty;
    std::filesystem::path sleepFile;
    platform::Event transmitDone{platform::Event::Reset::Manual};
    platform::Event receiveDone{platform::Event::Reset::Manual};
    std::unique_ptr<Protokol> link;
    std::unique_ptr<PtyFarEnd> farEnd;
};

} // namespace

TEST_F(PtyLinkTest, RequestOutReplyIn)
{
    // request[5] is the address byte of the request frame and request[8] its parameter tag, so the
    // reply echoes both.
    answerWith([](PtyPair &far, const Bytes &request) {
        far.write(longReply(0x08, request[5], parameterReply(request[8], {0x0D, 0x0A, 0x11, 0x13})));
    });
    ASSERT_EQ(readParameter(5), SIO::PollReceived);
    ASSERT_EQ(farEnd->requests().size(), 1u);
    // A long frame with L = 8, control 0x4A, address 1, the job bytes with tag 5 at index 8, then
    // checksum and the stop byte 0x16.
    EXPECT_EQ(farEnd->requests()[0], (Bytes{0x68, 0x08, 0x08, 0x68, 0x4A, 0x01, 0x30, 0x04, 0x05, 0x61, 0x09, 0x00,
                                             0x13, 0xFB, 0x16}));
    // These are the ASCII CR, LF, DC1 and DC3 codes; getting them back unchanged shows the slave
    // port passes bytes raw.
    EXPECT_EQ(parsedValue(), (Bytes{0x0D, 0x0A, 0x11, 0x13})) << "bytes a terminal would translate";

    // The same handler answers again, so this checks that the port stays usable after one
    // exchange.
    ASSERT_EQ(readParameter(6), SIO::PollReceived) << "the next exchange on the same port";
    EXPECT_EQ(parsedValue(), (Bytes{0x0D, 0x0A, 0x11, 0x13}));
}

TEST_F(PtyLinkTest, SilenceGetsThreeTransmissionsAndTheNoAnswerBit)
{
    // With 100 ms per try the three tries end well within the test.
    link->SetResponseTimeout(100);
    answerWith([](PtyPair &, const Bytes &) {});
    EXPECT_EQ(readParameter(1), SIO::PollGaveUp);
    EXPECT_EQ(farEnd->requests().size(), 3u);
    EXPECT_EQ(link->GetErrors(), e1::NoAnswer);
}

TEST_F(PtyLinkTest, ASplitReplyIsAssembled)
{
    answerWith([](PtyPair &far, const Bytes &request) {
        // The reply is 54 bytes: a 45-byte sub-telegram, L = 47, six header bytes and three
        // trailing ones; it goes out as 3, 20 and 31 bytes.
        const Bytes reply = longReply(0x08, 1, parameterReply(request[8], Bytes(40, 0x77)));
        // Pieces apart in time, as a slow adapter delivers them.
        far.write(std::span(reply).first(3));
        std::this_thread::sleep_for(5ms);
        far.write(std::span(reply).subspan(3, 20));
        std::this_thread::sleep_for(5ms);
        far.write(std::span(reply).subspan(23));
    });
    ASSERT_EQ(readParameter(2), SIO::PollReceived);
    EXPECT_EQ(parsedValue(), Bytes(40, 0x77));
}

TEST_F(PtyLinkTest, AVanishedPortEndsTheExchangeAtOnce)
{
    // With a minute's time-out only the vanished port can end the exchange in time.
    link->SetResponseTimeout(60000);
    // Closing the master on the first request leaves the slave without a far end.
    answerWith([](PtyPair &far, const Bytes &) { far.closeMaster(); });
    // The first exchange still reports PollReceived, with PortIo in the error bits and the port
    // marked lost.
    EXPECT_EQ(readParameter(1), SIO::PollReceived);
    EXPECT_EQ(link->GetErrors(), e1::PortIo);
    EXPECT_TRUE(link->IsPortLost());

    // Once the port is lost a further exchange gives up, yet Close still succeeds.
    EXPECT_EQ(readParameter(2), SIO::PollGaveUp);
    EXPECT_EQ(link->GetErrors(), e1::PortIo);
    EXPECT_TRUE(link->Close());
}
