#pragma once

#include "platform/message.h"

#include <cstdint>

// The main frame's device-state register, a family byte and a status byte that every part
// reads and writes with WM_DEVICESTATE (sent; the operation in lParam, a value in wParam).
namespace device_state {

inline constexpr platform::LParam Reset = 0;      // both bytes 0xFF
inline constexpr platform::LParam SetBoth = 1;    // family = high byte, status = low byte of wParam
inline constexpr platform::LParam Get = 2;        // answers family x 256 + status
inline constexpr platform::LParam SetFamily = 3;  // family = wParam
inline constexpr platform::LParam GetFamily = 4;
inline constexpr platform::LParam SetStatus = 5;  // status = wParam
inline constexpr platform::LParam GetStatus = 6;
inline constexpr platform::LParam IsReady = 7;    // 1 when status bit 0 or bit 1 is set

// The answer of the setting operations and of an unknown operation.
inline constexpr platform::LResult NoAnswer = 0xFFFF;

// The family byte of the register, as the bus probe reports it (99 for a Qad unit).
inline constexpr std::uint8_t FamilyVut = 0;
inline constexpr std::uint8_t FamilyQen = 1;
inline constexpr std::uint8_t FamilyQen78 = 4;
inline constexpr std::uint8_t FamilyQad = 99;

// The family code a device object carries (tAutomatIdent::cAutomatType) for a family byte of
// the register: the Vut family's object has code 3, every other family keeps its byte.
constexpr std::uint8_t AutomatCode(std::uint8_t family)
{
    return family == FamilyVut ? 3 : family;
}

} // namespace device_state
