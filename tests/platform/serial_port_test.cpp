/*
 * Tests the serial port wrapper against a pseudo-terminal pair. The slave side is opened as the
 * port, and the test plays the device through the master side. Before each fixture test, the port
 * is opened and configured with default LineSettings, so every body starts from an open, raw port.
 * The tests parse line settings from numbers and a parity letter. They check which bits configure
 * leaves in the terminal, that bytes pass unchanged both ways, and each way a waiting read can
 * end: time-out, an interrupt event, close from another thread, or a vanished master.
 */
#include "platform/serial_port.h"
#include "platform/thread.h"
#include "tests/common/pty_pair.h"
#include "tests/common/wait.h"

#include <gtest/gtest.h>

#include <fstream>
#include <filesystem>
#include <thread>

#include <termios.h>

using namespace platform;
using namespace std::chrono_literals;
using testing_support::processEventsUntil;
using testing_support::PtyPair;

namespace {

// On failure this records a non-fatal failure that names the path and the error message, but it
// still returns the empty pointer. Callers that cannot go on without a port must ASSERT on the
// result themselves, as SetUp does.
std::unique_ptr<SerialPort> openOrFail(const std::string &path)
{
    std::error_code error;
    auto port = SerialPort::open(path, error);
    EXPECT_TRUE(port) << path << ": " << error.message();
    return port;
}

// Gathers bytes in reads of up to 64 bytes, each waiting at most 5 s. Any status other than Ok
// ends the loop with what has arrived so far, so a short result shows up as a mismatch in the
// caller instead of a hang. The last read can take more than count if more is queued.
std::vector<std::uint8_t> readSome(Port &port, std::size_t count)
{
    std::vector<std::uint8_t> got;
    std::uint8_t buffer[64];
    while (got.size() < count) {
        std::size_t n = 0;
        if (port.read(buffer, n, 5s, {}) != PortStatus::Ok)
            break;
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

class SerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        port = openOrFail(pty.slavePath());
        ASSERT_TRUE(port);
        // Default settings put the terminal in raw mode before any test writes or reads.
        ASSERT_TRUE(port->configure(LineSettings{}));
    }

    // Declared before port, so port is destroyed first and the pty pair outlives it.
    PtyPair pty;
    std::unique_ptr<SerialPort> port;
};

} // namespace

TEST(LineSettingsTest, TakesTheLinksRatesSizesAndParityLetters)
{
    struct Case {
        int baud, dataBits;
        char parity;
        int stopBits;
        std::optional<LineSettings> expected;
    };
    // Each row holds baud, data bits, parity letter and stop bits. Lower-case letters are taken as
    // well. The stop-bit flag is false only for 1 among these rows; 2, 0 and 3 all give true. The
    // letters 'X' and 'S', the rates 19201 and 230400, and 4 or 9 data bits all give no settings.
    const Case cases[] = {
        {19200, 8, 'N', 1, LineSettings{19200, 8, Parity::None, false}},
        {9600, 7, 'e', 2, LineSettings{9600, 7, Parity::Even, true}},
        {110, 5, 'O', 1, LineSettings{110, 5, Parity::Odd, false}},
        {256000, 6, 'm', 0, LineSettings{256000, 6, Parity::Mark, true}},
        {14400, 8, 'n', 3, LineSettings{14400, 8, Parity::None, true}},
        {19201, 8, 'N', 1, std::nullopt},
        {230400, 8, 'N', 1, std::nullopt},
        {19200, 8, 'X', 1, std::nullopt},
        {19200, 8, 'S', 1, std::nullopt},
        {19200, 4, 'N', 1, std::nullopt},
        {19200, 9, 'N', 1, std::nullopt},
    };
    for (const Case &c : cases) {
        // The message names the failing row, for example "19201 8N1".
        EXPECT_EQ(lineSettings(c.baud, c.dataBits, c.parity, c.stopBits), c.expected)
            << c.baud << " " << c.dataBits << c.parity << c.stopBits;
    }
}

TEST(SerialPortOpenTest, RefusesMissingDevicesPlainFilesAndASecondHolder)
{
    std::error_code error;
    // Each refusal comes with its own errc: a missing path, a regular file that is no terminal,
    // and a device another open port already holds.
    EXPECT_FALSE(SerialPort::open("/nonexistent/ttyUSB9", error));
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);

    // The pid in the name keeps concurrent runs from sharing the file.
    const auto file = std::filesystem::temp_directory_path() / ("serial_port_test_" + std::to_string(::getpid()));
    std::ofstream(file) << "not a terminal";
    EXPECT_FALSE(SerialPort::open(file.string(), error));
    EXPECT_EQ(error, std::errc::inappropriate_io_control_operation);
    std::filesystem::remove(file);

    PtyPair pty;
    auto first = openOrFail(pty.slavePath());
    EXPECT_FALSE(SerialPort::open(pty.slavePath(), error));
    EXPECT_EQ(error, std::errc::device_or_resource_busy);

    first->close();
    EXPECT_FALSE(first->isOpen());
    EXPECT_TRUE(openOrFail(pty.slavePath())) << "a closed port is free again";
}

TEST_F(SerialPortTest, ConfigureSetsRawModeFormatAndSpeed)
{
    // A pseudo-terminal forces CS8 and clears PARENB whatever is asked; the bits it keeps
    // show the rest.
    struct Case {
        LineSettings settings;
        bool parityChecked;
        tcflag_t parityKind;
        bool stop2;
    };
    // Even shows only as INPCK with neither PARODD nor CMSPAR, Odd as PARODD, and Mark as PARODD
    // plus CMSPAR. The 7 and 5 data bits cannot be read back because the pseudo-terminal keeps
    // CS8.
    const Case cases[] = {
        {{19200, 8, Parity::None, false}, false, 0, false},
        {{9600, 7, Parity::Even, true}, true, 0, true},
        {{1200, 8, Parity::Odd, false}, true, PARODD, false},
        {{115200, 5, Parity::Mark, false}, true, PARODD | CMSPAR, false},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(port->configure(c.settings));
        EXPECT_TRUE(port->configure(c.settings)) << "again, over what the terminal kept of it";
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.slave(), &t), 0);
        EXPECT_EQ((t.c_iflag & INPCK) != 0, c.parityChecked);
        EXPECT_EQ(t.c_cflag & (PARODD | CMSPAR), c.parityKind);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.stop2);
        // Whatever the row, hardware and software flow control, CR translation, canonical mode,
        // echo, signals and output processing are all off.
        EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(t.c_oflag & OPOST, 0u);
    }
    termios t{};
    ::tcgetattr(pty.slave(), &t);
    // The last row asked for 115200, so the output speed reads back as B115200.
    EXPECT_EQ(::cfgetospeed(&t), speed_t(B115200));
    EXPECT_TRUE(port->configure({14400, 8, Parity::None, false})) << "a rate without a B constant";
}

TEST_F(SerialPortTest, BytesTravelBothWaysUnchanged)
{
    // Bytes a terminal would otherwise translate or act on.
    const std::vector<std::uint8_t> out{0x68, 0x0A, 0x0D, 0x11, 0x13, 0x03, 0x7F, 0xFF, 0x00, 0x16};
    ASSERT_EQ(port->write(out, 1s, {}), PortStatus::Ok);
    EXPECT_EQ(pty.read(out.size()), out);

    const std::vector<std::uint8_t> in{0x10, 0x0D, 0x0A, 0x04, 0x1A, 0x00, 0x13, 0x11, 0xE5, 0x16};
    pty.write(in);
    EXPECT_EQ(readSome(*port, in.size()), in);
    EXPECT_FALSE(port->takeLineErrors().any());
    EXPECT_FALSE(port->takeModemEvents().any()) << "a pseudo-terminal has no modem lines";
}

TEST_F(SerialPortTest, PurgeDropsWhatWasNotRead)
{
    pty.write({1, 2, 3});
    std::uint8_t b[8];
    std::size_t n = 0;
    // Wait until the bytes are in the queue before they are thrown away.
    ASSERT_EQ(port->read(std::span(b, 1), n, 5s, {}), PortStatus::Ok);
    // The first read took one of the three bytes. Purging the input queue must drop the other two,
    // so a read with zero wait answers TimedOut with n at 0.
    ASSERT_TRUE(port->purge(Purge::Input));
    EXPECT_EQ(port->read(b, n, 0ms, {}), PortStatus::TimedOut);
    EXPECT_EQ(n, 0u);
}

TEST_F(SerialPortTest, ReadEndsOnTimeOutInterruptAndClose)
{
    std::uint8_t b[8];
    std::size_t n = 0;
    EXPECT_EQ(port->read(b, n, 20ms, {}), PortStatus::TimedOut);

    // The event is created already set, so even a read with no time limit returns Interrupted at
    // once.
    Event stop(Event::Reset::Manual, true);
    Event *interrupts[] = {&stop};
    EXPECT_EQ(port->read(b, n, Infinite, interrupts), PortStatus::Interrupted);

    PortStatus status = PortStatus::Ok;
    // The reader thread writes status, and the main thread reads it only after join.
    std::thread reader([&] { status = port->read(b, n, Infinite, {}); });
    // The read has begun to wait: close() ends it and waits until it has left.
    EXPECT_TRUE(processEventsUntil([&] { return port->runningOperations() == 1; }));
    port->close();
    reader.join();
    EXPECT_EQ(status, PortStatus::Closed);
    // After close, no operation is left running, and every later call answers Closed or false.
    EXPECT_EQ(port->runningOperations(), 0);
    EXPECT_EQ(port->write(std::vector<std::uint8_t>{1}, 1s, {}), PortStatus::Closed);
    EXPECT_FALSE(port->configure(LineSettings{}));
}

TEST_F(SerialPortTest, AVanishedDeviceEndsWaitsAtOnce)
{
    std::uint8_t b[8];
    std::size_t n = 0;
    PortStatus status = PortStatus::Ok;
    std::thread reader([&] { status = port->read(b, n, Infinite, {}); });
    EXPECT_TRUE(processEventsUntil([&] { return port->runningOperations() == 1; }));
    // Closing the master removes the device under the waiting read, which must return Lost rather
    // than hang.
    pty.closeMaster();
    reader.join();
    EXPECT_EQ(status, PortStatus::Lost);
    // A lost port carries a description of what went wrong.
    EXPECT_FALSE(port->errorText().empty());

    // And stays gone: no wait, no busy loop inside the port.
    EXPECT_EQ(port->read(b, n, Infinite, {}), PortStatus::Lost);
    EXPECT_EQ(port->write(std::vector<std::uint8_t>{1}, Infinite, {}), PortStatus::Lost);
}
