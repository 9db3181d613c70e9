#pragma once

#include "platform/message_window.h"

#include <QLabel>

// The program's static text control: a child window of its dialog with the control's id.
class CStat : public QLabel, public platform::MessageWindow {
    Q_OBJECT

public:
    CStat(QWidget *parent, platform::WindowHandle parentWindow, int controlId);
    ~CStat() override;

    int ControlId() const { return platform::childIdOf(handle()); }
};
