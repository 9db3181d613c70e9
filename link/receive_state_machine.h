#pragma once

#include "link/receive_ring.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

namespace hul {

// One reply sub-telegram as the parser hands it to the job layer.
struct ReplySubTelegram {
    std::array<std::uint8_t, 256> data{};
    std::array<std::uint8_t, 256> complement{};
    int length = 0;
    std::uint8_t tag = 0;
};

// Answers of ReceiveStateMachine::parseReply.
inline constexpr int ParseMore = 0;
inline constexpr int ParseError = 1;
inline constexpr int ParseLast = 2;

// The receive half of the frame layer: finds, checks and accepts one reply frame in the bytes
// the receive thread reads into the ring, a read at a time, and then takes its sub-telegrams
// out one by one. It never throws; everything it finds wrong comes back as E1 bits.
class ReceiveStateMachine {
public:
    static constexpr int MaxFrameCopy = 300;

    // The address of the request frame: replies must come from it, unless it is a node from
    // 253 to 255, which any address may answer.
    void expectReplyFrom(std::uint8_t node) { m_node = node; }

    // Runs over the ring.count bytes from ring.parse. On an error everything since the
    // committed index is dropped (state 0, write and parse back to committed) and the bits
    // are answered. A complete frame with a good checksum sets ring.frameComplete and leaves
    // the rest of the read alone: it is no part of the reply.
    std::uint32_t onReceive(ReceiveRing &ring);

    // Takes the next sub-telegram of the last complete frame: ParseMore, ParseLast for the
    // last one, ParseError when nothing is left or the code stops parsing. Error bits are
    // OR'ed into `error`.
    int parseReply(const ReceiveRing &ring, ReplySubTelegram &out, std::uint32_t &error);
    // The tag of the next sub-telegram parseReply would take (before the first parse of a
    // complete frame: its first); none when nothing is left.
    std::optional<std::uint8_t> firstTag(const ReceiveRing &ring) const;

    std::uint8_t replyAddress() const { return m_address; }
    std::uint8_t replyAddressComplement() const { return static_cast<std::uint8_t>(~m_address); }
    bool expectedToggle() const { return m_toggle; }
    // Whether the last reply control byte carried the frame-count bit and its valid bit.
    bool sawFrameCount() const { return m_sawFrameCount; }
    bool sawFrameCountValid() const { return m_sawFrameCountValid; }
    std::span<const std::uint8_t> lastFrame() const { return {m_lastFrame.data(), m_lastFrameSize}; }

private:
    std::uint32_t step(ReceiveRing &ring, int at, std::uint8_t b);
    std::uint32_t finishFrame(ReceiveRing &ring, int at);

    std::uint8_t m_node = 0;
    bool m_toggle = false;
    bool m_sawFrameCount = false;
    bool m_sawFrameCountValid = false;
    std::uint8_t m_address = 0;

    // Kept across reads while a frame comes in.
    std::uint8_t m_start = 0;
    int m_frameStart = 0;
    int m_l = 0;
    int m_subBytes = 0;
    int m_left = 0;
    int m_replyPosition = -1;

    // The accepted frame that the parser works through.
    int m_parsePosition = -1;
    int m_unparsed = 0;
    std::array<std::uint8_t, MaxFrameCopy> m_lastFrame{};
    std::size_t m_lastFrameSize = 0;
};

} // namespace hul
