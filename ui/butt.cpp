/*
 * Implements the program's push button. The constructor names the widget after its control id so
 * that lookups by number find it. windowProc routes WM_LANGUAGE to OnLanguage, which translates or
 * restores the text from the untranslated text given at construction. Left presses and
 * double-clicks write a click line to the app log before the base handling runs, and F1 stops at
 * the button.
 */
#include "ui/butt.h"

#include "foundation/log.h"
#include "foundation/window_messages.h"
#include "ui/control_text.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace {

// The caption of the window the button belongs to: the nearest enclosing widget with a title
// (a dialog, or a page that carries its tab's caption), else the top-level window's.
const QWidget *captionOwner(const QWidget *button)
{
    // The walk starts at the parent and stops at the first ancestor that has a title or is a
    // window, so it returns null only for a button without a parent.
    for (const QWidget *w = button->parentWidget(); w; w = w->parentWidget()) {
        if (!w->windowTitle().isEmpty() || w->isWindow())
            return w;
    }
    return nullptr;
}

QString loggedText(const QWidget *widget, const QString &text)
{
    // The same masking applies to the caption owner, so a secret caption is hidden as well as a
    // secret button text.
    return IsTextSecret(widget) ? QStringLiteral("***") : text;
}

} // namespace

CButt::CButt(QWidget *parent, platform::WindowHandle parentWindow, int controlId, const QString &text)
    : QPushButton(text, parent)
    , platform::MessageWindow(parentWindow, controlId)
    , m_sUntranslated(text)
{
    setObjectName(QString::number(controlId));
}

CButt::~CButt() = default;

platform::LResult CButt::OnLanguage(platform::WParam, platform::LParam mode)
{
    const tControlText control{"CButt", true, [this] { return text(); }, [this](const QString &t) { setText(t); }};
    // The translation starts from the untranslated text kept at construction, not from the text
    // currently shown.
    return TranslateControlText(control, ControlId(), mode, m_sUntranslated);
}

void CButt::Clicked()
{
    CLog *log = AppLog();
    // Without an app log, clicks are not logged at all.
    if (!log)
        return;
    const QWidget *owner = captionOwner(this);
    const QString caption = owner ? loggedText(owner, owner->windowTitle()) : QString();
    log->WriteEntry(false, 0, 2, QStringLiteral("CButt::Clicked"), __LINE__,
                    QStringLiteral("DialogBox ( %1 ); Button ( %2 )").arg(caption, loggedText(this, text())));
}

platform::LResult CButt::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return platform::MessageWindow::windowProc(message);
}

void CButt::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        Clicked();
    QPushButton::mousePressEvent(event);
}

void CButt::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends a press before a double-click, so a double-click writes two click lines.
    if (event->button() == Qt::LeftButton)
        Clicked();
    QPushButton::mouseDoubleClickEvent(event);
}

void CButt::keyPressEvent(QKeyEvent *event)
{
    // F1 on a button goes no further: the dialog would show its help.
    if (event->key() == Qt::Key_F1 && event->modifiers() == Qt::NoModifier) {
        // Accepted and not passed to QPushButton, so the key does not travel on to the dialog.
        event->accept();
        return;
    }
    QPushButton::keyPressEvent(event);
}
