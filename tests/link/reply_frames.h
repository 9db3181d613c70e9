#pragma once

#include "link/telegram.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace link_testing {

using Bytes = std::vector<std::uint8_t>;

// A reply frame as a unit sends it: 0x68 L L 0x68 C A <sub-telegrams> <checksum> 0x16.
inline Bytes longReply(std::uint8_t control, std::uint8_t address, const Bytes &subTelegrams)
{
    const auto l = static_cast<std::uint8_t>(subTelegrams.size() + 2);
    Bytes frame{0x68, l, l, 0x68, control, address};
    frame.insert(frame.end(), subTelegrams.begin(), subTelegrams.end());
    const std::uint16_t sum = hul::FrameChecksum(std::span(frame).subspan(4));
    frame.push_back(static_cast<std::uint8_t>(sum));
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(0x16);
    return frame;
}

// 0x10 C A, four bytes, the checksum over C, A and the four bytes, 0x16.
inline Bytes shortReply(std::uint8_t control, std::uint8_t address, const Bytes &four)
{
    Bytes frame{0x10, control, address};
    frame.insert(frame.end(), four.begin(), four.end());
    const std::uint16_t sum = hul::FrameChecksum(std::span(frame).subspan(1));
    frame.push_back(static_cast<std::uint8_t>(sum));
    frame.push_back(static_cast<std::uint8_t>(sum >> 8));
    frame.push_back(0x16);
    return frame;
}

// A parameter reply: code 0x30 (0xB0 with the error bit), the number (high byte first), then
// the value bytes.
inline Bytes parameterReply(std::uint8_t tag, const Bytes &value, std::uint8_t code = 0x30)
{
    Bytes sub{code, static_cast<std::uint8_t>(value.size() + 3), tag, 0x09, 0x61};
    sub.insert(sub.end(), value.begin(), value.end());
    return sub;
}

inline Bytes operator+(Bytes a, const Bytes &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace link_testing
