// The coupling page's state from the curve status and the phase, the periodic status with the
// live values, and the changes of the curve status the page starts.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_info.h"
#include "device/vut/automat_status.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/trend.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>

using namespace coupling_text;
using namespace coupling;
using S = CAutomatStatus;

// Stores the page state and returns it. A request without the FromDevice bit, other than -1, is
// taken as the state itself. Otherwise, with a device, PageStateOf derives the state from these
// inputs: the curve status, the phase, the using mode, the device's check for that mode, whether
// the first m_nPointCount points of m_Path are reached, and m_bStages. With FromDevice and no
// device, the previous state is kept and returned.
short CPageCoupling::ConvertCurvStatus(int request)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if ((request & FromDevice) == 0 && request != -1) {
        m_nStatusCurveSetting = static_cast<short>(request);
    } else if (automat) {
        tCurveInputs in;
        in.curveStatus = CurveStatus();
        in.phase = Phase();
        in.usingMode = UsingMode();
        in.waitsFor44 = automat->IsCouplCurvStatGP(static_cast<std::uint16_t>(in.usingMode));
        in.everyPointReached = m_Path.EveryReached(m_nPointCount);
        in.stages = m_bStages;
        m_nStatusCurveSetting = PageStateOf(in);
    }
    // The request is logged next to the resulting state, so a stored request and a derived state
    // can be told apart.
    Log(false, 0, 2, "InternalStatusShow", __LINE__,
        QStringLiteral("Internal status=%1, m_nStatusCurveSetting=%2, Status(44)=%3, Phase(961)=%4")
            .arg(request)
            .arg(m_nStatusCurveSetting)
            .arg(CurveStatus())
            .arg(Phase()));
    return m_nStatusCurveSetting;
}

// Computes the state first, then sets the controls from it. Online with a device, the fuel-leg box
// is filled from the device's using mode if it has no choice yet, and m_bStages is read again;
// only StatePresetNoMode leaves the box editable. Offline, the box is locked. Every path ends by
// enabling the burner-on controls and calling DisableCtrlsAtWork(false, true).
void CPageCoupling::SetControlsStatus(int request)
{
    Log(false, 0, 3, "SetControlsStatus", __LINE__, QStringLiteral("SetControlsStatus(%1)").arg(request));
    // -1 means: computed from the device.
    ConvertCurvStatus(request == -1 ? FromDevice : request);
    const std::shared_ptr<CAutomat> automat = Automat();
    if (IsOnline() && automat) {
        const int u = UsingMode();
        // Only an empty choice is filled, so a mode the user picked stays. A mode that is not
        // listed gives findData -1 and leaves the box empty.
        if (m_pFuelLeg->currentIndex() < 0 && u != NoUsingMode)
            m_pFuelLeg->setCurrentIndex(m_pFuelLeg->findData(u));
        // This is read after ConvertCurvStatus above, so a derived state used the previous
        // m_bStages; the new value counts from the next call on.
        m_bStages = automat->IsCouplCurvStatStep();
        switch (m_nStatusCurveSetting) {
        // With no using mode yet, the box is the one thing to set, so the chart is hidden, the
        // drive button is off and m_bLastCheck is cleared.
        case StatePresetNoMode:
            m_pFuelLeg->setEnabled(true);
            m_pChart->hide();
            EnableProgramStop(false, 1);
            m_bLastCheck = false;
            m_pDrive->setEnabled(false);
            break;
        case StatePreset:
            EnableProgramStop(false, 2);
            m_pFuelLeg->setEnabled(false);
            m_pChart->setVisible(IsShown());
            break;
        default:
            m_pFuelLeg->setEnabled(false);
            m_pChart->setVisible(IsShown());
            break;
        }
    } else {
        m_pFuelLeg->setEnabled(false);
        m_pChart->setVisible(IsShown());
    }
    EnableBurnerOnControls(true);
    DisableCtrlsAtWork(false, true);
    Log(false, 0, 3, "SetControlsStatus", __LINE__,
        QStringLiteral("SetControlsStatus: m_nStatusCurveSetting=%1").arg(m_nStatusCurveSetting));
}

// The text comes from the device for the current page state and is run through the translation;
// without a device the field is emptied.
void CPageCoupling::ShowStatusText()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat) {
        m_pStatusText->clear();
        return;
    }
    m_pStatusText->setText(TranslateString(QString::fromLatin1(automat->GetCurvStatusText(m_nStatusCurveSetting))));
}

// ---- periodic status ----------------------------------------------------------------------------

void CPageCoupling::OnPeriodicTick()
{
    // Starts at most one periodic status read per tick while the page is shown. m_bPeriodicBusy is
    // set once the device accepts a request (return 0) and stays set until OnPeriodStat clears it.
    // A slow reply therefore makes later ticks skip instead of queueing more reads.
    if (!IsShown())
        return;
    if (m_bPeriodicBusy) {
        Log(false, 0, 3, "OnTimer", __LINE__, QStringLiteral("Timeout: Periodic status busy. Reading skipped."));
        Log(false, 0, 1, "OnTimer", __LINE__, QStringLiteral("WARNING: Periodic status busy. Reading skipped."));
        return;
    }
    const std::shared_ptr<CAutomat> automat = Automat();
    if (automat && automat->GetCouplStatusPer(handle(), WM_PERIODSTAT) == 0)
        m_bPeriodicBusy = true;
}

// Handles the reply of the periodic read. While the program closes or curves are loading, the
// reply only frees the next read. m_bFirstRefresh lets the first reply through even when the page
// is hidden. Otherwise, while m_nDriving is zero, the cursor, the page state and the status text
// are refreshed, then the burner caption and the live values. The switch below acts only when the
// phase or the state differs from the last reply, so each change starts its step once.
platform::LResult CPageCoupling::OnPeriodStat()
{
    if (m_bProgramClosing) {
        m_bPeriodicBusy = false;
        return 0;
    }
    if (!IsShown() && !m_bFirstRefresh)
        return 0;
    m_bFirstRefresh = false;
    if (m_bLoading) {
        m_bPeriodicBusy = false;
        return 0;
    }
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return 0;
    bool newPhase = false;
    const int phase = Phase();
    if (!m_frame.IsClosing()) {
        if (m_nDriving == 0) {
            PlaceCursor(automat->GetCurrentPoint());
            // StateReadingPoint is kept as the page set it and is not overwritten from the device
            // while the point is read.
            if (m_nStatusCurveSetting != StateReadingPoint)
                ConvertCurvStatus(FromDevice);
            ShowStatusText();
        }
        UpdateBurnerCaption();
        ShowLiveValues();
        // The last phase and state are stored here, so a following reply with the same pair sets
        // no newPhase and starts nothing again.
        if (phase != m_nLastPhase || m_nStatusCurveSetting != m_nLastState) {
            SetPhaseColorText(phase);
            m_nLastPhase = phase;
            m_nLastState = m_nStatusCurveSetting;
            newPhase = true;
        }
    }
    // The flag is freed before the steps below send their own requests, so the next tick may read
    // again.
    m_bPeriodicBusy = false;
    Log(false, 0, 3, "OnPeriodStat", __LINE__,
        QStringLiteral("\tbNewPhase=%1, m_nStatusCurveSetting=%2, nCurrentPhase=%3, m_hCBPhase.GetCheck=%4")
            .arg(newPhase)
            .arg(m_nStatusCurveSetting)
            .arg(phase)
            .arg(m_pProgramStop->isChecked()));
    Log(false, 0, 3, "OnPeriodStat", __LINE__,
        QStringLiteral("OnPeriodStat: Read curve status=%1, Phase=%2").arg(CurveStatus()).arg(phase));
    if (!newPhase)
        return 0;

    switch (m_nStatusCurveSetting) {
    case StateAtStop36:
        // At phase 36, with the program-stop box ticked but locked, all curves are read with reply
        // WM_P0ENABLED and the busy text is shown.
        if (phase == 36 && m_pProgramStop->isChecked() && !m_pProgramStop->isEnabled()) {
            Log(false, 0, 3, "OnPeriodStat", __LINE__, QStringLiteral("Phase36 achieved."));
            automat->GetCouplCurves(handle(), WM_P0ENABLED, 100);
            Log(false, 0, 3, "OnPeriodStat", __LINE__, TranslateText(TextGettingAllPoints));
            ShowBusy(TranslateText(TextGettingAllPoints));
        }
        break;
    case StateRunning:
    case StateAbove60:
    case StateWait44:
        // At phase 44, when the device's check for the using mode passes, the page moves to
        // StateWait44 and reads the curves again.
        if (phase == 44 && automat->IsCouplCurvStatGP(static_cast<std::uint16_t>(UsingMode()))) {
            SetControlsStatus(StateWait44);
            automat->GetCouplCurves(handle(), WM_P0ENABLED, 100);
        } else if (phase == 60) {
            m_Trace.AppendByte('g');
            if (IsPointSet(1)) {
                if (IsPointSet(-1)) {
                    AdjustStatus();
                } else {
                    SetControlsStatus(StateAbove60);
                    if (m_bStages)
                        SetNextPoint();
                }
            } else {
                Log(false, 0, 3, "OnPeriodStat", __LINE__, TranslateText(TextPhase60));
                ShowBusy(TranslateText(TextPhase60));
                CopyRowP0ToP1(0, 1);
                automat->GetCouplCurves(handle(), WM_P1ENABLED, 101);
            }
        }
        break;
    case StateStagesReached:
        if (phase == 60) {
            Log(false, 0, 3, "OnPeriodStat", __LINE__, TranslateText(TextPhase60));
            ShowBusy(TranslateText(TextPhase60));
            // The next point is set only while IsPointSet(-1) is false and FindChangedRow finds no
            // changed row.
            if (!IsPointSet(-1) && FindChangedRow() < 0)
                SetNextPoint();
        }
        break;
    case StateAutomatic:
        // The automatic state ends any busy text left from the steps before.
        HideBusy();
        break;
    default:
        break;
    }
    return 0;
}

// Each field is written first and emptied afterwards when its active word is not 1, so an inactive
// channel shows nothing whatever its value. Only the VSD field treats 0x7FFF as no value. The
// flame field, with reference 0, shows its raw number.
void CPageCoupling::ShowLiveValues()
{
    ShowLiveValue(m_pFuel, S::CurveStatusWord3, 41, false);
    ShowLiveValue(m_pAir, S::CurveStatusWord2, 41, false);
    ShowLiveValue(m_pVsd, S::CurveStatusWord6, 42, true);
    ShowLiveValue(m_pLoad, S::LoadPosition, 29, false);
    ShowLiveValue(m_pFlame, S::CurveStatusWord30, 0, false);
    if (StatusValue(S::FuelActive) != 1)
        m_pFuel->clear();
    if (StatusValue(S::AirActive) != 1)
        m_pAir->clear();
    if (StatusValue(S::VsdActive) != 1)
        m_pVsd->clear();
}

// Shows one status word in a field. A positive reference is turned into a parameter number.
// Without one, or without its descriptor, the raw number is shown, or "---" for NoValue. With a
// descriptor, the raw word is encoded by the parameter type and range-checked. NoValue or an
// out-of-range value shows "---" and logs the number, bytes and limits. Otherwise the value is
// formatted with the type and resolution and the unit is added.
void CPageCoupling::ShowLiveValue(CEdi *field, int statusIndex, int reference, bool skipNoValue)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    const std::uint16_t raw = StatusValue(statusIndex);
    if (!automat)
        return;
    if (skipNoValue && raw == 0x7FFF) {
        field->clear();
        return;
    }
    const int number = reference > 0 ? automat->GetParaNrRef(reference) : 0;
    CParamInfo info;
    if (number <= 0 || !automat->GetParamInfo(number, &info, 0)) {
        // A value without a descriptor shows as it came.
        field->setText(raw == S::NoValue ? QStringLiteral("---") : QString::number(raw));
        return;
    }
    std::int32_t value = 0;
    std::int32_t min = 0;
    std::int32_t max = 0;
    const CStringB bytes = CAutomat::EncodeValue(raw, info.cType);
    if (raw == S::NoValue || automat->IsOutOfRange(number, 0, bytes, value, min, max, false)) {
        Log(false, 0, 0, "OnPeriodStat", __LINE__,
            QStringLiteral("******** ERROR: Value out of range: ParNr=%1, sValue=%2, Value=%3, Min=%4, Max=%5")
                .arg(number)
                .arg(QString::fromLatin1(bytes.toHex()))
                .arg(raw)
                .arg(min)
                .arg(max));
        Log(false, 0, 0, "OnPeriodStat", __LINE__, TranslateText(TextOutOfRange));
        field->setText(QStringLiteral("---"));
        return;
    }
    QString text = QString::fromLatin1(CPropPage::FormatValue(raw, static_cast<signed char>(info.cType),
                                                              static_cast<signed char>(info.cResolution)));
    // A unit is appended only when the formatted text holds no space. For example, "12.5" with
    // unit "%" becomes "12.5 %". An empty unit leaves a trailing space that trimmed() drops.
    if (!text.contains(u' '))
        text += u' ' + CPropPage::GetUnitText(info.cUnit);
    field->setText(text.trimmed());
}

// Colours the phase field and sets its name. The phase counts as bad when it is NoValue, or when
// reference 35 yields a parameter with a descriptor and the device finds the phase out of range.
// Bad shows the light-red base colour; anything else shows grey. Without a descriptor only NoValue
// is caught. The name comes from the device and is translated in either case.
void CPageCoupling::SetPhaseColorText(int phase)
{
    Log(false, 0, 3, "SetPhaseColorText", __LINE__,
        QStringLiteral("New automat phase detected. Old phase: %1, New phase: %2").arg(m_nLastPhase).arg(phase));
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return;
    bool bad = phase == S::NoValue;
    const int number = automat->GetParaNrRef(35);
    CParamInfo info;
    if (!bad && number > 0 && automat->GetParamInfo(number, &info, 0)) {
        std::int32_t value = 0, min = 0, max = 0;
        if (automat->IsOutOfRange(number, 0, CAutomat::EncodeValue(phase, info.cType), value, min, max, false)) {
            Log(false, 0, 0, "SetPhaseColorText", __LINE__,
                QStringLiteral("******** ERROR: Value out of range: ParNr=%1, sValue=%2, Value=%3, Min=%4, Max=%5")
                    .arg(number)
                    .arg(phase)
                    .arg(value)
                    .arg(min)
                    .arg(max));
            Log(false, 0, 0, "SetPhaseColorText", __LINE__, TranslateText(TextOutOfRange));
            bad = true;
        }
    }
    QPalette palette = m_pPhase->palette();
    palette.setColor(QPalette::Base, bad ? QColor(0xFF, 0x80, 0x80) : QColor(0xD0, 0xD0, 0xD0));
    m_pPhase->setPalette(palette);
    m_pPhase->setText(TranslateString(QString::fromLatin1(automat->GetPhaseName(phase))));
}

// ---- changes of the curve status ----------------------------------------------------------------

bool CPageCoupling::ChangeCurveStatus(platform::MessageId reply, int status)
{
    // Sends the status as one byte with its bitwise complement, plus the current fuel, asking for
    // reply. For example, status 10 goes as 0x0A and 0xF5. The result is true only when the call
    // returns 0; the outcome of the write itself arrives later with the reply message.
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    const auto value = static_cast<std::uint8_t>(status);
    // The fuel is named: the unit's index of the curve status is the fuel.
    return automat->ChangeCurveStatus(handle(), reply, value, static_cast<std::uint8_t>(~value), CurrentFuel()) == 0;
}

// Picks the curve status the device should move to and starts that write, with WM_ADJUSTSTATUS as
// the reply. Where no write is made, or the write cannot start, answer posts WM_ADJUSTSTATUS
// itself and returns false, so OnAdjustStatus runs on every path. (0,0) is posted when the list is
// hidden, has at most one column, or the write fails to start; (1,1) is posted for the other cases
// without a write.
bool CPageCoupling::AdjustStatus()
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    const int u = UsingMode();
    const int status = CurveStatus();
    const int fuel = CurrentFuel();
    Log(false, 0, 3, "AdjustStatus", __LINE__,
        QStringLiteral("AdjustStatus: Current UsingMode=%1. input CurveStatus=%2, ActFuel=%3").arg(u).arg(status).arg(fuel));
    const auto answer = [this](int w, int l) {
        platform::postMessage(handle(), WM_ADJUSTSTATUS, w, l);
        return false;
    };
    int next = 0;
    // Without a using mode the target is 0 and none of the list checks apply, though the fuel
    // check below still does.
    if (u == NoUsingMode) {
        next = 0;
    } else if (status == 10 && IsPointSet(-1)) {
        return answer(1, 1);
    } else if (!m_pList->isVisibleTo(this) || m_pList->columnCount() <= 1) {
        return answer(0, 0);
    } else if (IsPointSet(-1)) {
        if (status == 2)
            return answer(1, 1);
        next = 2;
    } else if (IsPointSet(0)) {
        // Outside stage mode the status is left alone until the last point, m_nPointCount - 1, is
        // set; then the target is 1.
        if (!m_bStages && !IsPointSet(m_nPointCount - 1))
            return answer(1, 1);
        next = 1;
    } else if (status == 0) {
        return answer(1, 1);
    } else {
        next = 0;
    }
    if (m_nCurveFuel != fuel) {
        Log(false, 0, 3, "AdjustStatus", __LINE__,
            QStringLiteral("Current fuel has changed. Old=%1/New=%2 -> CurveStatus not updated.").arg(m_nCurveFuel).arg(fuel));
        return answer(1, 1);
    }
    Log(false, 0, 3, "AdjustStatus", __LINE__,
        QStringLiteral("AdjustStatus: Started update Status from %1 to %2 ...").arg(status).arg(next));
    // The busy text is shown before the write; OnAdjustStatus hides it unless the page moves to
    // StateBeforeStop.
    ShowBusy(TranslateText(TextResetToFirstSetup));
    if (!ChangeCurveStatus(WM_ADJUSTSTATUS, next))
        return answer(0, 0);
    return true;
}

// Ends an adjustment, whether a write was made or only the message was posted. Loading ends; the
// list, the burner controls and navigation are unlocked; the load-limit controls are locked; and
// the state is derived again. A reading-point state with IsPointSet(-1) moves to StateBeforeStop
// with the busy text left on; any other state takes the device's state. The reload flags are
// cleared only after they have decided on marking the set points.
platform::LResult CPageCoupling::OnAdjustStatus()
{
    m_bLoading = false;
    DisableCtrlsAtWork(false, false);
    EnableBurnerOnControls(true);
    m_pList->setEnabled(true);
    EnableLoadLimitControls(false);
    m_frame.LockNavigation(false, PageIndex);
    ActivateVsd();
    ConvertCurvStatus(FromDevice);
    if (m_nStatusCurveSetting == StateReadingPoint && IsPointSet(-1)) {
        SetControlsStatus(StateBeforeStop);
    } else {
        HideBusy();
        SetControlsStatus(-1);
    }
    const int status = CurveStatus();
    // Set points are marked undriven for status 3, and for status 2 only when m_bBurnerOn equals
    // m_bReloadAsked.
    if ((status == 2 && m_bBurnerOn == m_bReloadAsked) || status == 3)
        MarkSetPointsUndriven();
    m_bReload = false;
    m_bReloadAsked = false;
    SynchronizeMinMaxLoad();
    ShowStatusText();
    return 0;
}

// Handles the reply to a curve-status write. m_bCalcPending is taken and cleared at once, so only
// this reply is read as a calculation's. For a calculation, lParam 255 and 1 are logged, and 1
// also cancels the reload and leaves the state as it is. A failed plain write is logged, but the
// state is still derived from the device. Each state then gets its own follow-up before the
// controls are set and m_nDriving is reset.
platform::LResult CPageCoupling::OnStatChanged(platform::Message &message)
{
    const char *method = "OnStatChanged";
    Log(false, 0, 3, method, __LINE__, QStringLiteral("OnStatChanged"));
    Log(false, 0, 3, method, __LINE__, QStringLiteral("m_nStatusCurveSetting=%1").arg(m_nStatusCurveSetting));
    m_bLoading = false;
    const bool calculation = m_bCalcPending;
    m_bCalcPending = false;
    const std::shared_ptr<CAutomat> automat = Automat();
    bool skipState = false;
    if (calculation) {
        if (message.lParam == 255) {
            Log(true, 0, 1, method, __LINE__, TranslateText(TextCalcNotStarted));
        } else if (message.lParam == 1) {
            Log(true, 0, 1, method, __LINE__, TranslateText(TextFuelChangedInCalc));
            m_bReload = false;
            skipState = true;
        }
    } else if (!message.payload.get<const CParamData>()) {
        // The curve status was not written: the page stays with what the device has.
        Log(true, 0, 1, method, __LINE__, TranslateText(TextStatusUpdateFailed));
    }
    if (!skipState && automat) {
        ConvertCurvStatus(FromDevice);
        automat->EnableAllCouplPoints();
        switch (m_nStatusCurveSetting) {
        case StatePreset:
            Log(false, 0, 3, method, __LINE__, QStringLiteral("FIRST_SETUP=1"));
            SetControlsStatus(StateBeforeStop);
            break;
        case StateAtStop36:
            Log(false, 0, 3, method, __LINE__, QStringLiteral("FIRST_SETUP=2"));
            // In stage mode every point starts again as not reached, with its cell in column 0 set
            // to state 2.
            if (m_bStages)
                for (int point = 0; point < m_nPointCount; ++point) {
                    m_Path.SetReached(point, false);
                    SetCellState(point, 0, 2);
                }
            break;
        case StateRunning:
            Log(false, 0, 3, method, __LINE__, QStringLiteral("WARM2"));
            DisableCtrlsAtWork(false, false);
            if (m_bStages)
                SetNextPoint();
            SetMaskOnClick(true);
            break;
        case StateAbove60:
            ShowBusy(TranslateText(TextCalcInProgress));
            Log(false, 0, 3, method, __LINE__, QStringLiteral("WARM3"));
            break;
        case StateStagesReached:
            Log(false, 0, 3, method, __LINE__, QStringLiteral("FIRST_SETUP=3"));
            VerifyTrace("ABCD", false);
            SetMaskOnClick(true);
            break;
        case StateAllDriven:
            m_bLoading = false;
            Log(false, 0, 3, method, __LINE__, QStringLiteral("FIRST_SETUP=5"));
            break;
        case StateAutomatic:
            Log(false, 0, 3, method, __LINE__, QStringLiteral("FIRST_SETUP=10"));
            EnableLoadLimitControls(false);
            break;
        default:
            break;
        }
    }
    // The state is passed as the request, so a state without the FromDevice bit is kept as it
    // stands rather than derived again.
    SetControlsStatus(m_nStatusCurveSetting);
    m_nDriving = 0;
    // A pending reload starts loading the curves and returns before the busy text is hidden and
    // the status text is shown.
    if (m_bReload) {
        m_bLoading = true;
        ShowBusy(TranslateText(TextLoadingCurves));
        LoadCurveData(WM_CURVEDATA);
        return 0;
    }
    // In StateStagesReached the busy text stays on until IsPointSet(-1) holds.
    if (m_nStatusCurveSetting != StateStagesReached || IsPointSet(-1))
        HideBusy();
    DisableCtrlsAtWork(false, false);
    // The drive button is only turned on here, never off. It stays as it was, or it is enabled for
    // a drivable selected row while the burner is on.
    m_pDrive->setEnabled(m_pDrive->isEnabled() || (SelectedRow() >= 0 && IsRowDrivable(SelectedRow()) && m_bBurnerOn));
    ShowStatusText();
    return 0;
}

// Handles the reply to the write that marks all points driven. Without a payload, the state is
// derived from the device. Otherwise the page goes to StateAllDriven. In stage mode, status 10 is
// written at once; outside it, the user is asked. Yes writes status 10, while No unlocks the
// load-limit controls and sets only the page to StateAutomatic, writing nothing. The write replies
// with WM_STATCHANGED, so OnStatChanged handles its result.
platform::LResult CPageCoupling::OnStatChanged5(platform::Message &message)
{
    const char *method = "OnStatChanged5";
    m_bLoading = false;
    if (!message.payload.get<const CParamData>()) {
        Log(true, 0, 1, method, __LINE__, TranslateText(TextStatusUpdateFailed));
        SetControlsStatus(-1);
        return 0;
    }
    SetControlsStatus(StateAllDriven);
    Log(true, 0, 2, method, __LINE__, TranslateText(TextLastPointOk));
    bool change = m_bStages;
    if (m_bStages) {
        ShowBusy(TranslateText(TextUpdateToAuto));
    } else if (Ask(method, __LINE__, TranslateText(TextCheckMinMax)) == IDYES) {
        change = true;
    } else {
        EnableLoadLimitControls(true);
        ConvertCurvStatus(StateAutomatic);
    }
    if (change && !ChangeCurveStatus(WM_STATCHANGED, 10))
        Log(true, 0, 0, method, __LINE__, TranslateText(TextStatusUpdateFailed));
    return 0;
}

// Unless the program is closing, a shown page in StateBeforeStop or StateAllDriven goes to
// StateBeforeStop, and the curve data are loaded again in every case.
platform::LResult CPageCoupling::OnFocusChanged()
{
    if (m_bProgramClosing)
        return 0;
    if (IsShown() && (m_nStatusCurveSetting == StateBeforeStop || m_nStatusCurveSetting == StateAllDriven))
        SetControlsStatus(StateBeforeStop);
    LoadCurveData(WM_CURVEDATA);
    return 0;
}

// Writes the using mode chosen in the fuel-leg box. No choice, or NoUsingMode, beeps and puts the
// focus on the box without writing. Otherwise the controls are locked, m_bStages is read again,
// and the mode goes as a byte with its complement, for example mode 2 as 0x02 and 0xFD. When the
// write starts, the page waits for WM_UPDATEUSINGMODE with m_bUsingModeSave set. When it fails to
// start, the box and the work controls are enabled again.
void CPageCoupling::SaveUsingMode()
{
    const int index = m_pFuelLeg->currentIndex();
    const int mode = index < 0 ? NoUsingMode : m_pFuelLeg->itemData(index).toInt();
    if (mode == NoUsingMode) {
        QApplication::beep();
        m_pFuelLeg->setFocus();
        return;
    }
    ShowBusy(TranslateText(TextSavingParameter));
    EnableSaveControls(false);
    m_pFuelLeg->setEnabled(false);
    DisableCtrlsAtWork(true, false);
    const std::shared_ptr<CAutomat> automat = Automat();
    m_bStages = automat && automat->IsCouplCurvStatStep();
    const auto value = static_cast<std::uint8_t>(mode);
    if (automat && automat->UpdateUsingMode(handle(), WM_UPDATEUSINGMODE, value, static_cast<std::uint8_t>(~value)) == 0) {
        m_bUsingModeSave = true;
        Log(false, 0, 3, "OnBnClickedBtnMSave", __LINE__, QStringLiteral("update UsingMode-Sequence started ..."));
        m_Trace.AppendByte('a');
        return;
    }
    Log(true, 0, 0, "OnBnClickedBtnMSave", __LINE__, TranslateText(TextUsingModeFailed));
    DisableCtrlsAtWork(false, false);
    m_pFuelLeg->setEnabled(true);
}

// Ends the using-mode write. The save flag and the locked controls are released, m_nLastUsingMode
// is reset to NoUsingMode, and OnShow runs again.
platform::LResult CPageCoupling::OnUpdateUsingMode()
{
    Log(false, 0, 3, "OnUpdateUsingMode", __LINE__, QStringLiteral("UsingMode set to: %1").arg(UsingMode()));
    m_bUsingModeSave = false;
    DisableCtrlsAtWork(false, false);
    m_nLastUsingMode = NoUsingMode;
    OnShow();
    return 0;
}
