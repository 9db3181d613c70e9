// The status bar's indicators and its message pane.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"

#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"

#include "ui/status_bar_ext.h"
#include "ui/status_static.h"

namespace {

constexpr int kInfoTab = 0;
constexpr int kVutFamily = CConfiguration::TypeVut;

// Display modes of the message pane.
constexpr int ModeError = 1;
constexpr int ModeSetup = 6;
constexpr int ModeRestore = 8;


QPixmap indicatorPixmap(const QString &icon)
{
    return QPixmap(QStringLiteral(":/indicators/%1.png").arg(icon));
}

} // namespace

void CMainFrame::CreateIndicator(Indicator which, unsigned textId)
{
    tIndicator &indicator = m_indicators[which];
    if (indicator.control)
        return;
    indicator.control = new CStatusStatic(m_pStatusBar, m_pStatusBar->handle(), static_cast<int>(kIndicatorPanes[static_cast<std::size_t>(which)]));
    indicator.control->setAlignment(Qt::AlignCenter);
    indicator.control->SetTipText(textId);
}

void CMainFrame::SetIndicator(Indicator which, unsigned textId, const QString &icon)
{
    CreateIndicator(which, textId);
    tIndicator &indicator = m_indicators[which];
    indicator.control->SetTipText(textId);
    indicator.icon = icon;
    indicator.control->setPixmap(indicatorPixmap(icon));
}

QString CMainFrame::MessagePaneText() const
{
    return m_pStatusBar ? m_pStatusBar->GetPaneText(CStatusBarExt::kMessagePane) : QString();
}

platform::LResult CMainFrame::OnTrendRuns(platform::WParam wParam)
{
    const auto state = static_cast<platform::LParam>(wParam);
    if (state == -1) {
        CreateIndicator(TrendIndicator, 65306);
        LogLine(3, "CMainFrame::OnTrendRuns", __LINE__, TranslateText(65039));
    } else {
        SetIndicator(TrendIndicator, 65306, state == 2 ? QStringLiteral("TnOn") : QStringLiteral("TnOff"));
    }
    return 0;
}

platform::LResult CMainFrame::OnTrigRuns(platform::WParam wParam)
{
    const auto state = static_cast<platform::LParam>(wParam);
    if (state == -1) {
        CreateIndicator(TriggerIndicator, 65307);
        LogLine(3, "CMainFrame::OnTrigRuns", __LINE__, TranslateText(65039));
    } else {
        SetIndicator(TriggerIndicator, 65307, state == 2 ? QStringLiteral("TgOn") : QStringLiteral("TgOff"));
    }
    return 0;
}

platform::LResult CMainFrame::OnPeriodicData(platform::WParam phase, platform::LParam code)
{
    if (static_cast<platform::LParam>(phase) == -1 && code == -1) {
        m_nDisplayMode = ModeError; // nothing is shown yet
        return 0;
    }
    // Seam: the evaluation of the phase and the error code comes with the status-bar modes.
    return 0;
}

void CMainFrame::SetErrorMode(int mode)
{
    CreateIndicator(ErrorModeIndicator, 311);
    if (mode == ModeSetup || mode == ModeRestore) {
        ShowModeText(mode);
        return;
    }
    if (mode == ModeError)
        SetIndicator(ErrorModeIndicator, 312, QStringLiteral("Error_Err"));
    else
        SetIndicator(ErrorModeIndicator, 311, QStringLiteral("Error_Ok"));
    ShowModeText(ModeError);
}

void CMainFrame::ShowModeText(int mode)
{
    if (!m_pStatusBar || mode == -1)
        return;
    QString text;
    switch (mode) {
    case ModeError:
    case 3:
    case 4:
    case 5:
        if (auto *info = m_pDialogSheet ? m_pDialogSheet->PageAs<IInfoPageServices>(kInfoTab) : nullptr) {
            const CAutomatHolder::Ptr automat = m_automat.Current();
            text = info->GetLastErrorText(automat && automat->m_Ident.cAutomatType == kVutFamily);
        }
        break;
    case ModeSetup:
        text = TranslateText(448);
        break;
    case ModeRestore:
        text = TranslateText(473);
        break;
    default:
        text = TranslateText(314);
        break;
    }
    m_pStatusBar->SetPaneText(CStatusBarExt::kMessagePane, text);
}
