/*
 * Runs the adapter's port with a transmit and a receive thread, coordinated through one mutex and
 * wake events. Transmit copies a frame and wakes the transmit thread, which waits out the sleep
 * time since the line's last byte, purges and writes. Poll then wakes the receive thread, which
 * reads into the ring and hands each read to OnReceive until a frame completes, an error bit is
 * set, the time-out strikes or the read is interrupted. Poll sends an unanswered frame again up to
 * Transmissions times in all; the owed count tracks sends still without a reply.
 */
#include "link/sio.h"

#include "link/error_bits.h"
#include "link/link_log.h"
#include "link/sleep_time.h"

#include "foundation/serial_port_enum.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <utility>

#include <poll.h>

using namespace std::chrono_literals;
using platform::PortStatus;

namespace {

constexpr char Source[] = "SIO";

// Adapts OpenComPort's QString error text to the PortOpener signature.
std::unique_ptr<platform::Port> openComPort(int port, std::string &error)
{
    QString text;
    auto serial = OpenComPort(port, text);
    error = text.toStdString();
    return serial;
}

std::uint32_t lineErrorBits(const platform::LineErrorCounts &counts)
{
    std::uint32_t bits = 0;
    if (counts.bufferOverrun)
        bits |= hul::e1::ReceiveOverflow;
    if (counts.overrun)
        bits |= hul::e1::Overrun;
    if (counts.parity)
        bits |= hul::e1::Parity;
    if (counts.framing)
        bits |= hul::e1::FramingLine;
    if (counts.breaks)
        bits |= hul::e1::Break;
    return bits;
}

// A stuck write must not hold the exchange: one second plus a millisecond a byte, which is
// twice a byte's time at 19200 baud.
std::chrono::milliseconds writeTimeout(std::size_t bytes)
{
    return 1000ms + std::chrono::milliseconds(bytes);
}

// Waits for the stop event until `due`; true when it was set. poll may wake late by a
// thousandth of the time asked for, a millisecond a second: the last stretch is asked for on
// its own, so the wait ends within the timer's slack of `due`.
bool stoppedBefore(platform::Event &stop, SIO::Clock::time_point due)
{
    pollfd p{stop.fd(), POLLIN, 0};
    for (;;) {
        const auto left = due - SIO::Clock::now();
        if (left <= SIO::Clock::duration::zero())
            return false;
        // E.g. 1 s left asks for 1000 - 2 - 1 = 997 ms; waking at most 1 ms late leaves about 2
        // ms, which is then asked for exactly.
        const auto step = std::chrono::duration_cast<std::chrono::nanoseconds>(left > 2ms ? left - left / 500 - 1ms : left);
        const timespec wait{static_cast<time_t>(step.count() / 1000000000), static_cast<long>(step.count() % 1000000000)};
        const int n = ::ppoll(&p, 1, &wait, nullptr);
        if (n > 0)
            return true;
        // EINTR goes round again with what is left; other ppoll failures fall back to the event's
        // own wait, rounded up to whole milliseconds.
        if (n < 0 && errno != EINTR)
            return stop.wait(std::chrono::ceil<std::chrono::milliseconds>(left));
    }
}

} // namespace

SIO::SIO(Options options)
    : m_options(std::move(options))
{
    if (!m_options.openPort)
        m_options.openPort = openComPort;
    if (m_options.sleepTimeFile.empty())
        m_options.sleepTimeFile = hul::defaultSleepTimeFile();
    if (!m_options.clock)
        m_options.clock = [] { return Clock::now(); };
    m_tx.frame.reserve(MaxFrame);

    // Without its threads the link cannot work; Open then refuses the port.
    if (!m_transmitThread.start([this](platform::Thread &self) { transmitLoop(self); },
                                platform::Thread::Priority::AboveNormal)) {
        // Returning here leaves the receive thread unstarted too; Open checks both threads.
        hul::linkLog(hul::LogLevel::Error, Source, "Tx-Thread konnte nicht erzeugt werden", true);
        return;
    }
    if (!m_receiveThread.start([this](platform::Thread &self) { receiveLoop(self); },
                               platform::Thread::Priority::AboveNormal))
        hul::linkLog(hul::LogLevel::Error, Source, "The receive thread of the port could not be started.", true);
}

SIO::~SIO()
{
    StopThreads();
    Close();
}

void SIO::StopThreads()
{
    m_transmitThread.stop();
    m_receiveThread.stop();
}

bool SIO::Open(int port)
{
    std::unique_lock lock(m_mutex);
    if (m_port)
        return true;
    if (port < 0 || !m_transmitThread.isRunning() || !m_receiveThread.isRunning())
        return false;
    // The lock is dropped while the device opens; the port is published only once purged.
    lock.unlock();

    std::string error;
    std::shared_ptr<platform::Port> opened = m_options.openPort(port, error);
    if (!opened) {
        hul::linkLog(hul::LogLevel::Error, Source, "COM" + std::to_string(port) + " could not be opened: " + error);
        return false;
    }
    opened->purge(platform::Purge::Both);

    lock.lock();
    m_port = std::move(opened);
    m_portNumber = port;
    m_portName = "COM" + std::to_string(port);
    // A new port starts unlost, with no owed replies and the pause counted from now.
    m_lost = false;
    m_rx.owed = 0;
    m_lineQuietSince = m_options.clock();
    return true;
}

bool SIO::IsOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_port != nullptr;
}

bool SIO::Close()
{
    std::shared_ptr<platform::Port> closing;
    {
        std::lock_guard lock(m_mutex);
        closing = std::move(m_port);
    }
    // Waits of the threads on the port end with Closed before it lets go of the device.
    if (closing)
        closing->close();
    return true;
}

bool SIO::Configure(int baud, int dataBits, char parity, int stopBits)
{
    const auto settings = platform::lineSettings(baud, dataBits, parity, stopBits);
    const auto open = port();
    if (!settings || !open)
        return false;
    if (!open->configure(*settings)) {
        hul::linkLog(hul::LogLevel::Error, Source, "The port could not be configured: " + open->errorText());
        return false;
    }
    open->purge(platform::Purge::Both);
    const int sleep = hul::readSleepTime(m_options.sleepTimeFile);
    std::lock_guard lock(m_mutex);
    m_sleepTime = sleep;
    return true;
}

void SIO::SetEvents(platform::Event *transmitDone, platform::Event *receiveDone)
{
    std::lock_guard lock(m_mutex);
    m_transmitDone = transmitDone;
    m_receiveDone = receiveDone;
}

int SIO::Transmit(std::span<const std::uint8_t> frame)
{
    std::lock_guard lock(m_mutex);
    // During an exchange the call only abandons it, aborting a running reception; this frame is
    // not sent.
    if (m_pollState != PollState::Idle) {
        m_pollState = PollState::Idle;
        if (m_rx.busy) {
            m_rx.abort = true;
            m_receiveAbort.set();
        }
        return PollIdle;
    }
    if (!m_port || frame.size() > MaxFrame)
        return TransmitNoPort;
    if (m_tx.busy || m_rx.busy)
        return TransmitBusy;

    m_tx.frame.assign(frame.begin(), frame.end());
    m_rx.transmissions = 0;
    m_rx.listenAgain = false;
    // The bits of the exchange before belong to its own jobs.
    m_rx.errors = 0;
    startTransmitter();
    m_pollState = PollState::Transmitting;
    return 0;
}

void SIO::startTransmitter()
{
    // Each send may draw one reply; the count is capped at OwedLimit and goes down with each
    // complete frame in parseReceived.
    m_rx.owed = std::min(m_rx.owed + 1, OwedLimit);
    m_tx.busy = true;
    m_tx.failed = false;
    m_transmitWake.set();
}

int SIO::Poll()
{
    std::lock_guard lock(m_mutex);
    switch (m_pollState) {
    case PollState::Transmitting:
        if (m_tx.busy || m_rx.busy)
            return PollNothing;
        if (m_tx.failed) {
            // The frame never left: nothing can answer it.
            m_rx.errors = hul::e1::PortIo;
            m_pollState = PollState::Idle;
            return PollGaveUp;
        }
        // Errors belong to the latest reception only, so each resend starts them afresh.
        m_rx.errors = 0;
        m_rx.ring.frameComplete = false;
        m_rx.busy = true;
        m_rx.timedOut = false;
        m_rx.abort = false;
        m_rx.started = std::chrono::steady_clock::now();
        m_receiveWake.set();
        m_pollState = PollState::Waiting;
        return PollWaiting;


    case PollState::Waiting:
        // A reception that ended without a time-out counts as received even when error bits ended
        // it; GetErrors tells them apart.
        if (!m_rx.busy && !m_rx.timedOut) {
            m_pollState = PollState::Idle;
            return PollReceived;
        }
        if (m_rx.busy) {
            // A reception may take the caller's full wait of twice the response time-out.
            if (std::chrono::steady_clock::now() - m_rx.started < 2 * std::chrono::milliseconds(m_rx.responseTimeout))
                return PollWaiting;
            m_rx.abort = true;
            m_receiveAbort.set();
        }
        // With Transmissions = 3 the first two unanswered sends are repeated and the third gives
        // up: three sends in all.
        if (++m_rx.transmissions >= Transmissions) {
            m_pollState = PollState::Idle;
            m_rx.errors |= hul::e1::NoAnswer;
            return PollGaveUp;
        }
        // The frame goes out again at once, so the caller's next wait is for it.
        m_pollState = PollState::Resend;
        [[fallthrough]];

    case PollState::Resend:
        if (m_tx.busy)
            return PollNothing;
        startTransmitter();
        m_pollState = PollState::Transmitting;
        return PollNothing;

    case PollState::Idle:
        break;
    }
    return PollIdle;
}

void SIO::ListenAgain()
{
    std::lock_guard lock(m_mutex);
    // The state becomes Transmitting without waking the transmitter, so the next Poll finds no
    // write busy and starts the reception at once.
    if (m_pollState == PollState::Idle && m_port) {
        m_pollState = PollState::Transmitting;
        m_rx.listenAgain = true;
    }
}

int SIO::RepliesOwed() const
{
    std::lock_guard lock(m_mutex);
    return m_rx.owed;
}

int SIO::SetResponseTimeout(int ms)
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_rx.responseTimeout, ms);
}

int SIO::GetResponseTimeout() const
{
    std::lock_guard lock(m_mutex);
    return m_rx.responseTimeout;
}

std::uint32_t SIO::GetErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_rx.errors;
}

int SIO::GetPortNumber() const
{
    std::lock_guard lock(m_mutex);
    return m_port ? m_portNumber : -1;
}

std::string SIO::GetPortName() const
{
    std::lock_guard lock(m_mutex);
    return m_port ? m_portName : "COM X";
}

int SIO::GetSleepTime() const
{
    std::lock_guard lock(m_mutex);
    return m_sleepTime;
}

bool SIO::IsPortLost() const
{
    std::lock_guard lock(m_mutex);
    return m_lost;
}

std::uint32_t SIO::OnReceive(hul::ReceiveRing &)
{
    // Without an override only line errors, a time-out, an abort, a stop or a port failure end a
    // reception.
    return 0;
}

std::shared_ptr<platform::Port> SIO::port() const
{
    std::lock_guard lock(m_mutex);
    return m_port;
}

void SIO::portFailed(platform::Port &port, const char *where)
{
    bool first = false;
    {
        std::lock_guard lock(m_mutex);
        // Only the first failure after an Open is logged; m_lost stays set until the next Open.
        first = !m_lost;
        m_lost = true;
    }
    if (first)
        hul::linkLog(hul::LogLevel::Error, where, "The port failed: " + port.errorText());
}

void SIO::transmitLoop(platform::Thread &self)
{
    platform::Event *wake[] = {&self.stopEvent(), &m_transmitWake};
    platform::Event *interrupts[] = {&self.stopEvent()};
    std::vector<std::uint8_t> frame;
    frame.reserve(MaxFrame);

    while (platform::waitAny(wake) == 1) {
        std::shared_ptr<platform::Port> open;
        Clock::time_point paused;
        {
            std::lock_guard lock(m_mutex);
            // Frame, port and pause are taken under the lock so the pause and the write run
            // without it.
            frame = m_tx.frame;
            open = m_port;
            paused = m_lineQuietSince + std::chrono::milliseconds(m_sleepTime);
        }
        PortStatus status = PortStatus::Closed;
        if (open) {
            // Whatever came in before this transmission answers no part of it.
            open->purge(platform::Purge::Both);
            // The pause paces the adapter's traffic: the line stays quiet for it before every
            // transmission. It runs from the line's last byte, so the time the reply took to
            // reach its caller and the next request to come is part of it, not added to it.
            // Only a stop cuts it short.
            const auto left = paused - m_options.clock();
            if (left > Clock::duration::zero() && stoppedBefore(self.stopEvent(), Clock::now() + left))
                break;
            status = open->write(frame, writeTimeout(frame.size()), interrupts);
            if (status == PortStatus::Lost || status == PortStatus::Failed)
                portFailed(*open, "SIO transmit");
        }
        platform::Event *done = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // With no port the quiet point stays where it was.
            if (status != PortStatus::Closed)
                m_lineQuietSince = m_options.clock();
            m_tx.busy = false;
            // Any status but Ok makes the next Poll give up with PortIo.
            m_tx.failed = status != PortStatus::Ok;
            done = m_transmitDone;
        }
        if (done)
            done->set();
    }
    std::lock_guard lock(m_mutex);
    m_tx.busy = false;
}

void SIO::receiveLoop(platform::Thread &self)
{
    platform::Event *wake[] = {&self.stopEvent(), &m_receiveWake};
    while (platform::waitAny(wake) == 1) {
        receive(self);
        platform::Event *done = nullptr;
        {
            std::lock_guard lock(m_mutex);
            // The parser restarts at a start byte after every reception, however it ended.
            m_rx.ring.state = 0;
            m_rx.busy = false;
            done = m_receiveDone;
        }
        if (done)
            done->set();
    }
}

void SIO::receive(platform::Thread &self)
{
    std::shared_ptr<platform::Port> open;
    std::chrono::milliseconds timeout;
    {
        std::lock_guard lock(m_mutex);
        // The event is reset before the flag is read: an abort raised earlier shows in the flag, a
        // later one interrupts the read.
        m_receiveAbort.reset();
        if (m_rx.abort)
            return;
        hul::ReceiveRing &ring = m_rx.ring;
        ring.state = 0;
        const int behind = std::exchange(m_rx.behind, 0);
        if (std::exchange(m_rx.listenAgain, false) && behind > 0) {
            // Listening again for the same frame: the bytes behind the reply passed over come first.
            ring.parse = hul::ReceiveRing::wrap(ring.write - behind);
            // E.g. write 40 and behind 8: parsing restarts at 32 over 8 bytes, which may complete
            // the reply without any read.
            ring.committed = ring.parse;
            ring.count = behind;
            if (parseReceived())
                return;
        } else {
            // Whatever an earlier reception left unfinished belongs to no answer of this one.
            ring.write = ring.committed;
            ring.parse = ring.committed;
        }
        open = m_port;
        timeout = std::chrono::milliseconds(m_rx.responseTimeout);
    }
    if (!open) {
        std::lock_guard lock(m_mutex);
        m_rx.errors |= hul::e1::PortIo;
        return;
    }

    platform::Event *interrupts[] = {&self.stopEvent(), &m_receiveAbort};
    std::array<std::uint8_t, hul::ReceiveRing::Size> buffer;
    for (;;) {
        std::size_t room = 0;
        {
            std::lock_guard lock(m_mutex);
            if (m_rx.abort || self.stopRequested())
                return;
            // A read never passes the end of the ring; the rest follows in the next read.
            room = static_cast<std::size_t>(m_rx.ring.room());
        }
        std::size_t count = 0;
        // Each read waits up to the full time-out, so bytes that keep coming extend the reception;
        // Poll's double time-out bounds it.
        const PortStatus status = open->read(std::span(buffer.data(), room), count, timeout, interrupts);
        switch (status) {
        case PortStatus::Ok:
            if (received(buffer.data(), count, open->takeLineErrors()))
                return;
            break;
        // Poll counts a timed-out reception as an unanswered send.
        case PortStatus::TimedOut: {
            std::lock_guard lock(m_mutex);
            m_rx.timedOut = true;
            return;
        }
        // Stop or abort: no bits are added.
        case PortStatus::Interrupted:
            return;
        case PortStatus::Lost:
        case PortStatus::Failed:
            portFailed(*open, "SIO receive");
            [[fallthrough]];
        case PortStatus::Closed: {
            std::lock_guard lock(m_mutex);
            m_rx.errors |= hul::e1::PortIo;
            return;
        }
        }
    }
}

bool SIO::received(const std::uint8_t *bytes, std::size_t count, const platform::LineErrorCounts &lineErrors)
{
    std::lock_guard lock(m_mutex);
    // Every read moves the quiet point, so the next pause runs from the last byte received.
    m_lineQuietSince = m_options.clock();
    m_rx.ring.put(std::span(bytes, count));
    m_rx.errors |= lineErrorBits(lineErrors) & hul::e1::LineErrors;
    return parseReceived();
}

bool SIO::parseReceived()
{
    hul::ReceiveRing &ring = m_rx.ring;
    m_rx.errors |= OnReceive(ring);
    if (ring.frameComplete) {
        // E.g. write 40 and parse 32: 8 bytes came behind the frame; committing at write keeps
        // them for ListenAgain, while a normal next reception skips them.
        m_rx.owed = std::max(m_rx.owed - 1, 0);
        // The hook stops at the frame's last byte.
        m_rx.behind = hul::ReceiveRing::wrap(ring.write - ring.parse);
        ring.committed = ring.write;
        return true;
    }
    // Any error bit, earlier line errors included, ends the reception without a frame.
    return m_rx.errors != 0;
}
