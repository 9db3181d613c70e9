#pragma once

#include <cstdint>
#include <vector>

namespace sim {

// One frame of a Qad stream carrying the pair a, b: 0xCD, 0xF0 + half, the filler (zeros where
// it is short) up to the pair, the pair, the check byte; 2 x half bytes in all.
std::vector<std::uint8_t> qadFrame(int half, std::uint8_t a, std::uint8_t b,
                                   const std::vector<std::uint8_t> &filler = {});

} // namespace sim
