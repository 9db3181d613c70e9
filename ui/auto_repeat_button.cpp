/*
 * Implements an auto-repeating CButt. A left press arms the window's timer 1 at 500 ms and resets
 * the repeat count. windowProc sends that timer's ticks to OnTimer, which re-arms the timer and
 * sends a WM_COMMAND to the parent window while the button is down. Release stops the timer and
 * sends a single command only if no tick has sent one.
 */
#include "ui/auto_repeat_button.h"

#include "foundation/window_messages.h"

#include <QMouseEvent>

using namespace std::chrono_literals;

CAutoRepeatButton::CAutoRepeatButton(QWidget *parent, platform::WindowHandle parentWindow, int controlId,
                                     const QString &text)
    : CButt(parent, parentWindow, controlId, text)
{
}

CAutoRepeatButton::~CAutoRepeatButton() = default;

void CAutoRepeatButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        StartRepeatTimer(500ms);
        m_nRepeat = 0;
    }
    // The base still runs, so CButt logs the press and the button goes down.
    CButt::mousePressEvent(event);
}

void CAutoRepeatButton::OnTimer()
{
    // While the mouse is off the button the timer runs on and nothing is sent.
    if (!isDown())
        return;
    // The first tick runs with a count of 0; counts 0 to 5 re-arm at 200 ms, so six 200 ms
    // intervals follow, and from a count of 6 the ticks come every 50 ms.
    StartRepeatTimer(m_nRepeat <= 5 ? 200ms : 50ms);
    SendCommand();
    ++m_nRepeat;
}

void CAutoRepeatButton::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        CButt::mouseReleaseEvent(event);
        return;
    }
    StopRepeatTimer();
    // isDown() is false when the mouse is released off the button, so such a release sends
    // nothing.
    if (m_nRepeat == 0 && isDown())
        SendCommand();
    setDown(false);
    event->accept();
}

void CAutoRepeatButton::SendCommand()
{
    // Only the id's low 16 bits go into wParam, leaving the high word zero.
    const auto id = static_cast<platform::WParam>(ControlId() & 0xFFFF);
    platform::sendMessage(platform::parentOf(handle()), WM_COMMAND, id, static_cast<platform::LParam>(handle()));
}

platform::LResult CAutoRepeatButton::windowProc(platform::Message &message)
{
    if (message.id == WM_TIMER && message.wParam == RepeatTimer) {
        OnTimer();
        return 0;
    }
    return CButt::windowProc(message);
}

void CAutoRepeatButton::StartRepeatTimer(std::chrono::milliseconds period)
{
    platform::setWindowTimer(handle(), RepeatTimer, period);
}

void CAutoRepeatButton::StopRepeatTimer()
{
    platform::killWindowTimer(handle(), RepeatTimer);
}
