#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class CPropPage;
class QWidget;
struct tTreeItemData;

// The value dialogs of the parameters the slider cannot serve, as the pages that set a value
// open them: a text typed into its byte length, a long value typed within its range, and a
// choice of the using modes or load stages. Each answers what the user gave, or nothing when
// the dialog was cancelled; the page puts the value where it keeps it.
namespace value_dialogs {

// Parameter 113 of Qen and Qen78 units: the burner id, digits only.
bool IsBurnerId(int automatCode, int nParNr);

// The text parameter's raw bytes typed anew: the dialog shows shownRaw (none: an empty edit),
// takes at most maxLength characters, only digits when digitsOnly, otherwise those of the
// password keypad behind "#". The text typed, in the ANSI code page, cut or padded with NUL
// bytes to the byte length of raw.
std::optional<QByteArray> EditText(QWidget *parent, const QByteArray &raw, const std::optional<QByteArray> &shownRaw,
                                   int maxLength, bool digitsOnly);

// A long value typed as decimal digits, at most as many as the maximum has.
struct tLongValue {
    enum Kind { Cancelled, NotANumber, OutOfRange, Taken };
    Kind kind = Cancelled;
    std::int32_t value = 0;
};
tLongValue EditLong(QWidget *parent, const QString &shown, const tTreeItemData &record);

// A using mode or a load stage chosen: its value and its text.
struct tChoice {
    int value = 0;
    QString text;
};
// The using modes the fuel of the using-mode parameter allows, by the owner's enumeration;
// value is the dialog's preset, current the entry selected first.
std::optional<tChoice> EditUsingMode(CPropPage *owner, int nParNr, int value, int current, const QString &paramText);
// The load stages of the parameter's fuel in stepped operation; text is the cell's text.
std::optional<tChoice> EditStageLoad(QWidget *parent, int nParNr, const QString &text, int current,
                                     const QString &paramText);

} // namespace value_dialogs
