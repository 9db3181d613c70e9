/*
 * Implements the base of the program's dialogs. Each dialog is parented to the main window's
 * widget whatever parent is passed. DoModal runs exec unless a process-wide test hook is set.
 * windowProc routes WM_LANGUAGE to OnLanguage, which remembers the first caption it sees, passes
 * the mode to the child windows with wParam 0 and shows the caption's translation, logging any
 * exception instead of letting it escape.
 */
#include "ui/child_dialog.h"

#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/main_window.h"

#include <QKeyEvent>

#include <exception>

namespace {

CChildDialog::ModalHook &modalHook()
{
    // A function-local static: one hook shared by every dialog, created on first use.
    static CChildDialog::ModalHook hook;
    return hook;
}

} // namespace

CChildDialog::CChildDialog(int templateId, QWidget *)
    : QDialog(MainWindowWidget())
    , m_nTemplateId(templateId)
{
}

CChildDialog::~CChildDialog() = default;

int CChildDialog::DoModal()
{
    // Any non-empty hook replaces exec, and its answer is returned as the dialog's result.
    if (const ModalHook &hook = modalHook())
        return hook(*this);
    return exec();
}

void CChildDialog::SetModalHook(ModalHook hook)
{
    modalHook() = std::move(hook);
}

platform::LResult CChildDialog::OnLanguage(platform::WParam, platform::LParam mode)
{
    try {
        // The first change keeps the caption the dialog has then, so both passes of every later
        // change translate from the same text, never from a translation.
        if (m_sCaption.isEmpty())
            m_sCaption = windowTitle();
        platform::sendToChildren(handle(), WM_LANGUAGE, 0, mode);
        // The mode only reaches the children; the caption is always set from the stored
        // untranslated text.
        setWindowTitle(TranslateString(m_sCaption));
        update();
    } catch (const std::exception &e) {
        // The exception is logged only while both the app log and the main window exist.
        if (CLog *log = AppLog(); log && MainWindowWidget())
            log->WriteEntry(true, 0, 1, QStringLiteral("CChildDialog::OnLanguage"), __LINE__,
                            QString::fromLocal8Bit(e.what()));
    }
    return 0;
}

void CChildDialog::TranslateWindowText()
{
    const QString caption = windowTitle();
    if (caption.isEmpty())
        return;
    QString translation;
    // When no translation is found, the caption stays as it is.
    if (FindTranslation(caption, translation))
        setWindowTitle(translation);
}

platform::LResult CChildDialog::windowProc(platform::Message &message)
{
    if (message.id == WM_LANGUAGE)
        return OnLanguage(message.wParam, message.lParam);
    return platform::MessageWindow::windowProc(message);
}

void CChildDialog::keyPressEvent(QKeyEvent *event)
{
    // Only a key the main window did not take reaches QDialog's own handling.
    if (!AskMainWindowForHelp(event))
        QDialog::keyPressEvent(event);
}
