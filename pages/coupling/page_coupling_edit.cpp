// Editing a coupling point with the slider, saving it with read-back, discarding it, and the
// device's calculation of points.
#include "pages/coupling/page_coupling.h"

#include "device/automat.h"
#include "device/param_data.h"
#include "device/vut/automat_status.h"
#include "foundation/message_box_style.h"
#include "foundation/translation.h"
#include "foundation/window_messages.h"
#include "pages/coupling/coupling_texts.h"
#include "pages/params/change_par_info_dlg.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/edi.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"

#include <QCheckBox>
#include <QComboBox>

#include <cmath>

using namespace coupling_text;
using namespace coupling;
using S = CAutomatStatus;

namespace {

// States 1 to 3 mark a cell whose value the unit has not yet confirmed, and FindChangedRow looks
// only at these. Written and Failed rows therefore no longer count as pending.
enum CellState : int { Changed = 1, ChangedBefore = 2, Saving = 3, Written = 4, Failed = 5 };

} // namespace

// Scans rows from the top and columns from 1, because column 0 holds the point name. It returns
// the first row with a cell whose base state lies in Changed..Saving, or -1 if there is none.
// OnSliderMoved refuses edits to a second row while one is pending, so the first hit is the
// pending row.
int CPageCoupling::FindChangedRow()
{
    for (int row = 0; row < m_pList->rowCount(); ++row)
        for (int column = 1; column < m_pList->columnCount(); ++column) {
            const int state = GetBaseState(GetCellState(row, column));
            if (state >= Changed && state <= Saving)
                return row;
        }
    return -1;
}

// With save set, it copies the edited row's channel texts into m_asStored as the baseline for a
// later discard. Without it, it writes that baseline back into the pending row.
void CPageCoupling::RestoreRowValues(bool save)
{
    const int row = save ? m_nEditRow : FindChangedRow();
    Log(false, 0, 4, "RestoreRowValues", __LINE__, QStringLiteral("RestoreRowValues(save=%1): row %2").arg(save).arg(row));
    // With save unset and nothing pending, row is -1 and nothing is restored.
    if (row < 0 || row >= m_pList->rowCount())
        return;
    for (int channel = 0; channel < 3; ++channel) {
        const int column = ColumnOfChannel(channel);
        // An inactive channel has no column, so its slot in m_asStored keeps its old text.
        if (column < 0)
            continue;
        if (save)
            m_asStored[static_cast<std::size_t>(channel)] = m_pList->GetItemText(row, column);
        else
            m_pList->SetItemText(row, column, m_asStored[static_cast<std::size_t>(channel)]);
    }
    // The texts are changed through the model, so the view is repainted explicitly.
    m_pList->viewport()->update();
}

// Only a result of 1 means a request went out and the unit will post reply itself. For 0, -1 and
// -2 the reply is posted here so the caller's sequence still continues.
void CPageCoupling::SaveToRam(platform::MessageId reply)
{
    // The caller's road goes on also when nothing could be written.
    if (SaveToRamRow(reply) != 1)
        platform::postMessage(handle(), reply, 0, 0);
}

// Returns 0 when no row is pending, -2 when the row is not fully filled, -1 when there is no
// automat or the unit refuses the request, and 1 when the write was issued.
int CPageCoupling::SaveToRamRow(platform::MessageId reply)
{
    const int row = FindChangedRow();
    if (row < 0)
        return 0;
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return -1;
    // Converts a cell to tenths, so "45.3" gives 453. A channel without a column is sent as
    // 0xFFFF.
    const auto word = [&](int channel) -> std::uint16_t {
        const int column = ColumnOfChannel(channel);
        if (column < 0)
            return 0xFFFF;
        return static_cast<std::uint16_t>(std::lround(CellNumber(row, column) * 10));
    };
    // Every channel cell in the row must parse as a number, otherwise nothing is sent.
    if (!IsPointSet(row)) {
        Log(true, 0, 0, "SaveToRam", __LINE__, TranslateText(TextEmptyPoint));
        return -2;
    }
    const std::uint16_t fuel = word(S::ChannelFuel);
    const std::uint16_t air = word(S::ChannelAir);
    const std::uint16_t vsd = word(S::ChannelVSD);
    // The row and each value are sent together with their bitwise complement, for example 453 with
    // 0xFE3A. This call passes true and logs RAM, while SaveChangedPoint passes false and logs
    // ERPROM.
    if (automat->SetCouplPoint(handle(), reply, row, ~row, fuel, static_cast<std::uint16_t>(~fuel), air,
                               static_cast<std::uint16_t>(~air), vsd, static_cast<std::uint16_t>(~vsd), true, m_nCurveFuel)
        == 0) {
        Log(false, 0, 2, "SaveToRam", __LINE__, QStringLiteral("saving coupling point in RAM ..."));
        // Set only when the request was accepted.
        m_bLoadCommanded = true;
        ShowBusy(TranslateText(TextSavingRam));
        return 1;
    }
    Log(true, 0, 0, "SaveToRam", __LINE__, TranslateText(TextCannotUpdatePoint));
    return -1;
}

// A value set from code takes the same path as a user move, so the cell, the state and the chart
// follow it.
void CPageCoupling::SetSliderValue(double value)
{
    m_pSlider->SetValue(value);
    OnSliderMoved();
}

void CPageCoupling::OnSliderMoved()
{
    // In load-limit mode the slider edits the min or max load field instead of a list cell.
    if (m_bLoadLimitMode) {
        QString text = FormatValue(static_cast<int>(std::lround(m_pSlider->GetValue())), 8, 1);
        // An empty formatted value is shown as "0".
        if (text.isEmpty())
            text = QStringLiteral("0");
        (m_bLimitMax ? m_pLoadMax : m_pLoadMin)->setText(text);
        EnableSliderControls(true);
        EnableSaveControls(true);
        return;
    }
    const int changed = FindChangedRow();
    // Nothing is written when no cell is selected, when the name column is selected, or when
    // another row already has a pending change. Only one row may be edited at a time.
    if (m_nEditRow < 0 || m_nEditColumn <= 0 || (changed >= 0 && changed != m_nEditRow)) {
        EnableSliderControls(false);
        EnableSaveControls(false);
        return;
    }
    m_pList->SetItemText(m_nEditRow, m_nEditColumn, FormatChannelValue(m_nEditColumn, m_pSlider->GetValue()));
    // Marks the cell pending. Calculation stays off until the change is saved or discarded, and
    // SetCurveNewVal redraws the chart from the new text.
    SetCellState(m_nEditRow, m_nEditColumn, Changed * 10);
    EnableSliderControls(true);
    EnableSaveControls(true);
    EnableCalcControls(false);
    EnableBurnerOnControls(true);
    SetCurveNewVal();
}

// Recomputes which controls are enabled. Everything is switched off first and then switched back
// on where the current state allows it.
void CPageCoupling::SetMaskOnClick(bool enable)
{
    if (m_bLoadLimitMode)
        return;
    EnableSliderControls(false);
    EnableSaveControls(false);
    SetDriveOnClick();
    // Calculation is offered only while no drive is running, the curve is not staged, and no point
    // is being read.
    if (m_nDriving == 0 && !m_bStages && m_nStatusCurveSetting != StateReadingPoint)
        EnableCalcControls(true);
    else
        EnableCalcControls(false);
    const int changed = FindChangedRow();
    const std::shared_ptr<CAutomat> automat = Automat();
    // The slider is offered only for a selected row that is either unchanged or is the pending row
    // itself. The device must not report that row as read-only, and the page must be online.
    const bool editable = m_nEditRow >= 0 && (changed < 0 || changed == m_nEditRow)
        && !(automat && automat->GetCouplReadOnly(m_nEditRow)) && IsOnline();
    if (enable && editable)
        EnableSliderControls(true);
    // Saving is offered only when the selected row is the pending one.
    if (changed >= 0 && changed == m_nEditRow)
        EnableSaveControls(true);
}

void CPageCoupling::OnBnClickedBtnMSave()
{
    // The save button has three roles: save the using mode, store the load limits, or save the
    // pending point.
    if (m_nStatusCurveSetting == StatePresetNoMode) {
        SaveUsingMode();
        return;
    }
    if (m_bLoadLimitMode) {
        UpdateMinMax(true);
        return;
    }
    SaveChangedPoint(false);
}

// Sends the pending row to the unit after the user confirms it. drivenInParts set skips both the
// dialog and the burner check.
void CPageCoupling::SaveChangedPoint(bool drivenInParts)
{
    const char *method = "OnBnClickedBtnMSave";
    m_Trace.Clear();
    const int row = FindChangedRow();
    const std::shared_ptr<CAutomat> automat = Automat();
    if (row < 0 || !automat)
        return;
    CChangeParInfoDlg dialog(this);
    m_abSaveChanged = {};
    std::array<std::uint16_t, 3> values{};
    for (int channel = 0; channel < 3; ++channel) {
        std::uint16_t inverse = 0;
        // The array starts with the device's current values, so channels the user did not change
        // are resent as they stand. The complement output is not used here.
        values[static_cast<std::size_t>(channel)] = channel == S::ChannelAir ? automat->GetCouplPointAir(row, inverse)
            : channel == S::ChannelFuel                                       ? automat->GetCouplPointFuel(row, inverse)
                                                                              : automat->GetCouplPointVSD(row, inverse);
        const int column = ColumnOfChannel(channel);
        if (column < 0)
            continue;
        const int state = GetBaseState(GetCellState(row, column));
        bool ok = false;
        const double number = CellNumber(row, column, &ok);
        // A cell that does not parse, or is not pending, keeps the device value.
        if (!ok || state < Changed || state > Saving)
            continue;
        const std::uint16_t now = values[static_cast<std::size_t>(channel)];
        dialog.m_aRows.push_back({m_pList->horizontalHeaderItem(column) ? m_pList->horizontalHeaderItem(column)->text()
                                                                         : QString(),
                                  now <= 1000 ? FormatChannelValue(column, now / 10.0) : QStringLiteral("---"),
                                  m_pList->GetItemText(row, column)});
        // The new value is converted to tenths, so 45.3 gives 453. The cell is marked Saving, and
        // the flag tells OnPointRead which channels to verify.
        values[static_cast<std::size_t>(channel)] = static_cast<std::uint16_t>(std::lround(number * 10));
        m_abSaveChanged[static_cast<std::size_t>(channel)] = true;
        SetCellState(row, column, Saving);
    }
    m_nSaveRows = static_cast<int>(dialog.m_aRows.size());
    dialog.SetVisibleRows(m_nSaveRows);
    // The fuel the user confirms the values for: a fuel change meanwhile drops the change.
    const std::uint16_t fuel = m_nCurveFuel;
    // The save is abandoned when nothing is pending, the dialog is not confirmed, or the pending
    // row or the fuel changed while the dialog was open. The cell texts stay, but Saving falls
    // back to ChangedBefore.
    if (!drivenInParts && (m_nSaveRows == 0 || dialog.DoModal() != IDOK || FindChangedRow() != row || m_nCurveFuel != fuel
                           || CurrentFuel() != fuel)) {
        for (int column = 1; column < m_pList->columnCount(); ++column)
            if (GetBaseState(GetCellState(row, column)) == Saving)
                SetCellState(row, column, ChangedBefore);
        m_nSaveRows = 0;
        return;
    }
    EnableSaveControls(false);
    EnableSliderControls(false);
    m_pVsdActivation->setEnabled(false);
    m_pStandardize->setEnabled(false);
    DisableCtrlsAtWork(true, false);
    // When the burner runs at this very point, the change is first driven in steps through
    // WM_DRIVINGINPARTS. That message's second argument is 1 here and 2 in the discard path. The
    // step counter starts at 0 together with its complement.
    if (!drivenInParts && m_bBurnerOn && BurnerPoint() == row && !m_bStages) {
        // The burner stands at this point: the new values go out in small parts first.
        m_nDIPStep = 0;
        m_nDIPStepInv = ~0;
        m_bPartsFromDrive = false;
        platform::postMessage(handle(), WM_DRIVINGINPARTS, static_cast<platform::WParam>(row), 1);
        return;
    }
    // Points past the device's last coupling point are not written.
    if (row > automat->GetLastCouplingPoint()) {
        Log(false, 0, 0, method, __LINE__, QStringLiteral("Error: Illegal point to set!"));
        DisableCtrlsAtWork(false, false);
        return;
    }
    const std::uint16_t fuelValue = values[S::ChannelFuel];
    const std::uint16_t air = values[S::ChannelAir];
    const std::uint16_t vsd = values[S::ChannelVSD];
    Log(false, 0, 3, method, __LINE__,
        QStringLiteral("SetCouplPoint(): nEditItem=%1, nFuel=%2, nAir=%3, nVSD=%4").arg(row).arg(fuelValue).arg(air).arg(vsd));
    // The fuel sent is the one the user confirmed for. The unit answers with WM_POINTSET, which
    // OnPointSet handles.
    if (automat->SetCouplPoint(handle(), WM_POINTSET, row, ~row, fuelValue, static_cast<std::uint16_t>(~fuelValue), air,
                               static_cast<std::uint16_t>(~air), vsd, static_cast<std::uint16_t>(~vsd), false, fuel)
        == 0) {
        Log(false, 0, 2, method, __LINE__, QStringLiteral("saving coupling point in ERPROM ..."));
        ShowBusy(TranslateText(TextSavingPermanent));
        m_Trace.Clear();
        // m_Trace records the save sequence: 'A' here, 'B' in OnPointSet and 'C' in OnPointRead.
        // VerifyTrace later checks it against "ABC".
        m_Trace.AppendByte('A');
        m_nEditRow = row;
        return;
    }
    // When the request is refused, the controls are released and the row's Saving cells go back to
    // ChangedBefore.
    DisableCtrlsAtWork(false, false);
    Log(true, 0, 0, method, __LINE__, TranslateText(TextCannotUpdatePoint));
    for (int column = 1; column < m_pList->columnCount(); ++column)
        if (GetBaseState(GetCellState(row, column)) == Saving)
            SetCellState(row, column, ChangedBefore);
}

platform::LResult CPageCoupling::OnPointSet(platform::Message &message)
{
    const char *method = "OnPointSet";
    const int row = FindChangedRow();
    const std::shared_ptr<CAutomat> automat = Automat();
    // A CParamData payload means the unit accepted the point. The read-back below runs in either
    // case.
    const bool taken = message.payload.get<const CParamData>() != nullptr;
    if (!taken) {
        // The unit did not confirm the point: what it holds is read back and shown.
        Log(true, 0, 0, method, __LINE__, TranslateText(TextWriteFailed));
    }
    if (row < 0 || !automat) {
        Log(false, 0, 0, method, __LINE__, QStringLiteral("Error: Illegal point to set!"));
        DisableCtrlsAtWork(false, false);
        return 0;
    }
    // RestoreRowValues(true) reads m_nEditRow, so the pending row is put there briefly. The
    // accepted texts then become the new discard baseline, and the user's selection is restored
    // afterwards.
    const int edit = m_nEditRow;
    m_nEditRow = row;
    if (taken)
        RestoreRowValues(true);
    m_nEditRow = edit;
    SetCurveNewVal();
    ShowBusy(TranslateText(TextPointSaved));
    // Requests the stored point back, and the answer arrives as WM_POINTREAD in OnPointRead. A
    // negative result ends the save with the controls released.
    if (automat->GetCouplPoint(handle(), WM_POINTREAD, row, ~row, true, true) < 0) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextReadPointFailed));
        DisableCtrlsAtWork(false, false);
        return 0;
    }
    m_Trace.AppendByte('B');
    // Depending on the curve status, either the point's name cell is marked or, with the burner
    // on, the set points are marked as not driven.
    if (CurveStatus() == 2)
        SetCellState(row, 0, ChangedBefore);
    else if (CurveStatus() == 1 && m_bBurnerOn)
        MarkSetPointsUndriven();
    PaintRow(m_nDrivenRow, -1);
    return 0;
}

// Formats the device value the same way the list was filled and compares it with the cell text.
// Values above 1000 are expected to show as an empty cell.
bool CPageCoupling::CheckItemValue(int row, int column, int value)
{
    const QString expected = value <= 1000 ? FormatChannelValue(column, value / 10.0) : QString();
    if (expected == m_pList->GetItemText(row, column))
        return true;
    Log(true, 0, 0, "CheckItemValue", __LINE__, TranslateText(TextWriteFailed));
    return false;
}

platform::LResult CPageCoupling::OnPointRead(platform::WParam)
{
    const char *method = "OnPointRead";
    // The row is looked up before its cells are marked Written or Failed, because after that
    // FindChangedRow no longer finds it.
    const int row = FindChangedRow();
    Log(false, 0, 3, method, __LINE__,
        QStringLiteral("Enter OnPointRead(): m_nStatusCurveSetting=%1, Point:%2").arg(m_nStatusCurveSetting).arg(row));
    const std::shared_ptr<CAutomat> automat = Automat();
    std::int32_t fuel = 0, air = 0, vsd = 0;
    if (!automat || row < 0 || automat->ReadCouplPoint(static_cast<short>(row), fuel, air, vsd) < 0) {
        Log(true, 0, 1, method, __LINE__, TranslateText(TextCannotReadPoint));
        DisableCtrlsAtWork(false, false);
        return 0;
    }
    m_Trace.AppendByte('C');
    bool differs = false;
    const std::array<std::int32_t, 3> read = {fuel, air, vsd};
    // Only channels saved in SaveChangedPoint are compared. Each one becomes Written or Failed,
    // which ends its pending state.
    for (int channel = 0; channel < 3; ++channel) {
        const int column = ColumnOfChannel(channel);
        if (column < 0 || !m_abSaveChanged[static_cast<std::size_t>(channel)])
            continue;
        const bool same = CheckItemValue(row, column, read[static_cast<std::size_t>(channel)]);
        SetCellState(row, column, same ? Written : Failed);
        differs = differs || !same;
    }
    // Cleared so that a later read-back does not verify these channels again.
    m_abSaveChanged = {};
    // On a mismatch the whole list is reloaded from the device's cache, so the user sees what the
    // unit holds.
    if (differs) {
        Log(false, 0, 1, method, __LINE__, TranslateText(TextReadCommonFailed));
        // The list shows what the unit holds.
        InsertCouplingItem();
        FinishPointRead();
        return 0;
    }
    Log(false, 0, 3, method, __LINE__, QStringLiteral("m_nStatusCurveSetting=%1").arg(m_nStatusCurveSetting));
    HideBusy();
    SetCurveNewVal();
    const int last = m_nPointCount - 1;
    // Starts a calculation upwards from point 1. On success it sets m_bReload and leaves the
    // controls busy for the reply.
    const auto startCalcOfPoint1 = [&]() {
        if (StartCalcOf(1, true, false)) {
            m_bReload = true;
            Log(IsShown(), 0, 2, method, __LINE__, TranslateText(TextCalcStarted));
            return true;
        }
        Log(true, 0, 1, method, __LINE__, TranslateText(TextCalcNotStarted));
        return false;
    };
    switch (m_nStatusCurveSetting) {
    case StatePreset:
        // A staged curve needs point 0, and an unstaged one needs both point 0 and the last point.
        // Only then is curve status 1 requested, and the matching status value is written locally
        // together with its complement.
        if ((m_bStages && IsPointSet(0)) || (!m_bStages && IsPointSet(0) && IsPointSet(last))) {
            Log(false, 0, 3, method, __LINE__, QStringLiteral("ChangeCurveStatus to KS_ERSTEINSTELLUNG(1)"));
            if (ChangeCurveStatus(WM_STATCHANGED, 1)) {
                ShowBusy(TranslateText(TextResetToFirstSetup));
                if (CAutomatStatus *status = Status())
                    status->SetValue(12, 1, static_cast<std::uint16_t>(~1));
                ConvertCurvStatus(FromDevice);
                m_Trace.AppendByte('D');
            } else {
                Log(true, 0, 0, method, __LINE__, TranslateText(TextStatusUpdateFailed));
                FinishPointRead();
            }
            return 0;
        }
        // While points are still missing, the save sequence is checked and the page is finished
        // normally.
        VerifyTrace("ABC", false);
        break;
    case StateReadingPoint:
    case StateRunning:
    case StateAbove60:
        if (m_bStages) {
            // Which points complete a staged curve depends on the curve type of the current fuel:
            // type 2 needs points 0, 1, 2 and 4, and type 3 also needs 5 and 7.
            const int kind = StatusValue(CurrentFuel() == 1 ? S::CurveTypeFuel1 : S::CurveTypeFuel0);
            const bool complete = (kind == 2 && IsPointSet(0) && IsPointSet(1) && IsPointSet(2) && IsPointSet(4))
                || (kind == 3 && IsPointSet(0) && IsPointSet(1) && IsPointSet(2) && IsPointSet(4) && IsPointSet(5)
                    && IsPointSet(7));
            if (complete) {
                if (ChangeCurveStatus(WM_STATCHANGED, 2)) {
                    ShowBusy(TranslateText(TextResetToFirstSetup));
                    m_Trace.AppendByte('D');
                    return 0;
                }
                break;
            }
            // An incomplete staged curve only triggers a WM_STATCHANGED with empty arguments.
            platform::postMessage(handle(), WM_STATCHANGED, 0, 0);
            return 0;
        }
        // While point 2 is missing, its values come from a calculation started at point 1. Once it
        // is set, a fully filled list (row -1 checks all rows) moves on to AdjustStatus.
        if (!IsPointSet(2)) {
            if (startCalcOfPoint1())
                return 0;
        } else {
            DisableCtrlsAtWork(false, false);
            EnableCalcControls(true);
            if (IsPointSet(-1)) {
                AdjustStatus();
                return 0;
            }
        }
        break;
    case StateBeforeStop:
    case StateAtStop36:
        if (!m_bStages)
            EnableCalcControls(true);
        if (IsPointSet(-1)) {
            AdjustStatus();
            return 0;
        }
        if (m_bStages)
            SetNextPoint();
        // Points other than the first, and for unstaged curves also other than the last, switch
        // the controls to reading a point.
        if (row != 0 && (m_bStages || row != last))
            SetControlsStatus(StateReadingPoint);
        VerifyTrace("ABC", false);
        // With points 0, 1 and the last set but point 2 missing, an unstaged curve starts the
        // calculation of the points in between.
        if (!m_bStages && IsPointSet(0) && IsPointSet(1) && !IsPointSet(2) && IsPointSet(last)) {
            SetControlsStatus(StateRunning);
            if (startCalcOfPoint1())
                return 0;
        }
        break;
    case StateStagesReached:
        if (m_bStages && !IsPointSet(-1))
            SetNextPoint();
        break;
    case StateAllDriven:
    case StateAutomatic:
        // This branch returns without FinishPointRead. The controls are released here only if the
        // status change was issued.
        m_bSavePendingAuto = true;
        if (ChangeCurveStatus(WM_STATCHANGED, 2)) {
            ShowBusy(TranslateText(TextResetToFirstSetup));
            SetControlsStatus(StateAtStop36);
            DisableCtrlsAtWork(false, false);
            EnableCalcControls(true);
        }
        return 0;
    // These states return without releasing the controls.
    case StateWait44:
    default:
        return 0;
    }
    FinishPointRead();
    return 0;
}

// Common end of a read-back: it releases the controls, resets the control status, turns the
// automatic state back to StateAtStop36, and re-enables the slider for the selection.
void CPageCoupling::FinishPointRead()
{
    DisableCtrlsAtWork(false, false);
    SetControlsStatus(-1);
    if (m_nStatusCurveSetting == StateAutomatic)
        ConvertCurvStatus(StateAtStop36);
    SetMaskOnClick(true);
}

void CPageCoupling::OnBnClickedBtnMReset()
{
    EnableSaveControls(false);
    m_pDrive->setEnabled(false);
    // While the fuel choice is open, discarding only clears the chosen fuel.
    if (m_pFuelLeg->isEnabled()) {
        m_pFuelLeg->setCurrentIndex(-1);
        return;
    }
    if (m_bLoadLimitMode) {
        SynchronizeMinMaxLoad();
        m_pList->setEnabled(true);
        EnableLoadLimitControls(false);
        m_bLoading = false;
        // When every point has been reached, the status-change handler is called directly with an
        // empty record, as if the unit had answered.
        if (m_Path.EveryReached(m_nPointCount)) {
            platform::Message statusSet;
            statusSet.id = WM_STATCHANGED5;
            auto record = std::make_unique<CParamData>();
            statusSet.payload = platform::Payload::owned(std::move(record));
            OnStatChanged5(statusSet);
        }
        return;
    }
    if (m_pList->isVisible()) {
        const int row = FindChangedRow();
        RestoreRowValues(false);
        // The flag is used once: a discard that follows a drive in parts does not start another
        // one.
        const bool drivenBack = m_bCancelAfterParts;
        m_bCancelAfterParts = false;
        // With the burner at the pending point, the restored values are first driven in steps,
        // just as when saving.
        if (!drivenBack && row >= 0 && m_bBurnerOn && BurnerPoint() == row && !m_bStages) {
            m_nDIPStep = 0;
            m_nDIPStepInv = ~0;
            m_bPartsFromDrive = false;
            platform::postMessage(handle(), WM_DRIVINGINPARTS, static_cast<platform::WParam>(row), 2);
            return;
        }
        // The restored texts are still pending, so SaveToRamRow writes them back to the unit's RAM
        // and OnCancelDone handles the WM_CANCEL reply. If nothing was sent, the states are reset
        // here instead.
        if (SaveToRamRow(WM_CANCEL) != 1)
            ResetCellStates();
        SetCurveNewVal();
        EnableBurnerOnControls(true);
        return;
    }
    EnableBurnerOnControls(true);
    EnableSliderControls(false);
    EnableLoadLimitControls(false);
}

// Removes the state of every channel cell in the first pending row, so the row no longer counts as
// changed.
void CPageCoupling::ForgetChangedRow()
{
    const int row = FindChangedRow();
    if (row >= 0)
        for (int column = 1; column < m_pList->columnCount(); ++column)
            RemoveCellState(row, column);
}

platform::LResult CPageCoupling::OnCancelDone()
{
    SetCurveNewVal();
    ForgetChangedRow();
    HideBusy();
    EnableBurnerOnControls(true);
    SelectCell(-1, -1);
    // Passing false keeps the slider disabled after the selection has been cleared.
    SetMaskOnClick(false);
    return 0;
}

// Copies only cells that hold a number in from and are empty in to. Filled target cells are kept.
// Copied cells become ChangedBefore, so they do not count as pending.
void CPageCoupling::CopyRowP0ToP1(int from, int to)
{
    if (from < 0 || to < 0 || from >= m_pList->rowCount() || to >= m_pList->rowCount())
        return;
    bool copied = false;
    for (int column = 1; column < m_pList->columnCount(); ++column) {
        bool hasTarget = false;
        bool hasSource = false;
        CellNumber(to, column, &hasTarget);
        CellNumber(from, column, &hasSource);
        if (hasTarget || !hasSource)
            continue;
        m_pList->SetItemText(to, column, m_pList->GetItemText(from, column));
        SetCellState(to, column, ChangedBefore);
        copied = true;
    }
    if (copied) {
        SelectCell(-1, -1);
        SetMaskOnClick(false);
    }
}

void CPageCoupling::StartCalc(bool plus)
{
    const char *method = "StartCalc";
    const int row = m_nEditRow;
    if (row < 0)
        return;
    // Nothing starts unless the user answers yes.
    if (Ask(method, __LINE__, TranslateText(TextRecalculateAll)) != IDYES)
        return;
    EnableCalcControls(false);
    if (!StartCalcOf(row, plus, IsPointSet(-1))) {
        Log(true, 0, 0, method, __LINE__, TranslateText(TextCalcNotStarted));
        return;
    }
    m_bReload = true;
    Log(true, 0, 2, method, __LINE__, TranslateText(TextCalcStarted));
    EnableSliderControls(false);
    // Points covered by the calculation are marked as not reached. For example, row 4 with 12
    // points covers 4..9 upwards, or 1..4 downwards.
    if (CurveStatus() > 1) {
        const int first = plus ? row : 1;
        const int last = plus ? std::min(9, m_nPointCount - 1) : row;
        for (int point = first; point <= last; ++point) {
            m_Path.SetReached(point, false);
            SetCellState(point, 0, ChangedBefore);
        }
    }
    m_Trace.Clear();
}

bool CPageCoupling::StartCalcOf(int row, bool plus, bool allSet)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    if (!automat)
        return false;
    // The unit checks that it still runs the fuel the page calculated for.
    const std::uint16_t fuel = m_nCurveFuel;
    Log(false, 0, 3, "StartCalc", __LINE__, QStringLiteral("Calculate(point=%1, plus=%2, all set=%3)").arg(row).arg(plus).arg(allSet));
    // Set before the request so that it is already true when the reply arrives. It is cleared
    // again if the unit refuses.
    m_bCalcPending = true;
    // The row and fuel travel with their complements, and plus and its negation pick the
    // direction. The unit answers with WM_STATCHANGED.
    if (automat->Calculate(handle(), WM_STATCHANGED, row, ~row, plus, !plus, fuel, static_cast<std::uint16_t>(~fuel)) == 0)
        return true;
    m_bCalcPending = false;
    return false;
}
