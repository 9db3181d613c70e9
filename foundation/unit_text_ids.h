#pragma once

#include <array>

// String ids of the unit texts by unit code 0..19 (0: no unit). The texts are language keys
// ("D_UNIT_ANGLE", ...) whose translations the id vector records.
inline constexpr std::array<unsigned, 20> kUnitTextIds = {
    0, 175, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 0, 188, 189, 190, 191, 192, 476,
};
