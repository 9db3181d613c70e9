// Selecting a row of the change-parameter page and changing its requested value: the slider
// with "+" and "-", the value dialogs for the values the slider cannot serve, and "&Reset".
#include "pages/params/page_change_parameter.h"

#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/param_page_frame.h"
#include "pages/params/value_dialogs.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_item_data.h"

#include <cmath>
#include <optional>

namespace {

// Selecting a row sets up how its requested value can change. SelectRow clears all per-row state,
// then uses KindOf to decide whether the slider gets the parameter's range or whether a dialog
// must serve it. It also derives the Delete and Reset permissions. "+" and "-" first ask
// SliderPlusMinus, which opens the fitting dialog for text, long, stage-load or using-mode values
// and returns 1. Only on 0 does the slider step, after which UpdateCellFromSlider writes the
// truncated slider value into the cell as Changed. Dialog results pass through TakeDialogValue,
// and a reset value is stored as ChangedBefore.
constexpr int kTextType = 11;
constexpr int kStageType = 8;
constexpr int kBurnerIdLength = 8;
constexpr int kRefUsingModeFuel0 = 32;
constexpr int kRefUsingModeFuel1 = 33;

} // namespace

// The order of the tests decides ties: types 4 and 7 are Long before any stage or using-mode test.
// The stage type counts as LoadStage only on a Vut device in step mode. The using-mode test reads
// automat only when vut is true, which needs a non-null automat.
CPageChangeParameter::EditKind CPageChangeParameter::KindOf(const tTreeItemData &record)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    const bool vut = automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut);
    if (record.nType == 4 || record.nType == 7)
        return EditKind::Long;
    if (record.nType == kStageType && vut && CEditStLoad::IsStepMode(record.nParNr))
        return EditKind::LoadStage;
    if (record.nType == kTextType)
        return EditKind::Text;
    if (vut
        && (record.nParNr == automat->GetParaNrRef(kRefUsingModeFuel0)
            || record.nParNr == automat->GetParaNrRef(kRefUsingModeFuel1)))
        return EditKind::UsingMode;
    return EditKind::Numeric;
}

// Pushes whatever the slider members hold. After SelectRow has cleared them, this gives a step of
// 0, a range of 0..0 and type -1.
void CPageChangeParameter::ApplySliderRange()
{
    m_pSlider->SetRange(m_dSliderStep, m_dSliderMin, m_dSliderMax, m_nSliderType);
}

// With a frame and a record, the slider takes the requested value kept in the record's
// nFirstValue. Otherwise it parses the selected cell's text.
void CPageChangeParameter::SetSliderFromCell()
{
    const tTreeItemData *record = GetParamInfo(SelectedRow(), m_pList);
    if (Frame() && record)
        m_pSlider->SetValue(record->nFirstValue);
    else
        m_pSlider->SetValue(m_pList->GetItemText(SelectedRow(), SelectedColumn()).toDouble());
}

// Of several selected rows the lowest one is used. Moves 1 and 2 shift it by one but stay inside
// the list, so row 0 with move 1 stays row 0, and the last row with move 2 stays last.
void CPageChangeParameter::SelectRow(int move)
{
    if (!Frame())
        return;
    int row = -1;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        row = row < 0 ? index.row() : std::min(row, index.row());
    if (row >= 0 && move == 1 && row > 0)
        --row;
    else if (row >= 0 && move == 2 && row < m_pList->rowCount() - 1)
        ++row;

    // Every per-row flag is cleared first. A row without a record, or no row at all, therefore
    // leaves nothing editable or resettable, while Delete stays allowed.
    m_dSliderStep = 0;
    m_nSliderType = -1;
    m_dSliderMax = 0;
    m_dSliderMin = 0;
    m_bEditable = false;
    m_bResettable = false;
    m_bDialogKind = false;
    m_bRemovable = true;
    m_bUsingMode = false;
    if (row < 0 || move == -1) {
        SelectCell(-1, -1);
        m_pMaxText->clear();
        m_pMinText->clear();
        ApplySliderRange();
    } else {
        SelectCell(row, ColumnRequested);
        if (const tTreeItemData *record = GetParamInfo(row, m_pList)) {
            const auto type = static_cast<signed char>(record->nType);
            const auto decimals = static_cast<signed char>(record->nResolution);
            const QString maxText = ConvertToWide(FormatValue(record->nMax, type, decimals));
            const QString minText = ConvertToWide(FormatValue(record->nMin, type, decimals));
            // Only Numeric gives the slider a range, with a step of 1. Every other kind leaves the
            // slider empty and sets m_bDialogKind, so "+" and "-" are routed to a dialog.
            switch (KindOf(*record)) {
            case EditKind::Long:
                m_pMaxText->setText(maxText);
                m_pMinText->setText(minText);
                ApplySliderRange();
                m_bDialogKind = true;
                break;
            case EditKind::UsingMode:
                m_bUsingMode = true;
                [[fallthrough]];
            case EditKind::LoadStage:
            case EditKind::Text:
                m_pMaxText->clear();
                m_pMinText->clear();
                ApplySliderRange();
                m_bDialogKind = true;
                break;
            case EditKind::Numeric:
                m_dSliderMax = record->nMax;
                m_dSliderMin = record->nMin;
                m_pMaxText->setText(maxText);
                m_pMinText->setText(minText);
                m_dSliderStep = 1.0;
                m_nSliderType = record->nType;
                ApplySliderRange();
                SetSliderFromCell();
                break;
            }
            // For example, access 3 makes a writable row both editable and resettable, access 2
            // only resettable, and access 1 only editable.
            m_bEditable = record->cReadOnly == 0 && (record->cAccess == 1 || record->cAccess == 3);
            m_bResettable = record->cReadOnly == 0 && record->cAccess != 0 && record->cAccess != 1;
            m_bRemovable = !IsFirstInit(record->nParNr, record->nParIdx);
        }
    }

    // While writes are pending, the slider, "+" and "-" stay disabled, and Delete and Reset keep
    // their earlier state.
    if (m_nPendingCount > 0) {
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
            control->setEnabled(false);
        return;
    }
    m_pDel->setEnabled(m_bRemovable && row >= 0 && move != -1 && m_nPendingCount == 0 && !m_bReading);
    EnableSliderGroup(true);
    m_pReset->setEnabled(m_bResettable);
}

// Without a selected cell, the editing controls and Save are switched off. Otherwise the slider
// value is truncated toward zero, so 12.9 gives 12 and -3.7 gives -3.
void CPageChangeParameter::UpdateCellFromSlider()
{
    if (!HasSelectedCell()) {
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus, m_pSave})
            control->setEnabled(false);
        return;
    }
    const int row = SelectedRow();
    const int column = SelectedColumn();
    SetCellValue(row, column, static_cast<int>(std::trunc(m_pSlider->GetValue())));
    SetCellState(row, column, Changed);
    EnableSliderGroup(true);
    EnableSave();
}

// The value is stored in the record's nFirstValue, where SetSliderFromCell and the save read it
// back. A row without a record is left untouched.
void CPageChangeParameter::SetCellValue(int row, int column, int value)
{
    tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!record)
        return;
    record->nFirstValue = value;
    m_pList->SetItemText(row, column, ValueText(*record, value, record->sFirstRawValue));
}

// The slider steps only on 0. A missing row (-1) or a dialog that handled the press (1) skips it.
void CPageChangeParameter::OnBnClickedPlus()
{
    if (SliderPlusMinus(1) != 0)
        return;
    m_pSlider->StepUp();
    UpdateCellFromSlider();
}

void CPageChangeParameter::OnBnClickedMinus()
{
    if (SliderPlusMinus(-1) != 0)
        return;
    m_pSlider->StepDown();
    UpdateCellFromSlider();
}

// The direction is not used, because dialogs choose their own values. A row without a record
// returns 0, so the slider still steps. The stage branch on a Vut device can also return 0, from
// EditChoice in modulating operation.
int CPageChangeParameter::SliderPlusMinus(int)
{
    const int row = SelectedRow();
    if (row < 0)
        return -1;
    tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!record)
        return 0;
    const std::shared_ptr<CAutomat> automat = Automat();
    const bool vut = automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut);
    if (record->nType == kTextType)
        return EditText(*record);
    if (record->nType == 4 || record->nType == 7)
        return EditLong(row, *record);
    if (record->nType == kStageType && vut)
        return EditChoice(row, *record, false);
    if (m_bUsingMode)
        return EditChoice(row, *record, true);
    return 0;
}

// An empty burner id is filled with dashes so the dialog has its fixed length. Other texts are
// limited to their current raw length. Accepted text refreshes the cell as Changed through
// UpdateCellFromSlider. The method always returns 1, so the slider never steps for text.
int CPageChangeParameter::EditText(tTreeItemData &record)
{
    const bool burnerId = value_dialogs::IsBurnerId(AutomatCode(), record.nParNr);
    if (burnerId && record.sFirstRawValue.isEmpty())
        record.sFirstRawValue = QByteArray(kBurnerIdLength, '-');
    // A password is typed anew, never shown.
    const std::optional<QByteArray> shown
        = CAutomat::IsPasswordParameter(record.nParNr) ? std::nullopt : std::optional<QByteArray>(record.sFirstRawValue);
    const int maxLength = burnerId ? kBurnerIdLength : static_cast<int>(record.sFirstRawValue.size());
    if (const std::optional<QByteArray> text
        = value_dialogs::EditText(this, record.sFirstRawValue, shown, maxLength, burnerId)) {
        record.sFirstRawValue = *text;
        UpdateCellFromSlider();
    }
    return 1;
}

// The dialog opens with the decoded raw value, formatted with the parameter's resolution. Both
// bad-input cases are logged visibly, but only a non-number moves focus to Save. A taken value is
// encoded back into the raw bytes before the cell shows it.
int CPageChangeParameter::EditLong(int row, tTreeItemData &record)
{
    const auto type = static_cast<std::uint8_t>(record.nType);
    const value_dialogs::tLongValue typed = value_dialogs::EditLong(
        this,
        ConvertToWide(FormatValue(CAutomat::DecodeValue(record.sFirstRawValue, type), static_cast<signed char>(type),
                                  static_cast<signed char>(record.nResolution))),
        record);
    switch (typed.kind) {
    case value_dialogs::tLongValue::Cancelled:
        m_pSave->setFocus();
        return 1;
    case value_dialogs::tLongValue::NotANumber:
    case value_dialogs::tLongValue::OutOfRange:
        Log(true, 0, 1, "SliderPlusMinus", __LINE__, QStringLiteral("Improper input value."));
        if (typed.kind == value_dialogs::tLongValue::NotANumber)
            m_pSave->setFocus();
        return 1;
    case value_dialogs::tLongValue::Taken:
        break;
    }
    record.sFirstRawValue = CAutomat::EncodeValue(typed.value, type);
    SetCellValue(row, ColumnRequested, typed.value);
    TakeDialogValue(row);
    return 1;
}

// The dialog starts from nValue, or from nFirstValue while nValue is negative. A chosen entry sets
// the raw bytes, the numeric value and the cell text together.
int CPageChangeParameter::EditChoice(int row, tTreeItemData &record, bool usingMode)
{
    const int current = record.nValue < 0 ? record.nFirstValue : record.nValue;
    const QString parameter = GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, false, true, true, true);
    std::optional<value_dialogs::tChoice> choice;
    if (usingMode) {
        choice = value_dialogs::EditUsingMode(
            this, record.nParNr, CAutomat::DecodeValue(record.sFirstRawValue, static_cast<std::uint8_t>(record.nType)),
            current, parameter);
    } else {
        // In modulating operation the slider serves the value.
        if (!CEditStLoad::IsStepMode(record.nParNr))
            return 0;
        choice = value_dialogs::EditStageLoad(this, record.nParNr, m_pList->GetItemText(row, ColumnRequested), current,
                                              parameter);
    }
    if (choice) {
        record.sFirstRawValue = WideToAnsi(choice->text);
        record.nFirstValue = choice->value;
        m_pList->SetItemText(row, ColumnRequested, choice->text);
        TakeDialogValue(row);
    }
    return 1;
}

void CPageChangeParameter::TakeDialogValue(int row)
{
    SetCellState(row, ColumnRequested, Changed);
    EnableSave();
    m_pSave->setFocus();
}

// After a yes, the selected cell gets the type's invalid value, marked ChangedBefore rather than
// Changed. If no such value exists for the type and access, the current requested value is kept
// and the failure is logged without being shown. Save is re-evaluated even when no cell is
// selected.
void CPageChangeParameter::OnBnClickedCbtnReset()
{
    if (!Frame())
        return;
    const char *method = "OnBnClickedCbtnReset";
    if (Log(true, MB_YESNO, 1, method, __LINE__, QStringLiteral("All selected values will be set to default. Continue?"))
        != IDYES)
        return;
    const int row = SelectedRow();
    const int column = SelectedColumn();
    if (HasSelectedCell()) {
        if (const tTreeItemData *record = GetParamInfo(row, m_pList)) {
            std::int32_t value = -1;
            if (!CAutomat::GetInvalidVal(static_cast<std::uint8_t>(record->nType), record->cAccess, value)) {
                Log(false, 0, 1, method, __LINE__,
                    QStringLiteral("Error: GetInvalidVal() returns false. Type:%1, Edit:%2")
                        .arg(record->nType)
                        .arg(record->cAccess));
                value = record->nFirstValue;
            }
            SetCellValue(row, column, value);
            SetCellState(row, column, ChangedBefore);
            Log(true, 0, 3, method, __LINE__, QStringLiteral("Reset values have to be saved to take effect."));
        }
    }
    EnableSave();
}
