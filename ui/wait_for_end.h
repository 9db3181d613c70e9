#pragma once

#include "ui/child_dialog.h"

#include <QString>

class CStat;
class QLabel;

// The busy indicator: a small window with the splash logo, a caption line and one line of
// text. The main frame creates it once, hidden; every part shows or hides it through ShowWait.
class CWaitForEnd : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 175;
    static constexpr int IDC_WAIT_CAPTION = 1352;
    static constexpr int IDC_WAIT_TEXT = 1353;
    static constexpr int IDC_SPLASH = 1356;

    // splashLogoPath: the configured splash logo (OEM\SplashLogo).
    CWaitForEnd(QWidget *parent, const QString &splashLogoPath);
    ~CWaitForEnd() override;

    // Shows the window with the text, painted at once, or hides it. The text is set only when
    // it changed.
    void ShowWait(const QString &text, bool show);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog(const QString &splashLogoPath);
    platform::LResult OnLanguage(platform::WParam wParam, platform::LParam mode);

    CStat *m_pCaption;
    CStat *m_pText;
    QString m_sText;
    QLabel *m_pSplash;
};
