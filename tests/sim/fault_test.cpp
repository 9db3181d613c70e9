/*
 * Drives the simulator through each named fault and checks what a client sees on its port: spoiled
 * or altered reply frames, replies that never come, come late or come in pieces, injected error
 * words, refusals chosen by skip, count and seeded probability, a dropped login, and a port that
 * vanishes and comes back. Each test adds a fault to the fixture's simulator, writes a request
 * through the fixture's port, then inspects the raw reply bytes, the decoded frame and
 * sub-replies, or the simulator's transcript of exchanges. The helpers read raw bytes rather than
 * whole frames, so faults that break the framing still leave something to inspect.
 */
#include "tests/sim/device_secrets.h"
#include "tests/sim/simulator_fixture.h"
#include "tests/sim/wire.h"

#include <gtest/gtest.h>

#include <functional>

using namespace sim;
using namespace std::chrono_literals;

namespace {

// Looks a fault up by name and records a test failure that carries the name when it is unknown;
// value_or then hands back a default Fault, so the test goes on instead of throwing
// bad_optional_access.
Fault named(const char *name)
{
    auto fault = namedFault(name);
    EXPECT_TRUE(fault) << name;
    return fault.value_or(Fault{});
}

class FaultTest : public SimulatorTest {
protected:
    // Sends a read of parameter 113 and returns the raw reply bytes as they arrive.
    Bytes rawReply(const Bytes &request = wire::request(1, {wire::readParam(113, 0)}))
    {
        // The transcript size before writing is the index this request's exchange will fill.
        // Waiting for one more exchange and reading its recorded reply size tells how many bytes
        // to pull from the port, whatever the fault did to their content.
        const std::size_t before = simulator->transcript().size();
        EXPECT_TRUE(port.write(request));
        EXPECT_TRUE(simulator->waitForExchanges(before + 1));
        const std::size_t size = simulator->transcript()[before].reply.size();
        return port.readAtLeast(size);
    }

    // Feeds the bytes to a fresh scanner and returns the first frame it accepts. The reason for
    // each item rejected before that is appended to rejected with a semicolon, so a test can
    // search for one reason by substring. Returns nullopt when no item is a frame.
    std::optional<Frame> frameOf(const Bytes &raw, std::string *rejected = nullptr)
    {
        FrameScanner scanner;
        for (const FrameScanner::Item &item : scanner.feed(raw)) {
            if (item.frame)
                return item.frame;
            if (rejected)
                *rejected += item.reason + ";";
        }
        return std::nullopt;
    }
};

} // namespace

TEST_F(FaultTest, EveryNamedFaultExists)
{
    for (const std::string &name : faultNames())
        EXPECT_TRUE(namedFault(name)) << name;
    // An unknown name must give an empty optional, because named relies on that to flag a mistyped
    // fault.
    EXPECT_FALSE(namedFault("no-such-fault"));
}

TEST_F(FaultTest, ReplyFaultsShowOnTheWire)
{
    using Check = std::function<void(const Bytes &raw)>;
    // Each factory returns a check over the raw reply, so the case table can pair a fault name
    // with what must be seen. rejectedFor passes when no frame is accepted and the collected
    // reasons contain the given text.
    auto rejectedFor = [this](const char *reason) -> Check {
        return [this, reason](const Bytes &raw) {
            std::string why;
            EXPECT_FALSE(frameOf(raw, &why));
            EXPECT_NE(why.find(reason), std::string::npos) << why;
        };
    };
    // Passes when the reply still frames cleanly and its control byte equals the given value.
    auto control = [this](std::uint8_t value) -> Check {
        return [this, value](const Bytes &raw) {
            const auto frame = frameOf(raw);
            ASSERT_TRUE(frame);
            EXPECT_EQ(frame->control, value);
        };
    };
    // Passes when the payload decodes to exactly one sub-reply, then hands that sub-reply to the
    // given check.
    auto reply = [this](std::function<void(const SubReply &)> check) -> Check {
        return [this, check](const Bytes &raw) {
            const auto frame = frameOf(raw);
            ASSERT_TRUE(frame);
            const auto subs = decodeReplies(frame->payload);
            ASSERT_TRUE(subs && subs->size() == 1);
            check(subs->front());
        };
    };
    const struct {
        const char *fault;
        Check check;
    } cases[] = {
        {"bad-checksum", rejectedFor("checksum")},
        {"bad-stop-byte", rejectedFor("no stop byte")},
        {"negative-acknowledge", control(0x01)},
        {"no-data", control(0x09)},
        {"link-not-working", control(0x0E)},
        {"primary-bit", control(0x48)},
        {"wrong-address",
         [this](const Bytes &raw) {
             const auto frame = frameOf(raw);
             ASSERT_TRUE(frame);
             EXPECT_EQ(frame->address, 2);
         }},
        {"error-bits", reply([](const SubReply &r) {
             EXPECT_EQ(r.code, 0xB0);
             // The last four body bytes are two error words, low byte first. With no words given,
             // this fault sends 0x0001 and 0x0000.
             EXPECT_EQ(Bytes(r.body.end() - 4, r.body.end()), (Bytes{0x01, 0x00, 0x00, 0x00}));
         })},
        {"refused-error-bit", reply([](const SubReply &r) {
             EXPECT_EQ(r.code, 0xB0);
             // The error bit is set in the code, but both error words are zero.
             EXPECT_EQ(Bytes(r.body.end() - 4, r.body.end()), (Bytes{0, 0, 0, 0}));
         })},
        {"refused", reply([](const SubReply &r) {
             EXPECT_EQ(r.code, 0x50);
             EXPECT_TRUE(r.body.empty()) << "the refusal is code and tag only";
         })},
        {"unknown-code", reply([](const SubReply &r) { EXPECT_EQ(r.code, 0x7F); })},
        {"overlong-reply",
         [this](const Bytes &raw) {
             const auto frame = frameOf(raw);
             ASSERT_TRUE(frame);
             EXPECT_FALSE(decodeReplies(frame->payload)) << "the reply claims more than it holds";
             // The length byte at payload index 1 overstates the payload by ten. For a 12-byte
             // payload it reads 12 - 2 + 10 = 20, which is why decodeReplies refuses it.
             EXPECT_EQ(frame->payload[1], frame->payload.size() - 2 + 10);
         }},
        {"garbage-before",
         [this](const Bytes &raw) {
             ASSERT_GT(raw.size(), 3u);
             EXPECT_NE(raw[0], FrameStart);
             // The first three bytes are junk, and the frame must still be found once they are
             // skipped.
             EXPECT_TRUE(frameOf(Bytes(raw.begin() + 3, raw.end())));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fault);
        // startWith runs before each case adds its fault, so every case begins from the same unit.
        // The last exchange's fault list must then hold exactly this one name.
        startWith(qen78Unit());
        simulator->addFault(named(c.fault));
        const Bytes raw = rawReply();
        c.check(raw);
        EXPECT_EQ(simulator->transcript().back().faults, std::vector<std::string>{c.fault});
    }
}

TEST_F(FaultTest, NoiseFlipsOneByteChosenByTheSeed)
{
    // after(1) skips the first request, so the first reply is the clean reference and the second
    // is the noisy one. Equal lengths with exactly one differing byte show that the noise flips a
    // byte in place, and that flip must break the framing.
    simulator->addFault(named("noise").after(1));
    const Bytes clean = rawReply();
    const Bytes noisy = rawReply();
    ASSERT_EQ(clean.size(), noisy.size());
    int differing = 0;
    for (std::size_t i = 0; i < clean.size(); ++i)
        differing += clean[i] != noisy[i];
    EXPECT_EQ(differing, 1);
    EXPECT_FALSE(frameOf(noisy));
}

TEST_F(FaultTest, SilenceLeavesTheRequestUnheard)
{
    // The fault is limited to requests for parameter 280 and hits every one of them. The exchange
    // is still recorded with its note, but nothing comes back within 200 ms.
    simulator->addFault(named("silence").onParameter(280).always());
    EXPECT_TRUE(port.write(wire::request(1, {wire::readParam(280, 0)})));
    ASSERT_TRUE(simulator->waitForExchanges(1));
    EXPECT_TRUE(port.quietFor(200ms));
    EXPECT_EQ(simulator->transcript()[0].note, "not heard");
    EXPECT_EQ(exchange(wire::request(1, {wire::readParam(113, 0)})).size(), 1u)
        << "other parameters are answered";
}

TEST_F(FaultTest, TheFirstAttemptIsLostAndTheRetryAnswered)
{
    simulator->addFault(named("first-attempt-lost"));
    simulator->withUnit([](UnitModel &u) { u.state.level = 2; });
    const Bytes write = wire::request(1, {wire::writeParam(281, 0, {0x02})});
    ASSERT_TRUE(port.write(write));
    ASSERT_TRUE(simulator->waitForExchanges(1));
    EXPECT_TRUE(port.quietFor(200ms));
    // Parameter 281 still holds its earlier 0x07, so the first write was dropped before it took
    // effect. Sending the identical request again is answered and stores 0x02.
    EXPECT_EQ(simulator->unit().value(281, 0), (Bytes{0x07})) << "the lost write did not happen";
    const auto replies = exchange(write);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].code, code::WriteParam);
    EXPECT_EQ(simulator->unit().value(281, 0), (Bytes{0x02}));
}

TEST_F(FaultTest, ALateReplyComesAfterItsDelay)
{
    simulator->addFault(named("late-reply").lasting(1000ms));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.write(wire::request(1, {wire::readParam(113, 0)})));
    EXPECT_TRUE(port.readFrame(30s)) << "the whole reply after the delay";
    // A lower bound, however late this test gets to read.
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 1000ms) << "nothing before the delay";
}

TEST_F(FaultTest, ASplitReplyGoesOutInSeveralWrites)
{
    simulator->addFault(named("split-reply").inPieces(3).lasting(300ms));
    const auto sent = std::chrono::steady_clock::now();
    ASSERT_TRUE(port.write(wire::request(1, {wire::readParam(113, 0)})));
    ASSERT_TRUE(simulator->waitForExchanges(1));
    // The transcript keeps the full reply and the size of each piece it was cut into.
    const Exchange e = simulator->transcript()[0];
    ASSERT_EQ(e.chunks.size(), 3u);
    // Lower bounds only, however late this test gets to read: within the first gap no more
    // than the first piece can have come, and the last piece comes after both gaps.
    std::size_t early = 0;
    Bytes all;
    // Reads until the recorded reply length has arrived or 30 s have passed. Bytes read while
    // under 300 ms have elapsed count as early.
    while (all.size() < e.reply.size() && std::chrono::steady_clock::now() - sent < 30s) {
        const Bytes more = port.readSome(100ms);
        if (std::chrono::steady_clock::now() - sent < 300ms)
            early += more.size();
        all.insert(all.end(), more.begin(), more.end());
    }
    EXPECT_LE(early, e.chunks[0]);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 600ms);
    EXPECT_EQ(all, e.reply);
    EXPECT_TRUE(frameOf(all));
}

TEST_F(FaultTest, ErrorWordsHitOnlyTheMatchingJob)
{
    // The words 0x0024 and 0x0003 go out low byte first as 24 00 03 00, and only the job for
    // parameter 280 carries them. The read of 113 in the same request is answered normally.
    simulator->addFault(named("error-bits").onParameter(280).withWords(0x0024, 0x0003));
    const auto replies = exchange(
        wire::request(1, {wire::readParam(113, 0, 1), wire::readParam(280, 0, 2)}));
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0].code, code::ReadParam);
    EXPECT_EQ(replies[1].code, code::ReadParam | code::ErrorBit);
    EXPECT_EQ(Bytes(replies[1].body.end() - 4, replies[1].body.end()), (Bytes{0x24, 0x00, 0x03, 0x00}));
}

TEST_F(FaultTest, SkipAndCountChooseWhichRequestsAreHit)
{
    // after(1).times(2) skips one request and hits the next two. Of four pings, the second and
    // third are refused with 0x50, while the first and fourth answer 0x01.
    simulator->addFault(named("refused").after(1).times(2));
    std::vector<std::uint8_t> codes;
    for (int i = 0; i < 4; ++i)
        codes.push_back(exchange(wire::request(1, {wire::ping()})).front().code);
    EXPECT_EQ(codes, (std::vector<std::uint8_t>{0x01, 0x50, 0x50, 0x01}));
}

TEST_F(FaultTest, ProbableFaultsRepeatWithTheirSeed)
{
    // Each run starts with the given seed and writes 16 pings as x for refused and . for answered.
    // The same seed must give the same string, and seed 7 at probability 0.5 must give both
    // outcomes within 16 tries.
    auto pattern = [this](unsigned seed) {
        Simulator::Options options;
        options.seed = seed;
        startWith(qen78Unit(), options);
        simulator->addFault(named("refused").always().withProbability(0.5));
        std::string hits;
        for (int i = 0; i < 16; ++i)
            hits += exchange(wire::request(1, {wire::ping()})).front().code == code::Refused ? 'x' : '.';
        return hits;
    };
    const std::string first = pattern(7);
    EXPECT_EQ(pattern(7), first);
    EXPECT_NE(first.find('x'), std::string::npos);
    EXPECT_NE(first.find('.'), std::string::npos);
}

TEST_F(FaultTest, ADroppedLoginAnswersTheSessionLostErrorUntilThePasswordComes)
{
    const std::string password = fixtureSecrets().passwords.at(2);
    // Logs in first, so that drop-login has a session to drop.
    exchange(wire::request(1, {wire::login(2, password)}));
    simulator->addFault(named("drop-login"));
    // Both reads fail with the same error words, so the loss lasts across requests. A ping is
    // still answered, and the read succeeds again only after the password is sent.
    for (int i = 0; i < 2; ++i) {
        const auto lost = exchange(wire::request(1, {wire::readParam(113, 0)}));
        ASSERT_EQ(lost.size(), 1u);
        EXPECT_EQ(lost[0].code, code::ReadParam | code::ErrorBit);
        EXPECT_EQ(Bytes(lost[0].body.end() - 4, lost[0].body.end()), (Bytes{0x00, 0x04, 0x20, 0x01}));
    }
    EXPECT_EQ(exchange(wire::request(1, {wire::ping()})).front().code, code::Ping);
    EXPECT_EQ(exchange(wire::request(1, {wire::login(2, password)})).front().code, code::Password);
    EXPECT_EQ(exchange(wire::request(1, {wire::readParam(113, 0)})).front().code, code::ReadParam);
}

TEST_F(FaultTest, ThePortVanishesAndComesBackUnderTheSameName)
{
    simulator->addFault(named("port-vanish").lasting(300ms));
    ASSERT_TRUE(port.write(wire::request(1, {wire::ping()})));
    // The port may be back before this test looks, but the ping saw it go, and the program's
    // end stays failed.
    ASSERT_TRUE(simulator->waitForExchanges(1));
    EXPECT_EQ(simulator->transcript()[0].note, "the port vanished");
    // Reads until the test's port reports failure, giving up after 30 s.
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (!port.failed() && std::chrono::steady_clock::now() < deadline)
        port.readSome(100ms);
    EXPECT_TRUE(port.failed()) << "the program's end sees its port fail";

    // Waits for the port to return, then opens it anew through portPath, the name that stays fixed
    // across the vanish, and checks that a ping is answered there.
    ASSERT_TRUE(simulator->waitForPort(true));
    EXPECT_NE(simulator->slavePath(), "");
    RawPort again;
    ASSERT_TRUE(again.open(simulator->portPath()));
    ASSERT_TRUE(again.write(wire::request(1, {wire::ping()})));
    EXPECT_TRUE(again.readFrame());
}

TEST_F(FaultTest, ATestTakesThePortAwayAndGivesItBack)
{
    // The same vanish and return as the fault, but driven by the test directly. A 1 s read on the
    // old port returns nothing and marks that port failed.
    simulator->vanishPort();
    EXPECT_FALSE(simulator->portPresent());
    EXPECT_TRUE(port.readSome(1s).empty());
    EXPECT_TRUE(port.failed());
    simulator->restorePort();
    ASSERT_TRUE(simulator->portPresent());
    RawPort again;
    ASSERT_TRUE(again.open(simulator->portPath()));
    ASSERT_TRUE(again.write(wire::request(1, {wire::ping()})));
    EXPECT_TRUE(again.readFrame());
}
