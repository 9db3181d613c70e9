// Selecting a row of the change-parameter page and changing its requested value: the slider
// with "+" and "-", the value dialogs for the values the slider cannot serve, and "&Reset".
#include "pages/params/page_change_parameter.h"

#include "app/pwd_keys_dlg.h"
#include "device/automat.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "pages/params/edit_param.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/edit_using_m.h"
#include "pages/params/param_page_frame.h"
#include "ui/auto_repeat_button.h"
#include "ui/butt.h"
#include "ui/list_ctrl_cb.h"
#include "ui/slider.h"
#include "ui/stat.h"
#include "ui/tree_item_data.h"

#include <cmath>

namespace {

constexpr int kTextType = 11;
constexpr int kStageType = 8;
constexpr int kBurnerIdParameter = 113;
constexpr int kBurnerIdLength = 8;
constexpr int kRefUsingModeFuel0 = 32;
constexpr int kRefUsingModeFuel1 = 33;

// A whole number of decimal digits only; none for anything else ("12abc", "", "1.5").
std::optional<qlonglong> wholeNumber(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (!c.isDigit())
            return std::nullopt;
    }
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

} // namespace

CPageChangeParameter::EditKind CPageChangeParameter::KindOf(const tTreeItemData &record)
{
    const std::shared_ptr<CAutomat> automat = Automat();
    const bool vut = automat && automat->m_Ident.cAutomatType == device_state::AutomatCode(device_state::FamilyVut);
    if (record.nType == 4 || record.nType == 7)
        return EditKind::Long;
    if (record.nType == kStageType && vut) {
        CEditStLoad stages(this);
        stages.m_nParNr = record.nParNr;
        if (stages.IsStepMode())
            return EditKind::LoadStage;
    }
    if (record.nType == kTextType)
        return EditKind::Text;
    if (vut
        && (record.nParNr == automat->GetParaNrRef(kRefUsingModeFuel0)
            || record.nParNr == automat->GetParaNrRef(kRefUsingModeFuel1)))
        return EditKind::UsingMode;
    return EditKind::Numeric;
}

void CPageChangeParameter::ApplySliderRange()
{
    m_pSlider->SetRange(m_dSliderStep, m_dSliderMin, m_dSliderMax, m_nSliderType);
}

void CPageChangeParameter::SetSliderFromCell()
{
    const tTreeItemData *record = GetParamInfo(SelectedRow(), m_pList);
    if (Frame() && record)
        m_pSlider->SetValue(record->nFirstValue);
    else
        m_pSlider->SetValue(m_pList->GetItemText(SelectedRow(), SelectedColumn()).toDouble());
}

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
            m_bEditable = record->cReadOnly == 0 && (record->cAccess == 1 || record->cAccess == 3);
            m_bResettable = record->cReadOnly == 0 && record->cAccess != 0 && record->cAccess != 1;
            m_bRemovable = !IsFirstInit(record->nParNr, record->nParIdx);
        }
    }

    if (m_nPendingCount > 0) {
        for (QWidget *control : std::initializer_list<QWidget *>{m_pSlider, m_pPlus, m_pMinus})
            control->setEnabled(false);
        return;
    }
    m_pDel->setEnabled(m_bRemovable && row >= 0 && move != -1 && m_nPendingCount == 0 && !m_bReading);
    EnableSliderGroup(true);
    m_pReset->setEnabled(m_bResettable);
}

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

void CPageChangeParameter::SetCellValue(int row, int column, int value)
{
    tTreeItemData *record = GetParamInfo(row, m_pList);
    if (!record)
        return;
    record->nFirstValue = value;
    m_pList->SetItemText(row, column, ValueText(*record, value, record->sFirstRawValue));
}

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

int CPageChangeParameter::EditText(tTreeItemData &record)
{
    const int code = AutomatCode();
    const bool qen = code == device_state::AutomatCode(device_state::FamilyQen)
                     || code == device_state::AutomatCode(device_state::FamilyQen78);
    CEditParam dialog(this);
    if (qen && record.nParNr == kBurnerIdParameter) {
        if (record.sFirstRawValue.isEmpty())
            record.sFirstRawValue = QByteArray(kBurnerIdLength, '-');
        dialog.m_sAllowed = QStringLiteral("0123456789");
        dialog.m_nMaxLength = kBurnerIdLength;
        dialog.m_bKeypad = 0;
    } else {
        dialog.m_sAllowed = CPwdKeysDlg::AllowedCharacters();
        dialog.m_nMaxLength = static_cast<int>(record.sFirstRawValue.size());
        dialog.m_bKeypad = 1;
    }
    // A password is typed anew, never shown.
    if (!IsPasswordParameter(record.nParNr))
        dialog.m_sValue = ConvertToWide(record.sFirstRawValue);
    if (dialog.DoModal() == IDOK) {
        const qsizetype length = record.sFirstRawValue.size();
        QByteArray text = WideToAnsi(dialog.m_sValue).left(length);
        text.append(QByteArray(length - text.size(), '\0'));
        record.sFirstRawValue = text;
        UpdateCellFromSlider();
    }
    return 1;
}

int CPageChangeParameter::EditLong(int row, tTreeItemData &record)
{
    const auto type = static_cast<std::uint8_t>(record.nType);
    CEditParam dialog(this);
    dialog.m_sValue = ConvertToWide(FormatValue(CAutomat::DecodeValue(record.sFirstRawValue, type),
                                                static_cast<signed char>(type),
                                                static_cast<signed char>(record.nResolution)));
    dialog.m_sAllowed = QStringLiteral("0123456789");
    dialog.m_nMaxLength = static_cast<int>(QString::number(record.nMax).size());
    dialog.m_bKeypad = 0;
    if (dialog.DoModal() != IDOK) {
        m_pSave->setFocus();
        return 1;
    }
    const std::optional<qlonglong> number = wholeNumber(dialog.m_sValue);
    if (!number || *number < record.nMin || *number > record.nMax) {
        Log(true, 0, 1, "SliderPlusMinus", __LINE__, QStringLiteral("Improper input value."));
        if (!number)
            m_pSave->setFocus();
        return 1;
    }
    const auto value = static_cast<std::int32_t>(*number);
    record.sFirstRawValue = CAutomat::EncodeValue(value, type);
    SetCellValue(row, ColumnRequested, value);
    TakeDialogValue(row);
    return 1;
}

int CPageChangeParameter::EditChoice(int row, tTreeItemData &record, bool usingMode)
{
    const int current = record.nValue < 0 ? record.nFirstValue : record.nValue;
    const QString parameter = GetParamText(static_cast<unsigned>(record.nParNr), record.nParIdx, false, true, true, true);
    std::unique_ptr<CEditChoiceDlg> dialog;
    if (usingMode) {
        auto usingDialog = std::make_unique<CEditUsingM>(this);
        usingDialog->m_nValue = CAutomat::DecodeValue(record.sFirstRawValue, static_cast<std::uint8_t>(record.nType));
        usingDialog->m_nParNr = static_cast<std::uint16_t>(record.nParNr);
        usingDialog->m_pOwner = this;
        dialog = std::move(usingDialog);
    } else {
        auto stageDialog = std::make_unique<CEditStLoad>(this);
        stageDialog->m_nParNr = record.nParNr;
        // In modulating operation the slider serves the value.
        if (!stageDialog->IsStepMode())
            return 0;
        stageDialog->m_sText = m_pList->GetItemText(row, ColumnRequested);
        dialog = std::move(stageDialog);
    }
    dialog->m_sParamText = parameter;
    dialog->m_nCurrentValue = current;
    if (dialog->DoModal() == IDOK) {
        record.sFirstRawValue = WideToAnsi(dialog->m_sText);
        record.nFirstValue = dialog->m_nValue;
        m_pList->SetItemText(row, ColumnRequested, dialog->m_sText);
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
