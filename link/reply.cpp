/*
 * Turns a reply's control byte into error bits, flipping the caller's expected toggle, and a reply
 * sub-telegram's code and length byte into the place and length of its data.
 */
#include "link/reply.h"

#include "link/error_bits.h"

namespace hul {
namespace {

constexpr std::uint8_t Primary = 0x40;
constexpr std::uint8_t FrameCountValid = 0x20;
constexpr std::uint8_t FrameCount = 0x10;

bool inRange(int v, int low, int high)
{
    return v >= low && v <= high;
}

} // namespace

std::uint32_t CheckReplyControl(std::uint8_t control, bool &expectedToggle)
{
    std::uint32_t bits = 0;
    if (control & Primary)
        bits |= e1::ControlError;
    // The frame-count bit is compared only when its valid bit is set.
    if ((control & FrameCountValid) && ((control & FrameCount) != 0) != expectedToggle)
        bits |= e1::ControlError;

    // The low four bits select the function.
    switch (control & 0x0F) {
    case 0:
    case 8:
    case 11:
        expectedToggle = !expectedToggle;
        break;
    case 1:
        bits |= e1::ReplyError;
        expectedToggle = !expectedToggle;
        break;
    case 9:
        bits |= e1::NoData;
        expectedToggle = !expectedToggle;
        break;
    case 14:
    case 15:
        bits |= e1::LinkNotAvailable;
        break;
    default:
        bits |= e1::UnrecognisedCode;
        break;
    }
    return bits;
}

ReplyLayout ReplyLayoutOf(std::uint8_t code, std::uint8_t length)
{
    const bool error = (code & 0x80) != 0;
    const int c = code & 0x7F;
    const int n = length;
    ReplyLayout layout;
    if (error)
        layout.bits |= e1::ReplyError;

    // E.g. code 0x81 with length 6: error bit set, c = 0x01, so header 2 and 3 data bytes.
    if (inRange(c, 0x01, 0x04) || inRange(c, 0x10, 0x12)) {
        // With the error bit two error bytes stand before the data.
        layout.header = error ? 2 : 0;
        layout.dataLength = error ? n - 3 : n - 1;
    } else if (inRange(c, 0x05, 0x0E) || c == 0x51 || c == 0x52 || c == 0x60 || c == 0x61) {
        layout.dataLength = n - 1;
    } else if (inRange(c, 0x21, 0x23) || c == 0x25 || c == 0x30 || c == 0x32 || c == 0x34) {
        // A 16-bit number, high byte first, that nobody reads.
        layout.header = 2;
        layout.dataLength = n - 3;
    } else if (c == 0x24 || c == 0x26 || c == 0x27) {
        // E.g. code 0x24 with length 10 and no error: header 4, data 10 - 7 = 3 bytes.
        layout.header = error ? 2 : 4;
        layout.dataLength = error ? n - 3 : n - 7;
    } else if (inRange(c, 0x40, 0x43) || c == 0x45 || c == 0x46) {
        layout.header = 3;
        // A length byte below 4 gives a negative length, which parseReply reports as a length
        // error.
        layout.dataLength = n - 4;
    } else if (c == 0x50) {
        // The device refuses the job.
        layout.dataLength = 2;
        layout.bits |= e1::ReplyError;
        layout.ends = true;
    } else {
        layout.bits |= e1::UnrecognisedCode;
        layout.ends = true;
    }
    return layout;
}

} // namespace hul
