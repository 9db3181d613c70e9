// Selecting a trigger row's value cell and changing its compare value: the slider with "+" and
// "-", and the value dialogs for the values the slider cannot serve.
#include "pages/monitoring/triggering_dlg.h"

#include "device/automat.h"
#include "device/vut/automat_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/value_dialogs.h"
#include "ui/auto_repeat_button.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_item_data.h"

#include <cmath>
#include <memory>
#include <optional>

namespace {

// These are compared with a record's nType.
constexpr int kTextType = 11;
constexpr int kStageType = 8;
// These are references that the Vut automat turns into parameter numbers through GetParaNrRef.
constexpr int kRefUsingModeFuel0 = 32;
constexpr int kRefUsingModeFuel1 = 33;
// Vut devices from this status version on have using-mode parameters.
constexpr int kUsingModeStatusIndex = 21;
constexpr int kUsingModeStatusVersion = 656;
// This is the state SetCellState gives an edited value cell.
constexpr int kCellChanged = 1;

} // namespace

// The result is true only for a Vut automat that is also a Vut device object, whose status value
// has reached kUsingModeStatusVersion, and whose parameter number matches one of the two fuel
// references.
bool CTriggeringDlg::IsUsingModeParameter(const tTreeItemData &record) const
{
    const std::shared_ptr<CAutomat> automat = Automat();
    auto *vut = dynamic_cast<CAutomatVut *>(automat.get());
    if (!vut || !IsVutDeviceObject() || vut->Status().GetValue(kUsingModeStatusIndex) < kUsingModeStatusVersion)
        return false;
    return record.nParNr == vut->GetParaNrRef(kRefUsingModeFuel0)
           || record.nParNr == vut->GetParaNrRef(kRefUsingModeFuel1);
}

bool CTriggeringDlg::IsStepModeStage(const tTreeItemData &record)
{
    // The record must have type kStageType, the page must be a Vut device object, and CEditStLoad
    // must report step mode for its number.
    return record.nType == kStageType && IsVutDeviceObject() && CEditStLoad::IsStepMode(record.nParNr);
}

void CTriggeringDlg::SelectValueCell(int move)
{
    // The lowest selected row is taken. move 1 steps one row up and 2 one row down, each stopping
    // at the list's ends, and any other move keeps the row; row 0 with move 1 stays 0.
    int row = -1;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        row = row < 0 ? index.row() : std::min(row, index.row());
    if (row >= 0 && move == 1 && row > 0)
        --row;
    else if (row >= 0 && move == 2 && row < m_pList->rowCount() - 1)
        ++row;

    // The slider state is reset before each case so that no range from the previous row remains.
    // m_nSliderType leaves -1 only in the plain slider case.
    m_dSliderMax = 0;
    m_dSliderMin = 0;
    m_dSliderStep = 0;
    m_nSliderType = -1;
    m_bUsingMode = false;
    // With no row, the cell is deselected, the limits are cleared, and the slider and both buttons
    // are disabled.
    if (row < 0) {
        SelectCell(-1, -1);
        m_pMaxText->clear();
        m_pMinText->clear();
        m_pSlider->SetRange(0, 0, 0, -1);
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
            control->setEnabled(false);
        return;
    }
    SelectCell(row, ColumnValue);
    const tTreeItemData *record = GetParamInfo(row, m_pList);
    // A row without tree data gets an empty range, but the slider group stays enabled.
    if (!record) {
        m_pSlider->SetRange(0, 0, 0, -1);
        EnableSliderGroup();
        return;
    }
    const auto type = static_cast<signed char>(record->nType);
    const auto decimals = static_cast<signed char>(record->nResolution);
    const auto showLimits = [&] {
        m_pMaxText->setText(ConvertToWide(FormatValue(record->nMax, type, decimals)));
        m_pMinText->setText(ConvertToWide(FormatValue(record->nMin, type, decimals)));
    };
    // The slider is disabled while + and - stay enabled, so pressing them opens a value dialog
    // through SliderPlusMinus.
    const auto dialogOnly = [&] {
        m_pSlider->setEnabled(false);
        m_pPlus->setEnabled(true);
        m_pMinus->setEnabled(true);
    };
    // Types 4 and 7 get a step-1 range positioned at the compare value, with their type passed to
    // SetRange. The slider itself stays disabled, and m_nSliderType keeps -1.
    if (record->nType == 4 || record->nType == 7) {
        m_dSliderMax = record->nMax;
        m_dSliderMin = record->nMin;
        m_dSliderStep = 1.0;
        showLimits();
        m_pSlider->SetRange(m_dSliderStep, m_dSliderMin, m_dSliderMax, record->nType);
        m_pSlider->SetValue(CompareValue(row));
        dialogOnly();
        return;
    }
    const bool usingMode = IsUsingModeParameter(*record);
    // These cases show no limits or range. m_bUsingMode is set only for using mode that is not a
    // step-mode stage, which makes SliderPlusMinus pick the using-mode dialog.
    if (IsStepModeStage(*record) || usingMode || record->nType == kTextType) {
        m_bUsingMode = usingMode && !IsStepModeStage(*record);
        m_pMaxText->clear();
        m_pMinText->clear();
        m_pSlider->SetRange(0, 0, 0, -1);
        dialogOnly();
        return;
    }
    // Every other type gets a slider from nMin to nMax in steps of 1, placed at the compare value,
    // and the whole group is enabled.
    m_dSliderMax = record->nMax;
    m_dSliderMin = record->nMin;
    m_dSliderStep = 1.0;
    m_nSliderType = record->nType;
    showLimits();
    m_pSlider->SetRange(m_dSliderStep, m_dSliderMin, m_dSliderMax, m_nSliderType);
    m_pSlider->SetValue(CompareValue(row));
    EnableSliderGroup();
}

void CTriggeringDlg::EnableSliderGroup()
{
    m_pSlider->setEnabled(true);
    EnableSliderButtons();
}

void CTriggeringDlg::EnableSliderButtons()
{
    // The slider's positions count down from its largest value.
    m_pPlus->setEnabled(!m_pSlider->IsAtRangeMin());
    m_pMinus->setEnabled(!m_pSlider->IsAtRangeMax());
}

void CTriggeringDlg::MarkValueChanged(int row)
{
    SetCellState(row, ColumnValue, kCellChanged);
}

void CTriggeringDlg::ApplySliderValue()
{
    // Without a selected cell the whole group is disabled and nothing changes.
    if (!HasSelectedCell()) {
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
            control->setEnabled(false);
        return;
    }
    const int row = SelectedRow();
    // The slider value is truncated toward zero before it is stored, so 12.9 gives 12 and -12.9
    // gives -12. The text is then formatted from the stored integer. A row without tree data shows
    // the slider value with two decimals and keeps its compare value.
    const double value = m_pSlider->GetValue();
    if (tTreeItemData *record = GetParamInfo(row, m_pList)) {
        SetCompareValue(row, static_cast<int>(std::trunc(value)));
        m_pList->SetItemText(row, ColumnValue, ValueText(*record, CompareValue(row)));
    } else {
        m_pList->SetItemText(row, ColumnValue, QString::asprintf("%.2f", value));
    }
    // The cell is always marked changed. Re-enabling the group also refreshes + and - for the new
    // position.
    MarkValueChanged(row);
    EnableSliderGroup();
}

void CTriggeringDlg::OnBnClickedPlus()
{
    // A non-zero result means a dialog handled the press or no row is selected; only 0 lets the
    // slider step and apply.
    if (SliderPlusMinus(1) != 0)
        return;
    m_pSlider->StepUp();
    ApplySliderValue();
}

void CTriggeringDlg::OnBnClickedMinus()
{
    if (SliderPlusMinus(-1) != 0)
        return;
    m_pSlider->StepDown();
    ApplySliderValue();
}

int CTriggeringDlg::SliderPlusMinus(int direction)
{
    // This returns -1 with no row, 1 after a dialog, and 0 when the caller should step the slider.
    const int row = SelectedRow();
    if (row < 0)
        return -1;
    tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!record)
        return 0;
    // Text values always go to the text dialog, whichever button was pressed.
    if (record->nType == kTextType)
        return EditText(*record);
    if (record->nType == 4) {
        // One press moves two steps.
        MarkValueChanged(row);
        if (direction > 0)
            m_pSlider->StepUp();
        else
            m_pSlider->StepDown();
        return 0;
    }
    // Type 7 values are typed in the long dialog, step-mode stages use the stage dialog and
    // using-mode parameters the using-mode dialog; every other type falls through to 0.
    if (record->nType == 7)
        return EditLong(row, *record);
    if (IsStepModeStage(*record))
        return EditChoice(row, *record, false);
    if (m_bUsingMode)
        return EditChoice(row, *record, true);
    return 0;
}

int CTriggeringDlg::EditText(tTreeItemData &record)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    // The burner-id check gets -1 as the type when there is no automat. The raw value serves as
    // both starting texts, and its size as the length limit.
    const bool burnerId = value_dialogs::IsBurnerId(automat ? automat->m_Ident.cAutomatType : -1, record.nParNr);
    if (const std::optional<QByteArray> text = value_dialogs::EditText(
            this, record.sRawValue, record.sRawValue, static_cast<int>(record.sRawValue.size()), burnerId)) {
        // Both raw values are replaced because ValueText formats from sFirstRawValue, and
        // ApplySliderValue then rewrites the cell. The result is 1 even on cancel.
        record.sRawValue = *text;
        record.sFirstRawValue = *text;
        ApplySliderValue();
    }
    return 1;
}

int CTriggeringDlg::EditLong(int row, tTreeItemData &record)
{
    // The dialog opens with the compare value formatted with the record's type and resolution.
    const value_dialogs::tLongValue typed = value_dialogs::EditLong(
        this,
        ConvertToWide(FormatValue(CompareValue(row), static_cast<signed char>(record.nType),
                                  static_cast<signed char>(record.nResolution))),
        record);
    // Invalid input is logged and the value kept. Only Taken stores and marks the value, and any
    // other kind changes nothing.
    if (typed.kind == value_dialogs::tLongValue::NotANumber || typed.kind == value_dialogs::tLongValue::OutOfRange) {
        Log(true, 0, 1, "SliderPlusMinus", __LINE__, QStringLiteral("Improper input value."));
    } else if (typed.kind == value_dialogs::tLongValue::Taken) {
        SetCompareValue(row, typed.value);
        m_pList->SetItemText(row, ColumnValue, ValueText(record, typed.value));
        MarkValueChanged(row);
    }
    // Afterwards the group is left as dialogOnly leaves it in SelectValueCell.
    m_pSlider->setEnabled(false);
    m_pPlus->setEnabled(true);
    m_pMinus->setEnabled(true);
    return 1;
}

int CTriggeringDlg::EditChoice(int row, tTreeItemData &record, bool usingMode)
{
    const QString parameter = GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, false, true, true, true);
    const int compare = CompareValue(row);
    // The using-mode dialog gets the compare value twice, while the stage-load dialog gets the
    // cell's current text and the compare value.
    const std::optional<value_dialogs::tChoice> choice
        = usingMode ? value_dialogs::EditUsingMode(this, record.nParNr, compare, compare, parameter)
                    : value_dialogs::EditStageLoad(this, record.nParNr, m_pList->GetItemText(row, ColumnValue), compare,
                                                   parameter);
    // A choice stores its value and shows the dialog's text unchanged. The result is 1 whether or
    // not anything was chosen.
    if (choice) {
        SetCompareValue(row, choice->value);
        m_pList->SetItemText(row, ColumnValue, choice->text);
        MarkValueChanged(row);
    }
    return 1;
}
