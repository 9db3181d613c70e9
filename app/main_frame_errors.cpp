// The device's error reports: what a failed operation left behind is undone, the link's error
// words become the text the user sees, and a value whose complement copy broke ends the program.
#include "app/dialog_sheet.h"
#include "app/dlg_unlock1.h"
#include "app/main_frame.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"

namespace {


// Error texts.
constexpr unsigned TextTimeout = 380;
constexpr unsigned TextReqDataFailed = 65128;
constexpr unsigned TextZilComError = 65129;
constexpr unsigned TextDeviceNotPresent = 65131;
constexpr unsigned TextDataAccess = 222;
constexpr unsigned TextNoPermission = 211;
constexpr unsigned TextInverseCheck = 268;

// The link's first error word.
constexpr std::uint32_t kDeviceLost = 0x200000;
constexpr std::uint32_t kAccessFailed = 0x400000;
constexpr std::uint32_t kNoPermission = 0xC00000;

QString errorWords(const CAutomat &automat)
{
    const auto hex = [](std::uint32_t word) { return QString::number(word, 16).toUpper(); };
    return QStringLiteral("\n\nE1= 0x%1\nE2= 0x%2\nE3= 0x%3\n").arg(hex(automat.m_nE1), hex(automat.m_nE2), hex(automat.m_nE3));
}

} // namespace

platform::LResult CMainFrame::OnError(platform::WParam textId, platform::LParam key)
{
    const char *source = "CMainFrame::OnError";
    if (textId == 255 && key == 255)
        return 0;
    EnableLoginMenu(true);
    m_nLockState = 0; // a pending parameter lock is abandoned

    const CAutomatHolder::Ptr automat = m_automat.Current();
    int nParNr = 0;
    int nIndex = 0;
    if (automat)
        automat->SplitParamKey(static_cast<unsigned>(key), nParNr, nIndex);

    if (auto *changes = m_pDialogSheet ? m_pDialogSheet->PageAs<IChangeParameterPageServices>(kChangeParameterTab) : nullptr) {
        if (changes->PendingWrites() > 0) {
            if (automat && nParNr > 0)
                changes->MarkParamFailed(nParNr, nIndex);
            changes->ResetPendingWrites();
            changes->EnableControls(true);
        }
    }
    const platform::WindowHandle coupling = PageHandle(kCouplingTab);
    if (coupling != platform::WindowHandle::None)
        platform::sendMessage(coupling, WM_ERROR, textId, 0);

    if (m_pUnlockDlg) {
        if ((m_register.Status() & 3) != 0) { // the device is still locked
            m_pUnlockDlg->EnableCancel();
            if (m_pUnlockDlg->IsOutOfView())
                m_pUnlockDlg->PutBackInView();
        } else {
            m_pUnlockDlg->done(IDCANCEL);
            m_pUnlockDlg = nullptr;
        }
    }

    bool show = true;
    const bool connected = m_bDetected && m_bDataReady;
    if (automat && (automat->m_nE1 & kDeviceLost) && (textId == TextReqDataFailed || textId == TextZilComError)) {
        if (connected)
            Logout();
        else
            show = false;
        LogLine(1, source, __LINE__, TranslateText(TextDeviceNotPresent), show);
        return 0; // the navigation stays locked: the log-out sets it right
    }

    HideWait();
    if (automat) {
        if (textId == 0)
            return 0;
        unsigned text = static_cast<unsigned>(textId);
        QString paramText;
        if (text == TextTimeout) {
            if (coupling != platform::WindowHandle::None)
                platform::postMessage(coupling, WM_COUPLERROR, 0, 0);
            paramText = QStringLiteral(" "); // shown even without a parameter
        } else if (text == TextReqDataFailed) {
            switch (automat->m_nE1) {
            case kDeviceLost:
                text = TextDeviceNotPresent;
                show = connected;
                break;
            case kAccessFailed:
                text = TextDataAccess;
                break;
            case kNoPermission:
                // Only logged. The device answers the refused read to the page that asked, with
                // no value, and the status and information pages read on from that answer.
                text = TextNoPermission;
                show = false;
                break;
            default:
                text = TextZilComError;
                show = connected;
                break;
            }
        }
        QString logText;
        if (nParNr >= 1) {
            paramText = QStringLiteral("\n\n%1 %2\n  %3 %4")
                            .arg(TranslateText(220))
                            .arg(nParNr)
                            .arg(TranslateText(221))
                            .arg(nIndex);
            logText = paramText + errorWords(*automat);
        } else if (automat->m_nE1 != 0 || automat->m_nE2 != 0 || automat->m_nE3 != 0) {
            logText = errorWords(*automat);
        }
        if (!paramText.isEmpty())
            LogLine(1, source, __LINE__, TranslateText(text) + paramText, show);
        LogLine(1, source, __LINE__, TranslateText(text) + logText);
    }
    if (m_bNavLocked) {
        m_bNavLocked = false;
        LockMenus(false);
        m_bLocked = false;
        LockTabs(false, 0);
    }
    return 0;
}

platform::LResult CMainFrame::OnErrorInvers()
{
    LogLine(1, "CMainFrame::OnErrorInvers", __LINE__, TranslateText(TextInverseCheck), true);
    // A stored value that no longer matches its complement ends the program the normal way.
    platform::postMessage(handle(), WM_CLOSE, 0, 0);
    return 0;
}
