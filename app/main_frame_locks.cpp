// The navigation lock of menus and tabs while an operation runs, and the backup rights.
#include "app/main_frame.h"

#include "device/device_state.h"
#include "ui/child_property_sheet.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

constexpr int kTabCount = 7;
// Top-level positions of the menu: Login is never touched, Settings never greyed.
constexpr int kLoginPosition = 1;
constexpr int kSettingsPosition = 2;

bool isPlainEnabled(const QAction *action)
{
    return !action->isSeparator() && action->isEnabled();
}

} // namespace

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
    for (int position = 0; position + 1 < entries.size(); ++position) {
        QAction *entry = entries.at(position);
        if (QMenu *popup = entry->menu()) {
            for (QAction *item : popup->actions()) {
                if (item->data().toULongLong() != cmd::AppExit)
                    visit(item, true);
            }
        } else if (position != kLoginPosition) {
            visit(entry, position != kSettingsPosition);
        }
    }
}

void CMainFrame::LockTabs(bool lock, int page)
{
    if (!m_pSheet)
        return;
    if (lock) {
        // The active tab is taken first: disabling it moves the selection off it.
        const int keep = page < 0 ? m_pSheet->GetActiveIndex() : page;
        for (int tab = 0; tab < kTabCount; ++tab)
            m_savedTabDisabled[static_cast<std::size_t>(tab)] = m_pSheet->EnableTab(tab, false);
        if (keep >= 0 && keep < kTabCount) {
            m_pSheet->EnableTab(keep, true);
            m_pSheet->SetCurFocus(keep);
        }
        return;
    }
    for (int tab = 0; tab < kTabCount; ++tab) {
        if (!m_savedTabDisabled[static_cast<std::size_t>(tab)])
            m_pSheet->EnableTab(tab, true);
    }
}

void CMainFrame::EnableLoginMenu(bool enable)
{
    if (QAction *login = CommandAction(cmd::Login))
        login->setEnabled(enable);
}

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
