#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

namespace hul {

// The 2048-byte ring the receive thread reads into and the frame layer parses. Bytes from
// `committed` on are not yet part of an accepted frame; `parse` is the next byte the state
// machine looks at; `write` is where the next read goes.
struct ReceiveRing {
    static constexpr int Size = 2048;

    static int wrap(int index) { return index & (Size - 1); }
    std::uint8_t at(int index) const { return bytes[static_cast<std::size_t>(wrap(index))]; }
    // Room for the next read: up to the end of the ring, never across it.
    int room() const { return Size - write; }

    // Takes one read at the write index (at most room() bytes) and makes it the bytes the
    // state machine runs over next.
    void put(std::span<const std::uint8_t> read)
    {
        const int n = std::min(static_cast<int>(read.size()), room());
        std::copy_n(read.begin(), n, bytes.begin() + write);
        parse = write;
        count = n;
        write = wrap(write + n);
    }

    std::array<std::uint8_t, Size> bytes{};
    int committed = 0;
    int write = 0;
    int parse = 0;
    int state = 0;
    bool frameComplete = false;
    // Bytes the last read added at `parse`.
    int count = 0;
};

} // namespace hul
