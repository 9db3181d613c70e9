#pragma once

#include "link/receive_state_machine.h"
#include "link/sio.h"
#include "link/telegram.h"

#include <cstdint>

// The frame layer of the bus link: builds request frames job by job, accepts the reply frame
// as the receive thread reads it, and hands the reply's sub-telegrams to the job layer.
class Protokol : public SIO {
public:
    // SendFrame answers besides those of Transmit.
    static constexpr int SendEmpty = -5;

    explicit Protokol(Options options = {});
    ~Protokol() override;

    // Adds the job's sub-telegram to the frame: 0 added, 1 no room, 2 password too long.
    int AddJob(const hul::TelegramJob &job);
    bool FitsRequest(int estimate) const;
    bool FitsReply(int estimate) const;
    void ClearFrame();
    // Closes the frame and hands it to the transmit thread (see SIO::Transmit); SendEmpty when
    // no job is in the frame.
    int SendFrame();

    // The next sub-telegram of the received reply: hul::ParseMore, hul::ParseLast or
    // hul::ParseError; E1 bits go into `error`.
    int ParseReply(hul::ReplySubTelegram &out, std::uint32_t &error);
    std::optional<std::uint8_t> FirstReplyTag();
    void GetReplyAddress(std::uint8_t &address, std::uint8_t &complement);

protected:
    std::uint32_t OnReceive(hul::ReceiveRing &ring) override;

private:
    hul::RequestFrame m_frame;
    // Used by the receive thread while the receive block is held, and by the job layer only
    // after the reception has ended; both under the same lock.
    hul::ReceiveStateMachine m_receiver;
};
