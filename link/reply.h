#pragma once

#include <cstdint>

// The checks of a reply frame's control byte and the layout of reply sub-telegrams.
namespace hul {

// Applies the reply rules to a control byte and answers the error bits: the primary bit and a
// frame-count bit that is valid but not the expected toggle are control errors; the function
// is accepted (0, 8, 11), a negative acknowledge (1), no data (9), link not available (14,
// 15) or unrecognised. The expected toggle flips for functions 0, 1, 8, 9 and 11.
std::uint32_t CheckReplyControl(std::uint8_t control, bool &expectedToggle);

// Where a reply sub-telegram's data stands after its tag and how long it is.
struct ReplyLayout {
    int header = 0;         // bytes skipped after the tag
    int dataLength = 0;     // may come out negative for a short length byte
    std::uint32_t bits = 0; // reply-error, unrecognised-code
    bool ends = false;      // the parser answers an error after this one (refusal, unknown code)
};

// `code` as received (bit 0x80: the device reports an error for the job), `length` the
// sub-telegram's length byte.
ReplyLayout ReplyLayoutOf(std::uint8_t code, std::uint8_t length);

} // namespace hul
