#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

// The message box in which the log shows an entry: the style's buttons with captions in the
// selected language, the level's icon, the style's default button, above every other window
// of the program. It does not count down.
class CDelayMessageBox {
public:
    explicit CDelayMessageBox(QWidget *parent = nullptr);

    // Shows the text and waits for the user; answers the id of the button pressed (IDOK,
    // IDCANCEL, IDYES, IDNO). Styles with other buttons than OK, OK/Cancel, Yes/No and
    // Yes/No/Cancel show OK.
    int Show(const QString &text, unsigned style);

    // Tests answer the box in place of a user: the hook gets the box ready to be shown and
    // answers the button id that Show returns. An empty hook shows boxes again.
    using TestHook = std::function<int(QMessageBox &box)>;
    static void SetTestHook(TestHook hook);

private:
    QWidget *m_pParent;
};
