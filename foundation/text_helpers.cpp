/*
 * Helpers for stored text and for parsing. One fixed entity table drives both XML escaping and
 * unescaping. Small number parsers follow the C library's readings without its locale, and
 * printf-style helpers format into capped buffers through vsnprintf or QString::vasprintf.
 */
#include "foundation/text_helpers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace {

struct Escape {
    QChar character;
    const char *entity;
};

// Unescaping runs in this order; the ampersand before the line ends is part of the format.
constexpr std::array<Escape, 7> kEscapes = {{
    {u'<', "&lt"},
    {u'>', "&gt"},
    {u'"', "&quot"},
    {u'\'', "&apos"},
    {u'&', "&amp"},
    {u'\n', "&#x0a"},
    {u'\r', "&#x0d"},
}};

QByteArray formatBounded(int capacity, const char *format, va_list args)
{
    // The buffer holds capacity bytes including the terminator, so at most capacity-1 characters
    // are kept. With capacity 64 and a 70-character result, vsnprintf answers 70 and the buffer is
    // cut to 63; a negative answer gives an empty buffer.
    QByteArray buffer(capacity, '\0');
    const int written = std::vsnprintf(buffer.data(), static_cast<std::size_t>(capacity), format, args);
    buffer.truncate(written < 0 ? 0 : qMin(written, capacity - 1));
    return buffer;
}

} // namespace

void XmlEscape(QString &output, const QString &input)
{
    output.reserve(output.size() + input.size());
    for (const QChar c : input) {
        const Escape *match = nullptr;
        // Each character appears once in kEscapes, so at most one entry matches; a character
        // without an entry is copied unchanged.
        for (const Escape &e : kEscapes) {
            if (e.character == c)
                match = &e;
        }
        if (match)
            output.append(QLatin1String(match->entity));
        else
            output.append(c);
    }
}

QString XmlUnescape(const QString &text)
{
    QString result = text;
    // Each kind is replaced through the whole text before the next kind. For example, a literal
    // "&lt" was escaped to "&amplt"; this holds no "&lt", so only the later "&amp" pass applies,
    // and it comes back as "&lt".
    for (const Escape &e : kEscapes)
        result.replace(QLatin1String(e.entity), QString(e.character));
    return result;
}

void SplitAtLast(const QString &text, QChar separator, QString &left, QString &right)
{
    const qsizetype at = text.lastIndexOf(separator);
    if (at < 0) {
        left.clear();
        right = text;
        return;
    }
    left = text.left(at);
    right = text.mid(at + 1);
}

QString IntToStr(int value)
{
    return QString::number(value);
}

bool IsBitSet(int mask, int bit)
{
    if (bit < 0 || bit > 31)
        return false;
    return (static_cast<unsigned>(mask) >> bit) & 1u;
}

bool IsAllDigits(const QString &text)
{
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

std::int32_t LeadingDecimal(QByteArrayView text)
{
    qsizetype i = 0;
    // Blanks are the space and the range from tab to carriage return, the set isspace uses in the
    // C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        value = std::min<std::int64_t>(value * 10 + (text[i] - '0'), std::int64_t(1) << 32);
    value = negative ? -value : value;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

bool IsFloatText(const QString &text)
{
    std::string s = text.toStdString();
    std::size_t at = s.find_first_not_of(" \t\n\v\f\r");
    if (at == std::string::npos)
        return false;
    if (s[at] == '+' || s[at] == '-')
        ++at;
    // A hexadecimal number begins with a 0, which reads as a number by itself.
    if (s.compare(at, 1, "0") == 0)
        return true;
    double value = 0;
    // from_chars reads from after the sign, since the sign was already stepped over, and does not
    // depend on the locale.
    const auto result = std::from_chars(s.data() + at, s.data() + s.size(), value);
    // An out-of-range value is still a number that "%f" reads.
    return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
}

float PowerF(float x, int n)
{
    // Widened so that the magnitude of INT_MIN is representable.
    long long e = n;
    // For example, x=2 and n=-3: e becomes 3, the loop gives 8, and the answer is 0.125. With n=0
    // the loop does not run and the answer is 1.
    const bool invert = e < 0;
    if (invert)
        e = -e;
    float result = 1.0f;
    float base = x;
    while (e > 0) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return invert ? 1.0f / result : result;
}

void FormatSmall(QByteArray &buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    buffer = formatBounded(64, format, args);
    va_end(args);
}

void FormatShort(QByteArray &buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    buffer = formatBounded(100, format, args);
    va_end(args);
}

void FormatPortName(QString &buffer, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    // Cut to 127 characters, the same limit as the texts of the port records.
    buffer = QString::vasprintf(format, args).left(127);
    va_end(args);
}
