#pragma once

#include <QString>

#include <cstdint>

namespace hul {

// The text of a failed job's error words: empty for E1 0, else "Transfer_Error" and a line
// break, replaced by the line of the last condition that matches ("Transfer_Error_1\n" to
// "Transfer_Error_13\n"). The texts are keys of the language table.
QString TransferErrorText(std::uint32_t e1, std::uint16_t e2);

// One line of the error log "pc_log.txt": the job kind's name, date and time, the three words.
QString ErrorLogLine(int labelKind, int day, int month, int year, int hour, int minute, int second,
                     std::uint32_t e1, std::uint16_t e2, std::uint16_t e3);

} // namespace hul
