#pragma once

#include "platform/message_window.h"

#include <QLabel>
#include <QString>

class QMainWindow;

// The logo picture at the right end of the main window's top tool-bar area. While the mouse is
// over it the status bar shows the configured web address; a click tells the main window
// (the registered message "OnLogoClick"), which opens the address with OpenLogoUrl. It hides
// itself while a tool bar covers its place.
class CLogo : public QLabel, public platform::MessageWindow {
    Q_OBJECT

public:
    static constexpr int IDC_LOGO = 300;

    // The parent is the main window; the logo stays hidden until it has placed itself.
    CLogo(QWidget *parent, platform::WindowHandle parentWindow, int controlId = IDC_LOGO);
    ~CLogo() override;

    // False when the picture cannot be read; the logo then stays empty.
    bool LoadBitmap(const QString &path);

    // Places the logo again; the main window calls it whenever its size changes.
    virtual void RecalcPosition();
    // The main window whose top tool-bar area holds the logo; null when the parent is none.
    virtual QMainWindow *GetDockBar() const;

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

// Opens the logo's address in the desktop's browser: only an http or https address with a
// host; anything else is logged and not opened. True when the desktop took the address.
bool OpenLogoUrl(const QString &url);
