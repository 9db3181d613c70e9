// The status bar's indicators and its message pane.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/device_state.h"
#include "device/automat.h"
#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/prop_page.h"

#include "ui/status_bar_ext.h"
#include "ui/status_static.h"

namespace {

constexpr int kVutFamily = CConfiguration::TypeVut;
constexpr int kQen78Family = 4;
// The setup phase, and the error code by which a Qen7..8 unit reports its restore mode.
constexpr platform::LParam kSetupPhase = 100;
constexpr std::uint8_t kRestoreCode = 140;

// Display modes of the message pane.
constexpr int ModeNormal = 0;
constexpr int ModeError = 1;
constexpr int ModeSetup = 6;
constexpr int ModeRestore = 8;


// "TnOn" loads ":/indicators/TnOn.png" from the resources.
QPixmap indicatorPixmap(const QString &icon)
{
    return QPixmap(QStringLiteral(":/indicators/%1.png").arg(icon));
}

} // namespace

// The control is made once, on the pane that kIndicatorPanes gives for this indicator; later calls
// return before the tooltip is touched.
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
    // The periodic data set their indicator every period: a picture set again repaints it.
    if (indicator.icon == icon && indicator.textId == textId)
        return;
    indicator.control->SetTipText(textId);
    indicator.icon = icon;
    indicator.textId = textId;
    indicator.control->setPixmap(indicatorPixmap(icon));
}

QString CMainFrame::MessagePaneText() const
{
    return m_pStatusBar ? m_pStatusBar->GetPaneText(CStatusBarExt::kMessagePane) : QString();
}

// -1 only creates the indicator, with no picture, and logs a note; 2 shows the running picture,
// and any other value the stopped one.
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

// The code packs main*100+sub: 13607 is main 136, sub 7. Only a changed pair refreshes the error
// history and reclassifies; a main code outside the device's no-error band is logged with its
// parameter text and sent to the coupling page.
platform::LResult CMainFrame::OnPeriodicData(platform::WParam phase, platform::LParam code)
{
    const char *source = "CMainFrame::OnPeriodicData";
    const auto phaseValue = static_cast<platform::LParam>(phase);
    if (phaseValue == -1 && code == -1) {
        m_nDisplayMode = ModeError; // nothing is shown yet
        return 0;
    }
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat)
        return 0;
    if (!IsLoginOnline()) {
        // The information page refreshes its error history.
        platform::postMessage(PageHandle(kInfoTab), WM_LOCK, 0, 0);
        SetErrorMode(m_nDisplayMode);
        return 0;
    }
    // While closing, or before start-up data are ready, the report returns -1 and the mode stays
    // unchanged.
    if (m_bClosing || !m_bDataReady)
        return -1;
    // Leaving the setup phase returns to normal mode, and the error check below may change that.
    if (phaseValue == kSetupPhase) {
        platform::postMessage(handle(), WM_FIRSTINITSHOW, phase, code);
        m_nDisplayMode = ModeSetup;
    } else if (m_nDisplayMode == ModeSetup) {
        m_nDisplayMode = ModeNormal;
    }
    m_nCurrentPhase = static_cast<std::uint8_t>(phaseValue);

    const auto mainCode = static_cast<std::uint8_t>(code / 100);
    const auto subCode = static_cast<std::uint8_t>(code % 100);
    if (mainCode != m_nLastErrorCode || subCode != m_nLastErrorSubCode) {
        m_nLastErrorCode = mainCode;
        m_nLastErrorSubCode = subCode;
        platform::postMessage(PageHandle(kInfoTab), WM_LOCK, 0, 0); // a new error history
        const std::uint16_t band = automat->GetNoErrorCode();
        // With band 0x0A00 the no-error range is 0..10: main 12 is an error, main 5 is not.
        const bool error = mainCode < (band & 0xFF) || mainCode > (band >> 8);
        m_nDisplayMode = error ? ModeError : ModeNormal;
        const std::uint8_t family = m_register.Family();
        if (error) {
            QString text = TranslateText(298);
            int level = 1;
            bool keepBusy = false;
            // Vut 136 logs at level 3 and keeps busy; Vut 201 or 204 use another text; Qen7..8
            // code 140 switches to restore mode.
            if (family == kVutFamily && mainCode == 136) {
                level = 3;
                keepBusy = true;
            } else if (family == kVutFamily && (mainCode == 201 || mainCode == 204)) {
                text = TranslateText(436);
                level = 3;
            } else if (family == kQen78Family) {
                if (mainCode == kRestoreCode)
                    m_nDisplayMode = ModeRestore;
                keepBusy = m_bLinkActivity;
            }
            text += QStringLiteral(" %1\n").arg(mainCode);
            QString description = CPropPage::GetParamText(700000u + mainCode, 0, false, true, false, false);
            // Only the text after the first colon is appended: "E12: Over temperature" adds " Over
            // temperature".
            const qsizetype colon = description.indexOf(u':');
            if (colon >= 0)
                description = description.mid(colon + 1);
            text += description;
            if (m_bCloseRequested)
                LogLine(1, source, __LINE__, text);
            else
                LogLine(level, source, __LINE__, text, true, 0, keepBusy);
            const platform::WindowHandle coupling = PageHandle(kCouplingTab);
            if (coupling != platform::WindowHandle::None)
                platform::postMessage(coupling, WM_ERROR, mainCode, 0);
        }
    }
    SetErrorMode(m_nDisplayMode);
    return 0;
}

// Seeds the last pair with the band's low byte as the main code and its high byte as the sub-code.
void CMainFrame::UpdateNoErrorCode()
{
    if (const CAutomatHolder::Ptr automat = m_automat.Current()) {
        const std::uint16_t band = automat->GetNoErrorCode();
        m_nLastErrorCode = static_cast<std::uint8_t>(band & 0xFF);
        m_nLastErrorSubCode = static_cast<std::uint8_t>(band >> 8);
    }
}

// Setup and restore show only their pane text; every other mode sets the error or OK picture and
// then shows the last error text through ModeError.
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

// -1 or no status bar leaves the pane unchanged. Modes 1, 3, 4 and 5 show the information page's
// last error text, which stays empty without that page.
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
            text = info->GetLastErrorText(automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut));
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
