// The burner start and stop, the program stop, the VSD, the fuel leg, a fuel change and the
// load limits.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>

#include <algorithm>
#include <cmath>

using namespace coupling_text;
using namespace coupling;
using S = CAutomatStatus;

namespace {

// Parameter number read when the burner is to be started, requested together with its bitwise
// inverse; the answer arrives as WM_P947_B5 and is handled by OnP947B5.
constexpr int kStartInputs = 947;
// Bit of that parameter's value that must be set before the start goes on; with it clear the start
// is abandoned.
constexpr int kStartContact = 0x20;
// Program-stop value written by OnP947B5 once the start bit has been seen.
constexpr int kStopIn36 = 2;
// Program-stop value written by OnBnClickedCbP36 when the phase is at most 36 and the automat
// accepts the using mode; in every other case 0 is written.
constexpr int kStopIn44 = 3;

} // namespace

// Derives the on/off state from the load position: any load above 0 counts as on, and the button
// then offers to turn the burner off. A load of S::NoValue leaves both the flag and the caption as
// they were.
void CPageCoupling::UpdateBurnerCaption()
{
    const std::uint16_t load = StatusValue(S::LoadPosition);
    if (load == S::NoValue)
        return;
    m_bBurnerOn = load > 0;
    m_pBurner->setText(TranslateString(m_bBurnerOn ? QStringLiteral("&Burner off") : QStringLiteral("&Burner on")));
}

bool CPageCoupling::SetProgramStop(platform::MessageId reply, int value)
{
    Log(false, 0, 3, "SetProgramStop", __LINE__, QStringLiteral("SetProgramStop: nPhase=%1").arg(value));
    // Stored before the write and even when the write fails, so that OnPhase compares the
    // read-back against the value last asked for.
    m_nProgramStop = value;
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat || !WriteByte(reply, automat->GetParaNrRef(43), static_cast<std::uint8_t>(value)))
        return false;
    // A nonzero stop marks the page as holding the burner, so leaving the page must take it back;
    // writing 0 leaves the flag as it was, and only OnCloseWrite or GiveUpLeave clear it.
    m_bLoadCommanded = m_bLoadCommanded || value != 0;
    return true;
}

void CPageCoupling::OnBnClickedBtnMbOn()
{
    const char *method = "OnBnClickedBtnMbOn";
    if (IsLocked())
        return;
    // The VSD controls are disabled before the phase checks, so even a click that is refused
    // leaves them off.
    m_pVsdActivation->setEnabled(false);
    m_pStandardize->setEnabled(false);
    const int phase = Phase();
    // Turning off is allowed only in phase 60 and turning on only in phase 12; for example, burner
    // on in phase 40 is logged and nothing else happens.
    if (m_bBurnerOn && phase != 60) {
        Log(true, 0, 2, method, __LINE__, TranslateText(TextNotInPhase60));
        return;
    }
    if (!m_bBurnerOn && phase != 12) {
        Log(true, 0, 2, method, __LINE__, TranslateText(TextNotInPhase0));
        return;
    }
    m_pBurner->setEnabled(false);
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnBnClickedBtnMbOn: m_bBurnerOn=%1, Phase=%2").arg(m_bBurnerOn).arg(phase));
    ShowBusy(TranslateText(397));
    EnableCalcControls(false);
    EnableSaveControls(false);
    EnableSliderControls(false);
    m_pDrive->setEnabled(false);
    Log(false, 0, 3, method, __LINE__,
        QStringLiteral("Clicked BurnerOn: m_bBurnerOn=%1, m_nStatusCurveSetting=%2").arg(m_bBurnerOn).arg(m_nStatusCurveSetting));
    // Turning off: the burner is driven to point -2 in the automatic curve state and to -1
    // otherwise, after the previously driven row has been unpainted.
    if (m_bBurnerOn) {
        const int target = m_nStatusCurveSetting == StateAutomatic ? -2 : -1;
        PaintRow(m_nDrivenRow, -1);
        DisableCtrlsAtWork(true, false);
        m_nDrivenRow = target;
        if (DriveToPoint(target)) {
            Log(false, 0, 3, method, __LINE__, QStringLiteral("Started driving to point %1").arg(target));
            // A nonzero m_nDriving is what StopDriving and OnError look at to know that a drive is
            // still running.
            m_nDriving = 1;
            return;
        }
        Log(true, 0, 0, method, __LINE__, TranslateText(TextIgnitionFailed));
        DisableCtrlsAtWork(false, false);
        return;
    }
    // Turning on: the trace restarts at 'G', and the start parameter is read; the work continues
    // in OnP947B5 once the answer arrives.
    m_bLoading = true;
    m_Trace.Clear();
    m_Trace.AppendByte('G');
    const std::shared_ptr<CAutomat> automat = Automat();
    if (automat && automat->GetParamValue(handle(), WM_P947_B5, kStartInputs, ~kStartInputs, 0, ~0)) {
        DisableCtrlsAtWork(true, false);
        return;
    }
    // The read could not be requested, so the busy state is undone and the burner-on controls are
    // offered again.
    m_bLoading = false;
    HideBusy();
    Log(true, 0, 0, method, __LINE__, TranslateText(TextProgramStopFailed));
    EnableBurnerOnControls(true);
}

platform::LResult CPageCoupling::OnP947B5(platform::Message &message)
{
    const char *method = "OnP947_B5";
    std::int32_t inputs = 0;
    const bool read = TakeValue(message, kStartInputs, inputs);
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnP947_B5: nP947_0=%1").arg(inputs));
    // A failed read and an open contact both end the start; only the logged text tells them apart.
    if (!read || (inputs & kStartContact) == 0) {
        Log(false, 0, 3, method, __LINE__, QStringLiteral("OnP947_B5: no drive detected"));
        m_bLoading = false;
        DisableCtrlsAtWork(false, false);
        Log(true, 0, 1, method, __LINE__, TranslateText(read ? TextContactOpen : TextReadCommonFailed));
        EnableBurnerOnControls(true);
        return 0;
    }
    // Navigation stays locked until OnPhase, or the failure path below, releases it.
    m_frame.LockNavigation(true, PageIndex);
    DisableCtrlsAtWork(true, false);
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnP947_B5: setting ProgramStop to 36 ..."));
    SetControlsStatus(StateAtStop36);
    // The reply to this write is WM_PHASE, which OnPhase handles.
    if (SetProgramStop(WM_PHASE, kStopIn36)) {
        m_Trace.AppendByte('H');
        Log(false, 0, 3, method, __LINE__, TranslateText(TextProgramStopActivation));
        ShowBusy(TranslateText(TextProgramStopActivation));
        return 0;
    }
    // The write could not start, so every lock taken above is released again.
    m_bLoading = false;
    HideBusy();
    Log(true, 0, 0, method, __LINE__, TranslateText(TextProgramStopFailed));
    m_frame.LockNavigation(false, PageIndex);
    DisableCtrlsAtWork(false, false);
    return 0;
}

platform::LResult CPageCoupling::OnPhase(platform::Message &message)
{
    const char *method = "OnPhase";
    // Cleared first, so that a start still marked as loading ends here whatever the outcome.
    m_bLoading = false;
    // The program stop must read back as written, or nothing may go on.
    if (!WrittenAsSent(message, QByteArray(1, static_cast<char>(m_nProgramStop)))) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextProgramStopFailed));
        HideBusy();
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
        SetControlsStatus(-1);
        return -1;
    }
    // The switch below acts on m_nStatusCurveSetting as it stands after this call.
    ConvertCurvStatus(-1);
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnPhase: m_nStatusCurveSetting=%1").arg(m_nStatusCurveSetting));
    switch (m_nStatusCurveSetting) {
    // Running or waiting for 44: the stop is in place and nothing is driven; the busy text stays
    // only while the burner is on.
    case StateRunning:
    case StateWait44:
        m_Trace.AppendByte('f');
        Log(false, 0, 2, method, __LINE__, QStringLiteral("Program stop set."));
        if (!m_bBurnerOn)
            HideBusy();
        else
            ShowBusy(TranslateText(TextProgramStopActivation));
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
        return 0;
    // Every other known state drives to point 0; the text shows driving to 10 when the burner is
    // on or the curve is automatic, and a program-stop reset otherwise.
    case StatePreset:
    case StateBeforeStop:
    case StateAtStop36:
    case StateAbove60:
    case StateAllDriven:
    case StateAutomatic:
        m_Trace.AppendByte('H');
        m_nDrivenRow = 0;
        if (DriveToPoint(0)) {
            const bool toTen = m_bBurnerOn || m_nStatusCurveSetting == StateAutomatic;
            const QString text = TranslateText(toTen ? TextDrivingTo10 : TextProgramStopReset);
            Log(false, 0, 2, method, __LINE__, text);
            ShowBusy(text);
            return 0;
        }
        // A drive that cannot start returns -1, as a failed read-back does.
        Log(true, 0, 1, method, __LINE__, TranslateText(TextIgnitionFailed));
        HideBusy();
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
        return -1;
    // An unknown state is only logged; the controls and navigation are freed so that the page is
    // not left locked.
    default:
        Log(false, 0, 1, method, __LINE__, QStringLiteral("Unknown curve status=%1").arg(m_nStatusCurveSetting));
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
        return 0;
    }
}

void CPageCoupling::OnBnClickedCbP36()
{
    const char *method = "OnBnClickedCbP36";
    // The click has already toggled the box, so only unchecking it acts; a click that checks it
    // changes nothing.
    if (m_pProgramStop->isChecked())
        return;
    m_Trace.Clear();
    const std::shared_ptr<CAutomat> automat = Automat();
    const int u = UsingMode();
    const int p = Phase();
    Log(false, 0, 3, method, __LINE__, QStringLiteral("CB-ProgramStop clicked: nBA=%1, nPhase=%2").arg(u).arg(p));
    int value = 0;
    // For example, in phase 30 with an accepted using mode, 3 is written and the state becomes
    // Wait44; in phase 40, 0 is written to clear the stop.
    if (p <= 36 && automat && automat->IsCouplCurvStatGP(static_cast<std::uint16_t>(u))) {
        value = kStopIn44;
        ShowBusy(TranslateText(TextWaiting44));
        Log(false, 0, 3, method, __LINE__, TranslateText(TextWaiting44));
        SetControlsStatus(StateWait44);
    } else {
        ShowBusy(TranslateText(TextProgramStopReset));
        SetControlsStatus(StateRunning);
    }
    m_Trace.AppendByte('e');
    // On success the box stays unchecked and disabled until the phase reply arrives; on failure it
    // is checked again to show that the stop still holds.
    if (SetProgramStop(WM_PHASE, value)) {
        m_pProgramStop->setChecked(false);
        m_pProgramStop->setEnabled(false);
        Log(false, 0, 3, method, __LINE__, TranslateText(TextProgramStopActivation));
        return;
    }
    m_pProgramStop->setChecked(true);
    Log(true, 0, 0, method, __LINE__, TranslateText(TextProgramStopFailed));
    HideBusy();
}

platform::LResult CPageCoupling::OnP0Enabled()
{
    DisableCtrlsAtWork(false, false);
    Log(false, 0, 3, "OnP0Enabled", __LINE__, QStringLiteral("All points read after Phase36."));
    InsertCouplingItem();
    SetCurveNewVal();
    HideBusy();
    return 0;
}

platform::LResult CPageCoupling::OnP1Enabled()
{
    // Checks the trace letters collected on the way here before the controls are offered.
    VerifyTrace("efg", true);
    DisableCtrlsAtWork(false, false);
    InsertCouplingItem();
    SetCurveNewVal();
    // The state moves to above 60 and saving is allowed from here.
    SetControlsStatus(StateAbove60);
    EnableSaveControls(true);
    Log(false, 0, 3, "OnP1Enabled", __LINE__, TranslateText(TextWaiting60));
    return 0;
}

// ---- VSD ----------------------------------------------------------------------------------------

bool CPageCoupling::IsVsdNotStandardized(int u)
{
    // Only using modes 1–6, 10–13 and 17–23 count here; such a mode is unstandardized when either
    // status word 28 or 29 reads 0xFFFF. For example, u=12 with word 28 at 0xFFFF gives true, and
    // u=8 always gives false.
    const bool kind = (u >= 1 && u <= 6) || (u >= 10 && u <= 13) || (u >= 17 && u <= 23);
    return kind && (StatusValue(28) == 0xFFFF || StatusValue(29) == 0xFFFF);
}

void CPageCoupling::ActivateVsd()
{
    const bool activated = StatusValue(S::FocusWord17) == 1;
    m_pVsdActivation->setChecked(activated);
    const int u = UsingMode();
    // The VSD controls are offered only with curve status 0, enabling value 1, a using mode and a
    // set point; otherwise they are disabled, and the output shows "---" only for an
    // unstandardized mode.
    if (CurveStatus() == 0 && StatusValue(S::EnablingValue) == 1 && u != NoUsingMode && IsPointSet(-1, nullptr, true)) {
        m_pOutput->setEnabled(true);
        m_pVsdActivation->setEnabled(true);
        if (activated) {
            // Activated but unstandardized: standardizing is the only step offered, so the burner
            // and the list stay locked until it is done; otherwise the list is freed and
            // load-limit mode is left.
            if (!m_bStandardizeUnavailable && IsVsdNotStandardized(u)) {
                m_pStandardize->setEnabled(true);
                m_pBurner->setEnabled(false);
                m_pList->setEnabled(false);
            } else {
                m_pStandardize->setEnabled(false);
                m_pList->setEnabled(true);
                EnableLoadLimitControls(false);
            }
        } else {
            m_pStandardize->setEnabled(false);
        }
        return;
    }
    m_pVsdActivation->setEnabled(false);
    m_pStandardize->setEnabled(false);
    m_pOutput->setText(IsVsdNotStandardized(u) ? QStringLiteral("---") : QString());
}

void CPageCoupling::OnBnClickedCbVsda()
{
    const char *method = "OnBnClickedCbVsda";
    DisableCtrlsAtWork(true, false);
    const bool on = m_pVsdActivation->isChecked();
    ShowBusy(TranslateText(on ? TextVsdActivation : TextVsdDeactivation));
    // Applies the same decision as ActivateVsd to the new check state, before the unit has
    // confirmed the write.
    if (on && !m_bStandardizeUnavailable && IsVsdNotStandardized(UsingMode())) {
        m_pStandardize->setEnabled(true);
        m_pBurner->setEnabled(false);
        m_pList->setEnabled(false);
    } else {
        m_pStandardize->setEnabled(false);
        m_pList->setEnabled(true);
        EnableLoadLimitControls(false);
    }
    // The byte that OnVsdActivation expects to read back.
    m_nWriteExpected = on ? 1 : 0;
    if (!WriteByte(WM_COUPLP2020, ParamNumber(56, 542), on ? 1 : 0)) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextReadCommonFailed));
        DisableCtrlsAtWork(false, false);
        // On failure the controls are rebuilt from the unit's status rather than from the click.
        ActivateVsd();
    }
}

platform::LResult CPageCoupling::OnVsdActivation(platform::Message &message)
{
    Log(false, 0, 3, "OnVsdActivation", __LINE__, QStringLiteral("OnVsdActivation"));
    // An lParam of 0xAAAA marks the post from OnP641R, which follows no write, so there is nothing
    // to compare.
    if (message.lParam != 0xAAAA && !WrittenAsSent(message, QByteArray(1, static_cast<char>(m_nWriteExpected))))
        Log(true, 0, 1, "OnVsdActivation", __LINE__, TranslateText(TextWriteFailed));
    const std::shared_ptr<CAutomat> automat = Automat();
    ShowBusy(TranslateText(TextLoadingData));
    // When there is no automat or the focus read cannot start, WM_VSDACTIVATION is posted directly
    // so that the follow-up still runs.
    if (!automat || automat->GetCouplStatusFocus(handle(), WM_VSDACTIVATION, 0) != 0)
        platform::postMessage(handle(), WM_VSDACTIVATION, 0, 0);
    DisableCtrlsAtWork(false, false);
    return 0;
}

platform::LResult CPageCoupling::OnVsdActivated()
{
    DisableCtrlsAtWork(false, false);
    if (const std::shared_ptr<CAutomat> automat = Automat()) {
        automat->InitCouplingPoints();
        // The count is the last point's index plus one; for example, a last point of 9 gives 10
        // points.
        m_nPointCount = automat->GetLastCouplingPoint() + 1;
    }
    // The columns, rows, trend and curve are rebuilt before ActivateVsd, because its decisions
    // read the refreshed state.
    SetColByStatus();
    InsertColumnsToList();
    InsertCouplingItem();
    SetTrend();
    SetCurveNewVal();
    ActivateVsd();
    EnableBurnerOnControls(true);
    HideBusy();
    return 0;
}

void CPageCoupling::OnBnClickedBtnVsdn()
{
    const char *method = "OnBnClickedBtnVsdn";
    ShowBusy(TranslateText(TextVsdNormStarted));
    DisableCtrlsAtWork(true, false);
    const int nr = ParamNumber(57, 641);
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnBnClickedBtnVsdn: Parameter=%1, Value=%2").arg(nr).arg(1));
    // Writes 1 to start the standardization; OnStandardizeStarted checks the confirmation.
    if (!WriteByte(WM_COUPLP2001, nr, 1)) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextReadCommonFailed));
        DisableCtrlsAtWork(false, false);
        ActivateVsd();
        platform::postMessage(handle(), WM_ERROR, 0, 0);
        return;
    }
    // Shows 1 while the standardization runs.
    m_pOutput->setText(QStringLiteral("1"));
}

platform::LResult CPageCoupling::OnStandardizeStarted(platform::Message &message)
{
    // The confirmation must read back the single byte 1 that was written.
    if (!WrittenAsSent(message, QByteArray(1, 1))) {
        Log(true, 0, 0, "OnStandardizeStarted", __LINE__, TranslateText(TextVsdNormFailed));
        DisableCtrlsAtWork(false, false);
        ActivateVsd();
        return 0;
    }
    ShowBusy(TranslateText(TextVsdNormWaiting));
    m_frame.LockNavigation(true, PageIndex);
    // Navigation stays locked until OnP641R reports the end; OnP641R stops this timer and re-arms
    // it for as long as the value stays nonzero.
    platform::setWindowTimer(handle(), TimerStandardize, m_Times.standardize);
    return 0;
}

platform::LResult CPageCoupling::OnP641R(platform::Message &message)
{
    // The timer is stopped first, so that no tick overlaps the handling of this answer.
    platform::killWindowTimer(handle(), TimerStandardize);
    std::int32_t value = 0;
    if (!TakeValue(message, ParamNumber(57, 641), value)) {
        HideBusy();
        DisableCtrlsAtWork(false, false);
        m_frame.LockNavigation(false, PageIndex);
        Log(true, 0, 0, "OnP641R", __LINE__, TranslateText(TextVsdNormFailed));
        ActivateVsd();
        return 0;
    }
    // A nonzero value means the standardization is still running, so the wait is re-armed.
    if (value != 0) {
        Log(false, 0, 3, "OnP641R", __LINE__, QStringLiteral("OnP641R - Normalization running: Return=%1").arg(value));
        platform::setWindowTimer(handle(), TimerStandardize, m_Times.standardize);
        return 0;
    }
    Log(false, 0, 3, "OnP641R", __LINE__, QStringLiteral("OnP641R - Normalization done: Return=%1").arg(value));
    HideBusy();
    DisableCtrlsAtWork(false, false);
    m_frame.LockNavigation(false, PageIndex);
    ActivateVsd();
    Log(true, 0, 2, "OnP641R", __LINE__, TranslateText(TextVsdNormDone));
    // The 0xAAAA marker makes OnVsdActivation skip its write comparison and just reload the VSD
    // state.
    platform::postMessage(handle(), WM_COUPLP2020, 0, 0xAAAA);
    return 0;
}

// ---- fuel leg and fuel change -------------------------------------------------------------------

void CPageCoupling::FillCmbBetrArt()
{
    // A combo that still shows text keeps its entries; ClearFuelLegCombo empties it, and that is
    // what forces a refill here.
    if (!m_pFuelLeg->currentText().isEmpty())
        return;
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return;
    const bool fuel1 = CurrentFuel() == 1;
    // Fuel 1 uses reference 33 with status words 24 and 25; any other fuel uses reference 32 with
    // words 22 and 23.
    const std::uint16_t number = automat->GetParaNrRef(fuel1 ? 33 : 32);
    // Two status words make the mask; put together unsigned, a high word of 0xFFFF cannot overflow.
    const auto words = [this](int low, int high) {
        return static_cast<int>(static_cast<std::uint32_t>(StatusValue(low))
                                + (static_cast<std::uint32_t>(StatusValue(high)) << 16));
    };
    // For example, a low word of 0x0003 and a high word of 0x0001 give the mask 0x00010003.
    const int mask = fuel1 ? words(24, 25) : words(22, 23);
    m_pFuelLeg->clear();
    FillEnumCombo(m_pFuelLeg, number, mask, UsingMode());
    // No entry is preselected; SelectFuelLeg picks the one matching the using mode.
    m_pFuelLeg->setCurrentIndex(-1);
}

void CPageCoupling::SelectFuelLeg()
{
    const int u = UsingMode();
    // Looks for the entry whose item data equals the using mode; a mode that is not listed leaves
    // nothing selected and is logged.
    const int index = m_pFuelLeg->findData(u);
    if (index < 0) {
        Log(false, 0, 1, "SelectFuelLeg", __LINE__, QStringLiteral("OperationMode not found: %1").arg(u));
        m_pFuelLeg->setCurrentIndex(-1);
        return;
    }
    m_pFuelLeg->setCurrentIndex(index);
}

void CPageCoupling::ClearFuelLegCombo()
{
    // The selection is reset before the entries are removed.
    m_pFuelLeg->setCurrentIndex(-1);
    m_pFuelLeg->clear();
}

platform::LResult CPageCoupling::OnActFuelChng()
{
    Log(false, 0, 3, "OnActFuelChng", __LINE__, QStringLiteral("OnActFuelChng"));
    // Forgets the last using mode so that the next one read is treated as new.
    m_nLastUsingMode = NoUsingMode;
    // Nothing of the old fuel's curve may move the burner any further.
    const bool partOnItsWay = m_bPartsWritePending;
    // StopDriving clears m_bPartsWritePending, which is why that flag was captured on the line
    // before.
    StopDriving(false, QStringLiteral("The fuel has changed"));
    // A hidden page only has its drive stopped; the controls are left to be rebuilt when it is
    // shown.
    if (!IsShown())
        return 0;
    EnableCalcControls(false);
    EnableSaveControls(false);
    m_pDrive->setEnabled(false);
    if (m_bLoadLimitMode) {
        m_pLoadMin->clear();
        m_pLoadMax->clear();
    }
    EnableLoadLimitControls(false);
    for (CEdi *edit : {m_pAir, m_pFuel, m_pVsd, m_pLoad, m_pPhase, m_pStatusText, m_pActFuel, m_pFlame})
        edit->clear();
    ClearFuelLegCombo();
    // Only when a row has been edited are the changes reported as lost and the row values
    // restored.
    const bool changed = FindChangedRow() >= 0;
    QString text = TranslateText(TextFuelChanged);
    if (changed)
        text += u'\n' + TranslateText(TextChangesLost);
    text += u'\n' + TranslateText(TextCheckChanged);
    Log(true, 0, 1, "OnActFuelChng", __LINE__, text);
    // This flag makes OnCouplDone start the fuel-change timer instead of redrawing the page at
    // once.
    m_bReloadAsked = true;
    if (!changed) {
        OnCouplDone();
        return 0;
    }
    RestoreRowValues(false);
    if (partOnItsWay) {
        // Two writes at once would spoil each other's confirmation: the part's answer sends it.
        m_bRestoreAfterPart = true;
        return 0;
    }
    // Any result other than 1 calls OnCouplDone directly, so the reload is asked for in every
    // case; with 1 the WM_COUPLDONE reply is awaited.
    if (SaveToRamRow(WM_COUPLDONE) != 1)
        OnCouplDone();
    return 0;
}

platform::LResult CPageCoupling::OnCouplDone()
{
    if (m_bReloadAsked) {
        ShowBusy(TranslateText(TextLoadingData));
        platform::setWindowTimer(handle(), TimerFuelChange, m_Times.fuelChange);
        return 0;
    }
    OnShow();
    SetCurveNewVal();
    return 0;
}

// ---- load limits --------------------------------------------------------------------------------

void CPageCoupling::EnableLoadLimitControls(bool enable)
{
    // Switching off only clears the mode flag; the callers re-enable the list and the other
    // controls themselves.
    if (!enable) {
        m_bLoadLimitMode = false;
        return;
    }
    m_bLoadLimitMode = true;
    m_pList->setEnabled(false);
    EnableCalcControls(false);
    m_pDrive->setEnabled(false);
    m_pBurner->setEnabled(false);
    EnableSaveControls(true);
    const std::shared_ptr<CAutomat> automat = Automat();
    CParamInfo info;
    const bool fuel1 = CurrentFuel() == 1;
    // Starting at INT_MAX and INT_MIN leaves min above max when no parameter info is read, and the
    // sliders then stay disabled.
    int min = INT_MAX;
    int max = INT_MIN;
    if (automat && automat->GetParamInfo(fuel1 ? ParamNumber(61, 565) : ParamNumber(59, 545), &info, 0)) {
        min = info.GetMin();
        max = info.GetMax();
    }
    // The texts show hundredths and the slider works in tenths; for example, a max of 1250 shows
    // "12.50" and sets a slider end of 125.0.
    m_pMaxText->setText(QString::asprintf("%.2f", max / 100.0));
    m_pMinText->setText(QString::asprintf("%.2f", min / 100.0));
    m_pSlider->SetRange(1.0, min / 10.0, max / 10.0, info.cType);
    m_pLoadMax->setEnabled(true);
    m_pLoadMin->setEnabled(true);
    m_pLoadMax->setFocus();
    // Focus moves to the max field and then to the min field, so the min field ends up focused.
    m_pLoadMin->setFocus();
    m_bLimitMax = false;
    EnableSliderControls(min <= max);
}

void CPageCoupling::SynchronizeMinMaxLoad()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    CParamInfo info;
    // The type comes from the parameter of reference 29, or is 8 when its info cannot be read; the
    // resolution is taken from info in either case.
    const int type = automat && automat->GetParamInfo(automat->GetParaNrRef(29), &info, 0) ? info.cType : 8;
    const int resolution = info.cResolution;
    // A limit the unit holds no value for shows as none, and a save leaves it unwritten.
    const auto text = [&](int index) {
        const std::uint16_t raw = StatusValue(index);
        return raw == S::NoValue ? QStringLiteral("---")
                                 : QString::fromLatin1(FormatValue(raw, static_cast<signed char>(type), static_cast<signed char>(resolution)));
    };
    // Status word 26 holds the minimum and word 27 the maximum.
    m_pLoadMin->setText(text(26));
    m_pLoadMax->setText(text(27));
}

void CPageCoupling::UpdateMinMax(bool start)
{
    const char *method = "UpdateMinMax";
    // The steps run as follows: 0 writes the minimum, 1 writes the maximum, and 2 finishes.
    // OnMinMaxSet continues the chain by calling this with false.
    if (start)
        m_nMinMaxStep = 0;
    Log(false, 0, 3, method, __LINE__, QStringLiteral("UpdateMinMax: step=%1").arg(m_nMinMaxStep));
    const bool fuel1 = CurrentFuel() == 1;
    const std::shared_ptr<CAutomat> automat = Automat();
    if (m_nMinMaxStep == 0 || m_nMinMaxStep == 1) {
        const bool maximum = m_nMinMaxStep == 1;
        if (!maximum) {
            ShowBusy(TranslateText(TextSavingParameter));
            m_pFuelLeg->setEnabled(false);
            EnableSaveControls(false);
            DisableCtrlsAtWork(true, false);
        }
        const CEdi *edit = maximum ? m_pLoadMax : m_pLoadMin;
        // The step advances before the write, so OnMinMaxSet sees 1 after the minimum and 2 after
        // the maximum.
        ++m_nMinMaxStep;
        if (edit->text().startsWith(QStringLiteral("---"))) {
            // A "---" limit is skipped; the 0xAAAA marker makes OnMinMaxSet move on without
            // comparing a read-back.
            platform::postMessage(handle(), WM_MINMAXSET, 0, 0xAAAA);
            return;
        }
        // With status word 21 at 0x300 or above, the parameter numbers come from the automat's
        // references; below that, fixed numbers are used.
        const bool table = StatusValue(S::StaticWord21) >= 0x300;
        int number = 0;
        if (fuel1)
            number = maximum ? (table ? automat->GetParaNrRef(62) : 566) : (table ? automat->GetParaNrRef(61) : 565);
        else
            number = maximum ? (table ? automat->GetParaNrRef(60) : 546) : (table ? automat->GetParaNrRef(59) : 545);
        CParamInfo info;
        const bool described = automat && automat->GetParamInfo(number, &info, 0);
        bool isNumber = false;
        // The typed text is scaled by ten to the resolution; for example, "12.57" at resolution 1
        // becomes 125.7, which passes the range check and is sent truncated as 125.
        const double typed = edit->text().toDouble(&isNumber) * std::pow(10.0, described ? info.cResolution : 0);
        if (!described || !isNumber || !std::isfinite(typed) || typed < std::max(0, info.GetMin())
            || std::trunc(typed) > std::min(0xFFFF, info.GetMax())) {
            // Typed by the user: a value the parameter cannot hold is never sent.
            Log(true, 0, 1, method, __LINE__, TranslateText(TextOutOfRange));
            m_nMinMaxStep = 0;
            DisableCtrlsAtWork(false, false);
            EnableSaveControls(true);
            EnableSliderControls(true);
            HideBusy();
            return;
        }
        const auto value = static_cast<std::uint16_t>(std::trunc(typed));
        if (CAutomatStatus *status = Status())
            status->SetValue(maximum ? 27 : 26, value, static_cast<std::uint16_t>(~value));
        // The word that OnMinMaxSet expects to read back.
        m_nWriteExpected = value;
        if (!WriteWord(WM_MINMAXSET, number, value)) {
            Log(true, 0, 1, method, __LINE__, TranslateText(TextReadCommonFailed));
            // A write that cannot start is handed to OnError through WM_ERROR.
            platform::postMessage(handle(), WM_ERROR, 0, 0);
        }
        return;
    }
    // Step 2: the slider range saved earlier is restored, the limit texts are cleared, and the
    // driven point is read again.
    DisableCtrlsAtWork(false, false);
    m_pList->setEnabled(true);
    EnableLoadLimitControls(false);
    m_pSlider->SetRange(1.0, m_dSliderMin, m_dSliderMax, m_nSliderType < 0 ? 0 : m_nSliderType);
    m_pMaxText->clear();
    m_pMinText->clear();
    SetMaskOnClick(true);
    HideBusy();
    OnReadDrivenPoint();
}

platform::LResult CPageCoupling::OnMinMaxSet(platform::Message &message)
{
    if (message.lParam != 0xAAAA) {
        // Two bytes, low byte first (brace-initialising a QByteArray with two chars would make
        // a run of one repeated byte instead).
        QByteArray sent;
        // For example, 0x0104 is expected back as the bytes 04 01.
        sent.append(static_cast<char>(m_nWriteExpected & 0xFF));
        sent.append(static_cast<char>(m_nWriteExpected >> 8 & 0xFF));
        if (!WrittenAsSent(message, sent)) {
            // The limit did not arrive as sent: the road ends here, reported.
            const CParamData *data = message.payload.get<const CParamData>();
            Log(false, 0, 3, "OnMinMaxSet", __LINE__,
                QStringLiteral("OnMinMaxSet: step=%1, sent %2, read back %3")
                    .arg(m_nMinMaxStep)
                    .arg(QString::fromLatin1(sent.toHex(' ')))
                    .arg(data ? QString::fromLatin1(data->sValue.toHex(' ')) : QStringLiteral("nothing")));
            Log(true, 0, 0, "OnMinMaxSet", __LINE__, TranslateText(TextWriteFailed));
            // The limit shown is the one the unit holds, not the one it refused.
            CAutomatStatus *status = Status();
            // The read-back is trusted only when it has at least two bytes and is consistent.
            if (status && data && data->sValue.size() >= 2 && data->IsConsistent()) {
                const auto held = static_cast<std::uint16_t>(static_cast<std::uint8_t>(data->sValue[0])
                                                             | static_cast<std::uint8_t>(data->sValue[1]) << 8);
                // Step 1 means the minimum was just written, so word 26 is corrected; otherwise
                // word 27 is.
                status->SetValue(m_nMinMaxStep == 1 ? 26 : 27, held, static_cast<std::uint16_t>(~held));
            }
            // Setting step 2 makes UpdateMinMax finish instead of writing the other limit.
            m_nMinMaxStep = 2;
            SynchronizeMinMaxLoad();
        }
    }
    UpdateMinMax(false);
    return 0;
}

bool CPageCoupling::eventFilter(QObject *watched, QEvent *event)
{
    // Records which limit field took the focus, only while online; the event is always passed on
    // to the base class.
    if (event->type() == QEvent::FocusIn && IsOnline()) {
        if (watched == m_pLoadMin)
            m_bLimitMax = false;
        else if (watched == m_pLoadMax)
            m_bLimitMax = true;
    }
    return CPropPage::eventFilter(watched, event);
}
