#pragma once

#include "device/block_data.h"
#include "platform/message.h"
#include "platform/message_window.h"
#include "platform/sync.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

// Finds the frames of a Qad line in its bytes, checks them, feeds their payload pairs to the
// device-image data model and watches that data keeps coming.
//
// A frame: 0xCD, 0xF0 + n (n >= 3), then 2n - 2 more bytes (2n in all); the two bytes before
// the last are the payload, the last is the check byte over all before it. Once locked on a header the
// receiver takes the following frames back to back at the same length; a bad check byte
// unlocks it and drops the data model's partial image.
//
// OnByte runs on the reader thread; the link watch and the setters on the thread that made
// the receiver, which must run an event loop (the link watch is a thread timer). Messages go
// to the data model's notify window.
class QadFrameReceiver {
public:
    // WM_COMMINTERRUPT codes.
    static constexpr platform::WParam CommBreak = 1;
    static constexpr platform::WParam CommCts = 2;
    static constexpr platform::WParam CommDsr = 3;
    static constexpr platform::WParam CommLineError = 6;
    static constexpr platform::WParam CommRlsd = 7;
    static constexpr platform::WParam CommRing = 8;
    static constexpr platform::WParam CommLineLost = 12;
    static constexpr platform::WParam CommNoData = 13;
    static constexpr platform::WParam CommData = 14;
    // WM_SYNCHQEN after every good frame.
    static constexpr platform::WParam SynchFrame = 9;
    // Silent ticks of the link watch after which the line counts as lost.
    static constexpr int SilentTicksLimit = 30;
    static constexpr std::chrono::milliseconds LinkPeriod{2000};
    static constexpr std::uint8_t FrameStart = 0xCD;
    static constexpr int MinHalf = 3;

    // An offline receiver stands for a unit read from a file: its link watch always sees data.
    // A link period of 0 watches nothing: a receiver that only listens whether frames come.
    explicit QadFrameReceiver(bool offline, std::chrono::milliseconds linkPeriod = LinkPeriod);
    ~QadFrameReceiver();
    QadFrameReceiver(const QadFrameReceiver &) = delete;
    QadFrameReceiver &operator=(const QadFrameReceiver &) = delete;

    void OnByte(std::uint8_t b);
    // One tick of the link watch; the thread timer calls it every link period.
    void OnLinkTimer();

    bool IsSynchronised() const { return m_bSynchronised; }
    // Waits until a frame has passed its check since the receiver locked on, or the time-out
    // passed: a header alone, which noise can make, does not count.
    bool WaitForCheckedFrame(std::chrono::milliseconds timeout);
    // Unlocks the receiver and clears the line-error flag (a new start of the line).
    void ResetLine();
    void SetLineError() { m_bLineError = true; }
    bool HasLineError() const { return m_bLineError; }

    // The login's result: an inactive receiver neither watches the link nor reports data ready.
    void SetActive(bool active) { m_bActive = active; }
    bool IsActive() const { return m_bActive; }
    // Link-watch ticks without data since the last data.
    int GetSilentTicks() const { return m_nTicks; }

    // The window that gets every complete data set by a send (message, 0, 0) with a copy of the
    // fast-data packet that the message owns; none to stop.
    void SetFastData(platform::WindowHandle window, platform::MessageId message);

    CBlockData &Data() { return m_Data; }
    void PostToNotify(platform::MessageId id, platform::WParam wParam, platform::LParam lParam = 0) const;

private:
    void OnFrame();
    void SetSynchronised(bool on);

    const bool m_bOffline;
    // Frame state: reader thread only.
    std::vector<std::uint8_t> m_Frame;
    int m_nLength = 0;
    int m_nCollected = 0;
    std::uint8_t m_cPrevious = 0;

    std::atomic<bool> m_bSynchronised{false};
    std::atomic<bool> m_bLineError{false};
    std::atomic<bool> m_bDataSeen{false};
    std::atomic<bool> m_bFirstData{false};
    std::atomic<bool> m_bActive{true};
    std::atomic<int> m_nTicks{0};
    platform::Event m_FrameChecked{platform::Event::Reset::Manual};

    mutable std::mutex m_FastDataMutex;
    platform::WindowHandle m_hFastData = platform::WindowHandle::None;
    platform::MessageId m_nFastDataMsg = 0;

    CBlockData m_Data;
    platform::ThreadTimerId m_nLinkTimer = 0;
};
