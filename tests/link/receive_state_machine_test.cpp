/*
 * Tests drive ReceiveStateMachine by hand over a ReceiveRing, with the fixture doing the receive
 * thread's part: startReception rewinds the ring to its last committed frame, read copies bytes in
 * at most ring.room() at a time and calls onReceive after each part, and parseAll calls parseReply
 * until it stops returning ParseMore. Frames are built with the reply_frames helpers, so each test
 * states its case in bytes. Reception checks (framing, checksum, address, control and toggle) are
 * tested through the bits onReceive returns and the ring's fields, and sub-telegram decoding
 * through the results of parseReply.
 */
#include "link/error_bits.h"
#include "link/receive_state_machine.h"
#include "tests/link/reply_frames.h"

#include <gtest/gtest.h>

#include <random>

using namespace hul;
using namespace link_testing;

namespace {

// One parseReply call: its result code, the tag it reported and the data bytes up to out.length.
struct Parsed {
    int result;
    std::uint8_t tag;
    Bytes data;
};

class ReceiveStateMachineTest : public ::testing::Test {
protected:
    // Every test expects replies from address 1 unless it sets another.
    void SetUp() override { machine.expectReplyFrom(1); }

    // A new reception, as the receive thread starts one.
    void startReception()
    {
        // committed marks the end of the last accepted frame; write and parse go back to it, so
        // the bytes of an earlier, unfinished reception are dropped.
        ring.frameComplete = false;
        ring.state = 0;
        ring.write = ring.committed;
        ring.parse = ring.committed;
    }

    // One read as the receive thread hands it over: a read that would pass the end of the
    // ring comes in two parts. Stops, as the thread does, at a complete frame or an error.
    std::uint32_t read(const Bytes &bytes)
    {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // In the wrapping test committed sits 7 bytes before the ring's end, so an 18-byte
            // frame goes in as two parts and committed ends at 11.
            const auto n = std::min(static_cast<std::size_t>(ring.room()), bytes.size() - done);
            ring.put(std::span(bytes).subspan(done, n));
            done += n;
            const std::uint32_t bits = machine.onReceive(ring);
            if (ring.frameComplete) {
                // Committing the write index keeps the frame's bytes for parseReply and makes its
                // end the start of the next reception.
                ring.committed = ring.write;
                return bits;
            }
            if (bits != 0)
                return bits;
        }
        return 0;
    }

    // Reads the bytes in chunks of the given sizes (the last chunk takes the rest).
    std::uint32_t readInChunks(const Bytes &bytes, const std::vector<std::size_t> &sizes)
    {
        std::size_t at = 0;
        for (std::size_t i = 0; at < bytes.size(); ++i) {
            // Sizes past the list, and any chunk longer than what is left, are cut to the
            // remaining bytes; e.g. 10 bytes with sizes {4} go in as 4 and then 6.
            const std::size_t n = i < sizes.size() ? std::min(sizes[i], bytes.size() - at) : bytes.size() - at;
            const std::uint32_t bits = read(Bytes(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n)));
            at += n;
            if (bits != 0 || ring.frameComplete)
                return bits;
        }
        return 0;
    }

    std::vector<Parsed> parseAll(std::uint32_t &error)
    {
        std::vector<Parsed> parsed;
        // The 300-call cap ends the loop even if parseReply kept returning ParseMore.
        for (int guard = 0; guard < 300; ++guard) {
            ReplySubTelegram out;
            const int result = machine.parseReply(ring, out, error);
            parsed.push_back({result, out.tag, Bytes(out.data.begin(), out.data.begin() + out.length)});
            // Every delivered data byte must come with its bitwise complement in out.complement.
            for (int i = 0; i < out.length; ++i)
                EXPECT_EQ(out.complement[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(~out.data[static_cast<std::size_t>(i)]));
            if (result != ParseMore)
                break;
        }
        return parsed;
    }

    ReceiveRing ring;
    ReceiveStateMachine machine;
};

} // namespace

TEST_F(ReceiveStateMachineTest, FrameFedByteByByteCompletesOnItsStopByte)
{
    // Fed one byte per read, frameComplete must stay false until the last byte, the stop byte.
    const Bytes frame = longReply(0x08, 1, parameterReply(5, {0x12, 0x34}));
    for (std::size_t i = 0; i < frame.size(); ++i) {
        EXPECT_EQ(read({frame[i]}), 0u) << "byte " << i;
        EXPECT_EQ(ring.frameComplete, i + 1 == frame.size()) << "byte " << i;
    }
    EXPECT_EQ(Bytes(machine.lastFrame().begin(), machine.lastFrame().end()), frame);
    EXPECT_EQ(machine.replyAddress(), 1);
    // 0xFE is the bitwise complement of address 1.
    EXPECT_EQ(machine.replyAddressComplement(), 0xFE);

    std::uint32_t error = 0;
    const auto parsed = parseAll(error);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].result, ParseLast);
    EXPECT_EQ(parsed[0].tag, 5);
    EXPECT_EQ(parsed[0].data, (Bytes{0x12, 0x34}));
    EXPECT_EQ(error, 0u);
}

TEST_F(ReceiveStateMachineTest, FramesInRandomChunksAroundTheRing)
{
    // A fixed seed gives every run the same frames and chunking, so a failing round can be
    // repeated.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> byte(0, 255);
    // Enough rounds that the write index goes round the ring several times.
    for (int round = 0; round < 300; ++round) {
        Bytes subTelegrams;
        std::vector<Parsed> expected;
        // Each frame holds 1 to 5 sub-telegrams, each value 0 to 29 random bytes, with tags round
        // + j wrapping at 256.
        const int jobs = 1 + round % 5;
        for (int j = 0; j < jobs; ++j) {
            Bytes value(static_cast<std::size_t>(random() % 30));
            for (auto &b : value)
                b = static_cast<std::uint8_t>(byte(random));
            const auto tag = static_cast<std::uint8_t>(round + j);
            subTelegrams = subTelegrams + parameterReply(tag, value);
            // Only the last sub-telegram of a frame is expected to give ParseLast.
            expected.push_back({j + 1 == jobs ? ParseLast : ParseMore, tag, value});
        }
        const Bytes frame = longReply(0x08, 1, subTelegrams);
        std::vector<std::size_t> chunks;
        // Chunks of 1 to 12 bytes are drawn until their sum reaches the frame size; the last may
        // overshoot and readInChunks cuts it.
        for (std::size_t total = 0; total < frame.size(); total += chunks.back())
            chunks.push_back(1 + random() % 12);

        startReception();
        ASSERT_EQ(readInChunks(frame, chunks), 0u) << "round " << round;
        ASSERT_TRUE(ring.frameComplete) << "round " << round;
        std::uint32_t error = 0;
        const auto parsed = parseAll(error);
        EXPECT_EQ(error, 0u);
        ASSERT_EQ(parsed.size(), expected.size()) << "round " << round;
        for (std::size_t j = 0; j < parsed.size(); ++j) {
            EXPECT_EQ(parsed[j].result, expected[j].result);
            EXPECT_EQ(parsed[j].tag, expected[j].tag);
            EXPECT_EQ(parsed[j].data, expected[j].data);
        }
    }
}

TEST_F(ReceiveStateMachineTest, GarbageBetweenFramesIsDroppedAndTheNextFrameAccepted)
{
    std::mt19937 random(7);
    const Bytes frame = longReply(0x08, 1, parameterReply(9, {0x01}));
    for (int round = 0; round < 200; ++round) {
        // Garbage may be rejected with bits, or may look like a frame's start and wait for more;
        // the second startReception drops it in either case.
        Bytes garbage(1 + random() % 40);
        for (auto &b : garbage)
            b = static_cast<std::uint8_t>(random());
        startReception();
        const int committed = ring.committed;
        // Only a rejected read is checked for rewinding; garbage that ends mid-frame returns 0 and
        // stays in the ring until the next startReception.
        if (read(garbage) != 0) {
            EXPECT_EQ(ring.write, committed) << "everything since the last frame is dropped";
            EXPECT_EQ(ring.state, 0);
        }
        EXPECT_FALSE(ring.frameComplete);

        startReception();
        ASSERT_EQ(read(frame), 0u) << "round " << round;
        ASSERT_TRUE(ring.frameComplete);
        std::uint32_t error = 0;
        const auto parsed = parseAll(error);
        ASSERT_EQ(parsed.size(), 1u);
        EXPECT_EQ(parsed[0].tag, 9);
        EXPECT_EQ(error, 0u);
    }
}

TEST_F(ReceiveStateMachineTest, AStrayByteBeforeTheFrameDropsTheWholeRead)
{
    const Bytes frame = longReply(0x08, 1, parameterReply(9, {0x01}));
    // One stray byte makes the whole read fail with Framing, and the valid frame in that same read
    // is dropped with it; only a fresh reception accepts the frame.
    EXPECT_EQ(read(Bytes{0x00} + frame), e1::Framing);
    EXPECT_FALSE(ring.frameComplete);
    EXPECT_EQ(ring.write, ring.committed);
    startReception();
    EXPECT_EQ(read(frame), 0u);
    EXPECT_TRUE(ring.frameComplete);
}

TEST_F(ReceiveStateMachineTest, ASplitReplyIsAssembledAcrossReads)
{
    // Two sub-telegrams of 9 and 6 bytes give L = 17 and a 24-byte frame, read as 2, 5, 9 and 8
    // bytes.
    const Bytes frame = longReply(0x08, 1, parameterReply(3, {1, 2, 3, 4, 5, 6}) + parameterReply(4, {7}));
    EXPECT_EQ(readInChunks(frame, {2, 5, 9}), 0u);
    EXPECT_TRUE(ring.frameComplete);
    std::uint32_t error = 0;
    const auto parsed = parseAll(error);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].data, (Bytes{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(parsed[1].data, (Bytes{7}));
    EXPECT_EQ(parsed[1].result, ParseLast);
}

TEST_F(ReceiveStateMachineTest, BrokenFramesSetTheirBitAndDropEverything)
{
    const Bytes good = longReply(0x08, 1, parameterReply(1, {0x42}));
    // Copies the good frame with one byte replaced, so each case differs from a valid frame in
    // exactly one place.
    auto broken = [&](std::size_t at, std::uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    struct Case {
        const char *name;
        Bytes frame;
        std::uint32_t bits;
    };
    // Index 8 is the sub-telegram's tag, covered by the checksum from the control byte on, so
    // changing it gives Checksum; index 5 is the address, and at index 4 0x48 adds the primary bit
    // to control 0x08. The short replies carry function codes that each map to their own bit.
    const Case cases[] = {
        {"L below 2", Bytes{0x68, 0x01, 0x01, 0x68, 0x08}, e1::Framing},
        {"L bytes differ", broken(2, good[2] + 1), e1::Framing},
        {"second start byte", broken(3, 0x69), e1::Framing},
        {"stop byte", broken(good.size() - 1, 0x17), e1::Framing},
        {"checksum", broken(good.size() - 2, good[good.size() - 2] ^ 1), e1::Checksum},
        {"data changed", broken(8, 0x55), e1::Checksum},
        {"wrong address", broken(5, 2), e1::WrongAddress},
        {"primary bit", broken(4, 0x48), e1::ControlError},
        {"negative acknowledge", shortReply(0x01, 1, {0, 0, 0, 0}), e1::ReplyError},
        {"no data", shortReply(0x09, 1, {0, 0, 0, 0}), e1::NoData},
        {"link not working", shortReply(0x0E, 1, {0, 0, 0, 0}), e1::LinkNotAvailable},
        {"unknown function", shortReply(0x03, 1, {0, 0, 0, 0}), e1::UnrecognisedCode},
    };
    // After any rejected frame the ring must be back at committed with state 0, and parseReply
    // finds nothing to read.
    for (const Case &c : cases) {
        startReception();
        const int committed = ring.committed;
        EXPECT_EQ(read(c.frame), c.bits) << c.name;
        EXPECT_FALSE(ring.frameComplete) << c.name;
        EXPECT_EQ(ring.state, 0) << c.name;
        EXPECT_EQ(ring.write, committed) << c.name;
        EXPECT_EQ(ring.parse, committed) << c.name;
        std::uint32_t error = 0;
        ReplySubTelegram out;
        EXPECT_EQ(machine.parseReply(ring, out, error), ParseError) << c.name << ": nothing to parse";
    }
}

TEST_F(ReceiveStateMachineTest, BroadcastNodesAcceptAnyAddress)
{
    // Expecting node 253, 254 or 255 accepts a reply from any address, here 17; with 252 the
    // reply's address must match.
    for (int node : {253, 254, 255}) {
        machine.expectReplyFrom(static_cast<std::uint8_t>(node));
        startReception();
        EXPECT_EQ(read(longReply(0x08, 17, parameterReply(1, {0}))), 0u) << node;
        EXPECT_TRUE(ring.frameComplete);
        EXPECT_EQ(machine.replyAddress(), 17);
    }
    machine.expectReplyFrom(252);
    startReception();
    EXPECT_EQ(read(longReply(0x08, 17, parameterReply(1, {0}))), e1::WrongAddress);
}

TEST_F(ReceiveStateMachineTest, ShortFrameCarriesFourBytesCheckedWithControlAndAddress)
{
    // The four bytes are read like a sub-telegram: code 0x05, length 2, tag 0x33 and one data byte
    // 0x44.
    EXPECT_EQ(read(shortReply(0x00, 1, {0x05, 0x02, 0x33, 0x44})), 0u);
    ASSERT_TRUE(ring.frameComplete);
    std::uint32_t error = 0;
    const auto parsed = parseAll(error);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].result, ParseLast);
    EXPECT_EQ(parsed[0].tag, 0x33);
    EXPECT_EQ(parsed[0].data, (Bytes{0x44}));
}

TEST_F(ReceiveStateMachineTest, FrameWrappingTheRingEndIsCheckedAndParsed)
{
    // Putting the last commit 7 bytes before the ring's end makes the 18-byte frame wrap, so its
    // checks and its parse both run across the end.
    ring.committed = ReceiveRing::Size - 7;
    startReception();
    const Bytes frame = longReply(0x08, 1, parameterReply(2, {10, 20, 30, 40}));
    EXPECT_EQ(read(frame), 0u);
    ASSERT_TRUE(ring.frameComplete);
    // After the wrap the commit point is 18 - 7 = 11.
    EXPECT_EQ(ring.committed, static_cast<int>(frame.size()) - 7);
    EXPECT_EQ(Bytes(machine.lastFrame().begin(), machine.lastFrame().end()), frame);
    std::uint32_t error = 0;
    const auto parsed = parseAll(error);
    ASSERT_EQ(parsed.size(), 1u);
    EXPECT_EQ(parsed[0].data, (Bytes{10, 20, 30, 40}));
}

TEST_F(ReceiveStateMachineTest, BytesAfterACompleteFrameInTheSameReadAreNoPartOfIt)
{
    const Bytes frame = longReply(0x08, 1, parameterReply(2, {1}));
    // The two bytes after the stop byte, 0xFF and a start byte, neither fail the read nor change
    // the parsed value.
    EXPECT_EQ(read(frame + Bytes{0xFF, 0x68}), 0u);
    EXPECT_TRUE(ring.frameComplete);
    EXPECT_EQ(ring.committed, ring.write);
    std::uint32_t error = 0;
    EXPECT_EQ(parseAll(error)[0].data, Bytes{1});
    EXPECT_EQ(error, 0u);
}

TEST_F(ReceiveStateMachineTest, ToggleFollowsAcceptedReplies)
{
    // The toggle starts false; 0x28 has the frame-count valid bit with count 0, 0x38 the same with
    // count 1.
    EXPECT_FALSE(machine.expectedToggle());
    EXPECT_EQ(read(longReply(0x28, 1, parameterReply(1, {0}))), 0u);
    EXPECT_TRUE(machine.expectedToggle());
    EXPECT_TRUE(machine.sawFrameCountValid());
    EXPECT_FALSE(machine.sawFrameCount());
    startReception();
    // With the toggle true, count 0 is a ControlError, yet the toggle still flips back to false.
    EXPECT_EQ(read(longReply(0x28, 1, parameterReply(1, {0}))), e1::ControlError) << "the count should have been 1";
    EXPECT_FALSE(machine.expectedToggle()) << "an accepted function flips it all the same";
    startReception();
    EXPECT_EQ(read(longReply(0x28, 1, parameterReply(1, {0}))), 0u);
    startReception();
    // After the third accepted reply the toggle is true again, so 0x38, count 1, is accepted.
    EXPECT_EQ(read(longReply(0x38, 1, parameterReply(1, {0}))), 0u);
}

TEST_F(ReceiveStateMachineTest, ParserHandlesErrorCodesRefusalsAndBadLengths)
{
    struct Case {
        const char *name;
        Bytes subTelegrams;
        std::vector<Parsed> expected;
        std::uint32_t error;
    };
    // Sub-telegram bytes are code, length, tag, then the rest: 0x30 claiming length 9 with five
    // bytes after it delivers the two data bytes it has, with LengthError; 0x30 with length 1
    // delivers nothing but parsing goes on; 0x26 with length 11 skips four header bytes after the
    // tag and two bytes after its four data bytes.
    const Case cases[] = {
        {"error bit still delivers the data", parameterReply(4, {0x24, 0x00}, 0xB0),
         {{ParseLast, 4, {0x24, 0x00}}}, e1::ReplyError},
        {"refusal", Bytes{0x50, 0x01, 6}, {{ParseError, 6, {}}}, e1::ReplyError},
        {"unrecognised code stops", Bytes{0x13, 0x02, 6, 0} + parameterReply(7, {1}),
         {{ParseError, 6, {}}, {ParseError, 0, {}}}, e1::UnrecognisedCode},
        {"more than the frame holds", Bytes{0x30, 0x09, 6, 0, 0, 1, 2},
         {{ParseLast, 6, {1, 2}}}, e1::LengthError},
        {"negative data length", Bytes{0x30, 0x01, 6} + parameterReply(7, {1}),
         {{ParseMore, 6, {}}, {ParseLast, 7, {1}}}, e1::LengthError},
        {"page node reply followed by another", Bytes{0x26, 11, 6, 1, 2, 3, 4, 0xA, 0xB, 0xC, 0xD, 0, 2} + parameterReply(7, {9}),
         {{ParseMore, 6, {0xA, 0xB, 0xC, 0xD}}, {ParseLast, 7, {9}}}, 0},
        {"empty reply", Bytes{}, {{ParseError, 0, {}}}, e1::LengthError},
    };
    for (const Case &c : cases) {
        startReception();
        ASSERT_EQ(read(longReply(0x08, 1, c.subTelegrams)), 0u) << c.name;
        ASSERT_TRUE(ring.frameComplete) << c.name;
        std::uint32_t error = 0;
        std::vector<Parsed> parsed = parseAll(error);
        // parseAll stops at the first ParseError; for cases expecting more, one further call
        // checks that parsing stays at ParseError rather than going on to the next sub-telegram.
        if (parsed.back().result == ParseError && c.expected.size() > 1) {
            ReplySubTelegram out;
            parsed.push_back({machine.parseReply(ring, out, error), out.tag, {}});
        }
        ASSERT_EQ(parsed.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < parsed.size(); ++i) {
            EXPECT_EQ(parsed[i].result, c.expected[i].result) << c.name << " #" << i;
            // After the first entry, the tag out holds on a ParseError is not checked.
            if (c.expected[i].result != ParseError || i == 0) {
                EXPECT_EQ(parsed[i].tag, c.expected[i].tag) << c.name << " #" << i;
            }
            EXPECT_EQ(parsed[i].data, c.expected[i].data) << c.name << " #" << i;
        }
        // After all the calls of a case, error must hold exactly the expected bits.
        EXPECT_EQ(error, c.error) << c.name;
    }
}
