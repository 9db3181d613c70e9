/*
 * Turns a failed job's error words into a key of the language table, and formats one line of the
 * error log.
 */
#include "link/error_text.h"

#include "link/job_kinds.h"

#include <array>

namespace hul {

// Every matching condition overwrites the text, so the last match in the table wins. Example: E1
// 0x400001 with E2 0x0004 matches 1, 5, 11 and 13 and gives "Transfer_Error_13\n". A nonzero E1
// that matches none keeps "Transfer_Error\n".
QString TransferErrorText(std::uint32_t e1, std::uint16_t e2)
{
    if (e1 == 0)
        return {};
    struct Condition {
        bool matches;
        int number;
    };
    const unsigned low = e2 & 0xFFu;
    // Conditions 8 to 13 read E2 only when E1 has bit 0x400000 set and E2 is nonzero.
    const bool deviceWords = (e1 & 0x400000u) && e2 != 0;
    const std::array<Condition, 13> conditions{{
        {(e1 & 0x9F1Fu) != 0, 1},
        {(e1 & 0x130000u) != 0, 2},
        {(e1 & 0x4040000u) != 0, 3},
        {(e1 & 0x200000u) != 0, 4},
        {(e1 & 0xC00000u) != 0, 5},
        {(e1 & 0x18000000u) != 0, 6},
        {(e1 & 0x1000000u) != 0, 7},
        {deviceWords && (e2 & 0x7000u) && (e1 & 0x1000000u), 8},
        {deviceWords && e2 > 8191, 9},
        {deviceWords && (low & 0x0Bu), 10},
        {deviceWords && (low & 0x44u), 11},
        {deviceWords && (low & 0x20u), 12},
        {deviceWords && (low & 0x04u), 13},
    }};
    QString text = QStringLiteral("Transfer_Error\n");
    for (const Condition &c : conditions)
        if (c.matches)
            text = QStringLiteral("Transfer_Error_%1\n").arg(c.number);
    return text;
}

QString ErrorLogLine(int labelKind, int day, int month, int year, int hour, int minute, int second,
                     std::uint32_t e1, std::uint16_t e2, std::uint16_t e3)
{
    // The kind's name is followed by a tab. The date reads day.month.year, and the three words are
    // zero-padded hex of 8, 4 and 4 digits.
    return QString::asprintf("%s\t%02i.%02i.%i %02i:%02i:%02i Error1: 0x%08X Error2: 0x%04X Error3: 0x%04X\n",
                             JobKindName(labelKind), day, month, year, hour, minute, second, e1, e2, e3);
}

} // namespace hul
