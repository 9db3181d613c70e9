// Feeds arbitrary bytes through the receive state machine and the reply parser, a read at a
// time as the receive thread does, and checks what must hold whatever arrives.
//
// Input: byte 0 the node the request went to, byte 1 where in the ring the reception begins
// (times 8), byte 2 seeds the sizes of the reads, the rest is what the line delivers.
#include "link/receive_state_machine.h"
#include "link/telegram.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

bool inRing(int index)
{
    return index >= 0 && index < hul::ReceiveRing::Size;
}

void checkFrame(std::span<const std::uint8_t> frame)
{
    require(frame.size() >= 9 && frame.size() <= hul::RequestFrame::MaxSize);
    require(frame.back() == hul::FrameStop);
    const std::size_t from = frame[0] == hul::LongStart ? 4 : 1;
    require(frame[0] == hul::LongStart || (frame[0] == hul::ShortStart && frame.size() == 10));
    const std::size_t covered = frame.size() - from - 3;
    const std::uint16_t stored = static_cast<std::uint16_t>(frame[from + covered] | frame[from + covered + 1] << 8);
    require(hul::FrameChecksum(frame.subspan(from, covered)) == stored);
}

void parseAll(hul::ReceiveStateMachine &machine, const hul::ReceiveRing &ring, std::size_t frameSize)
{
    std::uint32_t error = 0;
    // Every sub-telegram takes at least two bytes of the frame, so parsing must end.
    for (std::size_t calls = 0;; ++calls) {
        require(calls <= frameSize / 2 + 1);
        hul::ReplySubTelegram out;
        const int result = machine.parseReply(ring, out, error);
        require(result == hul::ParseMore || result == hul::ParseLast || result == hul::ParseError);
        require(out.length >= 0 && out.length < static_cast<int>(frameSize));
        for (int i = 0; i < out.length; ++i)
            require(out.complement[static_cast<std::size_t>(i)] == static_cast<std::uint8_t>(~out.data[static_cast<std::size_t>(i)]));
        if (result != hul::ParseMore)
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 3)
        return 0;
    hul::ReceiveStateMachine machine;
    machine.expectReplyFrom(data[0]);
    hul::ReceiveRing ring;
    ring.committed = (data[1] * 8) % hul::ReceiveRing::Size;
    std::uint32_t seed = data[2] | 1u;
    std::span<const std::uint8_t> line(data + 3, size - 3);

    bool receiving = false;
    while (!line.empty()) {
        if (!receiving) {
            ring.frameComplete = false;
            ring.state = 0;
            ring.write = ring.committed;
            ring.parse = ring.committed;
            receiving = true;
        }
        seed = seed * 1103515245u + 12345u;
        const std::size_t wanted = 1 + (seed >> 16) % 64;
        const std::size_t n = std::min({wanted, line.size(), static_cast<std::size_t>(ring.room())});
        ring.put(line.first(n));
        line = line.subspan(n);

        const std::uint32_t bits = machine.onReceive(ring);
        require(inRing(ring.write) && inRing(ring.parse) && inRing(ring.committed));
        require(ring.state >= 0 && ring.state <= 7);
        if (ring.frameComplete) {
            require(bits == 0);
            ring.committed = ring.write;
            checkFrame(machine.lastFrame());
            parseAll(machine, ring, machine.lastFrame().size());
            receiving = false;
        } else if (bits != 0) {
            require(ring.state == 0 && ring.write == ring.committed && ring.parse == ring.committed);
            std::uint32_t error = 0;
            hul::ReplySubTelegram out;
            require(machine.parseReply(ring, out, error) == hul::ParseError);
            receiving = false;
        }
    }
    return 0;
}
