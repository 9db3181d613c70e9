/*
 * A static text that keeps the text it was created with, so that each WM_LANGUAGE message can
 * translate it or put it back.
 */
#include "ui/stat.h"

#include "foundation/window_messages.h"
#include "ui/control_text.h"

CStat::CStat(QWidget *parent, platform::WindowHandle parentWindow, int controlId, const QString &text)
    : QLabel(text, parent)
    , platform::MessageWindow(parentWindow, controlId)
    , m_sUntranslated(text)
{
    setObjectName(QString::number(controlId));
}

CStat::~CStat() = default;

platform::LResult CStat::OnLanguage(platform::WParam, platform::LParam mode)
{
    // TranslateControlText reads and writes the label through these two functions and gets the
    // kept untranslated text beside them.
    const tControlText control{"CStat", false, [this] { return text(); }, [this](const QString &t) { setText(t); }};
    return TranslateControlText(control, ControlId(), mode, m_sUntranslated);
}

platform::LResult CStat::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return platform::MessageWindow::windowProc(message);
}
