/*
 * CheckReplyControl and ReplyLayoutOf are checked table by table. The control byte of a reply
 * gives its error bits and whether the expected frame-count toggle flips; a sub-telegram's code
 * and length give where its data starts, how long it is, its bits and whether parsing must end
 * there.
 */
#include "link/error_bits.h"
#include "link/reply.h"

#include <gtest/gtest.h>

using namespace hul;

TEST(ReplyControlTest, FunctionsSetTheirBitsAndFlipTheToggle)
{
    struct Case {
        std::uint8_t control;
        std::uint32_t bits;
        bool flips;
    };
    const Case cases[] = {
        {0x00, 0, true},
        {0x08, 0, true},
        {0x0B, 0, true},
        {0x01, e1::ReplyError, true},
        {0x09, e1::NoData, true},
        {0x0E, e1::LinkNotAvailable, false},
        {0x0F, e1::LinkNotAvailable, false},
        {0x02, e1::UnrecognisedCode, false},
        {0x0A, e1::UnrecognisedCode, false},
        {0x48, e1::ControlError, true},                       // primary bit in a reply
        {0x18, 0, true},                                      // frame-count bit without its valid bit
        {0x28, 0, true},                                      // valid, count 0 as expected
        {0x38, e1::ControlError, true},                       // valid, count 1 where 0 is expected
        {0x61, e1::ControlError | e1::ReplyError, true},
    };
    for (const Case &c : cases) {
        bool toggle = false;
        // Each row starts with the toggle false, so a valid count of 1 (0x38) is wrong, and 0x61
        // gets ControlError from its primary bit 0x40 and ReplyError from function 1.
        EXPECT_EQ(CheckReplyControl(c.control, toggle), c.bits) << std::hex << int(c.control);
        EXPECT_EQ(toggle, c.flips) << std::hex << int(c.control);
    }
}

TEST(ReplyControlTest, ValidFrameCountMustFollowTheToggle)
{
    bool toggle = false;
    EXPECT_EQ(CheckReplyControl(0x28, toggle), 0u);
    EXPECT_TRUE(toggle);
    EXPECT_EQ(CheckReplyControl(0x38, toggle), 0u);
    EXPECT_FALSE(toggle);
    // 0x2E carries function 0x0E, which leaves the toggle as it is, so the count of 1 in the next
    // 0x38 is still wrong.
    EXPECT_EQ(CheckReplyControl(0x2E, toggle), e1::LinkNotAvailable) << "no flip";
    EXPECT_EQ(CheckReplyControl(0x38, toggle), e1::ControlError) << "still expects 0";
}

TEST(ReplyLayoutTest, DataPlaceAndLengthByCode)
{
    struct Case {
        std::uint8_t code, length;
        int header, dataLength;
        std::uint32_t bits;
        bool ends;
    };
    // dataLength counts what follows the tag and the header: for 0x30 with length 5 it is 5 - 1 -
    // 2 = 2, and with length 1 the same sum gives -2. Every row with the top bit set also carries
    // ReplyError.
    const Case cases[] = {
        {0x01, 3, 0, 2, 0, false},
        {0x81, 5, 2, 2, e1::ReplyError, false},
        {0x12, 10, 0, 9, 0, false},
        {0x05, 4, 0, 3, 0, false},
        {0x61, 2, 0, 1, 0, false},
        {0x8E, 4, 0, 3, e1::ReplyError, false},
        {0x21, 43, 2, 40, 0, false},
        {0x30, 5, 2, 2, 0, false},
        {0xB0, 5, 2, 2, e1::ReplyError, false},
        {0x34, 3, 2, 0, 0, false},
        {0x26, 17, 4, 10, 0, false},
        {0xA6, 5, 2, 2, e1::ReplyError, false},
        {0x41, 6, 3, 2, 0, false},
        {0x45, 20, 3, 16, 0, false},
        {0x30, 1, 2, -2, 0, false},
        {0x50, 1, 0, 2, e1::ReplyError, true},
        {0x13, 5, 0, 0, e1::UnrecognisedCode, true},
        {0x7F, 5, 0, 0, e1::UnrecognisedCode, true},
    };
    for (const Case &c : cases) {
        // In this table ends is set only for the refusal 0x50 and the unrecognised codes 0x13 and
        // 0x7F.
        const ReplyLayout layout = ReplyLayoutOf(c.code, c.length);
        EXPECT_EQ(layout.header, c.header) << std::hex << int(c.code);
        EXPECT_EQ(layout.dataLength, c.dataLength) << std::hex << int(c.code);
        EXPECT_EQ(layout.bits, c.bits) << std::hex << int(c.code);
        EXPECT_EQ(layout.ends, c.ends) << std::hex << int(c.code);
    }
}
