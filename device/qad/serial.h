#pragma once

#include "platform/port.h"
#include "platform/sync.h"

#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The Qad line's port: a thin layer over the program's port that turns what the port
// reports (bytes, line errors, modem-line changes) into the event mask a reader waits for.
// Receive only: the program never writes to a Qad line. One thread at a time.
class CSerial {
public:
    // Event bits of the mask.
    enum Event : std::uint32_t {
        EventRxChar = 0x0001,
        EventCts = 0x0008,
        EventDsr = 0x0010,
        EventRlsd = 0x0020,
        EventBreak = 0x0040,
        EventErr = 0x0080,
        EventRing = 0x0100,
    };
    // What Open sets: characters, line errors, break.
    static constexpr std::uint32_t DefaultMask = EventRxChar | EventErr | EventBreak;

    enum class Error {
        None,
        NotOpen,
        AlreadyOpen,
        OpenFailed,
        InvalidArgument,
        TimedOut,
        Lost,   // the device went away
        Failed, // any other failure of the port
    };

    enum class Wait { Event, TimedOut, Stopped, Failed };

    // Opens COM<port>; on failure answers nothing and says why in error.
    using PortOpener = std::function<std::unique_ptr<platform::Port>(int port, QString &error)>;

    // Without an opener COM ports open through the program's COM port map.
    explicit CSerial(PortOpener opener = {});
    ~CSerial();
    CSerial(const CSerial &) = delete;
    CSerial &operator=(const CSerial &) = delete;

    bool Open(int port);
    void Close();
    bool IsOpen() const { return m_port != nullptr; }

    // Parity checking is on whenever the parity is not none.
    bool Setup(int baud, int dataBits, platform::Parity parity, int stopBits);
    bool SetMask(std::uint32_t mask);

    // Waits up to the time-out for bytes, line errors or modem-line changes in the mask, or
    // for the stop event.
    Wait WaitEvent(std::chrono::milliseconds timeout, platform::Event &stop);
    // The events of the last wait in the mask; cleared by the call.
    std::uint32_t GetEventType();
    // The line errors of the last waits; cleared by the call.
    platform::LineErrorCounts GetError();
    // Takes what has arrived without waiting; false when the port failed.
    bool Read(std::uint8_t *buffer, std::size_t size, std::size_t &count);

    int GetBaudrate() const { return m_settings.baud; }
    int GetDataBits() const { return m_settings.dataBits; }
    platform::Parity GetParity() const { return m_settings.parity; }
    int GetStopBits() const { return m_settings.twoStopBits ? 2 : 1; }
    std::uint32_t GetEventMask() const { return m_mask; }

    Error GetLastError() const { return m_lastError; }
    // The last failure in words, for the log.
    const QString &GetErrorText() const { return m_errorText; }

private:
    bool Fail(Error error, const QString &text);
    bool Failed(platform::PortStatus status);
    void TakeLineEvents();

    PortOpener m_opener;
    std::unique_ptr<platform::Port> m_port;
    platform::LineSettings m_settings;
    std::uint32_t m_mask = 0;
    std::uint32_t m_events = 0;
    platform::LineErrorCounts m_lineErrors;
    // Bytes a wait has read ahead of Read.
    std::vector<std::uint8_t> m_pending;
    Error m_lastError = Error::None;
    QString m_errorText;
};
