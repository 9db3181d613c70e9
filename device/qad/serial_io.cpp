/*
 * Runs the receiving side of one Qad line on its own thread. Start resets the receiver's line
 * state and launches ReaderThread. The thread opens the port, sets 9600 baud, 8 data bits, odd
 * parity and 1 stop bit with every event enabled, then loops on WaitEvent. In each round it posts
 * line events to the notify window and feeds every byte to the frame receiver. The thread's
 * outcome is left in atomics read by the UI thread: ExitRunning, ExitStopped or ExitFailed, and
 * whether any byte arrived.
 */
#include "device/qad/serial_io.h"

#include "foundation/window_messages.h"

#include <array>

namespace {

// Names only the kinds with a count. Overrun 2 and framing 1 give "Line error: overrun 2 framing
// 1"; all zero gives "Line error:" alone.
QByteArray lineErrorText(const platform::LineErrorCounts &e)
{
    QByteArray text = "Line error:";
    const auto add = [&](const char *kind, std::uint32_t count) {
        if (count)
            text += QByteArray(" ") + kind + " " + QByteArray::number(count);
    };
    add("overrun", e.overrun);
    add("buffer overrun", e.bufferOverrun);
    add("parity", e.parity);
    add("framing", e.framing);
    add("break", e.breaks);
    return text;
}

} // namespace

// m_Serial and m_Receiver read m_Options, which works because m_Options is declared before both.
CSerialIO::CSerialIO(bool offline, Options options)
    : m_Options(std::move(options))
    , m_Serial(m_Options.openPort)
    , m_Receiver(offline, m_Options.linkPeriod)
{
}

CSerialIO::~CSerialIO()
{
    // The thread is joined before the members it uses are destroyed.
    Stop();
}

bool CSerialIO::Start(int port, platform::WindowHandle window)
{
    // The line state is reset even when the reader already runs.
    m_Receiver.ResetLine();
    // A running reader keeps its port and window.
    if (m_Thread.isRunning() && m_nExitCode == ExitRunning)
        return true;
    // A reader that has ended is joined before the next one starts.
    m_Thread.stop();
    // Port, exit code and byte flag are set before the thread starts, so a waiter never sees the
    // previous run's outcome.
    m_nPort = port;
    m_Receiver.Data().SetNotifyWnd(window);
    m_nExitCode = ExitRunning;
    m_bBytesSeen = false;
    return m_Thread.start([this](platform::Thread &self) { ReaderThread(self); });
}

bool CSerialIO::Stop()
{
    // Clearing the flag ends the read loop at its next check. The port closes only after the join,
    // so it never closes under the reader.
    m_bRunning = false;
    m_Thread.stop();
    m_Serial.Close();
    m_Receiver.ResetLine();
    return true;
}

void CSerialIO::Log(const QString &text)
{
    m_Receiver.Data().Log("CSerialIO::ReaderThread", "\t" + text.toLocal8Bit());
}

bool CSerialIO::OpenPort(platform::Thread &self)
{
    // m_nOpenAttempts is never reset. After five failures every later Start ends at once here with
    // ExitFailed.
    if (m_nOpenAttempts >= MaxOpenAttempts) {
        Log(QStringLiteral("COM%1 not opened: given up after %2 attempts").arg(m_nPort).arg(MaxOpenAttempts));
        return false;
    }
    // Retries follow each other without a pause until one succeeds, a stop is asked for or the
    // limit is reached.
    while (m_nOpenAttempts < MaxOpenAttempts && !self.stopRequested()) {
        ++m_nOpenAttempts;
        if (m_Serial.Open(m_nPort))
            return true;
    }
    Log(QStringLiteral("COM%1 not opened: %2").arg(m_nPort).arg(m_Serial.GetErrorText()));
    return false;
}

void CSerialIO::PostLineEvents(std::uint32_t events)
{
    if (events & CSerial::EventBreak)
        m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommBreak);
    if (events & CSerial::EventCts)
        m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommCts);
    if (events & CSerial::EventDsr)
        m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommDsr);
    if (events & CSerial::EventErr) {
        // The counts are taken even when nothing is reported, so errors from before
        // synchronisation never show up in a later report.
        const platform::LineErrorCounts errors = m_Serial.GetError();
        // Before the receiver has found the frames a line error only costs bytes it skips.
        if (m_Receiver.IsSynchronised()) {
            m_Receiver.SetLineError();
            m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommLineError);
            Log(QString::fromLatin1(lineErrorText(errors)));
        }
    }
    if (events & CSerial::EventRing)
        m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommRing);
    if (events & CSerial::EventRlsd)
        m_Receiver.PostToNotify(WM_COMMINTERRUPT, QadFrameReceiver::CommRlsd);
}

void CSerialIO::ReaderThread(platform::Thread &self)
{
    // Done on the reader thread too, so the receiver starts from a clean line however the thread
    // was reached.
    m_Receiver.ResetLine();
    if (!OpenPort(self)) {
        m_nExitCode = ExitFailed;
        return;
    }
    // Every failure after the port opened closes it and marks ExitFailed; the caller's "return
    // fail(...)" ends the thread.
    const auto fail = [&](const char *what) {
        Log(QStringLiteral("COM%1 %2: %3").arg(m_nPort).arg(QLatin1String(what)).arg(m_Serial.GetErrorText()));
        m_bRunning = false;
        m_Serial.Close();
        m_nExitCode = ExitFailed;
    };
    if (!m_Serial.Setup(Baud, 8, platform::Parity::Odd, 1))
        return fail("line settings refused");
    if (!m_Serial.SetMask(ReaderMask))
        return fail("event mask refused");

    m_bRunning = true;
    std::array<std::uint8_t, ChunkSize> chunk;
    while (m_bRunning) {
        const CSerial::Wait wait = m_Serial.WaitEvent(m_Options.eventSlice, self.stopEvent());
        if (wait == CSerial::Wait::Stopped)
            break;
        if (wait == CSerial::Wait::Failed)
            return fail("failed");
        if (wait == CSerial::Wait::TimedOut)
            continue;
        // Taking the events clears them, so each is posted once.
        const std::uint32_t events = m_Serial.GetEventType();
        PostLineEvents(events);
        if (!(events & CSerial::EventRxChar))
            continue;
        // Reads 100 bytes at a time until the port has nothing more, so all bytes that came go to
        // the receiver before the next wait. A stop request ends only this drain; the next
        // WaitEvent then returns Stopped.
        for (;;) {
            std::size_t count = 0;
            if (!m_Serial.Read(chunk.data(), chunk.size(), count))
                return fail("failed");
            if (count == 0 || self.stopRequested())
                break;
            // Set before the bytes are handed on, so BytesSeen reports a byte even when no frame
            // passes.
            m_bBytesSeen = true;
            for (std::size_t i = 0; i < count; ++i)
                m_Receiver.OnByte(chunk[i]);
        }
    }
    // Only a stop reaches here, leaving ExitStopped.
    m_bRunning = false;
    m_Serial.Close();
    m_nExitCode = ExitStopped;
}
