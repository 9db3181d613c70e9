#pragma once

#include <cstdint>

// The first byte of a Qen78 unit's restore status (parameter 46, range 105..195): what the
// unit shows once the opening key has made it ready for a restore, and once the closing key
// has ended the restore. 'i' (105) is also what the login takes for a restore left pending.
// Settings of the program, with these defaults.
struct tRestoreStatus {
    static constexpr int Lowest = 105;
    static constexpr int Highest = 195;

    std::uint8_t ready = 'i';
    std::uint8_t done = 'j';

    bool operator==(const tRestoreStatus &) const = default;
};
