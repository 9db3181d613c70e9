#pragma once

#include "device/qad/frame_receiver.h"
#include "device/qad/serial.h"
#include "platform/message.h"
#include "platform/thread.h"

#include <atomic>
#include <chrono>
#include <memory>

// The receiving chain of one Qad line: the port, the reader thread that waits for its events
// and hands every byte to the frame receiver, and the receiver with its data model.
//
// Made, started, stopped and deleted on the thread that runs the user interface. The reader
// thread only posts to windows, except the data model's block texts and log lines and the
// fast-data send; Stop releases a send it is blocked in, and the reader never holds the data
// model's lock while it sends.
class CSerialIO {
public:
    struct Options {
        CSerial::PortOpener openPort; // empty: the program's COM ports
        // 0: no link watch.
        std::chrono::milliseconds linkPeriod = QadFrameReceiver::LinkPeriod;
        // How long the reader waits for bytes before it looks at the modem lines again.
        std::chrono::milliseconds eventSlice{100};
    };

    static constexpr int MaxOpenAttempts = 5;
    static constexpr int Baud = 9600;
    static constexpr int ChunkSize = 100;
    static constexpr std::uint32_t ReaderMask = CSerial::EventRxChar | CSerial::EventCts | CSerial::EventDsr |
        CSerial::EventRlsd | CSerial::EventBreak | CSerial::EventErr | CSerial::EventRing;

    // Exit codes of the reader thread.
    static constexpr int ExitRunning = -1;
    static constexpr int ExitStopped = 0;
    static constexpr int ExitFailed = 1;

    CSerialIO(bool offline, Options options);
    ~CSerialIO();
    CSerialIO(const CSerialIO &) = delete;
    CSerialIO &operator=(const CSerialIO &) = delete;

    // Starts the reader on COM<port> with window as the data model's notify window; true when
    // it runs (already, or now).
    bool Start(int port, platform::WindowHandle window);
    // Ends the reader and closes the port; true once it has ended.
    bool Stop();
    bool IsRunning() const { return m_bRunning; }
    // ExitRunning while the reader runs or before it ever ran.
    int ExitCode() const { return m_nExitCode; }
    int OpenAttempts() const { return m_nOpenAttempts; }
    // Whether any byte came since the start, frame or not.
    bool BytesSeen() const { return m_bBytesSeen; }

    QadFrameReceiver &Receiver() { return m_Receiver; }

private:
    void ReaderThread(platform::Thread &self);
    bool OpenPort(platform::Thread &self);
    void PostLineEvents(std::uint32_t events);
    void Log(const QString &text);

    const Options m_Options;
    platform::Thread m_Thread{"Qad reader"};
    CSerial m_Serial;
    std::atomic<bool> m_bRunning{false};
    std::atomic<int> m_nExitCode{ExitRunning};
    std::atomic<bool> m_bBytesSeen{false};
    int m_nPort = 0;
    // Counts for the lifetime of the object: a port that failed five times is not tried again.
    std::atomic<int> m_nOpenAttempts{0};
    QadFrameReceiver m_Receiver;
};
