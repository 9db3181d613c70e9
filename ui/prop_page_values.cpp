/*
 * Formats raw parameter values for lists and the information page, and reads some cell texts back
 * into values. formatLimitedValue holds the shared rules. FormatCellValue takes type, limits and
 * unit from a list record, FormatInfoValue from a value-format row, and FormatCheckedValue from a
 * device descriptor. FormatValue chooses the text by data type, and FormatDecimal by resolution.
 * ReadCellValue proposes candidate values and keeps the first one that FormatCellValue turns back
 * into the same text.
 */
#include "device/automat.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "foundation/ansi_text.h"
#include "foundation/translation.h"
#include "ui/frame_objects.h"
#include "ui/item_view_cells.h"
#include "ui/main_window.h"
#include "ui/prop_page.h"
#include "ui/tree_item_data.h"

#include <QAbstractItemView>

namespace {

constexpr int kUnitSecond = 7;
constexpr int kUnitMinute = 8;
constexpr int kLastLoadStage = 10008;

// Printed as the C library prints, whatever the user's locale.
QByteArray print(const char *format, auto... values)
{
    return QString::asprintf(format, values...).toLatin1();
}

struct tLimitedValue {
    int number;
    int index;
    int type;
    int decimals;
    int unit;
    int minimum;
    int maximum;
};

// The rules every list and page cell follows: a password shows as stars, a value outside its
// limits is no value (type 7 always shows, type 8 shows the load stages of a Vut device), then
// the enumeration text, the text of a text parameter, or the formatted value with its unit.
void formatLimitedValue(int value, const QByteArray &raw, const tLimitedValue &v, QString *out, bool withUnit)
{
    if (!out)
        return;
    // The password check comes first, so a password is never checked against limits or formatted.
    if (CAutomat::IsPasswordParameter(v.number)) {
        *out = QString::fromLatin1(CAutomat::PasswordText);
        return;
    }
    if (value < v.minimum || value > v.maximum) {
        // For example, type 8 with maximum 100 and value 10003 keeps its value on a Vut device and
        // shows "P2 on"; on other devices it shows as no value.
        const bool keep = v.type == 7 || (v.type == 8 && value <= kLastLoadStage && IsVutDevice());
        if (!keep)
            value = CPropPage::NoValue;
    }
    *out = CPropPage::GetEnumText(static_cast<unsigned>(v.number), v.index, value);
    if (!out->isEmpty())
        return;
    if (v.type == 11) {
        *out = ConvertToWide(raw);
        return;
    }
    *out = ConvertToWide(CPropPage::FormatValue(value, static_cast<signed char>(v.type),
                                                static_cast<signed char>(v.decimals)));
    // A unit is added only to a one-word text; durations and stages already hold a blank and stay
    // as they are.
    if (withUnit && !out->isEmpty() && !out->contains(u' '))
        *out += u' ' + CPropPage::GetUnitText(static_cast<unsigned>(v.unit));
}

} // namespace

QByteArray CPropPage::FormatValue(int value, signed char type, signed char decimals)
{
    // Type 7 prints NoValue in hexadecimal as 0x80000000; every other type gives "---".
    if (value == NoValue && type != 7)
        return "---";
    switch (type) {
    case 5:
        return print("0x%.2X", value);
    case 6:
        return print("0x%.4X", value);
    case 7:
        return print("0x%.8X", value);
    case 8:
        if (value > 10000)
            return WideToAnsi(TranslateString(GetStageText(static_cast<unsigned>(value)))) + ' ';
        return FormatDecimal(value, decimals);
    case 9:
        return FormatDuration(static_cast<unsigned>(value));
    case 10:
    case 14:
        return print("%d", value);
    case 11: {
        const char character = static_cast<char>(value);
        return character ? QByteArray(1, character) : QByteArray();
    }
    case 12:
        // A date packs 372 days per year and 31 per month: 4000 gives 4000/372 = 10, (129 % 12) +
        // 1 = 10 and 1 + 1 = 2, so "10-10-02".
        return print("%.2d-%.2d-%.2d", value / 372, (value / 31) % 12 + 1, value % 31 + 1);
    case 13:
        // Hours, minutes and seconds are packed in bytes: 663045 (10*65536 + 30*256 + 5) gives
        // "10:30:05".
        return print("%.2d:%.2d:%.2d", value / 65536, (value / 256) % 256, value % 256);
    case 17:
        // The high byte is printed, then the low byte, with no separator: 2565 (10*256 + 5) gives
        // "1005".
        return print("%.2d%.2d", value / 256, value % 256);
    case 18:
    case 19:
    case 20:
    case 21:
    case 22: {
        // Scaled by the device; without one there is nothing to scale by.
        const std::shared_ptr<CAutomat> automat = FrameAutomat();
        if (!automat)
            return "---";
        // The device first converts the raw value by the type, and the result is then shown with
        // the resolution's decimals.
        return FormatDecimal(automat->GetCalcValue(value, static_cast<std::uint8_t>(type)), decimals);
    }
    case 23:
        // The low byte comes first here: 1290 (5*256 + 10) gives "10.05".
        return print("%.2d.%.2d", value % 256, value / 256);
    default:
        return FormatDecimal(value, decimals);
    }
}

QByteArray CPropPage::FormatDecimal(int value, int decimals)
{
    switch (decimals) {
    case 1:
        // Resolutions 1..3 divide in float, so 1234 with 2 gives "12.34", and large values are
        // rounded to float precision first. Resolutions 4..6 multiply in 64 bits instead.
        return print("%.1f", static_cast<double>(static_cast<float>(value) / 10.0F));
    case 2:
        return print("%.2f", static_cast<double>(static_cast<float>(value) / 100.0F));
    case 3:
        return print("%.3f", static_cast<double>(static_cast<float>(value) / 1000.0F));
    case 4:
        return QByteArray::number(static_cast<qint64>(value) * 10);
    case 5:
        return QByteArray::number(static_cast<qint64>(value) * 100);
    case 6:
        return QByteArray::number(static_cast<qint64>(value) * 1000);
    default:
        return QByteArray::number(value);
    }
}

QByteArray CPropPage::FormatDuration(unsigned value)
{
    // Counted in fifths of a second.
    if (value < 50)
        return print("%.1f", static_cast<double>(static_cast<float>(value) / 5.0F)) + ' '
             + WideToAnsi(GetUnitText(kUnitSecond));
    if (value < 5000)
        return QByteArray::number(value / 5) + ' ' + WideToAnsi(GetUnitText(kUnitSecond));
    return QByteArray::number(value / 300) + ' ' + WideToAnsi(GetUnitText(kUnitMinute));
}

void CPropPage::FormatCellValue(int value, const QByteArray &raw, const tTreeItemData *record, QString *out,
                                bool withUnit)
{
    // Without a record the output is emptied, so a caller never keeps an earlier text.
    if (!record) {
        if (out)
            out->clear();
        return;
    }
    formatLimitedValue(value, raw,
                       {record->nParNr, record->nParIdx, record->nType, record->nResolution, record->nUnit,
                        record->nMin, record->nMax},
                       out, withUnit);
}

std::optional<int> CPropPage::ReadCellValue(const QString &text, const tTreeItemData &record)
{
    const QString shown = text.trimmed();
    const QString word = shown.section(u' ', 0, 0);
    // Two-digit fields, as the value's form writes them.
    const auto numbers = [](QChar separator, qsizetype count, const QString &form) {
        std::vector<qint64> values;
        const QStringList parts = form.split(separator);
        for (const QString &part : parts) {
            bool ok = false;
            const int value = part.toInt(&ok);
            if (!ok || part.size() != 2)
                return std::vector<qint64>();
            values.push_back(value);
        }
        return parts.size() == count ? values : std::vector<qint64>();
    };
    std::vector<qint64> candidates;
    // An enumeration entry is tried before the type's own form.
    if (const std::optional<int> entry = GetEnumValue(static_cast<unsigned>(record.nParNr), record.nParIdx, shown))
        candidates.push_back(*entry);
    switch (record.nType) {
    case 5:
    case 6:
    case 7:
        if (word.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            bool ok = false;
            const uint value = word.mid(2).toUInt(&ok, 16);
            if (ok)
                candidates.push_back(static_cast<std::int32_t>(value));
        }
        break;
    case 8:
        // All eight stages are tried, and the round trip below picks the one whose translated text
        // matches.
        for (int stage = 10001; stage <= 10008; ++stage)
            candidates.push_back(stage);
        break;
    case 12:
        if (const std::vector<qint64> d = numbers(u'-', 3, word); !d.empty())
            candidates.push_back(d[0] * 372 + (d[1] - 1) * 31 + d[2] - 1);
        break;
    case 13:
        if (const std::vector<qint64> t = numbers(u':', 3, word); !t.empty())
            candidates.push_back(t[0] * 65536 + t[1] * 256 + t[2]);
        break;
    case 17:
        // The four digits are split after the second character, so "1005" gives 10*256 + 5 = 2565.
        if (const std::vector<qint64> t = numbers(u'|', 2, word.left(2) + u'|' + word.mid(2)); !t.empty())
            candidates.push_back(t[0] * 256 + t[1]);
        break;
    case 23:
        if (const std::vector<qint64> t = numbers(u'.', 2, word); !t.empty())
            candidates.push_back(t[1] * 256 + t[0]);
        break;
    default:
        break;
    }
    // Only a value that is shown as this very text is the one the text was made from.
    for (const qint64 candidate : candidates) {
        // Candidates outside the range of int are skipped before the cast.
        if (candidate < INT_MIN || candidate > INT_MAX)
            continue;
        QString back;
        // The round trip formats with the record's first raw value and with the unit, as a list
        // cell shows it. A candidate that is clipped to no value or printed differently is
        // therefore rejected.
        FormatCellValue(static_cast<int>(candidate), record.sFirstRawValue, &record, &back, true);
        if (back.trimmed() == shown)
            return static_cast<int>(candidate);
    }
    return std::nullopt;
}

void CPropPage::FormatInfoValue(int value, const CParamData *data, const tValueFormat &row, QString *out,
                                bool withUnit)
{
    if (!data) {
        if (out)
            out->clear();
        return;
    }
    formatLimitedValue(value, data->sValue,
                       {data->nParNr, data->nParIdx, row.cType, row.cResolution, row.cUnit, row.nMin, row.nMax}, out,
                       withUnit);
}

void CPropPage::FormatCheckedValue(int value, const CParamData *data, const CParamInfo *info, QString *out,
                                   bool withUnit)
{
    // Both the value data and the descriptor are needed; when either is missing the output is
    // emptied.
    if (!data || !info) {
        if (out)
            out->clear();
        return;
    }
    // A broken limit is reported to the main window and leaves an empty range.
    formatLimitedValue(value, data->sValue,
                       {data->nParNr, data->nParIdx, info->cType, info->cResolution, info->cUnit, info->GetMin(),
                        info->GetMax()},
                       out, withUnit);
}

void CPropPage::RefreshListValues(int textColumn, int valueColumn, QAbstractItemView *list, bool unitsOnly)
{
    if (!list || (textColumn == -1 && valueColumn == -1))
        return;
    // Painting is held off while the rows are rewritten and is turned on again at the end.
    list->setUpdatesEnabled(false);
    const int rows = ListRowCount(list);
    for (int row = 0; row < rows; ++row) {
        tTreeItemData *record = GetParamInfo(row, list);
        if (!record)
            continue;
        if (textColumn >= 0)
            SetListCellText(list, row, textColumn,
                            GetParamText(static_cast<unsigned>(record->nParNr), record->nParIdx,
                                         record->cIndexElement != 0, true, true, true));
        if (valueColumn < 0)
            continue;
        if (unitsOnly) {
            SetListCellText(list, row, valueColumn, GetUnitText(static_cast<unsigned>(record->nUnit)));
            continue;
        }
        // Only a duration (type 9) is formatted again from the page's column value, since its
        // unit, seconds or minutes, depends on the value. The other cells keep their number and
        // only get the unit replaced.
        const int value = record->nType == 9 ? GetColumnValue(valueColumn, record) : NoValue;
        if (value != NoValue) {
            SetListCellText(list, row, valueColumn, ConvertToWide(FormatDuration(static_cast<unsigned>(value))));
        } else {
            // ReplaceUnitText keeps the text up to its first blank, so a cell without a blank
            // stays unchanged.
            QString text = ListCellText(list, row, valueColumn);
            ReplaceUnitText(static_cast<unsigned>(record->nUnit), text);
            SetListCellText(list, row, valueColumn, text);
        }
    }
    list->setUpdatesEnabled(true);
}
