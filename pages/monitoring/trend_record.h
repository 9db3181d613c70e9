#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

// What the trending page reads back from a trend or trigger record (.dtd, .dtg): the start and
// end texts, the parameters' texts with their ratios and colours from the head, and the data
// lines after the head's vertical tab. Records are Windows-1252 text with CR LF lines; numbers
// are read as the record writer wrote them, independent of the locale.
struct CTrendRecord {
    QString sStart;
    QString sEnd;
    // Texts of the "\tTime" line ("number: " with "[index]"), one per recorded parameter.
    QStringList names;
    // First every ratio, then every colour.
    QStringList ratioColors;

    struct tLine {
        // The numbers of the fired events of a trigger record ("1,3,"); empty in a trend record.
        QString trigger;
        double time = 0;
        // One per name; a text that is not a number reads as 0.
        std::vector<double> values;
        // The unit was not ready: no point, the curves break.
        bool gap = false;
    };
    std::vector<tLine> lines;
    // Data lines that could not be read (cut short, no readable time).
    int unreadableLines = 0;
    // The file has its end section; a record cut short by a failed write or a crash lacks it.
    bool hasEnd = false;
};

namespace trend_record {

// The head: start and end texts, names, ratios and colours. False when no name was read.
bool ReadHead(const QByteArray &data, CTrendRecord &record);
// The data lines of a record whose head is read: every whole line up to the end section (or
// the end of the file when it has none).
void ReadBody(const QByteArray &data, CTrendRecord &record);
// Seconds since 1970 of a local time text of 19 or 23 characters; false for any other.
bool ParseTime(QByteArrayView text, double *time);
// A recorded value as the 32-bit word it was written from: a hexadecimal word above the signed
// range is its bit pattern, a fraction is cut toward zero; none outside 32 bits.
std::optional<std::int32_t> Word(double value);

} // namespace trend_record
