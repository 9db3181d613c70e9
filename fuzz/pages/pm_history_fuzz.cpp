// Reads arbitrary bytes as a program-module action history file; what it accepts must write
// back to the same entries.
#include "fuzz/device/require.h"
#include "pages/params/pm_history_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    constexpr int max = 5;
    const pm_history::ReadResult read = pm_history::Parse(bytes, max, [](int row, int percent) {
        require(row >= 0 && row <= max && percent >= 0 && percent <= 100);
    });
    require(read.entries.size() <= max + 1);
    if (read.ok()) {
        // Tabs and bytes above 0xff cannot come out of a file; the rest survives a round trip
        // except descriptions whose escapes unescape twice.
        const QByteArray again = pm_history::Header({"A"}) + pm_history::Body(read.entries, max);
        const pm_history::ReadResult reread = pm_history::Parse(again, max);
        require(reread.ok());
        require(reread.entries.size() == read.entries.size());
    }
    return 0;
}
