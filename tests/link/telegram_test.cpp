/*
 * Tests the telegram layer: FrameChecksum and PasswordHash, RequestFrame's assembly of jobs into a
 * framed request, and the size estimates that decide whether a job may join a frame. Each frame is
 * 0x68, L, L, 0x68, a control byte, an address, the sub-telegrams, a two-byte checksum stored low
 * byte first and 0x16. L counts the bytes from the control byte to the last sub-telegram byte. The
 * small helpers build jobs and turn a closed frame into a vector so that whole frames compare by
 * value.
 */
#include "link/telegram.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace hul;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the characters as they are, with no terminating zero.
Bytes bytesOf(const std::string &text)
{
    return Bytes(text.begin(), text.end());
}

// close() returns a byte range; copying it into a Bytes lets EXPECT_EQ compare whole frames.
Bytes closed(RequestFrame &frame)
{
    const auto bytes = frame.close();
    return Bytes(bytes.begin(), bytes.end());
}

// Node 1 and the default tag 7 are what the expected bytes use: address 1 in the header and tag 7
// as the third byte of each sub-telegram.
TelegramJob job(JobKind kind, std::uint32_t flags, std::uint8_t tag = 7)
{
    TelegramJob j;
    j.kind = kind;
    j.flags = flags;
    j.node = 1;
    j.tag = tag;
    return j;
}

} // namespace

TEST(FrameChecksumTest, WorkedValues)
{
    EXPECT_EQ(FrameChecksum(bytesOf("ab")), 0x6611);
    EXPECT_EQ(FrameChecksum(bytesOf("abc")), 0xCC41);
    // These are bytes 4 to 11 of the worked frame; the result 0xFB13 appears in that frame as 0x13
    // then 0xFB.
    const Bytes parameterRead{0x4A, 0x01, 0x30, 0x04, 0x05, 0x61, 0x09, 0x00};
    EXPECT_EQ(FrameChecksum(parameterRead), 0xFB13);
    // With no data, the start value comes back unchanged.
    EXPECT_EQ(FrameChecksum({}), FrameChecksumStart);
    // One byte: the start value shifted once (0x238 has no bit 15) XOR the byte.
    EXPECT_EQ(FrameChecksum(Bytes{0x5A}), (0x238 << 1) ^ 0x5A);
}

TEST(FrameChecksumTest, FoldsOnlyTheWordCountModulo256BeforeTheFinalValue)
{
    // 301 words: 300 before the final one, of which only the first 44 count.
    Bytes data(602);
    // 602 bytes make 301 words. Of the 300 words before the final one, 300 mod 256 = 44 are
    // folded, which is the first 88 bytes plus the final word at bytes 600 and 601.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    Bytes folded(data.begin(), data.begin() + 88);
    folded.push_back(data[600]);
    folded.push_back(data[601]);
    EXPECT_EQ(FrameChecksum(data), FrameChecksum(folded));

    Bytes changed = data;
    changed[200] ^= 0xFF; // in a word that is not folded in
    EXPECT_EQ(FrameChecksum(changed), FrameChecksum(data));
    changed[87] ^= 0xFF; // in the 44th word
    EXPECT_NE(FrameChecksum(changed), FrameChecksum(data));
}

TEST(PasswordHashTest, TakesExactlySevenCharactersAndFoldsThemFromTheSharedStart)
{
    const Bytes seven = bytesOf("Abc1234");
    // For seven characters, the hash is the frame checksum run from the given start value.
    EXPECT_EQ(PasswordHash(seven, 0x1234), FrameChecksum(seven, 0x1234));
    EXPECT_NE(PasswordHash(seven, 0x1234), PasswordHash(seven, 0x4321));
    // Six or eight characters give a false (zero) result.
    EXPECT_FALSE(PasswordHash(bytesOf("Abc123"), 0x1234));
    EXPECT_FALSE(PasswordHash(bytesOf("Abc12345"), 0x1234));
}

TEST(RequestFrameTest, ParameterReadIsTheWorkedFrame)
{
    RequestFrame frame;
    TelegramJob read = job(JobKind::Parameter, jobflag::Read, 5);
    // The number goes out low byte first, as 0x61 0x09.
    read.number = 0x0961;
    ASSERT_EQ(frame.add(read), AddResult::Added);
    EXPECT_EQ(closed(frame), (Bytes{0x68, 0x08, 0x08, 0x68, 0x4A, 0x01, 0x30, 0x04, 0x05, 0x61, 0x09, 0x00, 0x13, 0xFB,
                                    0x16}));
    // Closing again gives the same frame.
    EXPECT_EQ(closed(frame).size(), 15u);
}

// In every sub-telegram the second byte counts the bytes after it. A read uses control 0x4A and a
// write 0x43. Log-out sends only code, length and tag, whatever data it holds.
TEST(RequestFrameTest, SubTelegramOfEveryJobKind)
{
    const Bytes value{0xA1, 0xA2};
    const Bytes password = bytesOf("SECRET_");
    struct Case {
        const char *name;
        TelegramJob job;
        std::uint8_t control;
        Bytes sub;
    };
    auto with = [](TelegramJob j, auto change) {
        change(j);
        return j;
    };
    const Case cases[] = {
        {"parameter read", with(job(JobKind::Parameter, jobflag::Read), [](auto &j) { j.number = 0x0113; j.index = 2; }),
         0x4A, {0x30, 4, 7, 0x13, 0x01, 2}},
        {"parameter write", with(job(JobKind::Parameter, jobflag::Write), [&](auto &j) { j.number = 0x0113; j.index = 2; j.data = value; }),
         0x43, {0x32, 6, 7, 0x13, 0x01, 2, 0xA1, 0xA2}},
        {"parameter write to RAM", with(job(JobKind::Parameter, jobflag::Write | jobflag::Ram), [&](auto &j) { j.number = 0x0113; j.data = value; }),
         0x43, {0x34, 6, 7, 0x13, 0x01, 0, 0xA1, 0xA2}},
        {"page read", with(job(JobKind::Page, jobflag::Read), [](auto &j) { j.number = 0x0305; j.wanted = 40; }),
         0x4A, {0x21, 3, 7, 0x05, 0x03}},
        {"page write", with(job(JobKind::Page, jobflag::Write), [&](auto &j) { j.number = 0x0305; j.data = value; }),
         0x43, {0x23, 5, 7, 0x05, 0x03, 0xA1, 0xA2}},
        {"page node read", with(job(JobKind::PageNode, jobflag::Read), [](auto &j) { j.nodeField1 = 0x11; j.nodeField2 = 0x22; j.nodeOffset = 0x0304; j.wanted = 30; }),
         0x4A, {0x26, 7, 7, 0x22, 0x11, 0x04, 0x03, 0, 30}},
        {"page node write", with(job(JobKind::PageNode, jobflag::Write), [&](auto &j) { j.nodeField1 = 0x11; j.nodeField2 = 0x22; j.nodeOffset = 0x0304; j.data = value; }),
         0x43, {0x27, 9, 7, 0x22, 0x11, 0x04, 0x03, 0, 2, 0xA1, 0xA2}},
        {"open page", with(job(JobKind::PageNode, jobflag::Write | jobflag::OpenPage), [&](auto &j) { j.nodeField1 = 0x11; j.nodeField2 = 0x22; j.data = value; }),
         0x43, {0x24, 9, 7, 0x22, 0x11, 0, 0, 0, 2, 0xA1, 0xA2}},
        {"log in", with(job(JobKind::Password, jobflag::Write | jobflag::Password), [&](auto &j) { j.level = 0x0302; j.data = password; }),
         0x43, {0x03, 12, 7, 0x03, 0x02, 0, 0, 'S', 'E', 'C', 'R', 'E', 'T', '_'}},
        {"log out", with(job(JobKind::Password, jobflag::Write | jobflag::PasswordLogout), [&](auto &j) { j.level = 0x6300; j.data = password; }),
         0x4A, {0x04, 1, 7}},
        {"ping", job(JobKind::Ping, jobflag::Read), 0x4A, {0x01, 3, 7, 0x55, 0x55}},
        {"EEPROM read", with(job(JobKind::Eeprom, jobflag::Read), [](auto &j) { j.number = 0x1234; j.wanted = 16; }),
         0x4A, {0x45, 4, 7, 0x34, 0x12, 16}},
        {"EEPROM write", with(job(JobKind::Eeprom, jobflag::Write), [&](auto &j) { j.number = 0x1234; j.data = value; }),
         0x43, {0x46, 6, 7, 0x34, 0x12, 2, 0xA1, 0xA2}},
        {"backup block answer", with(job(JobKind::ImageBlockBackup, jobflag::Read), [](auto &j) { j.number = 0xFFFF; static const Bytes status{0}; j.data = status; }),
         0x43, {0x11, 4, 7, 0xFF, 0xFF, 0}},
        {"restore block", with(job(JobKind::ImageBlockRestore, jobflag::Write), [&](auto &j) { j.number = 0x00F4; j.data = value; }),
         0x43, {0x12, 6, 7, 0xF4, 0x00, 2, 0xA1, 0xA2}},
        {"restore opening block", with(job(JobKind::ImageBlockRestore, jobflag::Write), [](auto &j) { j.number = 0xFFFF; }),
         0x43, {0x12, 4, 7, 0xFF, 0xFF, 0}},
    };
    for (const Case &c : cases) {
        RequestFrame frame;
        ASSERT_EQ(frame.add(c.job), AddResult::Added) << c.name;
        const Bytes bytes = closed(frame);
        // L is the sub-telegram plus the control and address bytes; the frame adds 7 more: four
        // header bytes, two checksum bytes and the end byte.
        const std::size_t l = c.sub.size() + 2;
        ASSERT_EQ(bytes.size(), l + 7) << c.name;
        EXPECT_EQ(bytes[1], l) << c.name;
        EXPECT_EQ(bytes[2], l) << c.name;
        EXPECT_EQ(bytes[4], c.control) << c.name;
        EXPECT_EQ(bytes[5], 1) << c.name;
        EXPECT_EQ(Bytes(bytes.begin() + 6, bytes.begin() + 6 + static_cast<long>(c.sub.size())), c.sub) << c.name;
        // The checksum covers the L bytes from the control byte onwards.
        const std::uint16_t sum = FrameChecksum(std::span(bytes).subspan(4, l));
        EXPECT_EQ(bytes[l + 4], sum & 0xFF) << c.name;
        EXPECT_EQ(bytes[l + 5], sum >> 8) << c.name;
        EXPECT_EQ(bytes.back(), 0x16) << c.name;
    }
}

// The read comes first, so its control 0x4A and node 4 fix the header even though the write
// targets node 9.
TEST(RequestFrameTest, FirstJobFixesControlAndAddressAndJobsFollowInOrder)
{
    RequestFrame frame;
    TelegramJob read = job(JobKind::Parameter, jobflag::Read, 1);
    read.node = 4;
    TelegramJob write = job(JobKind::Parameter, jobflag::Write, 2);
    write.node = 9;
    const Bytes value{0x55};
    write.data = value;
    ASSERT_EQ(frame.add(read), AddResult::Added);
    ASSERT_EQ(frame.add(write), AddResult::Added);
    const Bytes bytes = closed(frame);
    EXPECT_EQ(bytes[4], 0x4A);
    EXPECT_EQ(bytes[5], 4);
    // L = 2 + 6 for the read + 7 for the write (0x32, 6, tag, two number bytes, index, one data
    // byte).
    EXPECT_EQ(bytes[1], 2 + 6 + 7);
    EXPECT_EQ(bytes[6 + 2], 1);
    // The second sub-telegram starts right after the read's 6 bytes, and its tag is at 6 + 8.
    EXPECT_EQ(bytes[6 + 6], 0x32);
    EXPECT_EQ(bytes[6 + 8], 2);
    EXPECT_EQ(frame.node(), 4);
}

TEST(RequestFrameTest, NothingIsSentWithoutAJob)
{
    RequestFrame frame;
    EXPECT_TRUE(frame.close().empty());
    // An Image job reports Added but leaves the frame empty.
    EXPECT_EQ(frame.add(job(JobKind::Image, jobflag::Write)), AddResult::Added);
    EXPECT_TRUE(frame.empty());
}

TEST(RequestFrameTest, PasswordOfMoreThanEightBytesIsRefusedAndLeavesTheFrame)
{
    RequestFrame frame;
    ASSERT_EQ(frame.add(job(JobKind::Ping, jobflag::Read, 1)), AddResult::Added);
    const Bytes before = closed(frame);
    const Bytes nine = bytesOf("123456789");
    TelegramJob login = job(JobKind::Password, jobflag::Write | jobflag::Password, 2);
    login.level = 0x0302;
    login.data = nine;
    // A refused password leaves the frame as it was, so closing it again gives the same bytes.
    EXPECT_EQ(frame.add(login), AddResult::BadPassword);
    EXPECT_EQ(closed(frame), before);
    const Bytes eight = bytesOf("12345678");
    login.data = eight;
    EXPECT_EQ(frame.add(login), AddResult::Added);
}

TEST(RequestFrameTest, EstimatesGateJoiningAFrame)
{
    struct Case {
        TelegramJob job;
        int estimate;
    };
    const Bytes ten(10, 0);
    TelegramJob pageRead = job(JobKind::Page, jobflag::Read);
    pageRead.wanted = 40;
    TelegramJob eepromWrite = job(JobKind::Eeprom, jobflag::Write);
    eepromWrite.data = ten;
    TelegramJob parameterRead = job(JobKind::Parameter, jobflag::Read);
    const Case cases[] = {
        {job(JobKind::Ping, jobflag::Read), 5},
        {pageRead, 49},
        {eepromWrite, 16},
        {job(JobKind::Password, jobflag::Write), 4},
        {parameterRead, 6},
        {job(JobKind::ImageBlockBackup, jobflag::Read), 6},
    };
    for (const Case &c : cases)
        EXPECT_EQ(JobEstimate(c.job), c.estimate) << static_cast<int>(c.job.kind);

    RequestFrame frame;
    // An empty frame accepts even an estimate of 1000.
    EXPECT_TRUE(frame.fitsRequest(1000)) << "an empty frame takes any job";
    EXPECT_TRUE(frame.fitsReply(1000));
    // 36 parameter reads: L = 2 + 36 * 6 = 218, reply estimate 2 + 36 * 6 = 218.
    for (int i = 0; i < 36; ++i)
        ASSERT_EQ(frame.add(parameterRead), AddResult::Added);
    EXPECT_EQ(frame.l(), 218);
    EXPECT_EQ(frame.replyEstimate(), 218);
    // 218 + 37 = 255 still fits; 218 + 38 = 256 does not.
    EXPECT_TRUE(frame.fitsRequest(37));
    EXPECT_FALSE(frame.fitsRequest(38)) << "L would reach 256";
    TelegramJob bigRead = pageRead;
    bigRead.wanted = 200;
    frame.clear();
    ASSERT_EQ(frame.add(bigRead), AddResult::Added);
    // The page read wanting 200 bytes gives a reply estimate of 200 + 9 for the job plus 2.
    EXPECT_EQ(frame.replyEstimate(), 2 + 209);
    EXPECT_TRUE(frame.fitsRequest(44));
    // 211 + 44 = 255 fits, while 45 would reach 256; requests and replies share the same 255
    // limit.
    EXPECT_TRUE(frame.fitsReply(44));
    EXPECT_FALSE(frame.fitsReply(45)) << "the reply would not fit";
}

TEST(RequestFrameTest, BuildersRefuseWhatWouldOverflowTheFrame)
{
    const Bytes big(250, 0xEE);
    RequestFrame frame;
    // The ping adds a 5-byte sub-telegram to the 2 header bytes counted in L.
    ASSERT_EQ(frame.add(job(JobKind::Ping, jobflag::Read, 1)), AddResult::Added); // L = 7
    TelegramJob pageWrite = job(JobKind::Page, jobflag::Write, 2);
    pageWrite.data = std::span(big).first(244);
    // The page-write sub-telegram is 5 bytes plus its data.
    EXPECT_EQ(frame.add(pageWrite), AddResult::NoRoom) << "7 + 5 + 244 > 255";
    pageWrite.data = std::span(big).first(240);
    EXPECT_EQ(frame.add(pageWrite), AddResult::Added) << "7 + 5 + 240 = 252";
    EXPECT_EQ(frame.l(), 7 + 245);

    // Into an empty frame every builder goes, unless L itself would pass 255.
    const Bytes tooMuch(252, 1);
    TelegramJob parameterWrite = job(JobKind::Parameter, jobflag::Write);
    parameterWrite.data = tooMuch;
    frame.clear();
    // A parameter write is 6 bytes plus its data, so L = 2 + 6 + 252 = 260 and the empty frame
    // stays empty.
    EXPECT_EQ(frame.add(parameterWrite), AddResult::NoRoom) << "L would be 260";
    EXPECT_TRUE(frame.empty());
    parameterWrite.data = std::span(tooMuch).first(247);
    EXPECT_EQ(frame.add(parameterWrite), AddResult::Added);
    EXPECT_EQ(frame.l(), 255);
    // With L at 255, the closed frame is 255 + 7 = 262 bytes, the size the test expects
    // RequestFrame::MaxSize to be.
    EXPECT_EQ(frame.close().size(), static_cast<std::size_t>(RequestFrame::MaxSize));
}
