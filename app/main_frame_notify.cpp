// Notifications the frame gets from device objects, the Qad reader and pages and passes on:
// fuel change, the test phase, page-loading progress, Qad synchronisation, texts and
// description type, focus changes.
#include "app/dialog_sheet.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "foundation/configuration.h"
#include "foundation/translation.h"
#include "foundation/translation_tables.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"

namespace {


// wParam values of OnSynchQen: a block synchronisation and the final one. Other values are
// ignored.
constexpr platform::WParam kBlockSynchronisation = 10;
constexpr platform::WParam kFinalSynchronisation = 11;
// wParam of OnAutomatText that selects the slow-data text; any other value stores the fast-data
// text.
constexpr platform::WParam kSlowDataText = 1;
// The blocks-generated type that reloads the parameter table.
constexpr int kQen78Type = 4;

} // namespace

// Takes ownership of the CParamData payload, decodes its value with the type of the parameter's
// element 0, and logs it. A value of 0 or 255 also logs text 419 with the flag set, but only while
// the login is online.
platform::LResult CMainFrame::OnTestPhase(platform::Message &message)
{
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    if (!data)
        return 0;
    const char *source = "CMainFrame::OnTestPhase";
    CParamInfo info;
    GetParamInfo(data->nParNr, &info, 0);
    const std::int32_t value = CAutomat::DecodeValue(data->sValue, info.cType);
    if (IsLoginOnline() && (value == 0 || value == 255))
        LogLine(3, source, __LINE__, TranslateText(419), true);
    LogLine(3, source, __LINE__, QStringLiteral(" OnTestPhase = %1").arg(value));
    return 0;
}

// Tells the user of a fuel change unless the coupling page is showing, adding a second text when
// that page has a changed row. It then shows a wait text and asks the device object for the
// coupling status, whose answer arrives as WM_ACTFUELSDATA.
platform::LResult CMainFrame::OnActFuelChng()
{
    const char *source = "CMainFrame::OnActFuelChng";
    LogLine(3, source, __LINE__, QStringLiteral("Fuel changed."));
    QString text = TranslateText(438);
    if (auto *coupling = PageAs<ICouplingPageServices>(kCouplingTab); coupling && coupling->FindChangedRow() >= 0)
        text += u'\n' + TranslateText(444);
    if (!m_pSheet || m_pSheet->GetActiveIndex() != kCouplingTab)
        LogLine(2, source, __LINE__, text, true);
    ShowWait(TranslateText(450), true);
    const CAutomatHolder::Ptr automat = m_automat.Current();
    // On a failed start the frame posts the reply itself, so OnActFuelSData still hides the wait.
    if (automat && automat->GetCouplStatusStat(handle(), WM_ACTFUELSDATA) != 0) {
        LogLine(1, source, __LINE__, QStringLiteral("Error: GetCouplStatusStat() failed to start!"));
        // The road ends all the same: the pages hear of the change.
        platform::postMessage(handle(), WM_ACTFUELSDATA, 0, 0);
    }
    return 0;
}

// Ends the fuel-change road: hides the wait and posts WM_ACTFUELCHNG to each of the parameter,
// coupling and status pages that has a window.
platform::LResult CMainFrame::OnActFuelSData()
{
    LogLine(3, "CMainFrame::OnActFuelSData", __LINE__, QStringLiteral("GetCouplStatusStat() processed ok."));
    HideWait();
    for (const int tab : {kChangeParameterTab, kCouplingTab, kStatusTab}) {
        const platform::WindowHandle page = PageHandle(tab);
        if (page != platform::WindowHandle::None)
            platform::postMessage(page, WM_ACTFUELCHNG, 0, 0);
    }
    return 0;
}

platform::LResult CMainFrame::OnAllPgLng()
{
    const platform::WindowHandle page = PageHandle(kChangeParameterTab);
    if (page != platform::WindowHandle::None)
        platform::postMessage(page, WM_ALLPGLNG, 0, 0);
    return 0;
}

// running 1 disables the backup page's buttons and any other value enables them. Nothing happens
// without the dialog sheet or that page.
platform::LResult CMainFrame::OnBkpRstRunning(platform::WParam running)
{
    if (auto *backup = m_pDialogSheet ? m_pDialogSheet->PageAs<IBackupPageServices>(kBackupTab) : nullptr)
        backup->EnableBackupButtons(running != 1);
    return 0;
}

// The wait texts show only while the login dialog, the wait dialog and the first-synchronisation
// flag are all present. The final synchronisation clears the flag, so later ones only log. Every
// final synchronisation sets m_bDataReady.
platform::LResult CMainFrame::OnSynchQen(platform::WParam kind)
{
    const char *source = "CMainFrame::OnSynchQen";
    const bool shown = m_pLoginDlg && m_pWaitDlg && m_bQadFirstSynch;
    if (kind == kBlockSynchronisation) {
        if (shown)
            ShowWait(TranslateText(65123), true);
        LogLine(3, source, __LINE__, QStringLiteral("AutomatQad: Block synchronization received -----"));
    } else if (kind == kFinalSynchronisation) {
        if (shown) {
            ShowWait(TranslateText(65124), true);
            m_bQadFirstSynch = false;
        }
        m_bDataReady = true;
        LogLine(3, source, __LINE__,
                QStringLiteral("AutomatQad: Final (read blocks) block synchronization received -----"));
    }
    return 0;
}

platform::LResult CMainFrame::OnAutomatText(platform::Message &message)
{
    // Empty or missing texts are dropped, so they never clear a stored text.
    const std::unique_ptr<CStringB> text = message.payload.take<CStringB>();
    if (!text || text->isEmpty())
        return 0;
    if (const CAutomatHolder::Ptr automat = m_automat.Current())
        (message.wParam == kSlowDataText ? automat->m_sSlowData : automat->m_sFastData) = *text;
    return 0;
}

// Acts only while the configuration has no forced type. Storing a nonzero type makes every later
// call return at once, while 0 leaves it open. The type also becomes the device object's subtype.
platform::LResult CMainFrame::OnBlocksGenerated(platform::LParam type)
{
    if (m_pConfiguration->GetForcedType() != 0)
        return 0;
    m_pConfiguration->SetForcedType(static_cast<int>(type));
    if (const CAutomatHolder::Ptr automat = m_automat.Current())
        automat->m_Ident.cSubType = static_cast<std::uint8_t>(type);
    if (type == kQen78Type) {
        // Every page retranslates with the descriptions of the Qen7..8 units.
        LoadTranslationTable(kParameterTable);
        if (m_pSheet)
            platform::postMessage(m_pSheet->handle(), WM_LANGUAGE, 0, 0);
    }
    return 0;
}

platform::LResult CMainFrame::OnFocusStat()
{
    const platform::WindowHandle coupling = PageHandle(kCouplingTab);
    if (coupling != platform::WindowHandle::None)
        platform::postMessage(coupling, WM_FOCUSCHANGED, 0, 0);
    return 0;
}
