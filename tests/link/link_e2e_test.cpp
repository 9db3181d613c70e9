// The whole link (broker window, job interface, queue, worker, port threads) against the
// simulator on a pseudo-terminal. Every test checks what went over the wire in the
// simulator's transcript, not only what the caller got.
#include "link/error_bits.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/ping_hul.h"
#include "link/zil_com.h"
#include "tests/common/wait.h"
#include "tests/link/serial_link.h"
#include "tests/link/window_doubles.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include "platform/serial_port.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

using namespace link_testing;
using namespace std::chrono_literals;
using testing_support::processEventsUntil;

namespace {

// Passed to ComInit as the port number. The link opens whatever path the simulator reports,
// through the lambda given to SerialLinkTo in SetUp.
constexpr int Port = 7;
// Passed unchanged as the last argument of every StartPeriodicPwd call in this file.
constexpr int LevelWord = 0x0202;

// Every fixture starts from these settings. FullQueueTest and PasswordFailureTest change single
// fields of a copy before the link is built from it.
hul::LinkSettings e2eSettings()
{
    return QuickLinkSettings();
}

// Builds one simulator with the qen78 unit model and a temporary folder for the link's files. It
// adds a frame double that records connection state, log lines and errors, the broker over a
// serial link to the simulator, and one caller double that receives answers.
class LinkEndToEndTest : public ::testing::Test {
protected:
    // Settings are held by value and only read in SetUp. A derived fixture can pass its own
    // through this constructor, or change fields before calling the base SetUp.
    explicit LinkEndToEndTest(hul::LinkSettings settings = e2eSettings()) : settings(settings) {}

    void SetUp() override
    {
        // The simulator must be running first. Its port path is given to the link as a lambda, so
        // the link asks the simulator for it when it needs it rather than taking a fixed value
        // now.
        ASSERT_TRUE(sim.start());
        // The link writes pc_log.txt into this folder, and errorLog and PasswordFailureTest::trace
        // read their files back from it.
        folder = dir.path().toStdString();
        broker = std::make_unique<CErrorHandler>(SerialLinkTo(folder, settings, [this] { return sim.portPath(); }),
                                                 settings);
        // A fatal failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(broker->ComInit(frame.handle(), Port));
        // The caller double keeps a reference to the broker, so it is created after it and must be
        // destroyed before it.
        caller = std::make_unique<CallerDouble>(*broker);
    }
    void TearDown() override
    {
        // Checked before anything is torn down, so both the frame's log and the error log file are
        // complete.
        EXPECT_FALSE(secretLeaked()) << "a password reached the log or the error log";
        // Order matters: the caller refers to the broker, and the broker's port threads talk to
        // the simulator's pseudo-terminal, so the simulator stops last.
        caller.reset();
        broker.reset();
        sim.stop();
    }

    // Copies the fixture's level-2 password into a zero-padded 9-byte buffer with its bitwise
    // complement; e.g. byte 0x41 gives 0xBE, and a padding 0x00 gives 0xFF. The length passed is
    // the password's own size, not 9. Tests that want quick repeats pass a 100 ms period instead
    // of the default 60000.
    void startPassword(platform::WindowHandle notify = platform::WindowHandle::None, int period = 60000)
    {
        const std::string password = sim::fixtureSecrets().passwords.at(2);
        std::uint8_t pwd[9] = {}, inv[9];
        std::copy(password.begin(), password.end(), pwd);
        for (int i = 0; i < 9; ++i)
            inv[i] = static_cast<std::uint8_t>(~pwd[i]);
        ASSERT_EQ(broker->StartPeriodicPwd(notify, period, pwd, inv, static_cast<int>(password.size()), LevelWord), 0);
    }
    void login()
    {
        // Starting the periodic password is the login: its first send carries the password to the
        // unit.
        startPassword();
        // Waits for both conditions in loggedIn, since IsConnected alone turns true while the
        // password is still only queued.
        ASSERT_TRUE(processEventsUntil([&] { return loggedIn(); }));
    }
    // The password's answer is in (being queued already counts as connected).
    bool loggedIn() const { return broker->IsConnected() && frame.logged("Connection ok."); }
    // Sends a serialised parameter read and returns the key the broker wrote back. The number goes
    // as BCD, e.g. 113 becomes 0x113, as FullQueueTest passes directly. The answer goes to who, or
    // to the fixture's caller, as CallerDouble::Reply. keyedRead below differs only in passing 1
    // where this passes 0.
    std::uint32_t read(int number, CallerDouble *who = nullptr)
    {
        std::uint32_t key = 0;
        // EXPECT rather than ASSERT, because an ASSERT cannot be used in a function returning a
        // value; a refused request still returns the key, which stays 0.
        EXPECT_EQ(broker->ReqData(RCV_PARA, &key, static_cast<int>(sim::toBcd(number)), 0,
                                  (who ? who : caller.get())->handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1),
                  0);
        return key;
    }
    // Writes one byte with its complement and bKey 0. It returns the broker's result, so each test
    // asserts on it where it matters.
    int write(int number, std::uint8_t value)
    {
        const std::uint8_t inv = static_cast<std::uint8_t>(~value);
        std::uint32_t key = 0;
        return broker->SendData(TRM_PARA, &value, &inv, 1, &key, 0, static_cast<int>(sim::toBcd(number)), 0,
                                caller->handle(), CallerDouble::Reply, 1, 0, 1, 0);
    }
    // The simulator's record of what reached the unit, one text line per request, e.g. "read
    // 113[0]".
    std::vector<std::string> wire() const { return sim.callLog(); }
    // Counts whole-line matches only; "read 113[0]" does not count "read 113[1]".
    std::size_t countOnWire(const std::string &text) const
    {
        const auto log = wire();
        return static_cast<std::size_t>(std::count(log.begin(), log.end(), text));
    }
    std::string errorLog() const
    {
        // If the link has not written the file yet, the stream fails to open and the result is
        // empty, so a missing log reads as no leak.
        std::ifstream in(folder / "pc_log.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // A password as text, or its bytes as the error words of a job whose data it is.
    bool secretLeaked() const
    {
        const std::string errors = errorLog();
        for (const auto &[level, password] : sim::fixtureSecrets().passwords) {
            std::vector<std::string> forms{password};
            for (std::size_t i = 0; i + 1 < password.size(); i += 2) {
                char word[8];
                std::snprintf(word, sizeof word, "0x%02X%02X", unsigned(std::uint8_t(password[i + 1])),
                              unsigned(std::uint8_t(password[i])));
                forms.push_back(word);
            }
            for (const std::string &form : forms)
                if (frame.logged(QByteArray::fromStdString(form)) || errors.find(form) != std::string::npos)
                    return true;
        }
        return false;
    }

    hul::LinkSettings settings;
    // Declared before dir, frame, broker and caller, so it is constructed first and destroyed
    // last; TearDown already stops it after the broker is gone.
    sim::Simulator sim{sim::qen78Unit()};
    // The folder is removed when the fixture is destroyed, after TearDown has read its log.
    QTemporaryDir dir;
    std::filesystem::path folder;
    FrameDouble frame;
    std::unique_ptr<CErrorHandler> broker;
    std::unique_ptr<CallerDouble> caller;
};

TEST_F(LinkEndToEndTest, ReadAndWriteAfterTheLogin)
{
    // One full path: login, then a read, then a write. The transcript must show exactly these
    // three requests and nothing more.
    login();
    read(113);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 1; }));
    const auto &answer = caller->answers[0];
    // 9 bytes: one leading byte that the next check skips, plus the 8 characters of "1234AbCd".
    ASSERT_EQ(answer.result, 9);
    EXPECT_EQ(std::string(answer.data.begin() + 1, answer.data.end()), "1234AbCd");
    EXPECT_TRUE(answer.complementsGood);

    ASSERT_EQ(write(281, 0x09), 0);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 2; }));
    // Checks the unit's memory, not only the answer, so a write that was acknowledged but not
    // applied fails here.
    EXPECT_EQ(sim.unit().value(281, 0), sim::Bytes{0x09});
    EXPECT_EQ(wire(), (std::vector<std::string>{"login L2 Er42bd", "read 113[0]", "write 281[0] 09"}));
    EXPECT_EQ(frame.lastConnState(), 1);
    // Every key handed out has been answered and released.
    EXPECT_TRUE(broker->PendingKeys().empty());
}

TEST_F(LinkEndToEndTest, PeriodicPasswordKeepsTheLoginAndNotifiesOnce)
{
    // Counts WM_NEXTSTEP messages posted to the notify window given to StartPeriodicPwd.
    class Notify : public platform::MessageWindow {
    public:
        int steps = 0;

    protected:
        platform::LResult windowProc(platform::Message &m) override
        {
            steps += m.id == WM_NEXTSTEP;
            return 0;
        }
    } notify;
    // A 100 ms period makes the password repeat quickly; the wait needs three logins on the wire.
    startPassword(notify.handle(), 100);
    ASSERT_TRUE(processEventsUntil([&] { return countOnWire("login L2 Er42bd") >= 3; }));
    // Only one step notification across all the repeats.
    EXPECT_EQ(notify.steps, 1);
    EXPECT_TRUE(broker->IsConnected());
    // Every send shows the indicator and takes it back when the answer is in.
    EXPECT_GE(std::count(frame.periodicPwd.begin(), frame.periodicPwd.end(), 3), 3);
    EXPECT_GE(std::count(frame.periodicPwd.begin(), frame.periodicPwd.end(), 1), 2);
}

TEST_F(LinkEndToEndTest, RefusedWriteReachesItsCallerWithTheUnitsErrorWords)
{
    // Without a login the unit refuses the write with its access-denied words.
    ASSERT_EQ(write(281, 0x01), 0);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 1; }));
    // Result -1 for the caller, and no abort: the refusal is an answer, not a broken link.
    EXPECT_EQ(caller->answers[0].result, -1);
    EXPECT_EQ(caller->aborts, 0);
    const CComError &e = broker->GetLastError();
    EXPECT_EQ(e.m_nE1, hul::e1::ReplyError);
    EXPECT_EQ(e.m_nE2, sim.unit().errors.accessDenied.e2);
    EXPECT_EQ(e.m_nE3, sim.unit().errors.accessDenied.e3);
    // The device's error answer is asked again twice before it is taken (a frame the link sent
    // again after a late reply is no new request).
    const auto once = sim.callLogOnce();
    // callLogOnce drops frames sent again after a late reply, so the 3 is the first request plus
    // two repeats after the error answer.
    EXPECT_EQ(std::count(once.begin(), once.end(), "write 281[0] 01"), 3);
    // Every call in the transcript was refused, none half-applied.
    for (const sim::Call &call : sim.calls())
        EXPECT_TRUE(call.failed());
    // Still the fixture's value 0x07: none of the three refused writes changed the unit.
    EXPECT_EQ(sim.unit().value(281, 0), sim::Bytes{0x07});
    EXPECT_NE(errorLog().find("Error1: 0x00400000 Error2: 0x0002"), std::string::npos);
}

TEST_F(LinkEndToEndTest, LostFirstAttemptIsAnsweredByTheResend)
{
    login();
    // Added after the login, so it hits the read and not the password.
    sim.addFault(*sim::namedFault("first-attempt-lost"));
    read(113);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 1; }));
    EXPECT_EQ(caller->answers[0].result, 9);
    const auto exchanges = sim.transcript();
    // Login, the unheard read, and its resend: three exchanges in all.
    ASSERT_EQ(exchanges.size(), 3u);
    EXPECT_EQ(exchanges[1].note, "not heard");
    // The resend is byte for byte the same frame, not a new request.
    EXPECT_EQ(exchanges[1].request, exchanges[2].request);
    EXPECT_FALSE(exchanges[2].reply.empty());
    EXPECT_FALSE(broker->HasLinkError());
}

TEST_F(LinkEndToEndTest, AParkedReadIsStartedByTheKeyedWriteAndReachesItsCallerUnderItsNumber)
{
    login();
    // Like read, but passes 1 where read passes 0. The second such read comes back with key 1
    // while the first is running.
    const auto keyedRead = [&](int number) {
        std::uint32_t key = 0;
        EXPECT_EQ(broker->ReqData(RCV_PARA, &key, static_cast<int>(sim::toBcd(number)), 0, caller->handle(),
                                  CallerDouble::Reply, 1, 0, 1, 0, 240, 1),
                  0);
        return key;
    };
    // As a sequence does: the keyed write follows inside the answer to the first read.
    std::uint32_t writeKey = 0;
    // Called by the caller double when an answer arrives. The guard makes only the first answer
    // send the keyed write, so the later answers to the write and to the parked read send nothing
    // more.
    caller->inside = [&](std::uint32_t) {
        if (writeKey != 0)
            return;
        const std::uint8_t value = 0x09, inv = static_cast<std::uint8_t>(~value);
        // bKey 1 here, unlike the fixture's write: this write ends the exchange the first read
        // started.
        EXPECT_EQ(broker->SendData(TRM_PARA, &value, &inv, 1, &writeKey, 1, static_cast<int>(sim::toBcd(281)), 0,
                                   caller->handle(), CallerDouble::Reply, 1, 0, 1, 0),
                  0);
    };
    const std::uint32_t first = keyedRead(113);
    EXPECT_EQ(keyedRead(101), 1u) << "the second serialised read waits behind the first";

    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 3; }));
    EXPECT_EQ(caller->aborts, 0);
    EXPECT_EQ(caller->answers[0].key, first);
    EXPECT_EQ(caller->answers[1].key, writeKey);
    // The parked read is answered under a key of its own, not the placeholder 1 it got at request
    // time, nor the first read's key.
    const auto &parked = caller->answers[2];
    EXPECT_NE(parked.key, 1u);
    EXPECT_NE(parked.key, first);
    EXPECT_GT(parked.result, 0);
    // The parked read went out only after the keyed write.
    EXPECT_EQ(wire(), (std::vector<std::string>{"login L2 Er42bd", "read 113[0]", "write 281[0] 09", "read 101[0]"}));
    EXPECT_TRUE(broker->PendingKeys().empty());
    EXPECT_TRUE(broker->IsComOpen());
}

// A serialised read parked behind another caller's keyed exchange: only the parked read is
// left while that exchange is between its value write and its keyed write.
class ParkedReadTest : public LinkEndToEndTest {
protected:
    // Same as the fixture's read with 1 in the seventh place, but for any caller.
    std::uint32_t keyedRead(CallerDouble &who, int number)
    {
        std::uint32_t key = 0;
        EXPECT_EQ(broker->ReqData(RCV_PARA, &key, static_cast<int>(sim::toBcd(number)), 0, who.handle(),
                                  CallerDouble::Reply, 1, 0, 1, 0, 240, 1),
                  0);
        return key;
    }
    // bKey 0 writes a value within the running exchange; bKey 1 is the keyed write that ends it.
    void writeParameter(CallerDouble &who, int number, std::uint8_t value, std::uint8_t bKey)
    {
        const std::uint8_t inv = static_cast<std::uint8_t>(~value);
        std::uint32_t key = 0;
        EXPECT_EQ(broker->SendData(TRM_PARA, &value, &inv, 1, &key, bKey, static_cast<int>(sim::toBcd(number)), 0,
                                   who.handle(), CallerDouble::Reply, 1, 0, 1, 0),
                  0);
    }
    // The first "ZilCom initialized." line comes from ComInit in SetUp; each later one is a
    // reopening.
    int portOpenings() const
    {
        return static_cast<int>(std::count_if(frame.log.begin(), frame.log.end(), [](const QByteArray &line) {
            return line.contains("ZilCom initialized.");
        }));
    }
};

// The exchange ends with its keyed write, or without it (a failed step lets the key go).
class ParkedReadWaitsTest : public ParkedReadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ParkedReadWaitsTest, ForTheRunningExchangeAndStartsWhenItEnds)
{
    // true ends the exchange with its keyed write; false ends it with ReleaseSerialisedRead.
    const bool keyedWrite = GetParam();
    login();
    CallerDouble waiting(*broker);
    // The exchange writes its value inside the answer to its keyed read; its keyed write
    // follows later, as a sequence's next step does.
    caller->inside = [&](std::uint32_t) {
        // Only after the first answer (to read 113): the value write goes out inside it, and the
        // keyed write is left for later.
        if (caller->answers.size() == 1)
            writeParameter(*caller, 281, 0x09, 0);
    };
    keyedRead(*caller, 113);
    EXPECT_EQ(keyedRead(waiting, 101), 1u) << "the second serialised read waits its turn";

    // Also stops on an abort of the waiting caller, so an early give-up fails the checks below
    // instead of timing out.
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 2 || waiting.aborts > 0; }));
    EXPECT_FALSE(frame.logged("P5 is hanging")) << "a read waiting for the keyed write is not hung";
    // Only the parked read's key 1 is left, while the exchange sits between its value write and
    // its keyed write.
    EXPECT_EQ(broker->PendingKeys(), (std::vector<std::uint32_t>{1}));

    if (keyedWrite)
        writeParameter(*caller, 281, 0x0A, 1);
    else
        broker->ReleaseSerialisedRead();
    ASSERT_TRUE(processEventsUntil([&] { return !waiting.answers.empty() || waiting.aborts > 0; }));
    EXPECT_EQ(waiting.aborts, 0);
    ASSERT_EQ(waiting.answers.size(), 1u);
    EXPECT_GT(waiting.answers[0].result, 0);
    // The waiting read has been answered; the loop also waits for its key to be released.
    ASSERT_TRUE(processEventsUntil([&] { return broker->PendingKeys().empty(); }));
    EXPECT_EQ(caller->aborts, 0);
    EXPECT_FALSE(frame.logged("P5 is hanging"));
    EXPECT_EQ(portOpenings(), 1) << "the port stays open under the running exchange";
    EXPECT_TRUE(frame.hulErrors.empty());
    // The parked read comes last in both variants; the keyed write 0A appears only when it ends
    // the exchange.
    std::vector<std::string> expected{"login L2 Er42bd", "read 113[0]", "write 281[0] 09"};
    if (keyedWrite)
        expected.push_back("write 281[0] 0A");
    expected.push_back("read 101[0]");
    EXPECT_EQ(wire(), expected);
}

INSTANTIATE_TEST_SUITE_P(LinkEndToEnd, ParkedReadWaitsTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             // Gives each variant a readable name in place of the parameter's
                             // index.
                             return info.param ? "EndingWithItsKeyedWrite" : "EndingWithoutItsKeyedWrite";
                         });

// Nothing will start the parked read: the exchange holding the serialised read waits on a
// parked read of its own, or its window is gone without its keyed write. The parked read is
// given up and the port opened again.
class ParkedReadNobodyStartsTest : public ParkedReadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ParkedReadNobodyStartsTest, IsAbortedAndThePortReopened)
{
    // false: the holder parks its own second read behind its first. true: the fixture's caller is
    // parked and the holder's window is destroyed without its keyed write.
    const bool holderGone = GetParam();
    login();
    auto holder = std::make_unique<CallerDouble>(*broker);
    CallerDouble &parkedCaller = holderGone ? *caller : *holder;
    keyedRead(*holder, 113);
    EXPECT_EQ(keyedRead(parkedCaller, 101), 1u);
    if (holderGone)
        holder.reset();

    ASSERT_TRUE(processEventsUntil([&] { return parkedCaller.aborts > 0; }));
    // Unlike ParkedReadWaitsTest, this log line is expected here.
    EXPECT_TRUE(frame.logged("P5 is hanging"));
    EXPECT_TRUE(broker->PendingKeys().empty());
    // One opening from SetUp and one after the hung read was given up.
    EXPECT_EQ(portOpenings(), 2) << "the port is opened again";
    EXPECT_TRUE(broker->IsComOpen());
    const auto log = wire();
    EXPECT_EQ(std::count(log.begin(), log.end(), "read 101[0]"), 0) << "the parked read never went out";
}

INSTANTIATE_TEST_SUITE_P(LinkEndToEnd, ParkedReadNobodyStartsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "HolderIsGoneWithoutItsKeyedWrite" : "HolderWaitsOnItsOwnParkedRead";
                         });

TEST_F(LinkEndToEndTest, SilentUnitEndsInTheNoAnswerErrorAndClosesThePort)
{
    login();
    CallerDouble other(*broker);
    // Applies to every request, so no resend can succeed.
    sim.addFault(sim::namedFault("silence")->always());
    read(113);
    read(101, &other);
    // Both callers' jobs are aborted, not only the one on the wire.
    ASSERT_TRUE(processEventsUntil([&] { return caller->aborts > 0 && other.aborts > 0; }));
    EXPECT_TRUE(caller->answers.empty());
    ASSERT_FALSE(frame.hulErrors.empty());
    // The first error at the frame names the no-answer case.
    EXPECT_EQ(frame.hulErrors[0].first, QStringLiteral("Transfer_Error_4"));
    EXPECT_EQ(frame.lastConnState(), 0);
    EXPECT_FALSE(broker->IsComOpen());
    // Three transmissions of the same frame, none answered; the next job may have gone out
    // once before the port closed.
    EXPECT_EQ(countOnWire("read 113[0]"), 3u);
    EXPECT_LE(countOnWire("read 101[0]"), 1u);
}

TEST_F(LinkEndToEndTest, SessionLostIsAnsweredWithANewPassword)
{
    login();
    // Only read requests get the session-lost refusal; the password itself still passes.
    sim.addFault(sim::namedFault("drop-login")->on(sim::code::ReadParam));
    // As the device layer does: a refusal with the session-lost words asks for the password.
    caller->inside = [&](std::uint32_t) {
        const CComError &e = broker->GetLastError();
        // Only these session-lost words (E2 0x400, E3 0x120) ask for a new password; any other
        // refusal is left alone.
        if (e.m_nE1 == hul::e1::ReplyError && e.m_nE2 == 0x400 && e.m_nE3 == 0x120)
            broker->SendPassword(false);
    };
    read(113);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 1; }));
    EXPECT_EQ(caller->answers[0].result, -1);
    ASSERT_TRUE(processEventsUntil([&] { return countOnWire("login L2 Er42bd") == 2; }));

    // Cleared so the second answer sends no third password.
    caller->inside = {};
    read(113);
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 2; }));
    EXPECT_EQ(caller->answers[1].result, 9);
    const auto log = wire();
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.back(), "read 113[0]");
    // The new login went out right before the retried read.
    EXPECT_EQ(log[log.size() - 2], "login L2 Er42bd");
}

TEST_F(LinkEndToEndTest, VanishedPortIsReopenedWhenItComesBack)
{
    startPassword(platform::WindowHandle::None, 100);
    ASSERT_TRUE(processEventsUntil([&] { return loggedIn(); }));
    // Called when the frame is asked to search for the device; the test stands in for that search
    // by starting the password again.
    frame.onQueryDevice = [&] {
        // The frame's device search: it probes, then logs in again.
        startPassword(platform::WindowHandle::None, 100);
    };
    sim.vanishPort();
    ASSERT_TRUE(processEventsUntil([&] { return frame.lastConnState() == 0; }));
    // Cleared so the checks below see only what happened after the port came back.
    sim.clearTranscript();
    sim.restorePort();
    // The link asks the frame for a device search exactly once, after the port reappears.
    ASSERT_TRUE(processEventsUntil([&] { return frame.queryDevice == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return countOnWire("login L2 Er42bd") >= 1 && loggedIn(); }));
    // The last request after the return was answered, so the reopened port really reaches the
    // unit.
    EXPECT_TRUE(sim.calls().back().reply.has_value());
    EXPECT_EQ(frame.lastConnState(), 1);
    EXPECT_TRUE(frame.hulErrors.empty());
    EXPECT_TRUE(broker->IsComOpen());
}

TEST_F(LinkEndToEndTest, PortThatStaysAwayEndsInTheLinkError)
{
    startPassword(platform::WindowHandle::None, 100);
    ASSERT_TRUE(processEventsUntil([&] { return loggedIn(); }));
    // Answered first, so the link was working before the port went.
    read(113); // answered before the port goes
    ASSERT_TRUE(processEventsUntil([&] { return caller->answers.size() == 1; }));
    sim.vanishPort();
    ASSERT_TRUE(processEventsUntil([&] { return !frame.hulErrors.empty(); }));
    EXPECT_TRUE(frame.logged("SetUpForNewLogin: ComInit failed or does not helped -> Login"));
    // The port never comes back, so the frame is never asked to search for the device; this is the
    // opposite of the test above.
    EXPECT_EQ(frame.queryDevice, 0);
}

TEST_F(LinkEndToEndTest, BackupAndRestoreMoveTheWholeImage)
{
    login();
    // The file name goes as the job's data, with a trailing NUL and each byte's complement, just
    // as parameter values do.
    const std::string file = dir.filePath("unit.bkp").toStdString();
    std::vector<std::uint8_t> name(file.begin(), file.end()), inv;
    name.push_back(0);
    for (auto b : name)
        inv.push_back(static_cast<std::uint8_t>(~b));

    // On WM_BACKUPOK, reports the key in wParam back through CheckSendQuit and records what it
    // returns; 0 is expected for each job.
    class Quitter : public platform::MessageWindow {
    public:
        explicit Quitter(CErrorHandler &b) : broker(b) {}
        CErrorHandler &broker;
        std::vector<int> results;

    protected:
        platform::LResult windowProc(platform::Message &m) override
        {
            if (m.id == WM_BACKUPOK)
                results.push_back(broker.CheckSendQuit(RCV_BACKUP, static_cast<std::uint32_t>(m.wParam)));
            return 0;
        }
    } quitter(*broker);

    std::uint32_t key = 0;
    ASSERT_EQ(broker->SendData(RCV_BACKUP, name.data(), inv.data(), static_cast<int>(name.size()), &key, 0, 0, 0,
                               quitter.handle(), WM_BACKUPOK, 1, 0, 1, 0),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return quitter.results.size() == 1; }));
    EXPECT_EQ(quitter.results[0], 0);
    QFile backup(QString::fromStdString(file));
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    const QByteArray bytes = backup.readAll();
    const sim::Bytes image = sim.unit().eeprom;
    // Two leading bytes, then the 5000-byte image compared below.
    ASSERT_EQ(bytes.size(), 5002);
    EXPECT_EQ(sim::Bytes(bytes.begin() + 2, bytes.end()), image);
    auto log = wire();
    // log[0] is the login, so the 0xFFFF block is the first backup request.
    EXPECT_EQ(log[1], "backup-block 0xFFFF s0");
    // 26 block requests in all, the 0xFFFF one included.
    EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string &s) { return s.rfind("backup-block", 0) == 0; }),
              26);

    // Restore the file into a unit whose memory has been wiped.
    sim.withUnit([](sim::UnitModel &u) { std::fill(u.eeprom.begin(), u.eeprom.end(), 0); });
    sim.clearTranscript();
    ASSERT_EQ(broker->SendData(TRM_RESTORE, name.data(), inv.data(), static_cast<int>(name.size()), &key, 0, 0, 0,
                               quitter.handle(), WM_BACKUPOK, 1, 0, 1, 0),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return quitter.results.size() == 2; }));
    EXPECT_EQ(quitter.results[1], 0);
    EXPECT_EQ(sim.unit().eeprom, image);
    log = wire();
    // The transcript was cleared, so no login line comes first here.
    EXPECT_EQ(log.front(), "restore-block 0xFFFF 0");
    EXPECT_EQ(log.back(), "restore-block 0x12C0 200"); // the last 200 bytes, from 4800
}

TEST_F(LinkEndToEndTest, ProbeAnswersFamilyAndStatus)
{
    ProbeTarget target;
    CPingHul probe;
    // Asks the unit at address 3; the second Start returns 1 while the first probe is still
    // running.
    ASSERT_EQ(probe.Start(broker.get(), 3, target.handle(), WM_PINGHUL), 0);
    EXPECT_EQ(probe.Start(broker.get(), 3, target.handle(), WM_PINGHUL), 1);
    ASSERT_TRUE(processEventsUntil([&] { return !target.answers.empty(); }));
    // A single answer to the target, with the pair (4, 2).
    EXPECT_EQ(target.answers[0], std::make_pair(4, 2));
    EXPECT_EQ(wire(), std::vector<std::string>{"ping"});
    // The ping frame was addressed to unit 3, as passed to Start.
    EXPECT_EQ(sim.transcript()[0].frame->address, 3);
    EXPECT_TRUE(target.hulErrors.empty());
}

TEST_F(LinkEndToEndTest, ProbeOfASilentBusTimesOutOnce)
{
    sim.addFault(sim::namedFault("silence")->always());
    ProbeTarget target;
    CPingHul probe;
    ASSERT_EQ(probe.Start(broker.get(), 3, target.handle(), WM_PINGHUL), 0);
    ASSERT_TRUE(processEventsUntil([&] { return !target.answers.empty(); }));
    // A silent bus is reported at once as (255, 254).
    EXPECT_EQ(target.answers[0], std::make_pair(255, 254));
    // The job's own end (no answer after three pings) adds nothing at the target.
    ASSERT_TRUE(processEventsUntil([&] { return countOnWire("ping") == 3 && !frame.hulErrors.empty(); }));
    // Keeps events running 300 ms longer, so a late second message to the target would be caught
    // by the next check.
    processEventsUntil([] { return false; }, 300ms);
    EXPECT_EQ(target.answers.size(), 1u);
}

// However a password job fails, its error words come from the unit's reply or are 0: never
// from the job's own data, which is the password (the fixture's teardown looks for it in the
// log and the error log).
struct PasswordFailure {
    const char *fault;
    // Must appear in the error log line that starts at "TRM_PASSWORT".
    const char *words; // as the error log shows them
};

class PasswordFailureTest : public LinkEndToEndTest, public ::testing::WithParamInterface<PasswordFailure> {
protected:
    void SetUp() override
    {
        // Set before the base SetUp, which builds the link from these settings, so tracing is on
        // from the first byte.
        settings.traceFile = (dir.path() + "/test.hex").toStdString();
        LinkEndToEndTest::SetUp();
    }
    std::string trace() const
    {
        std::ifstream in(folder / "test.hex", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_P(PasswordFailureTest, LogsNoByteOfThePassword)
{
    // always keeps every repeat of the password failing in the same way.
    sim.addFault(sim::namedFault(GetParam().fault)->on(sim::code::Password).always());
    startPassword();
    ASSERT_TRUE(processEventsUntil([&] { return errorLog().find("TRM_PASSWORT") != std::string::npos; }));
    const std::string log = errorLog();
    const std::string line = log.substr(log.find("TRM_PASSWORT"));
    EXPECT_NE(line.find(GetParam().words), std::string::npos) << line;
    // The trace must exist, so that the check below is not passed by an empty file.
    EXPECT_FALSE(trace().empty());
    // The raw trace also must not hold the password text; the fixture's teardown checks the logs
    // as well.
    EXPECT_EQ(trace().find(sim::fixtureSecrets().passwords.at(2)), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PasswordFailureTest,
    ::testing::Values(PasswordFailure{"silence", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"negative-acknowledge", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"no-data", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"link-not-working", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"bad-checksum", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"wrong-address", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"refused", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"unknown-code", "Error2: 0x0000 Error3: 0x0000"},
                      PasswordFailure{"error-bits", "Error2: 0x0001 Error3: 0x0000"}),
    [](const auto &info) {
        // gtest accepts only letters, digits and underscores in parameter names, hence the
        // replacement of '-'.
        std::string name = info.param.fault;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

class FullQueueTest : public LinkEndToEndTest {
protected:
    static hul::LinkSettings slow()
    {
        hul::LinkSettings t = e2eSettings();
        // A 60 s response timeout keeps the first silent request on the wire for the whole test,
        // so no queued job gets done and the queue stays full.
        t.responseTimeout = 60000;
        return t;
    }
    FullQueueTest() : LinkEndToEndTest(slow()) {}
};

TEST_F(FullQueueTest, QueueRefusesTheRequestAfterTwoHundredAndOne)
{
    sim.addFault(sim::namedFault("silence")->always());
    // All 201 are accepted; read's own EXPECT checks each returns 0.
    for (int i = 0; i < 201; ++i)
        read(113);
    // Starts at 77, so the check below shows the broker resets the key to 0 when it refuses.
    std::uint32_t key = 77;
    EXPECT_EQ(broker->ReqData(RCV_PARA, &key, 0x113, 0, caller->handle(), CallerDouble::Reply, 0, 0, 1, 0, 240, 1),
              -9);
    EXPECT_EQ(key, 0u);
    // Never logged in, so the connection state stays 0.
    EXPECT_EQ(frame.lastConnState(), 0);
    EXPECT_EQ(broker->PendingKeys().size(), 201u);
    // Only the first is on the wire; the others wait their turn.
    ASSERT_TRUE(sim.waitForCalls(1));
    EXPECT_EQ(countOnWire("read 113[0]"), 1u);
}

} // namespace
