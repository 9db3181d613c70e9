#pragma once

#include "platform/port.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>

namespace platform {

// A serial device (a UART, a USB serial adapter or a pseudo-terminal) driven through termios,
// without blocking: every wait is a poll() that also watches the caller's events and close().
class SerialPort final : public Port {
public:
    // Opens the device for reading and writing and holds it exclusively: no other process,
    // and no second SerialPort, can use it while this one is open (EBUSY). Fails with the
    // errno of the attempt: ENOENT for a missing device, EACCES without permission, ENOTTY for
    // a file that is no terminal.
    static std::unique_ptr<SerialPort> open(const std::string &path, std::error_code &error);

    ~SerialPort() override;
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    const std::string &path() const { return m_path; }

    bool isOpen() const override;
    void close() override;
    // Raw mode without flow control, the given format and speed, DTR and RTS raised where the
    // device has them; both queues are emptied afterwards.
    bool configure(const LineSettings &settings) override;
    bool purge(Purge which) override;
    PortStatus write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                     std::span<Event *const> interrupts) override;
    PortStatus read(std::span<std::uint8_t> into, std::size_t &count, std::chrono::milliseconds timeout,
                    std::span<Event *const> interrupts) override;
    // Only devices that keep interrupt counters report errors; a pseudo-terminal reports none.
    LineErrorCounts takeLineErrors() override;
    // From the same interrupt counters: a pseudo-terminal reports none either.
    ModemEventCounts takeModemEvents() override;
    std::string errorText() const override;

    // Reads and writes under way, a wait included.
    int runningOperations() const;

private:
    friend class SerialPortUse;
    SerialPort(std::string path, int fd);

    // Marks an operation on the descriptor as running; false once the port is closed.
    bool enter();
    void leave();
    // Waits for the descriptor (events POLLIN or POLLOUT), the interrupts and close().
    PortStatus waitFor(short events, std::chrono::milliseconds timeout, std::span<Event *const> interrupts);
    // Notes the failure for errorText() and tells a vanished device from other failures.
    PortStatus fail(const char *what, int error);
    bool failed(const char *what, int error);

    const std::string m_path;
    int m_fd;
    Event m_closing{Event::Reset::Manual};

    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_running = 0;
    bool m_closed = false;
    // The device keeps interrupt counters.
    bool m_countersKnown = false;
    // Read by the one thread that takes the line errors.
    LineErrorCounts m_lastCounts;
    // Read by the one thread that takes the modem events.
    ModemEventCounts m_lastModem;
    std::string m_error;
};

} // namespace platform
