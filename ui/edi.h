#pragma once

#include "platform/message_window.h"

#include <QLineEdit>

// An edit field that takes only its allowed characters, up to a maximum length; a refused
// key is dropped with a beep and an information line in the log. It also takes the characters
// of the on-screen keypad (WM_PRESSCHAR), which it appends without looking at the allowed set.
class CEdi : public QLineEdit, public platform::MessageWindow {
    Q_OBJECT

public:
    CEdi(QWidget *parent, platform::WindowHandle parentWindow, int controlId);
    ~CEdi() override;

    int ControlId() const { return platform::childIdOf(handle()); }

    // Empty allowed characters take every character; a length of 0 or less sets no limit.
    void SetFilter(const QString &allowed, int maxLength);

    // WM_PRESSCHAR: the narrow characters (the message's text payload, lParam of them) are
    // appended to the text unless it is at its maximum length. Always 0.
    platform::LResult OnPressChar(const QByteArray &characters, platform::LParam count);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void keyPressEvent(QKeyEvent *event) override;
    // The simple beep; tests count it.
    virtual void Beep();

private:
    void Refuse(const char *source, int line);

    QString m_sAllowed;
    int m_nMaxLength = 0;
};
