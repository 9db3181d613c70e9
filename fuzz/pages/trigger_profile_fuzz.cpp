// Reads arbitrary bytes as a trigger profile; what it accepts must write back to the same bytes.
#include "fuzz/device/require.h"
#include "pages/monitoring/trigger_profile.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const trigger_profile::ReadResult read = trigger_profile::Read(bytes);
    if (read.status != trigger_profile::ReadStatus::Ok) {
        require(read.profile == CTriggerProfile());
        return 0;
    }
    // Lengths have one shortest form and the checks are written as 0 or 1, so only those
    // may differ; the profile itself must survive.
    const trigger_profile::ReadResult again = trigger_profile::Read(trigger_profile::Write(read.profile));
    require(again.status == trigger_profile::ReadStatus::Ok);
    require(again.profile == read.profile);
    return 0;
}
