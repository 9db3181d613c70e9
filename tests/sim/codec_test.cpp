/*
 * Checks the simulator's bus codec against one worked parameter read. It covers the frame
 * checksum, frame encoding, the FrameScanner that cuts frames out of a byte stream, and the
 * decoding, describing and re-encoding of sub-requests and replies. The scanner tests feed damaged
 * bytes followed by a good frame, to prove the damage is reported and the next frame is still
 * found. The job tests check that each kind round-trips and that wrong sizes are flagged.
 */
#include "tests/sim/checksum.h"
#include "tests/sim/telegram.h"

#include <gtest/gtest.h>

using namespace sim;

namespace {

// The terminating zero is left out, so "ab" gives two bytes.
Bytes text(const char *s)
{
    return Bytes(s, s + std::char_traits<char>::length(s));
}

// The worked parameter read of node 1, tag 5, number 0x0961, index 0.
const Bytes WorkedRead{0x68, 0x08, 0x08, 0x68, 0x4A, 0x01, 0x30, 0x04,
                       0x05, 0x61, 0x09, 0x00, 0x13, 0xFB, 0x16};

} // namespace

TEST(ChecksumTest, WorkedValues)
{
    EXPECT_EQ(frameChecksum(text("ab")), 0x6611);
    EXPECT_EQ(frameChecksum(text("abc")), 0xCC41);
    // Bytes 4 to 11 of the worked frame are control, address and payload; their checksum 0xFB13
    // stands in the frame at bytes 12 and 13, low byte first.
    EXPECT_EQ(frameChecksum(std::span(WorkedRead).subspan(4, 8)), 0xFB13);
    EXPECT_EQ(qadChecksum(text("abc")), 0x3A);
}

TEST(ChecksumTest, CountsOnlyTheLowByteOfTheWordsBeforeTheLast)
{
    // 300 words before the last one fold like the first 44 of them.
    Bytes long600(602, 0);
    for (std::size_t i = 0; i < long600.size(); ++i)
        long600[i] = static_cast<std::uint8_t>(i * 7 + 3);
    // Both inputs have an even length, so their last two bytes form the last word. 600 body bytes
    // give 300 words, and 300 % 256 = 44. The short input's 88 body bytes give the same 44 words
    // from the same bytes 0 to 87.
    Bytes short88(long600.begin(), long600.begin() + 88);
    short88.push_back(long600[600]);
    short88.push_back(long600[601]);
    EXPECT_EQ(frameChecksum(long600), frameChecksum(short88));
}

TEST(FrameTest, EncodesTheWorkedReadFrame)
{
    SubRequest read;
    read.code = code::ReadParam;
    read.tag = 5;
    read.body = {0x61, 0x09, 0x00};
    // The sub-request is its code, a size byte counting tag plus body (here 4), the tag and the
    // body. encodeFrame wraps it with the head, control, address, checksum and stop byte seen in
    // WorkedRead.
    EXPECT_EQ(encodeFrame(control::RequestUserData, 1, encodeRequest(read)), WorkedRead);
}

TEST(FrameTest, ScannerDecodesTheWorkedFrame)
{
    FrameScanner scanner;
    const auto items = scanner.feed(WorkedRead);
    ASSERT_EQ(items.size(), 1u);
    ASSERT_TRUE(items[0].frame);
    EXPECT_EQ(items[0].frame->control, 0x4A);
    EXPECT_EQ(items[0].frame->address, 1);
    const auto jobs = decodeRequests(items[0].frame->payload);
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 1u);
    EXPECT_EQ((*jobs)[0].tag, 5);
    EXPECT_EQ(describe((*jobs)[0]), "read 961[0]");
}

TEST(FrameTest, ScannerAssemblesAFrameFedByteByByte)
{
    FrameScanner scanner;
    std::vector<FrameScanner::Item> items;
    for (std::uint8_t b : WorkedRead) {
        // Feeding one byte at a time must give the same single frame and leave nothing buffered,
        // so a frame split across reads is reassembled.
        auto more = scanner.feed(std::span(&b, 1));
        items.insert(items.end(), more.begin(), more.end());
    }
    ASSERT_EQ(items.size(), 1u);
    EXPECT_TRUE(items[0].frame);
    EXPECT_FALSE(scanner.pending());
}

TEST(FrameTest, ScannerRejectsDamageAndFindsTheNextFrame)
{
    struct Case {
        const char *name;
        Bytes bytes;
        const char *reason;
    };
    // Each damaged form changes one field of the worked frame. Byte 12 is the checksum's low byte,
    // and the last byte is the stop byte. Byte 2 is the repeated length, which then differs from
    // byte 1.
    Bytes badCheck = WorkedRead;
    badCheck[12] ^= 0x01;
    Bytes badStop = WorkedRead;
    badStop.back() = 0x17;
    Bytes badLength = WorkedRead;
    badLength[2] = 0x09;
    const Case cases[] = {
        {"noise", {0x00, 0x55}, "no start byte"},
        {"checksum", badCheck, "checksum"},
        {"stop byte", badStop, "no stop byte"},
        {"lengths differ", badLength, "bad frame head"},
        {"length below 2", {0x68, 0x01, 0x01, 0x68}, "bad frame head"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FrameScanner scanner;
        Bytes stream = c.bytes;
        stream.insert(stream.end(), WorkedRead.begin(), WorkedRead.end());
        // The worked frame follows the damage in the same stream. The first item must be the
        // rejection with its reason, and the last must be the good frame with its raw bytes
        // intact.
        const auto items = scanner.feed(stream);
        ASSERT_GE(items.size(), 2u);
        EXPECT_FALSE(items.front().frame);
        EXPECT_NE(items.front().reason.find(c.reason), std::string::npos) << items.front().reason;
        ASSERT_TRUE(items.back().frame);
        EXPECT_EQ(items.back().raw, WorkedRead);
    }
}

TEST(FrameTest, DecodesEveryJobKindItsSizeRulesAllow)
{
    struct Case {
        Bytes sub;
        const char *description;
    };
    // Each case is decoded, described and encoded again, and must come back byte for byte, so any
    // field the decoder drops shows up here.
    const Case cases[] = {
        {{0x01, 0x03, 0x07, 0x55, 0x55}, "ping"},
        {{0x03, 0x09, 0x02, 0x03, 0x02, 0x00, 0x00, 'a', 'b', 'c', 'd'}, "login L3 abcd"},
        {{0x04, 0x01, 0x02}, "logout"},
        {{0x30, 0x04, 0x01, 0x13, 0x01, 0x00}, "read 113[0]"},
        {{0x32, 0x05, 0x01, 0x83, 0x00, 0x00, 0x5A}, "write 83[0] 5A"},
        {{0x34, 0x06, 0x01, 0x01, 0x07, 0x02, 0x10, 0x00}, "write-ram 701[2] 10 00"},
        {{0x21, 0x03, 0x01, 0x54, 0x00}, "read-page 84"},
        {{0x23, 0x05, 0x01, 0x54, 0x00, 0xAA, 0xBB}, "write-page 84 AA BB"},
        {{0x26, 0x07, 0x01, 0x01, 0x54, 0x00, 0x00, 0x00, 0x1E}, "read-node 84/1 +0 30"},
        {{0x27, 0x09, 0x01, 0x01, 0x5A, 0x02, 0x00, 0x00, 0x02, 0x11, 0x22}, "write-node 90/1 +2 11 22"},
        {{0x24, 0x08, 0x01, 0x01, 0x5A, 0x00, 0x00, 0x00, 0x01, 0x33}, "open-node 90/1 +0 33"},
        {{0x45, 0x04, 0x01, 0x9A, 0x00, 0x02}, "read-eeprom 154 2"},
        {{0x46, 0x06, 0x01, 0x00, 0x01, 0x02, 0xAB, 0xCD}, "write-eeprom 256 AB CD"},
        {{0x11, 0x04, 0x01, 0xFF, 0xFF, 0x00}, "backup-block 0xFFFF s0"},
        {{0x12, 0x04, 0x01, 0xFF, 0xFF, 0x00}, "restore-block 0xFFFF 0"},
        {{0x12, 0x06, 0x01, 0x10, 0x00, 0x02, 0x01, 0x02}, "restore-block 0x0010 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.description);
        const auto jobs = decodeRequests(c.sub);
        ASSERT_TRUE(jobs);
        ASSERT_EQ(jobs->size(), 1u);
        EXPECT_EQ((*jobs)[0].malformed, "");
        EXPECT_EQ(describe((*jobs)[0]), c.description);
        EXPECT_EQ(encodeRequest((*jobs)[0]), c.sub);
    }
}

TEST(FrameTest, FlagsJobsOfTheWrongSize)
{
    // Each of these decodes into a job marked malformed. A size byte that runs past the payload's
    // end, as in the last check, refuses the whole payload instead.
    const Bytes cases[] = {
        {0x30, 0x05, 0x01, 0x13, 0x01, 0x00, 0x00},             // read with a data byte
        {0x03, 0x0E, 0x01, 0x02, 0x02, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, // 9-byte password
        {0x46, 0x06, 0x01, 0x00, 0x01, 0x03, 0xAB, 0xCD},       // announces 3, carries 2
        {0x77, 0x01, 0x01},                                     // unknown code
    };
    for (const Bytes &sub : cases) {
        const auto jobs = decodeRequests(sub);
        ASSERT_TRUE(jobs);
        ASSERT_EQ(jobs->size(), 1u);
        EXPECT_NE((*jobs)[0].malformed, "") << hex(sub);
    }
    EXPECT_FALSE(decodeRequests(Bytes{0x30, 0x09, 0x01, 0x13}));
}

TEST(FrameTest, SplitsSeveralJobsOfOneFrame)
{
    // The first size byte (4) covers its tag and three body bytes, so the second sub-request
    // starts at byte 6.
    const Bytes payload{0x30, 0x04, 0x01, 0x13, 0x01, 0x00, 0x32, 0x05, 0x02, 0x83, 0x00, 0x00, 0x01};
    const auto jobs = decodeRequests(payload);
    ASSERT_TRUE(jobs);
    ASSERT_EQ(jobs->size(), 2u);
    EXPECT_EQ((*jobs)[0].tag, 1);
    EXPECT_EQ((*jobs)[1].tag, 2);
    EXPECT_EQ(describe((*jobs)[1]), "write 83[0] 01");
}

TEST(FrameTest, RepliesRoundTrip)
{
    const std::vector<SubReply> replies{{0x30, 4, {0x01, 0x13, 0x00, 'x'}},
                                        {0x50, 9, {}}};
    // Encoding writes the size as tag plus body length, so the four-byte body gets 5 and the empty
    // one gets 1.
    const Bytes bytes = encodeReplies(replies);
    EXPECT_EQ(bytes, (Bytes{0x30, 0x05, 0x04, 0x01, 0x13, 0x00, 'x', 0x50, 0x01, 0x09}));
    const auto back = decodeReplies(bytes);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].body, replies[0].body);
    EXPECT_EQ((*back)[1].tag, 9);
}

TEST(BcdTest, ConvertsBothWays)
{
    // Each hex nibble is read as a decimal digit; a nibble above 9, as in 0x0A, gives -1.
    EXPECT_EQ(fromBcd(0x0961), 961);
    EXPECT_EQ(fromBcd(0x83), 83);
    EXPECT_EQ(fromBcd(0x0A), -1);
    EXPECT_EQ(toBcd(113), 0x113u);
    EXPECT_EQ(toBcd(0), 0u);
}
