#pragma once

#include "ui/butt.h"

#include <chrono>

// A button that repeats its command while it is held: the first after 500 ms, the next six
// every 200 ms, then every 50 ms; a short press sends one command, on release. The commands
// reach the parent window as WM_COMMAND (control id, click) with the button as lParam, as a
// plain click does; the button's own click signal is not sent.
class CAutoRepeatButton : public CButt {
    Q_OBJECT

public:
    static constexpr std::uintptr_t RepeatTimer = 1;

    CAutoRepeatButton(QWidget *parent, platform::WindowHandle parentWindow, int controlId, const QString &text = {});
    ~CAutoRepeatButton() override;

    // A tick of the repeat timer.
    void OnTimer();
    int RepeatCount() const { return m_nRepeat; }

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // The repeat timer (the window's timer 1); tests drive their own clock.
    virtual void StartRepeatTimer(std::chrono::milliseconds period);
    virtual void StopRepeatTimer();

private:
    void SendCommand();

    int m_nRepeat = 0;
};
