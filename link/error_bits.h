#pragma once

#include <cstdint>

// The bits of the link error word E1 that the port, the frame layer and the job layer set on
// a job. Their values are what callers and the error texts test.
namespace hul::e1 {

// Line errors of the serial driver; the low bits follow the driver's error flags.
inline constexpr std::uint32_t ReceiveOverflow = 0x1;
inline constexpr std::uint32_t Overrun = 0x2;
inline constexpr std::uint32_t Parity = 0x4;
inline constexpr std::uint32_t FramingLine = 0x8;
inline constexpr std::uint32_t Break = 0x10;
// The port failed or went away (adapter unplugged).
inline constexpr std::uint32_t PortIo = 0x400;
inline constexpr std::uint32_t LineErrors = 0x9F1F;

inline constexpr std::uint32_t Framing = 0x10000;
inline constexpr std::uint32_t WrongAddress = 0x40000;
inline constexpr std::uint32_t StateOutOfRange = 0x80000;
inline constexpr std::uint32_t Checksum = 0x100000;
inline constexpr std::uint32_t NoAnswer = 0x200000;
inline constexpr std::uint32_t ReplyError = 0x400000;
inline constexpr std::uint32_t NoData = 0x800000;
inline constexpr std::uint32_t LinkNotAvailable = 0x1000000;
inline constexpr std::uint32_t ControlError = 0x2000000;
inline constexpr std::uint32_t UnrecognisedCode = 0x8000000;
inline constexpr std::uint32_t LengthError = 0x10000000;

} // namespace hul::e1
