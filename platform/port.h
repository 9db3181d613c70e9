#pragma once

#include "platform/sync.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace platform {

enum class Parity { None, Even, Odd, Mark };

// The character format and speed of a serial line.
struct LineSettings {
    int baud = 19200;
    int dataBits = 8;
    Parity parity = Parity::None;
    bool twoStopBits = false;

    bool operator==(const LineSettings &) const = default;
};

// The settings the link asks for in its own terms: a baud rate from its fixed list, 5 to 8
// data bits, a parity letter (E, M, N, O, either case) and 1 for one stop bit, anything else
// for two. Nothing for a rate, size or letter outside those.
std::optional<LineSettings> lineSettings(int baud, int dataBits, char parityLetter, int stopBits);

// Counts of receive errors the driver saw since they were last taken.
struct LineErrorCounts {
    std::uint32_t overrun = 0;       // the UART lost characters
    std::uint32_t bufferOverrun = 0; // the driver's buffer was full
    std::uint32_t parity = 0;
    std::uint32_t framing = 0;
    std::uint32_t breaks = 0;

    bool any() const { return overrun || bufferOverrun || parity || framing || breaks; }
};

// Counts of changes of the modem status lines since they were last taken.
struct ModemEventCounts {
    std::uint32_t cts = 0;  // clear to send changed
    std::uint32_t dsr = 0;  // data set ready changed
    std::uint32_t dcd = 0;  // carrier detect changed
    std::uint32_t ring = 0; // the ring indicator went off after a ring

    bool any() const { return cts || dsr || dcd || ring; }
};

enum class PortStatus {
    Ok,
    TimedOut,
    Interrupted, // one of the caller's events was set
    Closed,      // close() was called
    Lost,        // the device went away: unplugged, or the far end of a pseudo-terminal closed
    Failed,
};

enum class Purge { Input = 1, Output = 2, Both = 3 };

// A byte port the link talks through: the serial port of the bus adapter, or a double in tests.
// Reads and writes may run on two threads at once; close() may come from a third and ends
// both promptly.
class Port {
public:
    virtual ~Port() = default;

    virtual bool isOpen() const = 0;
    // Ends waits in progress with Closed and releases the device once they have left.
    virtual void close() = 0;
    virtual bool configure(const LineSettings &settings) = 0;
    virtual bool purge(Purge which) = 0;
    // Writes every byte unless the time-out passes, an interrupt is set or the port fails.
    virtual PortStatus write(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout,
                             std::span<Event *const> interrupts) = 0;
    // Waits up to the time-out for bytes and reads what is there, at most into.size(); a zero
    // time-out does not wait (TimedOut when nothing is there).
    virtual PortStatus read(std::span<std::uint8_t> into, std::size_t &count, std::chrono::milliseconds timeout,
                            std::span<Event *const> interrupts) = 0;
    virtual LineErrorCounts takeLineErrors() = 0;
    // A port without modem lines (a pseudo-terminal, most doubles) reports none.
    virtual ModemEventCounts takeModemEvents() { return {}; }
    // What the last failure was, in words for the log.
    virtual std::string errorText() const = 0;
};

} // namespace platform
