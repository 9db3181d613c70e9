/*
 * Recognises one reply frame byte by byte in the ring and then hands out its sub-telegrams.
 * onReceive feeds each new byte to step, a state machine kept in ring.state across reads (0 start
 * byte, 1 and 2 the doubled length, 3 the second start byte, 4 control, 5 address, 6 sub-telegram
 * and checksum bytes, 7 stop byte). On the stop byte finishFrame copies the frame and checks its
 * sum. An accepted frame leaves m_parsePosition and m_unparsed on its first sub-telegram; firstTag
 * peeks at it and parseReply takes one sub-telegram a call.
 */
#include "link/receive_state_machine.h"

#include "link/error_bits.h"
#include "link/reply.h"
#include "link/telegram.h"

#include <algorithm>

namespace hul {
namespace {

// Nodes that answer from whatever address they have.
constexpr std::uint8_t LastAddressedNode = 252;
// A short frame carries four sub-telegram bytes.
constexpr int ShortFrameData = 4;

} // namespace

std::uint32_t ReceiveStateMachine::onReceive(ReceiveRing &ring)
{
    for (int i = 0; i < ring.count; ++i) {
        const int at = ReceiveRing::wrap(ring.parse);
        // State 7 means this byte is the stop byte: the loop ends after it either way, so bytes
        // behind it in the same read stay unparsed at ring.parse.
        const bool closing = ring.state == 7;
        const std::uint32_t bits = step(ring, at, ring.at(at));
        ring.parse = ReceiveRing::wrap(at + 1);
        if (bits != 0) {
            // Any error drops the frame in progress and every byte since the committed index, so
            // the next byte is read as a possible start byte.
            ring.state = 0;
            m_unparsed = 0;
            ring.write = ring.committed;
            ring.parse = ring.committed;
            return bits;
        }
        if (closing)
            return 0;
    }
    return 0;
}

std::uint32_t ReceiveStateMachine::step(ReceiveRing &ring, int at, std::uint8_t b)
{
    switch (ring.state) {
    case 0:
        m_frameStart = at;
        m_unparsed = 0;
        m_start = b;
        if (b == LongStart) {
            ring.state = 1;
            return 0;
        }
        if (b == ShortStart) {
            m_subBytes = ShortFrameData;
            ring.state = 4;
            return 0;
        }
        return e1::Framing;
    case 1:
        // The length counts control, address and sub-telegram bytes, so below 2 it cannot even
        // hold the first two; e.g. L = 9 leaves 7 sub-telegram bytes.
        if (b < 2)
            return e1::Framing;
        m_l = b;
        m_subBytes = b - 2;
        ring.state = 2;
        return 0;
    case 2:
        if (b != m_l)
            return e1::Framing;
        ring.state = 3;
        return 0;
    case 3:
        if (b != LongStart)
            return e1::Framing;
        ring.state = 4;
        return 0;
    case 4:
        m_sawFrameCount = (b & 0x10) != 0;
        m_sawFrameCountValid = (b & 0x20) != 0;
        ring.state = 5;
        // Bits from the control check end the frame here, before the address is looked at.
        return CheckReplyControl(b, m_toggle);
    case 5:
        m_address = b;
        // A node above 252 takes any address; otherwise the reply must come from the node given to
        // expectReplyFrom.
        if (b != m_node && m_node <= LastAddressedNode)
            return e1::WrongAddress;
        m_replyPosition = -1;
        // The sub-telegram bytes and the two checksum bytes.
        m_left = m_subBytes + 2;
        ring.state = 6;
        return 0;
    case 6:
        // The first byte of state 6 is the first sub-telegram byte, where parsing starts once the
        // frame is accepted.
        if (m_replyPosition < 0)
            m_replyPosition = at;
        if (--m_left == 0)
            ring.state = 7;
        return 0;
    case 7:
        ring.state = 0;
        if (b != FrameStop)
            return e1::Framing;
        return finishFrame(ring, at);
    default:
        return e1::StateOutOfRange;
    }
}

std::uint32_t ReceiveStateMachine::finishFrame(ReceiveRing &ring, int at)
{
    // The size runs from start byte to stop byte inclusive, wrapped for a frame that crosses the
    // ring's end.
    const int size = ReceiveRing::wrap(at - m_frameStart) + 1;
    m_lastFrameSize = static_cast<std::size_t>(std::min(size, MaxFrameCopy));
    for (std::size_t i = 0; i < m_lastFrameSize; ++i)
        m_lastFrame[i] = ring.at(m_frameStart + static_cast<int>(i));

    // The check covers control, address and sub-telegram bytes and follows them low byte first.
    const std::size_t from = m_start == LongStart ? 4 : 1;
    // E.g. a long frame with L = 9: from = 4 (start, L, L, start), covered = 9, and the stored sum
    // is read from frame[13] and frame[14].
    const std::size_t covered = static_cast<std::size_t>(m_subBytes) + 2;
    const auto frame = lastFrame();
    const std::uint16_t stored =
        static_cast<std::uint16_t>(frame[from + covered] | frame[from + covered + 1] << 8);
    if (FrameChecksum(frame.subspan(from, covered)) != stored)
        return e1::Checksum;

    ring.frameComplete = true;
    m_parsePosition = m_replyPosition;
    m_unparsed = m_subBytes;
    return 0;
}

std::optional<std::uint8_t> ReceiveStateMachine::firstTag(const ReceiveRing &ring) const
{
    // Code, length and tag must all be there before the tag can be read.
    if (m_parsePosition < 0 || m_unparsed < 3)
        return std::nullopt;
    return ring.at(m_parsePosition + 2);
}

int ReceiveStateMachine::parseReply(const ReceiveRing &ring, ReplySubTelegram &out, std::uint32_t &error)
{
    out.length = 0;
    if (m_unparsed <= 0) {
        // Running out is a length error only when no other bit is set yet.
        if (error == 0)
            error |= e1::LengthError;
        return ParseError;
    }

    const int at = m_parsePosition;
    // A sub-telegram is code, length, tag, the layout's header bytes and the data; the length byte
    // counts everything after itself.
    const std::uint8_t code = ring.at(at);
    const std::uint8_t length = ring.at(at + 1);
    out.tag = ring.at(at + 2);
    const ReplyLayout layout = ReplyLayoutOf(code, length);
    error |= layout.bits;
    // With an unknown code the next sub-telegram cannot be found, so parsing stops for good.
    if (layout.bits & e1::UnrecognisedCode) {
        m_unparsed = 0;
        return ParseError;
    }

    // E.g. m_unparsed = 6, header 0, layout length 4: only 6 - 3 = 3 bytes follow code, length and
    // tag, so 3 are copied.
    int dataLength = layout.dataLength;
    if (dataLength < 0) {
        error |= e1::LengthError;
        dataLength = 0;
    }
    // Never hand out bytes from beyond this frame's sub-telegrams (stale bytes of the ring).
    dataLength = std::min(dataLength, std::max(0, m_unparsed - 3 - layout.header));
    const int first = at + 3 + layout.header;
    for (int i = 0; i < dataLength; ++i) {
        out.data[static_cast<std::size_t>(i)] = ring.at(first + i);
        out.complement[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(~ring.at(first + i));
    }
    out.length = dataLength;

    // The next sub-telegram starts after this one's length byte and the `length` bytes it
    // counts, whatever part of them was data.
    m_parsePosition = ReceiveRing::wrap(at + length + 2);
    // E.g. length 5 moves 7 bytes on and takes 7 from m_unparsed.
    m_unparsed -= length + 2;
    if (m_unparsed < 0) {
        error |= e1::LengthError;
        m_unparsed = 0;
    }
    // Only a refusal reaches here with ends set: its data is handed out, but the answer is an
    // error.
    if (layout.ends)
        return ParseError;
    return m_unparsed == 0 ? ParseLast : ParseMore;
}

} // namespace hul
