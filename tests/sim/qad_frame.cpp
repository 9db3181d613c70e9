/*
 * Builds one Qad stream frame of 2 x half bytes: a two-byte head, the filler, the pair a, b, and a
 * check byte computed over everything before it.
 */
#include "tests/sim/qad_frame.h"

#include "tests/sim/checksum.h"

#include <span>

namespace sim {

std::vector<std::uint8_t> qadFrame(int half, std::uint8_t a, std::uint8_t b, const std::vector<std::uint8_t> &filler)
{
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(2 * half), 0);
    frame[0] = 0xCD;
    frame[1] = static_cast<std::uint8_t>(0xF0 + half);
    // Filler reaches only the byte before the pair, and longer filler is cut. With half 4 the
    // frame is 8 bytes, and filler fills indices 2 to 4.
    for (std::size_t i = 2; i + 3 < frame.size() && i - 2 < filler.size(); ++i)
        frame[i] = filler[i - 2];
    frame[frame.size() - 3] = a;
    frame[frame.size() - 2] = b;
    frame.back() = qadChecksum(std::span(frame).first(frame.size() - 1));
    return frame;
}

} // namespace sim
