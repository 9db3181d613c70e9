/*
 * Opens the modal dialogs for parameter values and turns what the user confirms into results. Each
 * dialog is filled before DoModal and read only after IDOK; any other result gives nothing.
 * EditText and EditLong use the same edit dialog with different allowed characters, length and
 * keypad. The two choice editors share one helper that presets the current entry and reads back a
 * value and its text.
 */
#include "pages/params/value_dialogs.h"

#include "app/pwd_keys_dlg.h"
#include "device/device_state.h"
#include "foundation/ansi_text.h"
#include "foundation/message_box_style.h"
#include "pages/params/edit_param.h"
#include "pages/params/edit_st_load.h"
#include "pages/params/edit_using_m.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <algorithm>

namespace value_dialogs {
namespace {

constexpr int kBurnerIdParameter = 113;

// A whole number of decimal digits only; none for anything else ("12abc", "", "1.5").
std::optional<qlonglong> wholeNumber(const QString &text)
{
    // The digit check comes first, so text that toLongLong would still read, such as a signed
    // "-5", is refused.
    if (text.isEmpty() || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    bool ok = false;
    // ok is false when the digits overflow qlonglong, for example twenty nines.
    const qlonglong value = text.toLongLong(&ok);
    return ok ? std::optional<qlonglong>(value) : std::nullopt;
}

std::optional<tChoice> choose(CEditChoiceDlg &dialog, int current, const QString &paramText)
{
    // The text and current entry must be set before DoModal, which reads them when it opens.
    dialog.m_sParamText = paramText;
    dialog.m_nCurrentValue = current;
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    return tChoice{dialog.m_nValue, dialog.m_sText};
}

} // namespace

bool IsBurnerId(int automatCode, int nParNr)
{
    return nParNr == kBurnerIdParameter
           && (automatCode == device_state::AutomatCode(device_state::FamilyQen)
               || automatCode == device_state::AutomatCode(device_state::FamilyQen78));
}

std::optional<QByteArray> EditText(QWidget *parent, const QByteArray &raw, const std::optional<QByteArray> &shownRaw,
                                   int maxLength, bool digitsOnly)
{
    CEditParam dialog(parent);
    dialog.m_nMaxLength = maxLength;
    dialog.m_sAllowed = digitsOnly ? QStringLiteral("0123456789") : CPwdKeysDlg::AllowedCharacters();
    dialog.m_bKeypad = digitsOnly ? 0 : 1;
    if (shownRaw)
        dialog.m_sValue = ConvertToWide(*shownRaw);
    if (dialog.DoModal() != IDOK)
        return std::nullopt;
    const qsizetype length = raw.size();
    // The length comes from raw, not maxLength: with 8 raw bytes, typing "ABC" gives 3 bytes plus
    // 5 NULs, and 10 typed bytes are cut to 8.
    QByteArray text = WideToAnsi(dialog.m_sValue).left(length);
    text.append(QByteArray(length - text.size(), '\0'));
    return text;
}

tLongValue EditLong(QWidget *parent, const QString &shown, const tTreeItemData &record)
{
    CEditParam dialog(parent);
    dialog.m_sValue = shown;
    dialog.m_sAllowed = QStringLiteral("0123456789");
    // The digit limit comes from nMax's decimal width, so nMax 9999 allows at most 4 characters.
    dialog.m_nMaxLength = static_cast<int>(QString::number(record.nMax).size());
    dialog.m_bKeypad = 0;
    if (dialog.DoModal() != IDOK)
        return {};
    const std::optional<qlonglong> number = wholeNumber(dialog.m_sValue);
    if (!number)
        return {tLongValue::NotANumber};
    // The range is checked on the 64-bit number, so an oversized entry is reported as out of range
    // instead of being narrowed by the cast below.
    if (*number < record.nMin || *number > record.nMax)
        return {tLongValue::OutOfRange};
    return {tLongValue::Taken, static_cast<std::int32_t>(*number)};
}

std::optional<tChoice> EditUsingMode(CPropPage *owner, int nParNr, int value, int current, const QString &paramText)
{
    CEditUsingM dialog(owner);
    dialog.m_nValue = value;
    dialog.m_nParNr = static_cast<std::uint16_t>(nParNr);
    dialog.m_pOwner = owner;
    return choose(dialog, current, paramText);
}

std::optional<tChoice> EditStageLoad(QWidget *parent, int nParNr, const QString &text, int current,
                                     const QString &paramText)
{
    CEditStLoad dialog(parent);
    dialog.m_nParNr = nParNr;
    dialog.m_sText = text;
    return choose(dialog, current, paramText);
}

} // namespace value_dialogs
