#pragma once

#include "ui/child_dialog.h"

class QLineEdit;
class QPushButton;

// The notice the main frame shows while the link is being re-established after a failure:
// white on red, with a Close button. Closing or any key only hides it; the frame shows the
// same dialog again at the next failure.
class CDlgConnError : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 442;
    static constexpr int IDC_EDIT = 1365;

    explicit CDlgConnError(QWidget *parent = nullptr);
    ~CDlgConnError() override;

    // WM_LANGUAGE: the notice and the caption in the current language, then the children.
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam lParam);

    QLineEdit *Notice() const { return m_edit; }
    QPushButton *CloseButton() const { return m_button; }

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_edit;
    QPushButton *m_button;
};
