/*
 * Wraps the program's port so that a reader sees a Qad line as an event mask plus a byte stream.
 * The port comes from a pluggable opener. WaitEvent does the one blocking read and parks the bytes
 * in m_pending; Read drains m_pending first and only then asks the port without waiting. Open must
 * succeed before Setup, SetMask, WaitEvent or Read; each of them otherwise fails with NotOpen.
 * Line-error and modem counts gather until GetEventType and GetError hand them out and clear them.
 */
#include "device/qad/serial.h"

#include "foundation/serial_port_enum.h"

#include <algorithm>
#include <array>
#include <utility>

// An empty opener falls back to OpenComPort, so the default constructor reaches the real COM
// ports.
CSerial::CSerial(PortOpener opener)
    : m_opener(opener ? std::move(opener) : PortOpener(OpenComPort))
{
}

CSerial::~CSerial()
{
    Close();
}

// Always returns false, so each failing path can be written as "return Fail(...)"; the port is
// left as it was.
bool CSerial::Fail(Error error, const QString &text)
{
    m_lastError = error;
    m_errorText = text;
    return false;
}

// A Lost status becomes Error::Lost and every other status becomes Failed; the text is the port's
// own.
bool CSerial::Failed(platform::PortStatus status)
{
    const QString text = QString::fromStdString(m_port->errorText());
    return Fail(status == platform::PortStatus::Lost ? Error::Lost : Error::Failed, text);
}

// A second Open keeps the port already held and answers AlreadyOpen. On success everything left
// from an earlier port is reset: the mask, the collected events, the line-error counts and any
// bytes read ahead.
bool CSerial::Open(int port)
{
    if (m_port)
        return Fail(Error::AlreadyOpen, QStringLiteral("COM%1 is open already.").arg(port));
    QString error;
    m_port = m_opener(port, error);
    if (!m_port)
        return Fail(Error::OpenFailed, error);
    m_mask = DefaultMask;
    m_events = 0;
    m_lineErrors = {};
    m_pending.clear();
    m_lastError = Error::None;
    return true;
}

// Pending bytes are dropped here, so bytes from a closed port never reach a later Read.
void CSerial::Close()
{
    if (!m_port)
        return;
    m_port->close();
    m_port.reset();
    m_pending.clear();
    m_events = 0;
}

// The settings are stored only after the port accepts them, so the getters report the last
// accepted line. For example, Setup(9600, 8, Odd, 1) stores twoStopBits false.
bool CSerial::Setup(int baud, int dataBits, platform::Parity parity, int stopBits)
{
    if (!m_port)
        return Fail(Error::NotOpen, QStringLiteral("The port is not open."));
    if (baud <= 0 || dataBits < 5 || dataBits > 8 || (stopBits != 1 && stopBits != 2))
        return Fail(Error::InvalidArgument, QStringLiteral("Line settings out of range."));
    const platform::LineSettings settings{baud, dataBits, parity, stopBits == 2};
    if (!m_port->configure(settings))
        return Fail(Error::Failed, QString::fromStdString(m_port->errorText()));
    m_settings = settings;
    m_lastError = Error::None;
    return true;
}

bool CSerial::SetMask(std::uint32_t mask)
{
    if (!m_port)
        return Fail(Error::NotOpen, QStringLiteral("The port is not open."));
    m_mask = mask;
    // Events already collected but outside the new mask are dropped.
    m_events &= mask;
    m_lastError = Error::None;
    return true;
}

// Counts add up across waits until GetError takes them. The mask is applied last, so a kind
// outside the mask is still counted but raises no event.
void CSerial::TakeLineEvents()
{
    const platform::LineErrorCounts errors = m_port->takeLineErrors();
    if (errors.any()) {
        m_lineErrors.overrun += errors.overrun;
        m_lineErrors.bufferOverrun += errors.bufferOverrun;
        m_lineErrors.parity += errors.parity;
        m_lineErrors.framing += errors.framing;
        m_lineErrors.breaks += errors.breaks;
        m_events |= EventErr;
    }
    if (errors.breaks)
        m_events |= EventBreak;
    const platform::ModemEventCounts modem = m_port->takeModemEvents();
    if (modem.cts)
        m_events |= EventCts;
    if (modem.dsr)
        m_events |= EventDsr;
    if (modem.dcd)
        m_events |= EventRlsd;
    if (modem.ring)
        m_events |= EventRing;
    m_events &= m_mask;
}

// Bytes read ahead carry over between waits. While such bytes wait and the mask holds EventRxChar,
// no time passes: the call answers Event at once. TimedOut comes only when no masked event is left
// after the wait.
CSerial::Wait CSerial::WaitEvent(std::chrono::milliseconds timeout, platform::Event &stop)
{
    if (!m_port) {
        Fail(Error::NotOpen, QStringLiteral("The port is not open."));
        return Wait::Failed;
    }
    m_lastError = Error::None;
    platform::Event *const interrupts[] = {&stop};
    if (m_pending.empty()) {
        std::array<std::uint8_t, 256> buffer;
        std::size_t count = 0;
        switch (const platform::PortStatus status = m_port->read(buffer, count, timeout, interrupts)) {
        case platform::PortStatus::Ok:
            // At most 256 bytes are read per wait; Read hands them out later.
            m_pending.insert(m_pending.end(), buffer.begin(), buffer.begin() + static_cast<long>(count));
            break;
        case platform::PortStatus::TimedOut:
            break;
        case platform::PortStatus::Interrupted:
            return Wait::Stopped;
        default:
            Failed(status);
            return Wait::Failed;
        }
    } else if (!(m_mask & EventRxChar)) {
        // Bytes wait to be read but nobody listens for them: only other events can come.
        if (stop.wait(timeout))
            return Wait::Stopped;
    }
    // Bytes still unread raise EventRxChar on every wait until they are taken.
    if (!m_pending.empty())
        m_events |= EventRxChar;
    TakeLineEvents();
    if (m_events)
        return Wait::Event;
    Fail(Error::TimedOut, QStringLiteral("No event within the time-out."));
    return Wait::TimedOut;
}

std::uint32_t CSerial::GetEventType()
{
    return std::exchange(m_events, 0u);
}

platform::LineErrorCounts CSerial::GetError()
{
    return std::exchange(m_lineErrors, {});
}

// Bytes read ahead come first, and at most size of them are handed out. With 256 pending and size
// 100, the call gives 100 and leaves 156. Only when nothing is pending does it ask the port, with
// a zero wait; a time-out then counts as success with count 0.
bool CSerial::Read(std::uint8_t *buffer, std::size_t size, std::size_t &count)
{
    count = 0;
    if (!m_port)
        return Fail(Error::NotOpen, QStringLiteral("The port is not open."));
    m_lastError = Error::None;
    if (!m_pending.empty()) {
        count = std::min(size, m_pending.size());
        std::copy_n(m_pending.begin(), count, buffer);
        m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<long>(count));
        return true;
    }
    const platform::PortStatus status = m_port->read(std::span(buffer, size), count, std::chrono::milliseconds(0), {});
    if (status == platform::PortStatus::Ok || status == platform::PortStatus::TimedOut)
        return true;
    return Failed(status);
}
