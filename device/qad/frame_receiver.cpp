/*
 * Searches the Qad line for frames byte by byte on the reader thread, while a link watch runs on
 * the owning thread's timer. The two share only atomic flags, the checked-frame event and the
 * fast-data target held under a mutex. Each good frame feeds its two payload bytes to the data
 * model, and each complete image is sent to the fast-data window and, the first time only,
 * announced as data ready.
 */
#include "device/qad/frame_receiver.h"

#include "foundation/window_messages.h"

#include <memory>

QadFrameReceiver::QadFrameReceiver(bool offline, std::chrono::milliseconds linkPeriod)
    : m_bOffline(offline)
{
    m_Data.SetDeviceType(block_family::Qad);
    // A period of 0 or less starts no timer, so OnLinkTimer then never runs.
    if (linkPeriod > std::chrono::milliseconds::zero())
        m_nLinkTimer = platform::startThreadTimer(linkPeriod, [this] { OnLinkTimer(); });
}

QadFrameReceiver::~QadFrameReceiver()
{
    if (m_nLinkTimer != 0)
        platform::stopThreadTimer(m_nLinkTimer);
}

void QadFrameReceiver::PostToNotify(platform::MessageId id, platform::WParam wParam, platform::LParam lParam) const
{
    // Messages are dropped while the data model has no notify window.
    const platform::WindowHandle notify = m_Data.GetNotifyWnd();
    if (notify != platform::WindowHandle::None)
        platform::postMessage(notify, id, wParam, lParam);
}

void QadFrameReceiver::SetSynchronised(bool on)
{
    m_bSynchronised = on;
    // Unlocking resets the event, so WaitForCheckedFrame after a relock waits for a new good
    // frame.
    if (!on)
        m_FrameChecked.reset();
}

bool QadFrameReceiver::WaitForCheckedFrame(std::chrono::milliseconds timeout)
{
    return m_FrameChecked.wait(timeout);
}

void QadFrameReceiver::ResetLine()
{
    SetSynchronised(false);
    m_bLineError = false;
}

void QadFrameReceiver::SetFastData(platform::WindowHandle window, platform::MessageId message)
{
    std::lock_guard lock(m_FastDataMutex);
    m_hFastData = window;
    m_nFastDataMsg = message;
}

void QadFrameReceiver::OnByte(std::uint8_t b)
{
    if (m_bSynchronised) {
        m_Frame[static_cast<std::size_t>(m_nCollected)] = b;
        // The byte at index length - 1 is the check byte and ends the frame. The next frame then
        // fills from index 0 at the same length, its header bytes included, without a new search.
        if (m_nCollected < m_nLength - 1) {
            ++m_nCollected;
            return;
        }
        OnFrame();
        return;
    }
    // Only 0xF3 to 0xFF after 0xCD start a frame. For example, 0xF5 gives 10 bytes, with the
    // payload at indexes 7 and 8 and the check byte at 9.
    if (m_cPrevious == FrameStart && (b & 0xF0) == 0xF0 && (b & 0x0F) >= MinHalf) {
        m_nLength = 2 * (b & 0x0F);
        m_Frame.assign(static_cast<std::size_t>(m_nLength), 0);
        m_Frame[0] = FrameStart;
        m_Frame[1] = b;
        m_nCollected = 2;
        SetSynchronised(true);
        return;
    }
    // A header too short to be a frame leaves the start byte in place for the next try.
    if (!(m_cPrevious == FrameStart && (b & 0xF0) == 0xF0))
        m_cPrevious = b;
}

void QadFrameReceiver::OnFrame()
{
    m_nCollected = 0;
    const std::uint8_t check = m_Frame.back();
    if (CBlockData::FrameChecksum(m_Frame.data(), m_nLength - 1) != check) {
        SetSynchronised(false);
        // The check byte becomes the previous byte, so a check byte of 0xCD can begin the next
        // header.
        m_cPrevious = check;
        m_Data.ClearRawData();
        return;
    }
    m_bDataSeen = true;
    m_FrameChecked.set();
    const CStringB frame(reinterpret_cast<const char *>(m_Frame.data()), m_nLength);
    m_Data.SetCurrentFrame(frame);
    const bool complete = m_Data.AddStreamBytes(m_Frame[static_cast<std::size_t>(m_nLength - 3)],
                                                m_Frame[static_cast<std::size_t>(m_nLength - 2)]);
    if (complete) {
        platform::WindowHandle fastData;
        platform::MessageId fastDataMsg;
        {
            std::lock_guard lock(m_FastDataMutex);
            fastData = m_hFastData;
            fastDataMsg = m_nFastDataMsg;
        }
        // A copy that the message owns: a reader stopped while it waits gives the send up, and
        // the window may still get the message after that.
        if (fastData != platform::WindowHandle::None)
            platform::sendMessage(fastData, fastDataMsg, 0, 0, platform::Payload::owned(std::make_unique<CStringB>(frame)));
        // The exchange lets WM_DATAREADY go out once per receiver, at the first complete image
        // while it is active.
        if (m_bActive && !m_bFirstData.exchange(true))
            PostToNotify(WM_DATAREADY, 0, 0);
    }
    PostToNotify(WM_SYNCHQEN, SynchFrame, 0);
}

void QadFrameReceiver::OnLinkTimer()
{
    // The exchange clears the flag, so each tick needs a frame since the last tick; data set the
    // silent count back to 0.
    if (m_bDataSeen.exchange(false) || m_bOffline) {
        m_nTicks = 0;
        PostToNotify(WM_COMMINTERRUPT, CommData);
        return;
    }
    if (!m_bActive)
        return;
    PostToNotify(WM_COMMINTERRUPT, CommNoData);
    // With a limit of 30 and a 2000 ms period, the 31st silent tick (62 s without data) reports
    // the line lost. The receiver is then inactive and posts no further silence codes.
    if (++m_nTicks > SilentTicksLimit) {
        PostToNotify(WM_COMMINTERRUPT, CommLineLost);
        m_bActive = false;
    }
}
