#pragma once

#include "platform/message_window.h"

#include <QLabel>

// The program's static text control: a child window of its dialog with the control's id. It
// takes part in the run-time language change as the button does.
class CStat : public QLabel, public platform::MessageWindow {
    Q_OBJECT

public:
    // The text is the untranslated text of the label.
    CStat(QWidget *parent, platform::WindowHandle parentWindow, int controlId, const QString &text = {});
    ~CStat() override;

    int ControlId() const { return platform::childIdOf(handle()); }

    // WM_LANGUAGE: mode non-zero restores, zero translates; always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    QString m_sUntranslated;
};
