#pragma once

#include "platform/message_window.h"

#include <QLabel>

class QStatusBar;

// A static text over one pane of the main window's status bar, with a tooltip of its own. Its
// owner writes the text; the tip is a string-table text that follows the language.
class CStatusStatic : public QLabel, public platform::MessageWindow {
    Q_OBJECT

public:
    // Creates the static over the pane: the bar's child widget whose object name is the pane
    // id (its text is emptied), with the pane id as control id and the bar's font. Without
    // such a pane, or for a hidden one, the static exists just right of the bar where it is
    // not seen.
    CStatusStatic(QStatusBar *bar, platform::WindowHandle barWindow, int paneId);
    ~CStatusStatic() override;

    int ControlId() const { return platform::childIdOf(handle()); }

    // The tip becomes the translation of the string-table text.
    void SetTipText(unsigned resourceId);
    // WM_LANGUAGE: the tip in the current language; the text stays. Always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam lParam);

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    unsigned m_nTipId = 0;
};
