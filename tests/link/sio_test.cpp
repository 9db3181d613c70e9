/*
 * Tests the serial link layer against a FakePort that each test injects through the options'
 * openPort callback. FakePortLinkTest builds a Protokol with a sleep-time file in a temporary
 * folder and an optional clock, then opens port 3 and configures it. Exchanges are then driven
 * through helpers such as runParameterRead and runExchange, and checked against the fake's writes,
 * purges, read sizes and the link's error bits. LinePauseTest replaces the clock with a manual one
 * so the line pause can be stepped through. Further tests cover thread-creation failure, teardown
 * during an exchange and the routing of link log entries into the program's log.
 */
#include "link/auftrag.h"
#include "link/error_bits.h"
#include "link/link_log.h"
#include "link/protokol.h"
#include "link/sleep_time.h"
#include "tests/link/exchange.h"
#include "tests/link/fake_port.h"
#include "tests/common/recording_log_host.h"
#include "tests/common/thread_creation.h"
#include "tests/common/wait.h"
#include "tests/link/reply_frames.h"

#include "foundation/log.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>

#include <poll.h>
#include <sys/eventfd.h>

using namespace hul;
using namespace link_testing;
using namespace std::chrono_literals;

namespace {

// Each instance gets its own directory, named after the process id and a process-wide counter, so
// parallel test processes and several folders in one test never share files. The destructor
// deletes the directory recursively.
class TempFolder {
public:
    TempFolder()
        : m_path(std::filesystem::temp_directory_path()
                 / ("link_test_" + std::to_string(::getpid()) + "_" + std::to_string(s_next++)))
    {
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    const std::filesystem::path &path() const { return m_path; }
    std::filesystem::path write(const std::string &name, const std::string &text) const
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement and the returned path can be read at once. Writing an existing name truncates
        // the file, which is how tests rewrite SleepTime.ini between steps.
        std::ofstream(m_path / name) << text;
        return m_path / name;
    }

private:
    // Because the counter is atomic and static, every instance in the process takes a distinct
    // suffix.
    static inline std::atomic<int> s_next{0};
    std::filesystem::path m_path;
};

// Log entries of the link while a test runs.
class LogCapture {
public:
    // The sink captures this, so the capture must outlive the link's logging; the destructor
    // clears the sink with an empty function for that reason.
    LogCapture()
    {
        // Entries are stored as "source: text" and appended under the mutex, so a check can read
        // them while the sink is still being called.
        setLinkLogSink([this](LogLevel, const std::string &source, const std::string &text) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(source + ": " + text);
        });
    }
    ~LogCapture() { setLinkLogSink({}); }
    // Returns a copy taken under the lock, so callers iterate without holding the mutex.
    std::vector<std::string> entries() const
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Matches a substring anywhere in any entry, not a whole entry.
    bool contains(const std::string &part) const
    {
        for (const auto &entry : entries()) {
            if (entry.find(part) != std::string::npos)
                return true;
        }
        return false;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

class FakePortLinkTest : public ::testing::Test {
protected:
    // A derived class's constructor runs before SetUp, so values it puts in sleepMs and clock are
    // already in place when the options are built.
    void SetUp() override
    {
        SIO::Options options;
        // Each call is counted in opens. Port 9 fails with an error text; any other port gets a
        // new FakePort whose raw pointer is kept in fake, while the link owns the port itself.
        options.openPort = [this](int port, std::string &error) -> std::unique_ptr<platform::Port> {
            ++opens;
            if (port == 9) {
                error = "COM9 is bound to no device";
                return nullptr;
            }
            auto made = std::make_unique<FakePort>();
            fake = made.get();
            return made;
        };
        // With sleepMs at 0 by default, the basic tests run without any pause between frames.
        options.sleepTimeFile = folder.write("SleepTime.ini", "[SleepTime]\nSleepTime=" + std::to_string(sleepMs) + "\n");
        options.clock = clock;
        link = std::make_unique<Protokol>(options);
        link->SetEvents(&transmitDone, &receiveDone);
        // A prompt answer must never pass for silence on a loaded machine; the silence tests
        // shorten the wait.
        link->SetResponseTimeout(5000);
        // After this single Configure, fake->configured() holds exactly one entry, which later
        // tests count on.
        ASSERT_TRUE(link->Open(3));
        ASSERT_TRUE(link->Configure(19200, 8, 'N', 1));
    }

    // Returns the Poll result that ends the exchange, for example PollReceived or PollGaveUp.
    int readParameter(std::uint8_t tag) { return runParameterRead(*link, tag, transmitDone, receiveDone); }

    // Sends a parameter read to a device that takes a minute to answer and waits until the
    // reception has begun.
    void startSlowExchange()
    {
        // The minute-long time-out keeps the reception open for as long as the test needs.
        link->SetResponseTimeout(60000);
        link->ClearFrame();
        ASSERT_EQ(link->AddJob(parameterReadJob(1)), 0);
        ASSERT_EQ(link->SendFrame(), 0);
        // PollWaiting means the frame has gone out and the link is waiting for the reply.
        ASSERT_TRUE(testing_support::processEventsUntil([&] { return link->Poll() == SIO::PollWaiting; }));
    }

    // The device answers every request with a parameter value for the request's tag.
    void answerEveryRequest(const Bytes &value = {0x12, 0x34})
    {
        // Index 5 of the request is the address and index 8 is the tag; in the worked frame 68 08
        // 08 68 4A 01 30 04 05 these are 0x01 and 0x05.
        fake->onWrite = [value](FakePort &port, const Bytes &request) {
            port.queue(longReply(0x08, request[5], parameterReply(request[8], value)));
        };
    }

    int sleepMs = 0;
    std::function<SIO::Clock::time_point()> clock;
    TempFolder folder;
    LogCapture log;
    // The events are declared before link and so are destroyed after it; the link's threads can
    // therefore still set them while the link shuts down.
    platform::Event transmitDone{platform::Event::Reset::Manual};
    platform::Event receiveDone{platform::Event::Reset::Manual};
    std::unique_ptr<Protokol> link;
    // This pointer is valid only while the link holds the port, and each successful open replaces
    // it.
    FakePort *fake = nullptr;
    int opens = 0;
};

// The line at the longest pause, on a clock of the test's own.
class LinePauseTest : public FakePortLinkTest {
protected:
    // The 2000 ms pause is the largest value that readSleepTime accepts before clamping.
    LinePauseTest()
    {
        sleepMs = 2000;
        // Time moves only when a test adds to elapsedMs, so each step of the pause is set exactly
        // rather than left to the real clock.
        clock = [this] { return origin + std::chrono::milliseconds(elapsedMs.load()); };
    }

    bool sendRead(std::uint8_t tag)
    {
        link->ClearFrame();
        return link->AddJob(parameterReadJob(tag)) == 0 && link->SendFrame() == 0;
    }
    // The deadline is real time. It bounds how long the test waits for the fake port to see the
    // given number of frames.
    bool written(std::size_t frames, std::chrono::milliseconds deadline)
    {
        return testing_support::processEventsUntil([&] { return fake->writes().size() >= frames; }, deadline);
    }

    // The origin is fixed when the test object is built, before the port is opened.
    const SIO::Clock::time_point origin = SIO::Clock::now();
    std::atomic<std::int64_t> elapsedMs{0};
};

} // namespace

// The pause keeps the line quiet before every transmission, counted from the line's last byte
// read or written: the time a reply takes to its caller and the next request to come is spent
// inside the pause, not added to it.
TEST_F(LinePauseTest, ThePauseRunsFromTheLinesLastByte)
{
    // Quiet since the port opened for a whole pause: the frame goes out at once.
    elapsedMs += 2000;
    // After the 2000 ms step, the time since the port opened already equals the pause.
    ASSERT_TRUE(sendRead(1));
    ASSERT_TRUE(written(1, 1000ms)) << "the frame waited for a pause the line had kept already";

    // The reply comes well after the request; its last byte starts the next pause.
    elapsedMs += 1500;
    // The reply arrives at 3500 ms on the test clock, and its last byte starts the next pause.
    fake->queue(longReply(0x08, 1, parameterReply(1, {0x12, 0x34})));
    ASSERT_EQ(runExchange(*link, transmitDone, receiveDone), SIO::PollReceived);

    // A pause after the request but not yet after the reply: the next frame waits.
    elapsedMs += 1000;
    // At 4500 ms only 1000 ms have passed since the reply, less than the 2000 ms pause. The writes
    // are counted only after the purge count rises, so the count reflects the link having acted on
    // the new frame.
    const int purges = fake->purges;
    ASSERT_TRUE(sendRead(2));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return fake->purges > purges; }));
    EXPECT_EQ(fake->writes().size(), 1u) << "sent before the line had been quiet for the pause";
}

// The cases show that section and key names ignore case, CRLF line ends and spaces around '=' are
// accepted, and a missing section or key gives 150. An empty, non-numeric or negative value gives
// 0, values above 2000 are clamped to 2000, and digits followed by other characters keep their
// number ("120ms" reads as 120).
TEST(SleepTimeTest, ReadFromItsFileWithDefaultAndLimits)
{
    TempFolder folder;
    LogCapture log;
    struct Case {
        const char *text;
        int expected;
    };
    const Case cases[] = {
        {"[SleepTime]\nSleepTime=300\n", 300},
        {"[SleepTime]\r\nSleepTime = 42\r\n", 42},
        {"; comment\n[sleeptime]\nSLEEPTIME=75\n", 75},
        {"[Other]\nSleepTime=300\n", 150},
        {"[SleepTime]\nPause=300\n", 150},
        {"[SleepTime]\nSleepTime=\n", 0},
        {"[SleepTime]\nSleepTime=abc\n", 0},
        {"[SleepTime]\nSleepTime=-5\n", 0},
        {"[SleepTime]\nSleepTime=2000\n", 2000},
        {"[SleepTime]\nSleepTime=5000\n", 2000},
        {"[SleepTime]\nSleepTime=120ms\n", 120},
    };
    // Every case overwrites the same file before it is read.
    for (const Case &c : cases)
        EXPECT_EQ(readSleepTime(folder.write("SleepTime.ini", c.text)), c.expected) << c.text;
    EXPECT_EQ(readSleepTime(folder.path() / "missing.ini"), 150);
    EXPECT_TRUE(log.contains("5000")) << "a clamped value is logged";
    EXPECT_EQ(defaultSleepTimeFile().filename(), "SleepTime.ini");
    // The default file sits beside the running executable, found through /proc/self/exe.
    EXPECT_EQ(defaultSleepTimeFile().parent_path(), std::filesystem::read_symlink("/proc/self/exe").parent_path());
}

TEST_F(FakePortLinkTest, ConfigureRefusesWhatThePortCannotBeAndReadsTheSleepTime)
{
    // The 0 comes from the file that SetUp wrote with sleepMs.
    EXPECT_EQ(link->GetSleepTime(), 0);
    EXPECT_FALSE(link->Configure(19200, 8, 'X', 1));
    EXPECT_FALSE(link->Configure(19201, 8, 'N', 1));
    // The only entry is SetUp's 19200 8N1 setting; the two refused calls never reached the port.
    ASSERT_EQ(fake->configured().size(), 1u) << "a refused setting does not touch the port";
    EXPECT_EQ(fake->configured()[0], (platform::LineSettings{19200, 8, platform::Parity::None, false}));

    // Configure reads the sleep-time file again on every call, so this new value takes effect on
    // the next call.
    folder.write("SleepTime.ini", "[SleepTime]\nSleepTime=25\n");
    // A lowercase 'e' maps to even parity, and 2 stop bits set the last LineSettings field to
    // true.
    EXPECT_TRUE(link->Configure(9600, 7, 'e', 2));
    EXPECT_EQ(fake->configured().back(), (platform::LineSettings{9600, 7, platform::Parity::Even, true}));
    EXPECT_EQ(link->GetSleepTime(), 25);

    std::filesystem::remove(folder.path() / "SleepTime.ini");
    EXPECT_TRUE(link->Configure(19200, 8, 'N', 1));
    EXPECT_EQ(link->GetSleepTime(), 150);
}

TEST_F(FakePortLinkTest, OpenTakesThePortOnceAndReportsFailures)
{
    // Opening an open link succeeds without calling openPort again and keeps port 3.
    EXPECT_TRUE(link->Open(3));
    EXPECT_TRUE(link->Open(5)) << "already open";
    EXPECT_EQ(opens, 1);
    EXPECT_EQ(link->GetPortNumber(), 3);
    EXPECT_EQ(link->GetPortName(), "COM3");

    EXPECT_TRUE(link->Close());
    EXPECT_FALSE(link->IsOpen());
    // "COM X" is the name reported while no port is open.
    EXPECT_EQ(link->GetPortName(), "COM X");
    EXPECT_FALSE(link->Open(-1));
    EXPECT_FALSE(link->Open(9));
    EXPECT_TRUE(log.contains("COM9 is bound to no device"));
    EXPECT_FALSE(link->IsOpen());
    // With no port open, a transmission fails at once with TransmitNoPort.
    EXPECT_EQ(link->Transmit(std::vector<std::uint8_t>{1, 2}), SIO::TransmitNoPort);
}

TEST_F(FakePortLinkTest, RequestOutReplyIn)
{
    answerEveryRequest();
    ASSERT_EQ(readParameter(5), SIO::PollReceived);
    ASSERT_EQ(fake->writes().size(), 1u);
    // The frame is 0x68, L twice, 0x68, control 0x4A, address 1, then the sub-telegram: code 0x30,
    // length 4, tag 5, number 0x0961 low byte first, index 0. It ends with checksum 0xFB13 low
    // byte first and 0x16.
    EXPECT_EQ(fake->writes()[0], (Bytes{0x68, 0x08, 0x08, 0x68, 0x4A, 0x01, 0x30, 0x04, 0x05, 0x61, 0x09, 0x00, 0x13,
                                       0xFB, 0x16}));
    EXPECT_EQ(link->GetErrors(), 0u);

    ReplySubTelegram reply;
    std::uint32_t error = 0;
    EXPECT_EQ(link->ParseReply(reply, error), ParseLast);
    EXPECT_EQ(reply.tag, 5);
    EXPECT_EQ(Bytes(reply.data.begin(), reply.data.begin() + reply.length), (Bytes{0x12, 0x34}));
    std::uint8_t address = 0, complement = 0;
    link->GetReplyAddress(address, complement);
    EXPECT_EQ(address, 1);
    // The complement byte is the bitwise inverse of the address: ~0x01 is 0xFE.
    EXPECT_EQ(complement, 0xFE);
    EXPECT_EQ(link->Poll(), SIO::PollIdle) << "nothing in progress";
}

// With a 40 ms time-out and no answer, the frame goes out three times before the link gives up
// with NoAnswer.
TEST_F(FakePortLinkTest, SilenceIsTransmittedThreeTimesThenGivenUp)
{
    link->SetResponseTimeout(40);
    ASSERT_EQ(readParameter(1), SIO::PollGaveUp);
    EXPECT_EQ(fake->writes().size(), 3u);
    EXPECT_EQ(link->GetErrors(), e1::NoAnswer);
}

TEST_F(FakePortLinkTest, ANewExchangeStartsWithoutTheBitsOfTheOneBefore)
{
    link->SetResponseTimeout(40);
    ASSERT_EQ(readParameter(1), SIO::PollGaveUp);
    ASSERT_EQ(link->GetErrors(), e1::NoAnswer);
    link->ClearFrame();
    ASSERT_EQ(link->AddJob(parameterReadJob(2)), 0);
    ASSERT_EQ(link->SendFrame(), 0);
    // SendFrame starts the new exchange with the error bits cleared.
    EXPECT_EQ(link->GetErrors(), 0u);
}

TEST_F(FakePortLinkTest, AnAnswerToTheResendCounts)
{
    link->SetResponseTimeout(200);
    int requests = 0;
    // The first request goes unanswered and the second is answered, so the exchange succeeds on
    // the repeat of the same frame.
    fake->onWrite = [&](FakePort &port, const Bytes &request) {
        if (++requests == 2)
            port.queue(longReply(0x08, 1, parameterReply(request[8], {7})));
    };
    EXPECT_EQ(readParameter(1), SIO::PollReceived);
    EXPECT_EQ(fake->writes().size(), 2u);
    EXPECT_EQ(fake->writes()[0], fake->writes()[1]) << "the same frame again";
}

TEST_F(FakePortLinkTest, ReplyInChunksAndAcrossTheRingEnd)
{
    // 100-byte replies in three chunks: the write index passes the ring's end on the way.
    const Bytes value(88, 0x5A);
    fake->onWrite = [&](FakePort &port, const Bytes &request) {
        const Bytes reply = longReply(0x08, 1, parameterReply(request[8], value));
        // The chunks are 7, 53 and 40 bytes long.
        port.queue(Bytes(reply.begin(), reply.begin() + 7));
        port.queue(Bytes(reply.begin() + 7, reply.begin() + 60));
        port.queue(Bytes(reply.begin() + 60, reply.end()));
    };
    // Over 25 exchanges of 100 bytes each, the write index passes the ring's end several times.
    for (int i = 0; i < 25; ++i) {
        ASSERT_EQ(readParameter(static_cast<std::uint8_t>(i)), SIO::PollReceived) << i;
        ReplySubTelegram reply;
        std::uint32_t error = 0;
        ASSERT_EQ(link->ParseReply(reply, error), ParseLast);
        EXPECT_EQ(reply.tag, i);
        EXPECT_EQ(Bytes(reply.data.begin(), reply.data.begin() + reply.length), value);
        EXPECT_EQ(error, 0u);
    }
    const auto sizes = fake->readSizes();
    // A read offered fewer than 53 bytes of room shows that a read was cut short at the ring's
    // end.
    EXPECT_TRUE(std::any_of(sizes.begin(), sizes.end(), [](std::size_t room) { return room < 53; }))
        << "one read stopped at the ring's end";
}

TEST_F(FakePortLinkTest, LineErrorsEndTheReceptionWithTheirBits)
{
    fake->onWrite = [](FakePort &port, const Bytes &) {
        // The reply is only two bytes long. The line errors alone end the reception, and their
        // bits are combined with OR.
        port.addLineErrors({.overrun = 1, .parity = 2});
        port.queue(Bytes{0x68, 0x05});
    };
    EXPECT_EQ(readParameter(1), SIO::PollReceived);
    EXPECT_EQ(link->GetErrors(), e1::Overrun | e1::Parity);
}

TEST_F(FakePortLinkTest, GarbageEndsTheReceptionWithAFramingError)
{
    // A first byte other than 0x68 cannot start a frame, which gives Framing.
    fake->onWrite = [](FakePort &port, const Bytes &) { port.queue(Bytes{0x00, 0x68}); };
    EXPECT_EQ(readParameter(1), SIO::PollReceived);
    EXPECT_EQ(link->GetErrors(), e1::Framing);
    ReplySubTelegram reply;
    std::uint32_t error = link->GetErrors();
    EXPECT_EQ(link->ParseReply(reply, error), ParseError);
}

TEST_F(FakePortLinkTest, AVanishedPortFailsEveryExchangeAtOnce)
{
    fake->onWrite = [](FakePort &port, const Bytes &) { port.lose(); };
    // Even with a 60 s time-out, the lost port ends the reception at once.
    link->SetResponseTimeout(60000);
    EXPECT_EQ(readParameter(1), SIO::PollReceived);
    EXPECT_EQ(link->GetErrors(), e1::PortIo);
    EXPECT_TRUE(link->IsPortLost());
    EXPECT_TRUE(log.contains("The port failed"));

    // The port stays lost, so the next frame fails to go out, the exchange ends as PollGaveUp and
    // the bit is again PortIo.
    EXPECT_EQ(readParameter(2), SIO::PollGaveUp) << "the frame cannot even go out";
    EXPECT_EQ(link->GetErrors(), e1::PortIo);
}

TEST_F(FakePortLinkTest, ANewTransmissionAbandonsTheExchangeInProgress)
{
    startSlowExchange();
    // While the reception runs, SendFrame does not return 0. The loop below retries until a frame
    // is accepted.
    EXPECT_EQ(link->SendFrame(), SIO::PollIdle);
    // The reception is ended, not left to run into its minute-long time-out.
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return link->SendFrame() == 0; }));
    fake->queue(longReply(0x08, 1, parameterReply(1, {1})));
    EXPECT_EQ(runExchange(*link, transmitDone, receiveDone), SIO::PollReceived);
}

TEST_F(FakePortLinkTest, CloseEndsAReceptionInProgress)
{
    startSlowExchange();
    // Closing the port ends the waiting reception with PortIo instead of letting it wait for the
    // time-out.
    link->Close();
    EXPECT_EQ(runExchange(*link, transmitDone, receiveDone), SIO::PollReceived);
    EXPECT_EQ(link->GetErrors(), e1::PortIo);
}

TEST(LinkThreadsTest, ALinkWithoutItsThreadsSaysSoAndRefusesThePort)
{
    LogCapture log;
    bool opened = false;
    Auftrag::Options options;
    options.port.openPort = [&](int, std::string &) -> std::unique_ptr<platform::Port> {
        opened = true;
        return std::make_unique<FakePort>();
    };
    std::unique_ptr<Auftrag> link;
    {
        // Thread creation is refused only inside this scope, which covers the constructor.
        testing_support::ThreadCreationRefused refused;
        link = std::make_unique<Auftrag>(options);
    }
    EXPECT_TRUE(log.contains("Thread Creation Failed"));
    EXPECT_TRUE(log.contains("Tx-Thread konnte nicht erzeugt werden"));
    EXPECT_FALSE(link->Open(3));
    // Open is refused before openPort is ever called.
    EXPECT_FALSE(opened);
}

TEST(LinkThreadsTest, ALinkDestroyedWithAnExchangeInFlightSetsNoEventOfItsOwnThatIsGone)
{
    TempFolder folder;
    FakePort *port = nullptr;
    Auftrag::Options options;
    // With sleep time 0 and a 60 s base time-out, the ping goes out at once and the reception is
    // still waiting when the link is destroyed.
    options.port.sleepTimeFile = folder.write("SleepTime.ini", "[SleepTime]\nSleepTime=0\n");
    options.port.openPort = [&](int, std::string &) -> std::unique_ptr<platform::Port> {
        auto made = std::make_unique<FakePort>();
        port = made.get();
        return made;
    };
    auto link = std::make_unique<Auftrag>(options);
    ASSERT_TRUE(link->Open(3));
    link->SetBaseTimeout(60000);
    std::uint32_t key = 0, keyInv = 0;
    AuftrDataStruct ping;
    ping.Set(1, jobflag::Read, 1);
    ping.key = &key;
    ping.keyInv = &keyInv;
    ASSERT_TRUE(link->SubmitPing(ping));
    ASSERT_TRUE(testing_support::processEventsUntil([&] { return !port->writes().empty() && port->reading(); }));

    // The descriptors of events that are gone go to new events: a set through a stale one shows.
    std::vector<int> fresh;
    // onInterrupted runs when teardown interrupts the fake's read. The 32 new eventfds reuse the
    // descriptors freed by destroyed events, so if a stale event is set afterwards, one of them
    // becomes readable.
    port->onInterrupted = [&] {
        for (int i = 0; i < 32; ++i)
            fresh.push_back(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    };
    link.reset();
    ASSERT_FALSE(fresh.empty()) << "the reception was under way";
    for (const int fd : fresh) {
        pollfd p{fd, POLLIN, 0};
        // A zero time-out polls without blocking; 0 ready descriptors means no stale set happened.
        EXPECT_EQ(::poll(&p, 1, 0), 0) << "an event that was gone was set through descriptor " << fd;
        ::close(fd);
    }
}

TEST(LinkLogTest, EntriesReachTheProgramsLogAtTheirLevel)
{
    testing_support::RecordingLogHost host;
    QTemporaryDir folder;
    CLog log;
    ASSERT_EQ(log.Init(folder.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
    // While this log is installed, linkLog entries go to it; it is removed before the file is
    // read.
    SetAppLog(&log);
    linkLog(LogLevel::Error, "LinkE", "failed");
    linkLog(LogLevel::Warning, "LinkW", "doubtful");
    linkLog(LogLevel::Info, "LinkI", "noted");
    linkLog(LogLevel::Detail, "LinkS", "traced");
    linkLog(LogLevel::Error, "LinkShown", "failed for all to see", true);
    SetAppLog(nullptr);

    QFile file(log.GetFilePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray lines = file.readAll();
    // Each level appears as its letter (E, W, I, S), followed by the source, "(0):" and the text.
    for (const char *expected : {" E  LinkE(0):failed", " W  LinkW(0):doubtful", " I  LinkI(0):noted",
                                 " S  LinkS(0):traced", " E  LinkShown(0):failed for all to see"})
        EXPECT_TRUE(lines.contains(expected)) << expected << " in\n" << lines.toStdString();
    // Only the entry logged with the final true argument shows a message box, and that box carries
    // the error icon.
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_EQ(host.boxes[0].style & MB_ICONMASK, MB_ICONERROR);
}
