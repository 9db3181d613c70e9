#pragma once

#include "link/receive_ring.h"

#include "platform/port.h"
#include "platform/sync.h"
#include "platform/thread.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

// The lowest layer of the bus link: the port of the interface adapter and its transmit and
// receive threads. The transmit thread writes one prepared frame after the sleep time; the
// receive thread reads the answer into the ring and hands every read to OnReceive, which the
// frame layer fills. Poll drives one exchange: transmit, wait for the answer, send again up
// to twice, give up.
//
// A class that overrides OnReceive or hands its own events to SetEvents stops the threads
// first thing in its destructor (StopThreads), so that no read and no finished exchange
// reaches a half-destroyed object.
class SIO {
public:
    // Opens COM port `port`; on failure answers nothing and says why in `error`.
    using PortOpener = std::function<std::unique_ptr<platform::Port>(int port, std::string &error)>;

    using Clock = std::chrono::steady_clock;

    struct Options {
        PortOpener openPort;                 // empty: the COM port map and the serial port
        std::filesystem::path sleepTimeFile; // empty: "SleepTime.ini" in the program's folder
        std::function<Clock::time_point()> clock; // empty: the steady clock; tests move their own
    };

    // Poll answers.
    static constexpr int PollNothing = 0;
    static constexpr int PollReceived = 1;
    static constexpr int PollGaveUp = -1;
    static constexpr int PollNoPort = -2;
    static constexpr int PollIdle = -3;
    static constexpr int PollWaiting = 3;
    // Transmit answers besides 0 and PollIdle (an exchange was abandoned).
    static constexpr int TransmitNoPort = -2;
    static constexpr int TransmitBusy = -4;

    static constexpr int MaxFrame = 512;
    static constexpr int Transmissions = 3;
    // A refused job and its two retries, each sent up to three times.
    static constexpr int OwedLimit = 3 * Transmissions;

    explicit SIO(Options options = {});
    virtual ~SIO();
    SIO(const SIO &) = delete;
    SIO &operator=(const SIO &) = delete;

    // Opens the port exclusively; true at once when it is open already.
    virtual bool Open(int port);
    virtual bool IsOpen() const;
    virtual bool Close();
    // Baud from the link's list, data bits 5..8, parity letter E, M, N or O, 1 or 2 stop
    // bits; anything else answers false without touching the port. Reads the sleep time.
    bool Configure(int baud, int dataBits, char parity, int stopBits);
    // The job layer's events: set when a frame has gone out and when a reception has ended.
    void SetEvents(platform::Event *transmitDone, platform::Event *receiveDone);

    // Starts an exchange with this frame: 0 when the transmit thread took it; TransmitBusy
    // while a side is still busy; TransmitNoPort when no port is open or the frame is too
    // long; PollIdle when an exchange was in progress, which is abandoned.
    int Transmit(std::span<const std::uint8_t> frame);
    int Poll();
    // After PollReceived: the reply taken answered an earlier frame, not this one. The next
    // Poll starts a new reception for this frame's own reply, with the full response time and
    // without sending the frame again; it begins with what the last read brought behind the
    // reply passed over (the own reply often comes in the same read).
    void ListenAgain();
    // Replies the unit may still send for transmissions that had none yet: the late replies
    // of frames given up or sent again (at most OwedLimit are counted).
    int RepliesOwed() const;

    int SetResponseTimeout(int ms);
    int GetResponseTimeout() const;
    std::uint32_t GetErrors() const;

    int GetPortNumber() const;
    std::string GetPortName() const;
    int GetSleepTime() const;
    // The device went away (adapter unplugged); every exchange fails until it is reopened.
    bool IsPortLost() const;

protected:
    // The received-bytes hook: runs with the receive block held, over ring.count new bytes
    // at ring.parse; answers E1 bits. Marking ring.frameComplete ends the reception.
    virtual std::uint32_t OnReceive(hul::ReceiveRing &ring);

    void StopThreads();
    // Runs `f` with the receive block held (the ring and what the hook keeps).
    template<class F>
    auto WithReceiveBlock(F f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_rx.ring);
    }

private:
    enum class PollState { Idle, Transmitting, Resend, Waiting };

    struct TransmitBlock {
        std::vector<std::uint8_t> frame;
        bool busy = false;
        bool failed = false;
    };

    struct ReceiveBlock {
        hul::ReceiveRing ring;
        bool busy = false;
        bool timedOut = false;
        bool abort = false;
        int transmissions = 0;
        // Bytes the read that completed a frame brought behind it, and whether the next
        // reception starts with them.
        int behind = 0;
        bool listenAgain = false;
        int owed = 0;
        std::uint32_t errors = 0;
        int responseTimeout = 1000;
        std::chrono::steady_clock::time_point started;
    };

    void transmitLoop(platform::Thread &self);
    void receiveLoop(platform::Thread &self);
    void receive(platform::Thread &self);
    // Handles one read of `count` bytes now at the ring's write index; true ends the reception.
    bool received(const std::uint8_t *bytes, std::size_t count, const platform::LineErrorCounts &lineErrors);
    // Runs the hook over the ring's new bytes, with the lock held; true ends the reception.
    bool parseReceived();
    void portFailed(platform::Port &port, const char *where);
    std::shared_ptr<platform::Port> port() const;
    void startTransmitter();

    Options m_options;

    // One lock for both blocks, the poll state and the port; never held during a wait.
    mutable std::mutex m_mutex;
    TransmitBlock m_tx;
    ReceiveBlock m_rx;
    PollState m_pollState = PollState::Idle;
    std::shared_ptr<platform::Port> m_port;
    int m_portNumber = -1;
    std::string m_portName = "COM X";
    bool m_lost = false;
    int m_sleepTime = 150;
    // The last byte read or written: the pause before a transmission runs from here.
    Clock::time_point m_lineQuietSince;
    platform::Event *m_transmitDone = nullptr;
    platform::Event *m_receiveDone = nullptr;

    platform::Event m_transmitWake{platform::Event::Reset::Auto};
    platform::Event m_receiveWake{platform::Event::Reset::Auto};
    platform::Event m_receiveAbort{platform::Event::Reset::Manual};
    platform::Thread m_transmitThread{"SIO transmit"};
    platform::Thread m_receiveThread{"SIO receive"};
};
