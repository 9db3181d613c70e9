#pragma once

#include "device/string_b.h"

#include <cstdint>

// One point of the current fuel's coupling curve: its name and place on the load axis, the
// positions of the three channels (each with its complement; 0xFFFF with 0x0000 while unset)
// and whether it may be changed or driven to.
struct tCouplingPoint {
    static constexpr std::uint16_t Unset = 0xFFFF;

    CStringB Name;
    std::uint16_t XScale = 0;
    std::uint16_t Air = Unset;
    std::uint16_t AirInv = 0;
    std::uint16_t Fuel = Unset;
    std::uint16_t FuelInv = 0;
    std::uint16_t VSD = Unset;
    std::uint16_t VSDInv = 0;
    std::uint8_t ReadOnly = 0;
    std::uint8_t NoDrive = 0;
};
