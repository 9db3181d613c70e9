#pragma once

#include <array>
#include <cstdint>

class CAutomat;

// The three columns of a coupling point, in the order fuel, air, variable-speed drive: the
// parameters that hold them for the current fuel, and their index, the point + 3.
struct tCurveColumns {
    static constexpr int Count = 3;
    // A column value that stands for "not known, leave the column alone".
    static constexpr std::uint16_t Unset = 0xFFFF;
    static constexpr int LastPoint = 9;

    std::array<int, Count> numbers{};
    int index = 0;

    static tCurveColumns Of(CAutomat &device, int fuel, int point);
};
