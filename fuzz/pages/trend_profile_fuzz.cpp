// Reads arbitrary bytes as a trending profile; what it accepts must write back to a profile that
// reads the same.
#include "fuzz/device/require.h"
#include "pages/monitoring/trend_profile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const trend_profile::ReadResult read = trend_profile::Read(bytes);
    if (read.status != trend_profile::ReadStatus::Ok) {
        require(read.profile == CTrendProfile());
        return 0;
    }
    require(read.profile.rows.size() <= static_cast<std::size_t>(trend_profile::MaxRows));
    const trend_profile::ReadResult again = trend_profile::Read(trend_profile::Write(read.profile));
    require(again.status == trend_profile::ReadStatus::Ok);
    require(again.profile == read.profile);
    return 0;
}
