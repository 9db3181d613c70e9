#include "pages/params/pm_modal_dlg.h"

#include "device/automat.h"
#include "pages/params/pm_dlg.h"
#include "ui/frame_objects.h"

#include <QVBoxLayout>

CPMModalDlg::CPMModalDlg(QWidget *parent)
    : CChildDialog(CPMDlg::IDD, parent)
{
    setWindowTitle(QStringLiteral("Backup/Restore Program Module (PM)"));
    auto *layout = new QVBoxLayout(this);
    m_pPage = new CPMDlg(this, handle());
    layout->addWidget(m_pPage);
    setMinimumSize(MinWidth, MinHeight);
    OnLanguage(0, 0);
}

CPMModalDlg::~CPMModalDlg() = default;

void CPMModalDlg::done(int result)
{
    // An action holds the page until its end; the dialog stays with it.
    if (m_pPage->IsActionRunning())
        return;
    // The dialog goes with its page: no reply can reach it afterwards, so nothing waits for one.
    m_pPage->OnStartStopRefresh(false);
    if (const auto automat = FrameAutomat())
        automat->StopPmUpdate();
    CChildDialog::done(result);
}
