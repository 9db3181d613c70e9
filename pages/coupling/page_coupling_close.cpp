// Leaving the coupling page and closing the program: the load the page commanded is taken back
// and the program stop cleared first; and the device errors the page hears of.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/vut/automat_status.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/main_window.h"

#include <QCheckBox>
#include <QComboBox>

using namespace coupling_text;
using namespace coupling;

namespace {

enum LeaveAction : int { Closing = 0, Leaving = 1, Again = 2 };
// The "invalid load": the unit no longer holds a load the page chose.
const QByteArray kInvalidLoad{"\xFF\x7F", 2};
constexpr int kRefInvalidLoad = 27;
constexpr int kRefProgramStop = 43;

} // namespace

bool CPageCoupling::IsCloseDone() const
{
    // The program's close has reached the page, and nothing the page commanded still holds.
    return m_bProgramClosing && m_bClosing && !m_bLoadCommanded;
}

void CPageCoupling::StopForProgramClose()
{
    // The log-out is the last exchange with the unit: the page's own reads and writes end here.
    m_bProgramClosing = true;
    for (const std::uintptr_t id : {TimerPeriodic, TimerStandardize, TimerFuelChange})
        platform::killWindowTimer(handle(), id);
    m_bPeriodicTimer = false;
    m_bPeriodicBusy = false;
}

void CPageCoupling::GiveUpLeave(bool unconfirmed)
{
    platform::killWindowTimer(handle(), TimerGuard);
    m_bGuardTimer = false;
    m_bClosing = true;
    ReplaceDriveAfterLeave();
    m_frame.LockNavigation(false, PageIndex);
    HideBusy();
    // Told once until a leave is confirmed again: a silent unit fails every exchange in turn.
    if (unconfirmed && !m_bLeaveWarned) {
        m_bLeaveWarned = true;
        Log(true, 0, 1, "OnCloseUpdates", __LINE__, TranslateText(TextCloseUnconfirmed));
    }
    if (m_nCloseAction == Closing) {
        // The page can do no more: the program's close goes on.
        m_bLoadCommanded = false;
        platform::postMessage(MainWindowHandle(), WM_CLOSE, 0, 0);
    }
}

void CPageCoupling::StopDriving(bool replace, const QString &why)
{
    if (m_nDriving == 0 && !m_bInParts)
        return;
    const std::shared_ptr<CAutomat> automat = Automat();
    Log(false, 0, 1, "StopDriving", __LINE__,
        QStringLiteral("%1 (driving state %2, in parts %3): the drive is ended.").arg(why).arg(m_nDriving).arg(m_bInParts));
    // The unit's drive is replaced by the way off the curve once the leave's writes are through:
    // two confirmed series at once would spoil each other's confirmation.
    m_bReplaceDrive = replace && automat && m_nDriving != 0;
    m_nDriving = 0;
    m_bInParts = false;
    m_bPartsWritePending = false;
    m_nDIPStep = -1;
    m_nDIPStepInv = 0;
    PaintRow(m_nDrivenRow, -1);
    m_nDrivenRow = -1;
}

void CPageCoupling::ReplaceDriveAfterLeave()
{
    if (!m_bReplaceDrive)
        return;
    m_bReplaceDrive = false;
    // A closing program logs out and takes the unit's drive sequence with it.
    if (m_nCloseAction == Closing)
        return;
    // The same "off" the leave has written: the unit's drive now waits for the load the burner
    // heads for and ends with an answer, not by its watchdog.
    if (const std::shared_ptr<CAutomat> automat = Automat())
        automat->DriveToPoint(handle(), WM_DRIVEEND, -1, 0, WM_DRIVEPROGRESS);
}

platform::LResult CPageCoupling::OnCloseUpdates(platform::WParam loadStop, platform::LParam action)
{
    const char *method = "OnCloseUpdates";
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnCloseUpdates: nLoadStop=%1, nAction=%2").arg(loadStop).arg(action));
    if (loadStop == 0 && action == Closing)
        StopForProgramClose();
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat) {
        m_bClosing = true;
        if (action == Closing)
            platform::postMessage(MainWindowHandle(), WM_CLOSE, 0, 0);
        return 254;
    }
    // A write that cannot start: nothing more can be done; the user hears of it only when the
    // page holds a load or a program stop.
    const auto refused = [&]() -> platform::LResult {
        GiveUpLeave(m_bLoadCommanded);
        return 255;
    };
    if (loadStop == 0) {
        StopDriving(true, QStringLiteral("The page is left while driving"));
        // One leave at a time.
        if (m_bGuardTimer) {
            Log(false, 0, 3, method, __LINE__, QStringLiteral("OnCloseUpdates: Break during closing in progress ..."));
            return 0;
        }
        if (!m_bLoadCommanded && (m_bClosing || action == Closing)) {
            // Neither a load nor a program stop of the page holds the burner: nothing to take back.
            m_bClosing = true;
            m_frame.LockNavigation(false, PageIndex);
            if (action == Closing)
                platform::postMessage(MainWindowHandle(), WM_CLOSE, 0, 0);
            return 0;
        }
        if (action != Again)
            m_frame.LockNavigation(true, PageIndex);
        ShowBusy(TranslateText(TextInvalidLoad));
        m_bGuardTimer = platform::setWindowTimer(handle(), TimerGuard, m_Times.guard);
        m_nCloseAction = static_cast<int>(action);
        m_bKeepBusy = action == Again;
        const platform::MessageId reply = action == Closing ? WM_CLOSE1 : WM_CLOSE3;
        const int number = automat->GetParaNrRef(kRefInvalidLoad);
        const CStringB inverse{"\x00\x80", 2};
        if (number <= 0
            || !automat->SetParamValue(handle(), reply, CStringB(kInvalidLoad), inverse, number, ~number, 0, ~0, 0, -1))
            return refused();
        return 0;
    }
    ShowBusy(TranslateText(TextClearingStop));
    if (!WriteByte(action == Closing ? WM_CLOSE2 : WM_CLOSE4, automat->GetParaNrRef(kRefProgramStop), 0))
        return refused();
    return 0;
}

platform::LResult CPageCoupling::OnCloseWrite(platform::Message &message)
{
    const bool first = message.id == WM_CLOSE1 || message.id == WM_CLOSE3;
    const int action = message.id == WM_CLOSE1 || message.id == WM_CLOSE2 ? Closing : m_nCloseAction == Again ? Again : Leaving;
    if (!WrittenAsSent(message, first ? kInvalidLoad : QByteArray(1, '\0'))) {
        // The unit did not confirm: the user must know what may still hold the burner.
        GiveUpLeave(true);
        return 0;
    }
    if (first) {
        platform::sendMessage(handle(), WM_CLOSEUPDATES, 1, action == Closing ? Closing : Leaving);
        return 0;
    }
    platform::killWindowTimer(handle(), TimerGuard);
    m_bGuardTimer = false;
    m_bLoadCommanded = false;
    m_bLeaveWarned = false;
    m_bClosing = true;
    ReplaceDriveAfterLeave();
    if (action == Closing) {
        if (IsShown())
            ShowBusy(TranslateText(TextCouplingInitialized));
        platform::postMessage(MainWindowHandle(), WM_CLOSE, 0, 0);
        return 0;
    }
    m_nProgramStop = 0;
    EnableProgramStop(false, 13);
    if (!m_bKeepBusy && !m_bUsingModeSave)
        HideBusy();
    m_frame.LockNavigation(false, PageIndex);
    m_bUsingModeSave = false;
    return 0;
}

void CPageCoupling::OnGuardTimeout()
{
    Log(false, 0, 0, "OnTimer", __LINE__,
        QStringLiteral("OnTimer: the unit did not confirm the invalid load and the program stop within %1 ms.")
            .arg(m_Times.guard.count()));
    GiveUpLeave(true);
}

platform::LResult CPageCoupling::OnCouplCheckState()
{
    m_bLastCheck = m_pProgramStop->isChecked() || m_pVsdActivation->isChecked();
    platform::sendMessage(handle(), WM_CLOSEUPDATES, 0, Again);
    return 0;
}

platform::LResult CPageCoupling::OnError(platform::WParam code, platform::LParam key)
{
    const char *method = "OnError";
    const bool working = m_nDriving != 0 || m_bInParts;
    // A read or write the page waits for will not answer now.
    m_bPeriodicBusy = false;
    m_bLoading = false;
    m_bFocusPending = false;
    m_bCalcPending = false;
    if (!IsShown() && !working)
        return 0;
    if (code == 201) {
        m_pDrive->setEnabled(false);
        return 0;
    }
    if (code == 204) {
        EnableProgramStop(true, 7);
        return 0;
    }
    if (code == 524) {
        m_pDrive->setEnabled(false);
        Log(true, 0, 2, method, __LINE__, TranslateText(TextFuelChangedInCalc));
        m_bReload = false;
        return 0;
    }
    m_pDrive->setEnabled(false);
    m_bBurnerOn = false;
    m_nDriving = 0;
    m_bInParts = false;
    m_bPartsWritePending = false;
    PaintRow(m_nDrivenRow, -1);
    const std::shared_ptr<CAutomat> automat = Automat();
    const int row = FindChangedRow();
    if (key != 0 && automat && row >= 0) {
        int number = 0;
        int index = 0;
        automat->SplitParamKey(static_cast<unsigned>(key), number, index);
        // The device names the columns 0 air, 1 fuel, 2 VSD.
        static constexpr int kChannelOfDeviceColumn[] = {CAutomatStatus::ChannelAir, CAutomatStatus::ChannelFuel,
                                                         CAutomatStatus::ChannelVSD};
        const int deviceColumn = automat->GetCouplColumn(number);
        const int column = deviceColumn >= 0 && deviceColumn <= 2 ? ColumnOfChannel(kChannelOfDeviceColumn[deviceColumn]) : -1;
        if (column > 0)
            SetCellState(row, column, 5);
    }
    Log(true, 0, 2, method, __LINE__, TranslateText(TextWriteFailed));
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnError: Err=%1").arg(code));
    platform::postMessage(handle(), WM_CLOSEUPDATES, 0, Again);
    DisableCtrlsAtWork(false, false);
    m_frame.LockNavigation(false, PageIndex);
    if (m_nSaveRows > 0)
        --m_nSaveRows;
    EnableBurnerOnControls(true);
    if (m_bLoadLimitMode)
        SynchronizeMinMaxLoad();
    m_pList->setEnabled(true);
    EnableLoadLimitControls(false);
    // The page's usual rules decide what is offered again: the error changed none of them.
    SetMaskOnClick(true);
    HideBusy();
    return 0;
}
