/*
 * Converts each device key between its hexadecimal text in the settings and its bytes.
 */
#include "foundation/device_keys.h"

bool tDeviceKeys::Parse(const QString &text, QByteArray &bytes)
{
    QString digits = text;
    digits.remove(QLatin1Char(' '));
    // Blanks are removed first, so "5A A5 3C" counts as six digits. Any other count fails before a
    // byte is read.
    if (digits.size() != 2 * Length)
        return false;
    QByteArray parsed;
    for (int i = 0; i < Length; ++i) {
        bool ok = false;
        const uint value = digits.mid(2 * i, 2).toUInt(&ok, 16);
        if (!ok)
            return false;
        parsed.append(static_cast<char>(value));
    }
    // The output is assigned only after every pair has parsed, so a failed parse leaves it
    // unchanged.
    bytes = parsed;
    return true;
}

QString tDeviceKeys::ToText(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}
