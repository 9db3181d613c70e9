/*
 * Tests CSerial, a wrapper over a port that comes from an injected opener. Open reports the
 * opener's error text, and Setup checks its arguments before anything reaches the port. WaitEvent
 * ends on received bytes, a timeout, the stop event or a lost line. Line errors and modem-line
 * changes become event bits, filtered by the event mask. The fixture records every port number
 * asked for and keeps the last FakePort so tests can feed it.
 */
#include "device/qad/serial.h"

#include "tests/link/fake_port.h"

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;
using link_testing::FakePort;
using platform::Parity;

namespace {

class SerialTest : public ::testing::Test {
protected:
    SerialTest()
        : serial([this](int port, QString &error) -> std::unique_ptr<platform::Port> {
            opened.push_back(port);
            if (refuse) {
                error = QStringLiteral("COM%1 is bound to no device.").arg(port);
                return nullptr;
            }
            auto p = std::make_unique<FakePort>();
            fake = p.get();
            return p;
        })
    {
    }

    // Reads in four-byte pieces until Read fails or returns nothing, so the result is everything
    // buffered, in order, whatever the piece size.
    std::vector<std::uint8_t> readAll()
    {
        std::vector<std::uint8_t> got;
        std::uint8_t buffer[4];
        std::size_t count = 0;
        while (serial.Read(buffer, sizeof buffer, count) && count > 0)
            got.insert(got.end(), buffer, buffer + count);
        return got;
    }

    bool refuse = false;
    std::vector<int> opened;
    FakePort *fake = nullptr;
    // A manual-reset event stays set until reset(). The test resets it after the stopped wait so
    // later waits can run.
    platform::Event stop{platform::Event::Reset::Manual};
    // Built in the constructor after `refuse`, `opened` and `fake`, which the opener captured
    // through `this` uses.
    CSerial serial;
};

} // namespace

TEST_F(SerialTest, OpensOnceAndSaysWhyItCannot)
{
    refuse = true;
    EXPECT_FALSE(serial.Open(3));
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::OpenFailed);
    EXPECT_EQ(serial.GetErrorText(), QStringLiteral("COM3 is bound to no device."));

    refuse = false;
    ASSERT_TRUE(serial.Open(3));
    EXPECT_EQ(serial.GetEventMask(), CSerial::DefaultMask);
    // Fails with AlreadyOpen without calling the opener. `opened` holds only the refused and the
    // successful request for port 3.
    EXPECT_FALSE(serial.Open(3));
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::AlreadyOpen);
    EXPECT_EQ(opened, (std::vector<int>{3, 3}));

    serial.Close();
    EXPECT_FALSE(serial.IsOpen());
    EXPECT_FALSE(serial.SetMask(CSerial::EventRxChar));
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::NotOpen);
}

TEST_F(SerialTest, SetupConfiguresTheLineAndRefusesWhatNoLineHas)
{
    EXPECT_FALSE(serial.Setup(9600, 8, Parity::Odd, 1));
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::NotOpen);
    ASSERT_TRUE(serial.Open(1));

    ASSERT_TRUE(serial.Setup(9600, 8, Parity::Odd, 1));
    ASSERT_EQ(fake->configured().size(), 1u);
    EXPECT_EQ(fake->configured()[0], (platform::LineSettings{9600, 8, Parity::Odd, false}));
    EXPECT_EQ(serial.GetBaudrate(), 9600);
    EXPECT_EQ(serial.GetDataBits(), 8);
    EXPECT_EQ(serial.GetParity(), Parity::Odd);
    EXPECT_EQ(serial.GetStopBits(), 1);

    // Each tuple has one out-of-range value: baud 0, 4 or 9 data bits, or 3 stop bits. Each must
    // fail with InvalidArgument.
    for (auto [baud, bits, stops] : {std::tuple{0, 8, 1}, {9600, 4, 1}, {9600, 9, 1}, {9600, 8, 3}}) {
        EXPECT_FALSE(serial.Setup(baud, bits, Parity::None, stops)) << baud << " " << bits << " " << stops;
        EXPECT_EQ(serial.GetLastError(), CSerial::Error::InvalidArgument);
    }
    EXPECT_EQ(fake->configured().size(), 1u) << "a refused setup does not reach the port";
}

TEST_F(SerialTest, AWaitEndsWithBytesTimeOutStopOrALostLine)
{
    ASSERT_TRUE(serial.Open(1));
    EXPECT_EQ(serial.WaitEvent(20ms, stop), CSerial::Wait::TimedOut);
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::TimedOut);

    fake->queue({1, 2, 3, 4, 5, 6});
    fake->queue({7});
    ASSERT_EQ(serial.WaitEvent(1s, stop), CSerial::Wait::Event);
    EXPECT_EQ(serial.GetEventType(), CSerial::EventRxChar);
    // GetEventType returns the pending bits and clears them, so a second call gives 0.
    EXPECT_EQ(serial.GetEventType(), 0u) << "taken once";
    EXPECT_EQ(readAll(), (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7})) << "what the wait read comes first";

    stop.set();
    EXPECT_EQ(serial.WaitEvent(10s, stop), CSerial::Wait::Stopped);
    stop.reset();

    fake->lose();
    EXPECT_EQ(serial.WaitEvent(1s, stop), CSerial::Wait::Failed);
    EXPECT_EQ(serial.GetLastError(), CSerial::Error::Lost);
    std::uint8_t byte;
    std::size_t count;
    // After the line is lost, a read fails too.
    EXPECT_FALSE(serial.Read(&byte, 1, count));
}

TEST_F(SerialTest, LineErrorsAndModemLinesBecomeEventsOfTheMask)
{
    ASSERT_TRUE(serial.Open(1));
    fake->addLineErrors({.parity = 2, .breaks = 1});
    fake->addModemEvents({.cts = 1, .ring = 1});
    ASSERT_EQ(serial.WaitEvent(10ms, stop), CSerial::Wait::Event);
    // CTS and ring were added but are left out, because the default mask filters them.
    EXPECT_EQ(serial.GetEventType(), CSerial::EventErr | CSerial::EventBreak) << "the default mask has no modem lines";
    const platform::LineErrorCounts errors = serial.GetError();
    EXPECT_EQ(errors.parity, 2u);
    EXPECT_EQ(errors.breaks, 1u);
    EXPECT_FALSE(serial.GetError().any()) << "taken once";

    // This mask lets each modem-line case below report its own bits.
    ASSERT_TRUE(serial.SetMask(0x1F9));
    struct Case {
        platform::ModemEventCounts lines;
        std::uint32_t events;
    };
    // dsr = 2 still gives the single EventDsr bit, because counts collapse to a flag. Two lines
    // changing together set both bits.
    for (const Case &c : {Case{{.cts = 1}, CSerial::EventCts}, Case{{.dsr = 2}, CSerial::EventDsr},
                          Case{{.dcd = 1}, CSerial::EventRlsd}, Case{{.ring = 1}, CSerial::EventRing},
                          Case{{.cts = 1, .dcd = 1}, CSerial::EventCts | CSerial::EventRlsd}}) {
        fake->addModemEvents(c.lines);
        ASSERT_EQ(serial.WaitEvent(10ms, stop), CSerial::Wait::Event);
        EXPECT_EQ(serial.GetEventType(), c.events);
    }
}
