#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Escapes of free text in stored files. There is no terminating semicolon: stored files
// depend on this form.
void XmlEscape(QString &output, const QString &input);
// Replaces the entities back, one kind after the other; because "&amp" comes back before the
// line ends, a text that held "&#x0a" literally comes back as a line feed.
QString XmlUnescape(const QString &text);

// Left is the text before the last separator, right the text after it; without a separator
// left is empty and right is the whole text.
void SplitAtLast(const QString &text, QChar separator, QString &left, QString &right);

QString IntToStr(int value);
// A bit number outside 0..31 names no bit of the mask: false.
bool IsBitSet(int mask, int bit);
// True for an empty text.
bool IsAllDigits(const QString &text);
// A leading decimal number as the C library's conversion reads it: blanks skipped, an
// optional sign, digits up to the first other character (none read as 0), saturating at the
// 32-bit range.
std::int32_t LeadingDecimal(QByteArrayView text);
// True when the text begins with one floating-point number, as "%f" reads it (leading blanks
// skipped, trailing characters allowed). Independent of the locale.
bool IsFloatText(const QString &text);
// x to the integer power n by repeated squaring; negative n gives 1 / x^|n|.
float PowerF(float x, int n);

// Bounded formatting into buffers of 64 bytes, 100 bytes and 128 characters; a longer result
// is cut, never overrun.
void FormatSmall(QByteArray &buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void FormatShort(QByteArray &buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
void FormatPortName(QString &buffer, const char *format, ...) __attribute__((format(printf, 2, 3)));
