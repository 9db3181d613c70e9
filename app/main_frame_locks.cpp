// The navigation lock of menus and tabs while an operation runs, and the backup rights.
#include "app/main_frame.h"

#include "app/dlg_unlock1.h"
#include "app/page_services.h"
#include "app/page_tabs.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "device/param_data.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "ui/child_property_sheet.h"
#include "ui/tool_bar_torva.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// Size of m_savedTabDisabled's range. A page index outside 0..6 is not kept enabled.
constexpr int kTabCount = 7;
// Top-level positions of the menu: Login is never touched, Settings never greyed.
constexpr int kLoginPosition = 1;
// The Settings entry is still recorded, so its saved state lines up by index, but it is never
// disabled.
constexpr int kSettingsPosition = 2;

// Separators count as not enabled, so an unlock never enables one.
bool isPlainEnabled(const QAction *action)
{
    return !action->isSeparator() && action->isEnabled();
}

} // namespace

// A lock records the page even when the navigation is already locked, but it does not relock. An
// unlock proceeds only when the navigation is locked, or when both page and m_nLockPage are -1.
// For example, LockNavigation(false, 0) while unlocked returns at once.
void CMainFrame::LockNavigation(bool lock, int page)
{
    if (lock) {
        m_nLockPage = page;
        if (m_bNavLocked)
            return; // nested locks are not counted
        m_bNavLocked = true;
    } else {
        if (!m_bNavLocked && !(page == -1 && m_nLockPage == -1))
            return;
        m_bNavLocked = false;
    }
    LockMenus(lock);
    m_bLocked = lock;
    LockTabs(lock, page);
}

// A lock clears the saved list and records every visited item in visiting order. An unlock walks
// the same items and enables those saved as enabled, matching them by position, so the menu must
// keep the same items between the two calls. An unlock never disables anything.
void CMainFrame::LockMenus(bool lock)
{
    auto *bar = qobject_cast<QMenuBar *>(menuWidget());
    if (!bar)
        return;
    if (lock)
        m_savedMenuEnabled.clear();
    std::size_t index = 0;
    // Saves an item's state when locking and answers it; answers the saved one when unlocking.
    const auto visit = [&](QAction *action, bool mayGrey) {
        if (lock) {
            const bool plain = isPlainEnabled(action);
            m_savedMenuEnabled.push_back(plain);
            if (plain && mayGrey)
                action->setEnabled(false);
        } else if (index < m_savedMenuEnabled.size() && m_savedMenuEnabled[index]) {
            action->setEnabled(true);
        }
        ++index;
    };
    const QList<QAction *> entries = bar->actions();
    // The last top-level entry is never visited.
    for (int position = 0; position + 1 < entries.size(); ++position) {
        QAction *entry = entries.at(position);
        if (QMenu *popup = entry->menu()) {
            for (QAction *item : popup->actions()) {
                // Exit items are skipped on both passes, so they stay usable and the saved indices
                // still match.
                if (CToolBarTorva::CommandId(item) != cmd::AppExit)
                    visit(item, true);
            }
        } else if (position != kLoginPosition) {
            visit(entry, position != kSettingsPosition);
        }
    }
}

// A lock stores what EnableTab returns for each tab. An unlock re-enables only the tabs whose
// stored value is false and ignores page. A negative page keeps the active tab.
void CMainFrame::LockTabs(bool lock, int page)
{
    if (!m_pSheet)
        return;
    if (lock) {
        // The kept tab is never disabled on the way: that would hide its page and show it again,
        // and a page that stops its work when hidden (the coupling page) would stop it.
        const int keep = page < 0 ? m_pSheet->GetActiveIndex() : page;
        // With no valid tab to keep, such as an active index of -1, every tab is disabled.
        if (keep >= 0 && keep < kTabCount) {
            m_savedTabDisabled[static_cast<std::size_t>(keep)] = m_pSheet->EnableTab(keep, true);
            m_pSheet->SetCurFocus(keep);
        }
        for (int tab = 0; tab < kTabCount; ++tab)
            if (tab != keep)
                m_savedTabDisabled[static_cast<std::size_t>(tab)] = m_pSheet->EnableTab(tab, false);
        return;
    }
    for (int tab = 0; tab < kTabCount; ++tab) {
        if (!m_savedTabDisabled[static_cast<std::size_t>(tab)])
            m_pSheet->EnableTab(tab, true);
    }
}

void CMainFrame::EnableLoginMenu(bool enable)
{
    EnableCommand(cmd::Login, enable);
}

// Families 0 and 4 need a level above 1 and family 1 a level above 2. The Qad family always gets
// both rights, and any other family gets none. For example, level 2 in family 1 gives none.
CMainFrame::tBackupRights CMainFrame::GetBackupRights(int level) const
{
    switch (m_register.Family()) {
    case 0:
    case 4:
        return level > 1 ? tBackupRights{true, true} : tBackupRights{};
    case 1:
        return level > 2 ? tBackupRights{true, true} : tBackupRights{};
    case CDeviceStateRegister::FamilyQad:
        return {true, true};
    default:
        return {};
    }
}

CMainFrame::tBackupRights CMainFrame::GetUserBackupRights() const
{
    return GetBackupRights(LoginLevel());
}

// Runs only for lParam 0 with a current automat, and only after the user answers yes. The phase
// refresh answers with WM_REFRESHCURRENTPHASE, and OnRefreshCurrentPhase then reads m_bLockRequest
// to choose between locking and unlocking.
platform::LResult CMainFrame::OnLock(platform::LParam lParam)
{
    const char *source = "CMainFrame::OnLock";
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (!automat || lParam != 0)
        return 0;
    if (LogLine(2, source, __LINE__, TranslateString(QStringLiteral("ST_UCK5")), true, MB_YESNO) != IDYES)
        return 0;
    m_bLockRequest = true;
    LockTabs(true, -1);
    automat->RefreshCurrentPhase(handle(), WM_REFRESHCURRENTPHASE);
    LogLine(1, source, __LINE__, QStringLiteral("Lock started"));
    return 0;
}

// Clearing the request makes the refresh open the unlock dialog. The line is logged even when no
// refresh was started.
platform::LResult CMainFrame::OnUnlock(platform::LParam lParam)
{
    const CAutomatHolder::Ptr automat = m_automat.Current();
    if (automat && lParam == 0) {
        m_bLockRequest = false;
        automat->RefreshCurrentPhase(handle(), WM_REFRESHCURRENTPHASE);
    }
    LogLine(1, "CMainFrame::OnUnlock", __LINE__, QStringLiteral("Unlock started"));
    return 0;
}

platform::LResult CMainFrame::OnRefreshCurrentPhase(platform::Message &message)
{
    const char *source = "CMainFrame::OnRefreshCurrentPhase";
    // The message's parameter data is taken over and freed on return.
    const std::unique_ptr<CParamData> data = message.payload.take<CParamData>();
    const CAutomatHolder::Ptr automat = m_automat.Current();
    // Without data, the phase stays 0xFFFF and its low byte 0xFF is what IsLocked checks.
    std::uint16_t phase = 0xFFFF;
    if (data && automat) {
        CParamInfo info;
        GetParamInfo(data->nParNr, &info, 0);
        phase = static_cast<std::uint16_t>(CAutomat::DecodeValue(data->sValue, info.cType));
        m_nCurrentPhase = static_cast<std::uint8_t>(phase);
        automat->SaveCurrentPhase(phase);
    }
    if (!automat)
        return 0;
    const bool locked = automat->IsLocked(static_cast<std::uint8_t>(phase & 0xFF));
    // Taken for the unlock dialog too: a copy from an earlier lock may be stale by now.
    m_nPwdCounter = m_pErrorHandler ? m_pErrorHandler->GetPwdCounter() : 0;
    if (m_bLockRequest) {
        if (locked) {
            LogLine(1, source, __LINE__, TranslateText(483), true);
            LockTabs(false, 0);
            return 0;
        }
        // A counter of 1 pauses the periodic password. OnLockDone sets it back to 1 from the copy
        // in m_nPwdCounter.
        if (m_nPwdCounter == 1 && m_pErrorHandler)
            m_pErrorHandler->SetPwdCounter(0); // the periodic password waits for the lock
        StartLock(1);
        return 0;
    }
    if (locked) {
        CDlgUnlock1::tServices services;
        services.automat = automat;
        services.broker = m_pErrorHandler.get();
        services.pwdCounter = [this] { return m_nPwdCounter; };
        services.wait = m_pWaitDlg;
        services.clock = m_env.clock;
        CDlgUnlock1 dialog(std::move(services), this);
        // Points to the local dialog only while DoModal runs, so OnError can reach it during that
        // time. It is reset afterwards.
        m_pUnlockDlg = &dialog;
        dialog.DoModal();
        m_pUnlockDlg = nullptr;
    } else {
        LogLine(1, source, __LINE__, TranslateText(484), true);
        LockTabs(false, 0);
    }
    return 0;
}

// Stage 1 with pending parameter writes shows the wait once, sets the state to 1 and returns
// false. Stage 2 proceeds only in state 1, so stage 2 in state 0, or any other stage, returns
// false.
bool CMainFrame::StartLock(int stage)
{
    auto *changes = PageAs<IChangeParameterPageServices>(kChangeParameterTab);
    const bool pending = changes && changes->PendingWrites() > 0;
    if (stage == 1 && pending) {
        // The lock waits for the page's writes; the page starts it with stage 2.
        if (m_nLockState == 0) {
            ShowWait(TranslateText(409), true);
            m_nLockState = 1;
        }
        return false;
    }
    if (!(stage == 1 || (stage == 2 && m_nLockState == 1)))
        return false;
    m_nLockState = 2;
    StartFrameTimer(TIMERID_UNLOCK);
    ShowWait(TranslateText(409), true);
    const CAutomatHolder::Ptr automat = m_automat.Current();
    // A negative unlock result, or no automat, hides the wait and logs the failure. True is still
    // returned.
    if (!automat || automat->Unlock(false, true, 10, ~10, handle(), WM_LOCKDONE) < 0) {
        HideWait();
        LogLine(1, "CMainFrame::StartLock", __LINE__, TranslateText(268), true);
    }
    return true;
}

// Undoes what StartLock set up: the timer, the tab lock, the wait, the lock state and the paused
// password counter. It then lets the parameter page write its next pending value before logging
// the result from lockByte.
platform::LResult CMainFrame::OnLockDone(platform::WParam lockByte)
{
    platform::killWindowTimer(handle(), TIMERID_UNLOCK);
    LockTabs(false, 0);
    HideWait();
    m_nLockState = 0;
    if (m_nPwdCounter == 1 && m_pErrorHandler)
        m_pErrorHandler->SetPwdCounter(1);
    if (auto *changes = PageAs<IChangeParameterPageServices>(kChangeParameterTab); changes && changes->PendingWrites() > 0)
        changes->WriteNextParam();
    const CAutomatHolder::Ptr automat = m_automat.Current();
    const char *source = "CMainFrame::OnLockDone";
    if (automat && automat->IsLocked(static_cast<std::uint8_t>(lockByte)))
        LogLine(3, source, __LINE__, TranslateString(QStringLiteral("ST_UCK6")), true);
    else
        LogLine(1, source, __LINE__, TranslateString(QStringLiteral("ST_UCK7")), true);
    // The login command stays disabled while the coupling tab is active. It is enabled when there
    // is no sheet.
    EnableLoginMenu(!m_pSheet || m_pSheet->GetActiveIndex() != kCouplingTab);
    return 0;
}
