#pragma once

#include "platform/message_window.h"

#include <QPushButton>

// The program's push button: a child window of its dialog with the control's id. It takes part
// in the run-time language change and logs every mouse press with its dialog's caption, so
// that the log shows which button of which dialog the user pressed. F1 on it asks for no help.
class CButt : public QPushButton, public platform::MessageWindow {
    Q_OBJECT

public:
    // The text is the untranslated text of the button.
    CButt(QWidget *parent, platform::WindowHandle parentWindow, int controlId, const QString &text = {});
    ~CButt() override;

    int ControlId() const { return platform::childIdOf(handle()); }

    // WM_LANGUAGE: mode non-zero restores, zero translates; always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);
    // The click log line: "DialogBox ( caption ); Button ( text )", both as shown; a text that is
    // secret (keypad keys, passwords) is written as "***".
    void Clicked();

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_sUntranslated;
};
