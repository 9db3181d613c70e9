#pragma once

#include "platform/message_window.h"

#include <QLineEdit>

#include <memory>

// An edit field that takes from the user only its allowed characters, up to a maximum length,
// whichever way they come: typing, a paste or a drop. A refused character is dropped with a beep
// and an information line in the log. The characters of the on-screen keypad (WM_PRESSCHAR) are
// appended at the end up to the length, without the allowed set; the program's own setText is
// taken as it is.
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
    // Marks what happens while the field handles its events as the user's input.
    bool event(QEvent *event) override;
    // The simple beep; tests count it.
    virtual void Beep();

private:
    class CFilter;

    // Keeps of the characters that came in since the last text those that typing would take.
    void Filter(QString &input, int &pos);
    void Refuse(const char *source, int line);

    QString m_sAllowed;
    int m_nMaxLength = 0;
    // The text as last taken, against which a change is judged.
    QString m_sTaken;
    bool m_bUserInput = false;
    std::unique_ptr<CFilter> m_pFilter;
};
