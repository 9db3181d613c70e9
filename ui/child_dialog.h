#pragma once

#include "platform/message_window.h"
#include "ui/main_window.h"

#include <QDialog>
#include <QString>

#include <functional>

// The base of the program's own dialogs. It takes part in the run-time language change: it
// keeps the dialog's untranslated caption, passes WM_LANGUAGE on to its child windows and
// shows the caption's translation. F1 asks the main window for help.
//
// Every dialog is owned by the main window, whatever parent its creator names, so that it
// stays above the main window and never outlives it.
class CChildDialog : public QDialog, public platform::MessageWindow {
    Q_OBJECT

public:
    CChildDialog(int templateId, QWidget *parent = nullptr);
    ~CChildDialog() override;

    int TemplateId() const { return m_nTemplateId; }

    // Runs the dialog modally; answers the result it ended with (IDOK, IDCANCEL, ...).
    int DoModal();
    // Tests run modal dialogs in place of a user: the hook gets each dialog before it would be
    // shown and answers the result DoModal returns. An empty hook runs dialogs modally again.
    using ModalHook = std::function<int(CChildDialog &dialog)>;
    static void SetModalHook(ModalHook hook);

    // WM_LANGUAGE (mode 0 translate, 1 restore); dialogs also call it while they initialise so
    // that they open translated. Always 0.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);
    // Replaces the caption by its translation when the caption itself is a key of the language
    // table; keeps nothing, so a caption already translated stays as it is.
    void TranslateWindowText();

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    const int m_nTemplateId;
    QString m_sCaption; // untranslated
};
