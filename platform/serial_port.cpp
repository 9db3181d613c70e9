/*
 * Drives a Linux tty as a Port: open takes the device exclusively, configure sets raw mode, and
 * read and write try the non-blocking descriptor first and poll only when it has nothing to give
 * or take. Every operation is counted through SerialPortUse; close refuses new ones, sets
 * m_closing to wake any poll, and releases the descriptor only once the count is zero. Failures
 * are kept as text and sorted into Lost or Failed.
 */
#include "platform/serial_port.h"

#include "platform/poll_timeout.h"
#include "platform/serial_speed.h"

#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
using detail::pollTimeoutLeft;

// The driver's interrupt counters (line errors and modem line changes); nothing for a device
// that keeps none, such as a pseudo-terminal.
std::optional<serial_icounter_struct> interruptCounters(int fd)
{
    // TIOCGICOUNT fails on a device whose driver keeps no counters; the struct is returned only on
    // success.
    serial_icounter_struct c{};
    if (::ioctl(fd, TIOCGICOUNT, &c) != 0)
        return std::nullopt;
    return c;
}

LineErrorCounts lineErrorsOf(const serial_icounter_struct &c)
{
    // Each count becomes unsigned 32-bit, so the differences in takeLineErrors and takeModemEvents
    // wrap: a last value of 4294967295 and a new one of 2 give 3.
    return {static_cast<std::uint32_t>(c.overrun), static_cast<std::uint32_t>(c.buf_overrun),
            static_cast<std::uint32_t>(c.parity), static_cast<std::uint32_t>(c.frame),
            static_cast<std::uint32_t>(c.brk)};
}

ModemEventCounts modemEventsOf(const serial_icounter_struct &c)
{
    return {static_cast<std::uint32_t>(c.cts), static_cast<std::uint32_t>(c.dsr), static_cast<std::uint32_t>(c.dcd),
            static_cast<std::uint32_t>(c.rng)};
}

// The errors by which a device that went away (unplugged, pseudo-terminal master closed)
// answers; any other error is a plain failure.
bool meansGone(int error)
{
    return error == EIO || error == ENXIO || error == ENODEV || error == EPIPE;
}

// Rates with a termios constant; any other, such as 14400, answers B0, which configure takes as
// the sign to set the rate through detail::setOtherSerialSpeed.
speed_t standardSpeed(int baud)
{
    switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return B0;
    }
}

tcflag_t characterSize(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

void applyParity(termios &t, Parity parity)
{
    // No parity returns before INPCK, so input parity checking is on only when a parity bit is
    // sent; mark parity is CMSPAR with PARODD, a parity bit always set.
    switch (parity) {
    case Parity::None:
        return;
    case Parity::Even:
        t.c_cflag |= PARENB;
        break;
    case Parity::Odd:
        t.c_cflag |= PARENB | PARODD;
        break;
    case Parity::Mark:
        t.c_cflag |= PARENB | PARODD | CMSPAR;
        break;
    }
    t.c_iflag |= INPCK;
}

// Equal but for the parity enable and the character size.
bool sameButCharacterFormat(const termios &a, const termios &b)
{
    const tcflag_t format = PARENB | CSIZE;
    return (a.c_cflag & ~format) == (b.c_cflag & ~format) && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag
        && a.c_lflag == b.c_lflag;
}

} // namespace

// Counts the operations that use the descriptor, so that close() releases it only after they
// have left.
class SerialPortUse {
public:
    explicit SerialPortUse(SerialPort &port)
        : m_port(port)
        , m_entered(port.enter())
    {
    }
    ~SerialPortUse()
    {
        if (m_entered)
            m_port.leave();
    }
    explicit operator bool() const { return m_entered; }

private:
    SerialPort &m_port;
    const bool m_entered;
};

// O_NONBLOCK keeps reads and writes from blocking, so every wait goes through poll, where close
// and the interrupts can end it; O_NOCTTY keeps the tty from becoming a controlling terminal.
std::unique_ptr<SerialPort> SerialPort::open(const std::string &path, std::error_code &error)
{
    error.clear();
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error.assign(errno, std::generic_category());
        return nullptr;
    }
    auto refuse = [&](int code) {
        ::close(fd);
        error.assign(code, std::generic_category());
        return nullptr;
    };
    if (!::isatty(fd))
        return refuse(ENOTTY);
    // The lock keeps out other programs that lock their ports and any second open of ours;
    // TIOCEXCL keeps out every other unprivileged open.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return refuse(errno == EWOULDBLOCK ? EBUSY : errno);
    if (::ioctl(fd, TIOCEXCL) != 0)
        return refuse(errno);
    ::tcflush(fd, TCIOFLUSH);

    std::unique_ptr<SerialPort> port(new SerialPort(path, fd));
    // The counters at open are the baseline, so the first take reports only what happened since;
    // when the driver keeps none, m_countersKnown stays false and both takes answer zeros.
    if (const auto counters = interruptCounters(fd)) {
        port->m_countersKnown = true;
        port->m_lastCounts = lineErrorsOf(*counters);
        port->m_lastModem = modemEventsOf(*counters);
    }
    return port;
}

SerialPort::SerialPort(std::string path, int fd)
    : m_path(std::move(path))
    , m_fd(fd)
{
}

SerialPort::~SerialPort()
{
    close();
}

bool SerialPort::isOpen() const
{
    std::lock_guard lock(m_mutex);
    return !m_closed;
}

int SerialPort::runningOperations() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void SerialPort::close()
{
    // m_closed stops new entries, m_closing wakes every poll in waitFor, and the descriptor is
    // closed only when m_running is zero, so no operation uses a number already given to another
    // open.
    std::unique_lock lock(m_mutex);
    if (m_closed)
        return;
    m_closed = true;
    m_closing.set();
    m_idle.wait(lock, [this] { return m_running == 0; });
    ::ioctl(m_fd, TIOCNXCL);
    ::close(m_fd);
    m_fd = -1;
}

bool SerialPort::enter()
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    ++m_running;
    return true;
}

void SerialPort::leave()
{
    std::lock_guard lock(m_mutex);
    if (--m_running == 0)
        m_idle.notify_all();
}

// The message is stored under m_mutex because errorText may read it from another thread; meansGone
// turns EIO and its kin into Lost, anything else into Failed.
PortStatus SerialPort::fail(const char *what, int error)
{
    std::lock_guard lock(m_mutex);
    m_error = m_path + ": " + what + ": " + std::strerror(error);
    return meansGone(error) ? PortStatus::Lost : PortStatus::Failed;
}

bool SerialPort::failed(const char *what, int error)
{
    fail(what, error);
    return false;
}

bool SerialPort::configure(const LineSettings &settings)
{
    SerialPortUse use(*this);
    if (!use)
        return false;

    // Starts from the current attributes, then cfmakeraw and the explicit clearing remove echo,
    // line editing, flow control and every earlier format bit; CLOCAL ignores carrier and CREAD
    // enables the receiver.
    termios t{};
    if (::tcgetattr(m_fd, &t) != 0)
        return failed("tcgetattr", errno);
    ::cfmakeraw(&t);
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD | characterSize(settings.dataBits);
    t.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    applyParity(t, settings.parity);
    if (settings.twoStopBits)
        t.c_cflag |= CSTOPB;
    // At least one byte per read: a read of 0 then only ever means a hang-up.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;

    // For a rate without a constant the termios speed is B38400 and the requested rate, for
    // example 56000, is applied after tcsetattr through detail::setOtherSerialSpeed.
    const speed_t speed = standardSpeed(settings.baud);
    ::cfsetispeed(&t, speed != B0 ? speed : B38400);
    ::cfsetospeed(&t, speed != B0 ? speed : B38400);
    if (::tcsetattr(m_fd, TCSANOW, &t) != 0) {
        // errno is saved before tcgetattr can overwrite it, so the reported failure is the one
        // from tcsetattr.
        const int error = errno;
        // A pseudo-terminal drops parity and forces CS8; when nothing else changed, the C
        // library reports that as EINVAL although the rest was taken.
        termios now{};
        if (error != EINVAL || ::tcgetattr(m_fd, &now) != 0 || !sameButCharacterFormat(now, t))
            return failed("tcsetattr", error);
    }
    if (speed == B0 && !detail::setOtherSerialSpeed(m_fd, settings.baud))
        return failed("set speed", errno);

    // A pseudo-terminal has no modem lines.
    int lines = TIOCM_DTR | TIOCM_RTS;
    // ENOTTY and EINVAL are taken as a device without modem lines, not as a failure.
    if (::ioctl(m_fd, TIOCMBIS, &lines) != 0 && errno != ENOTTY && errno != EINVAL)
        return failed("raise DTR and RTS", errno);

    ::tcflush(m_fd, TCIOFLUSH);
    return true;
}

bool SerialPort::purge(Purge which)
{
    SerialPortUse use(*this);
    if (!use)
        return false;
    const int queue = which == Purge::Input ? TCIFLUSH : which == Purge::Output ? TCOFLUSH : TCIOFLUSH;
    if (::tcflush(m_fd, queue) != 0)
        return failed("tcflush", errno);
    return true;
}

PortStatus SerialPort::waitFor(short events, std::chrono::milliseconds timeout, std::span<Event *const> interrupts)
{
    // fds[0] is the port, fds[1] the close event and the rest the caller's interrupts; the checks
    // below give Closed priority over Interrupted, and both over readiness.
    std::vector<pollfd> fds{{m_fd, events, 0}, {m_closing.fd(), POLLIN, 0}};
    for (Event *e : interrupts)
        fds.push_back({e->fd(), POLLIN, 0});

    const auto start = Clock::now();
    for (;;) {
        // The time left is recomputed on each pass, so an EINTR restart does not stretch the wait;
        // a negative time-out stays -1 and waits for ever.
        const int n = ::poll(fds.data(), fds.size(), pollTimeoutLeft(timeout, start));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail("poll", errno);
        }
        if (n == 0)
            return PortStatus::TimedOut;
        if (fds[1].revents)
            return PortStatus::Closed;
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents)
                return PortStatus::Interrupted;
        }
        const short got = fds[0].revents;
        // POLLNVAL becomes EBADF, which meansGone does not count, so it answers Failed; POLLHUP or
        // POLLERR without readiness becomes EIO and answers Lost.
        if (got & POLLNVAL)
            return fail("poll", EBADF);
        // Readable or writable: the read or write itself tells a hang-up apart.
        if (got & events)
            return PortStatus::Ok;
        if (got & (POLLHUP | POLLERR))
            return fail("poll", EIO);
    }
}

// A write may take only part of the bytes; the loop advances past what went out and, on EAGAIN or
// a zero count, waits for room with the time still left: a 100 ms time-out with 30 ms spent gives
// waitFor 70 ms.
PortStatus SerialPort::write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                             std::span<Event *const> interrupts)
{
    SerialPortUse use(*this);
    if (!use)
        return PortStatus::Closed;

    const auto start = Clock::now();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            return fail("write", errno);
        const PortStatus status = waitFor(POLLOUT, std::chrono::milliseconds(pollTimeoutLeft(timeout, start)), interrupts);
        if (status != PortStatus::Ok)
            return status;
    }
    return PortStatus::Ok;
}

PortStatus SerialPort::read(std::span<std::uint8_t> into, std::size_t &count, std::chrono::milliseconds timeout,
                            std::span<Event *const> interrupts)
{
    // count is zeroed first so every early return reports no bytes; the call returns after the
    // first read that yields anything, without trying to fill into.
    count = 0;
    SerialPortUse use(*this);
    if (!use)
        return PortStatus::Closed;
    if (into.empty())
        return PortStatus::Ok;

    const auto start = Clock::now();
    for (;;) {
        const ssize_t n = ::read(m_fd, into.data(), into.size());
        if (n > 0) {
            count = static_cast<std::size_t>(n);
            return PortStatus::Ok;
        }
        // With VMIN 1 and O_NONBLOCK an empty queue answers EAGAIN; 0 is the end of the line.
        if (n == 0)
            return fail("read", EIO);
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN)
            return fail("read", errno);
        // A zero time-out makes one attempt and never polls.
        if (timeout == timeout.zero())
            return PortStatus::TimedOut;
        const PortStatus status = waitFor(POLLIN, std::chrono::milliseconds(pollTimeoutLeft(timeout, start)), interrupts);
        if (status != PortStatus::Ok)
            return status;
    }
}

LineErrorCounts SerialPort::takeLineErrors()
{
    SerialPortUse use(*this);
    // After close, or on a device without counters, no ioctl is made, the counts are zero and the
    // baseline stays as it was.
    const auto counters = use && m_countersKnown ? interruptCounters(m_fd) : std::nullopt;
    if (!counters)
        return {};
    // The driver's counters only grow (and wrap), so the difference is what is new.
    const LineErrorCounts now = lineErrorsOf(*counters);
    const LineErrorCounts delta{now.overrun - m_lastCounts.overrun, now.bufferOverrun - m_lastCounts.bufferOverrun,
                                now.parity - m_lastCounts.parity, now.framing - m_lastCounts.framing,
                                now.breaks - m_lastCounts.breaks};
    m_lastCounts = now;
    return delta;
}

ModemEventCounts SerialPort::takeModemEvents()
{
    SerialPortUse use(*this);
    const auto counters = use && m_countersKnown ? interruptCounters(m_fd) : std::nullopt;
    if (!counters)
        return {};
    const ModemEventCounts now = modemEventsOf(*counters);
    const ModemEventCounts delta{now.cts - m_lastModem.cts, now.dsr - m_lastModem.dsr, now.dcd - m_lastModem.dcd,
                                 now.ring - m_lastModem.ring};
    m_lastModem = now;
    return delta;
}

std::string SerialPort::errorText() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

} // namespace platform
