// Reads arbitrary bytes as a trend or trigger record, head and data lines, and checks what the
// trending page relies on: every line it gives has one value per name and a time.
#include "fuzz/device/require.h"
#include "pages/monitoring/trend_record.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A zone given by its rules: the C library then reads no zone file for every time it
    // converts, and the record's times still meet summer time's gap and overlap.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    CTrendRecord record;
    const bool head = trend_record::ReadHead(bytes, record);
    require(head == (!record.sStart.isEmpty() && !record.names.isEmpty()));
    trend_record::ReadBody(bytes, record);
    for (const CTrendRecord::tLine &line : record.lines) {
        require(line.values.size() == static_cast<std::size_t>(record.names.size()));
        require(std::isfinite(line.time));
    }
    require(record.unreadableLines >= 0);
    return 0;
}
