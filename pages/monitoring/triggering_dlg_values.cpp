// Selecting a trigger row's value cell and changing its compare value: the slider with "+" and
// "-", and the value dialogs for the values the slider cannot serve.
#include "pages/monitoring/triggering_dlg.h"

#include "app/pwd_keys_dlg.h"
#include "device/automat.h"
#include "device/device_state.h"
#include "device/vut/automat_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "pages/params/edit_param.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/edit_using_m.h"
#include "ui/auto_repeat_button.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_item_data.h"

#include <cmath>
#include <memory>
#include <optional>

namespace {

constexpr int kTextType = 11;
constexpr int kStageType = 8;
constexpr int kBurnerIdParameter = 113;
constexpr int kRefUsingModeFuel0 = 32;
constexpr int kRefUsingModeFuel1 = 33;
// Vut devices from this status version on have using-mode parameters.
constexpr int kUsingModeStatusIndex = 21;
constexpr int kUsingModeStatusVersion = 656;
constexpr int kCellChanged = 1;

// A whole number of decimal digits only; none for anything else ("12abc", "", "1.5").
std::optional<qlonglong> wholeNumber(const QString &text)
{
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

} // namespace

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
    if (record.nType != kStageType || !IsVutDeviceObject())
        return false;
    CEditStLoad stages(this);
    stages.m_nParNr = record.nParNr;
    return stages.IsStepMode();
}

void CTriggeringDlg::SelectValueCell(int move)
{
    int row = -1;
    for (const QModelIndex &index : m_pList->selectionModel()->selectedRows())
        row = row < 0 ? index.row() : std::min(row, index.row());
    if (row >= 0 && move == 1 && row > 0)
        --row;
    else if (row >= 0 && move == 2 && row < m_pList->rowCount() - 1)
        ++row;

    m_dSliderMax = 0;
    m_dSliderMin = 0;
    m_dSliderStep = 0;
    m_nSliderType = -1;
    m_bUsingMode = false;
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
    const auto dialogOnly = [&] {
        m_pSlider->setEnabled(false);
        m_pPlus->setEnabled(true);
        m_pMinus->setEnabled(true);
    };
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
    if (IsStepModeStage(*record) || usingMode || record->nType == kTextType) {
        m_bUsingMode = usingMode && !IsStepModeStage(*record);
        m_pMaxText->clear();
        m_pMinText->clear();
        m_pSlider->SetRange(0, 0, 0, -1);
        dialogOnly();
        return;
    }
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
    if (!HasSelectedCell()) {
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
            control->setEnabled(false);
        return;
    }
    const int row = SelectedRow();
    const double value = m_pSlider->GetValue();
    if (tTreeItemData *record = GetParamInfo(row, m_pList)) {
        SetCompareValue(row, static_cast<int>(std::trunc(value)));
        m_pList->SetItemText(row, ColumnValue, ValueText(*record, CompareValue(row)));
    } else {
        m_pList->SetItemText(row, ColumnValue, QString::asprintf("%.2f", value));
    }
    MarkValueChanged(row);
    EnableSliderGroup();
}

void CTriggeringDlg::OnBnClickedPlus()
{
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
    const int row = SelectedRow();
    if (row < 0)
        return -1;
    tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!record)
        return 0;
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
    const int code = automat ? automat->m_Ident.cAutomatType : -1;
    const bool qen = code == device_state::AutomatCode(device_state::FamilyQen)
                     || code == device_state::AutomatCode(device_state::FamilyQen78);
    CEditParam dialog(this);
    dialog.m_sValue = ConvertToWide(record.sRawValue);
    dialog.m_nMaxLength = static_cast<int>(record.sRawValue.size());
    if (qen && record.nParNr == kBurnerIdParameter) {
        dialog.m_sAllowed = QStringLiteral("0123456789");
        dialog.m_bKeypad = 0;
    } else {
        dialog.m_sAllowed = CPwdKeysDlg::AllowedCharacters();
        dialog.m_bKeypad = 1;
    }
    if (dialog.DoModal() == IDOK) {
        const qsizetype length = record.sRawValue.size();
        QByteArray text = WideToAnsi(dialog.m_sValue).left(length);
        text.append(QByteArray(length - text.size(), '\0'));
        record.sRawValue = text;
        record.sFirstRawValue = text;
        ApplySliderValue();
    }
    return 1;
}

int CTriggeringDlg::EditLong(int row, tTreeItemData &record)
{
    const auto type = static_cast<std::uint8_t>(record.nType);
    CEditParam dialog(this);
    dialog.m_sValue = ConvertToWide(
        FormatValue(CompareValue(row), static_cast<signed char>(type), static_cast<signed char>(record.nResolution)));
    dialog.m_sAllowed = QStringLiteral("0123456789");
    dialog.m_nMaxLength = static_cast<int>(QString::number(record.nMax).size());
    dialog.m_bKeypad = 0;
    if (dialog.DoModal() == IDOK) {
        const std::optional<qlonglong> number = wholeNumber(dialog.m_sValue);
        if (!number || *number < record.nMin || *number > record.nMax) {
            Log(true, 0, 1, "SliderPlusMinus", __LINE__, QStringLiteral("Improper input value."));
        } else {
            const auto value = static_cast<std::int32_t>(*number);
            SetCompareValue(row, value);
            m_pList->SetItemText(row, ColumnValue, ValueText(record, value));
            MarkValueChanged(row);
        }
    }
    m_pSlider->setEnabled(false);
    m_pPlus->setEnabled(true);
    m_pMinus->setEnabled(true);
    return 1;
}

int CTriggeringDlg::EditChoice(int row, tTreeItemData &record, bool usingMode)
{
    const QString parameter = GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, false, true, true, true);
    std::unique_ptr<CEditChoiceDlg> dialog;
    if (usingMode) {
        auto usingDialog = std::make_unique<CEditUsingM>(this);
        usingDialog->m_nValue = CompareValue(row);
        usingDialog->m_nParNr = static_cast<std::uint16_t>(record.nParNr);
        usingDialog->m_pOwner = this;
        dialog = std::move(usingDialog);
    } else {
        auto stageDialog = std::make_unique<CEditStLoad>(this);
        stageDialog->m_nParNr = record.nParNr;
        stageDialog->m_sText = m_pList->GetItemText(row, ColumnValue);
        dialog = std::move(stageDialog);
    }
    dialog->m_sParamText = parameter;
    dialog->m_nCurrentValue = CompareValue(row);
    if (dialog->DoModal() == IDOK) {
        SetCompareValue(row, dialog->m_nValue);
        m_pList->SetItemText(row, ColumnValue, dialog->m_sText);
        MarkValueChanged(row);
    }
    return 1;
}
