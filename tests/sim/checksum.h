#pragma once

#include <cstdint>
#include <span>

namespace sim {

// The bus frame check: a CRC-like fold of 16-bit words (low byte first) with the polynomial
// 0x8005. The unit and the PC share the start value; the password hash of a new password
// uses the same fold with a start value of its own.
inline constexpr std::uint16_t FrameChecksumStart = 0x0238;
std::uint16_t frameChecksum(std::span<const std::uint8_t> bytes,
                            std::uint16_t start = FrameChecksumStart);

// The check byte that closes every frame of the Qad stream.
std::uint8_t qadChecksum(std::span<const std::uint8_t> bytes);

} // namespace sim
