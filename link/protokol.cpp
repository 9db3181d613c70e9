/*
 * Puts the frame layer over the SIO transport. Jobs collect in one request frame, and SendFrame
 * closes that frame and passes it to Transmit. The job layer reaches the reply state machine only
 * through WithReceiveBlock.
 */
#include "link/protokol.h"

Protokol::Protokol(Options options)
    : SIO(std::move(options))
{
}

Protokol::~Protokol()
{
    // The threads stop before the members are destroyed, so the receive thread cannot call
    // OnReceive on a state machine that is already gone.
    StopThreads();
}

int Protokol::AddJob(const hul::TelegramJob &job)
{
    return static_cast<int>(m_frame.add(job));
}

bool Protokol::FitsRequest(int estimate) const
{
    return m_frame.fitsRequest(estimate);
}

bool Protokol::FitsReply(int estimate) const
{
    return m_frame.fitsReply(estimate);
}

void Protokol::ClearFrame()
{
    m_frame.clear();
}

int Protokol::SendFrame()
{
    const auto frame = m_frame.close();
    if (frame.empty())
        return SendEmpty;
    // The receiver learns the frame's node before Transmit runs, so it is set by the time any
    // reply can arrive.
    WithReceiveBlock([&](hul::ReceiveRing &) { m_receiver.expectReplyFrom(m_frame.node()); });
    return Transmit(frame);
}

int Protokol::ParseReply(hul::ReplySubTelegram &out, std::uint32_t &error)
{
    return WithReceiveBlock([&](hul::ReceiveRing &ring) { return m_receiver.parseReply(ring, out, error); });
}

std::optional<std::uint8_t> Protokol::FirstReplyTag()
{
    return WithReceiveBlock([&](hul::ReceiveRing &ring) { return m_receiver.firstTag(ring); });
}

void Protokol::GetReplyAddress(std::uint8_t &address, std::uint8_t &complement)
{
    WithReceiveBlock([&](hul::ReceiveRing &) {
        address = m_receiver.replyAddress();
        complement = m_receiver.replyAddressComplement();
    });
}

std::uint32_t Protokol::OnReceive(hul::ReceiveRing &ring)
{
    return m_receiver.onReceive(ring);
}
