/*
 * Checks a queued job against the complements stored beside its values and turns it into the
 * telegram description that goes to the device.
 */
#include "link/auftr_obj.h"

bool AuftrObj::IsConsistent() const
{
    // Length is checked against 0..MaxData here, before the loop below uses it to index data and
    // dataInv.
    if (node != static_cast<std::uint8_t>(~nodeInv) || number != ~numberInv || param != ~paramInv
        || nodeField1 != static_cast<std::uint8_t>(~nodeField1Inv)
        || nodeField2 != static_cast<std::uint8_t>(~nodeField2Inv)
        || nodeOffset != static_cast<std::uint16_t>(~nodeOffsetInv) || index != static_cast<std::uint8_t>(~indexInv)
        || flags != ~flagsInv || level != ~levelInv || length < 0 || length > MaxData)
        return false;
    for (int i = 0; i < length; ++i)
        if (data[static_cast<std::size_t>(i)] != static_cast<std::uint8_t>(~dataInv[static_cast<std::size_t>(i)]))
            return false;
    return true;
}

hul::TelegramJob AuftrObj::Telegram() const
{
    hul::TelegramJob job;
    job.kind = kind;
    job.flags = flags;
    job.node = node;
    job.tag = tag;
    // The telegram's number is the parameter number, page or address held in param, cut to 16
    // bits; the job's queue number is not sent.
    job.number = static_cast<std::uint16_t>(param);
    job.index = index;
    job.nodeField1 = nodeField1;
    job.nodeField2 = nodeField2;
    job.nodeOffset = nodeOffset;
    job.level = level;
    // The span points into this job's own array, so the telegram is only valid while the job lives
    // and its data is unchanged.
    job.data = std::span<const std::uint8_t>(data.data(), static_cast<std::size_t>(length));
    job.wanted = wanted;
    return job;
}
