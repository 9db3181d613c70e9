#include "pages/monitoring/trend_record.h"

#include "foundation/ansi_text.h"

#include <QDateTime>

#include <vector>

namespace trend_record {
namespace {

constexpr char kStartDate[] = "Start date:";
constexpr char kEndDate[] = "End date:";

// The rest of the line after the label and the one character that follows it.
QByteArray textAfter(const QByteArray &data, const char *label)
{
    const qsizetype at = data.indexOf(label);
    if (at < 0)
        return {};
    const qsizetype from = at + qstrlen(label) + 1;
    if (from > data.size())
        return {};
    qsizetype end = data.indexOf('\n', from);
    if (end < 0)
        end = data.size();
    QByteArray text = data.mid(from, end - from);
    if (text.endsWith('\r'))
        text.chop(1);
    return text;
}

// The tab-ended texts of the line that holds the label, after the label and one character.
QStringList fieldsOf(const QByteArray &data, const char *label)
{
    const qsizetype at = data.indexOf(label);
    if (at < 0)
        return {};
    qsizetype from = at + qstrlen(label) + 1;
    qsizetype end = data.indexOf('\n', at);
    if (end < 0)
        end = data.size();
    QStringList fields;
    // What follows the last tab is no field.
    while (from <= end) {
        const qsizetype tab = data.indexOf('\t', from);
        if (tab < 0 || tab >= end)
            break;
        fields << ConvertToWide(QByteArrayView(data).sliced(from, tab - from));
        from = tab + 1;
    }
    return fields;
}

// The tab-separated fields of a line.
void splitFields(QByteArrayView line, std::vector<QByteArrayView> &fields)
{
    fields.clear();
    for (qsizetype from = 0;;) {
        const qsizetype tab = line.indexOf('\t', from);
        if (tab < 0) {
            fields.push_back(line.sliced(from));
            return;
        }
        fields.push_back(line.sliced(from, tab - from));
        from = tab + 1;
    }
}

int digits(QByteArrayView text, qsizetype from, qsizetype count, bool *ok)
{
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') {
            *ok = false;
            return 0;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

// A value as the C library's conversion reads a whole field, whatever the locale: a decimal
// number, or a hexadecimal one as the record writer gives raw words ("0x00000100").
bool valueOf(QByteArrayView field, double *value)
{
    const QByteArrayView text = field.trimmed();
    bool ok = false;
    const double decimal = text.toDouble(&ok);
    if (ok) {
        *value = decimal;
        return true;
    }
    const bool negative = text.startsWith('-');
    const QByteArrayView digits = negative || text.startsWith('+') ? text.sliced(1) : text;
    if (digits.size() > 2 && (digits.startsWith("0x") || digits.startsWith("0X"))) {
        const qulonglong hex = digits.sliced(2).toULongLong(&ok, 16);
        if (ok) {
            *value = negative ? -static_cast<double>(hex) : static_cast<double>(hex);
            return true;
        }
    }
    return false;
}

} // namespace

bool ParseTime(QByteArrayView text, double *time)
{
    const qsizetype length = text.size();
    if (length != 19 && length != 23)
        return false;
    bool ok = true;
    const QDate date(digits(text, 0, 4, &ok), digits(text, 5, 2, &ok), digits(text, 8, 2, &ok));
    const QTime clock(digits(text, 11, 2, &ok), digits(text, 14, 2, &ok), digits(text, 17, 2, &ok),
                      length == 23 ? digits(text, 20, 3, &ok) : 0);
    const QDateTime local(date, clock);
    if (!ok || !local.isValid())
        return false;
    *time = static_cast<double>(local.toMSecsSinceEpoch()) / 1000.0;
    return true;
}

bool ReadHead(const QByteArray &data, CTrendRecord &record)
{
    // Only the head is searched: a data value can never pose as a label.
    const qsizetype mark = data.indexOf('\v');
    const QByteArray head = mark < 0 ? data : data.left(mark);
    record.sStart = ConvertToWide(textAfter(head, kStartDate));
    record.sEnd = ConvertToWide(textAfter(data.mid(mark < 0 ? data.size() : mark), kEndDate));
    record.names = fieldsOf(head, "\tTime");
    record.ratioColors = fieldsOf(head, "\tRatio") + fieldsOf(head, "\tColor");
    record.hasEnd = !record.sEnd.isEmpty();
    return !record.sStart.isEmpty() && !record.names.isEmpty();
}

void ReadBody(const QByteArray &data, CTrendRecord &record)
{
    record.lines.clear();
    record.unreadableLines = 0;
    const qsizetype from = data.indexOf('\v');
    if (from < 0)
        return;
    qsizetype to = data.indexOf(kEndDate, from);
    record.hasEnd = to >= 0;
    if (to < 0)
        to = data.size();
    const qsizetype names = record.names.size();
    std::vector<QByteArrayView> fields;
    qsizetype pos = from + 1;
    while (pos < to) {
        qsizetype end = data.indexOf('\n', pos);
        // A last line without its line end was cut short while it was written.
        const bool whole = end >= 0 && end < to;
        if (!whole)
            end = to;
        QByteArrayView line = QByteArrayView(data).sliced(pos, end - pos);
        pos = end + 1;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        splitFields(line, fields);
        CTrendRecord::tLine parsed;
        // Field 0 the events, field 1 the time, then one tab-ended value per name.
        if (!whole || static_cast<qsizetype>(fields.size()) < names + 3 || !ParseTime(fields[1], &parsed.time)) {
            ++record.unreadableLines;
            continue;
        }
        parsed.trigger = ConvertToWide(fields[0]);
        parsed.gap = line.trimmed().endsWith('M');
        parsed.values.reserve(static_cast<std::size_t>(names));
        for (qsizetype k = 0; k < names; ++k) {
            double value = 0;
            parsed.values.push_back(valueOf(fields[k + 2], &value) ? value : 0.0);
        }
        record.lines.push_back(std::move(parsed));
    }
}

std::optional<std::int32_t> Word(double value)
{
    // Negated so that NaN fails too.
    if (!(value > -2147483649.0 && value < 4294967296.0))
        return std::nullopt;
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(value)));
}

} // namespace trend_record
