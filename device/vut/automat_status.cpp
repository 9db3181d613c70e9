/*
 * Implements the status store's complement-checked pairs. GetValue, SetValue and the channel
 * limits first send any reports that were held back, then check the index and compare the word
 * with its complement. A broken pair goes through ReportBroken: it is sent to the owner at once,
 * or, while the writing query answers true, logged and queued once per index. GetComplement
 * neither checks nor flushes.
 */
#include "device/vut/automat_status.h"

#include "device/app_main_window.h"
#include "device/string_b.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"
#include "platform/message_window.h"

#include <algorithm>

namespace {

// The log level of the store's own lines: errors.
constexpr int ErrorLevel = 0;

} // namespace

CAutomatStatus::CAutomatStatus()
    : m_hOwner(AppMainWindow())
{
    // The channels take the owner only here; a later SetOwner changes m_hOwner alone.
    for (tCouplChannel &channel : m_Channels)
        channel.hOwner = m_hOwner;
    Init();
}

void CAutomatStatus::Init()
{
    // Init appends, so the fuel slots are set relative to the start of the new block. On a fresh
    // store first is 0 and words 9 and 10 get NoCurve; a second Init would set 40 and 41.
    const std::size_t first = m_Values.size();
    for (int i = 0; i < Count; ++i) {
        m_Values.push_back(NoValue);
        // The complement of NoValue is 0x0000, so the initial words pass the check.
        m_Complements.push_back(static_cast<std::uint16_t>(~NoValue));
    }
    for (const int fuel : {CurveStatusFuel0, CurveStatusFuel1}) {
        m_Values[first + fuel] = NoCurve;
        m_Complements[first + fuel] = static_cast<std::uint16_t>(~NoCurve);
    }
}

bool CAutomatStatus::IsInside(int index) const
{
    return index >= 0 && static_cast<std::size_t>(index) < m_Values.size()
        && static_cast<std::size_t>(index) < m_Complements.size();
}

void CAutomatStatus::Log(const char *text, platform::WParam index) const
{
    hul::SendSeqLog(m_hOwner, hul::Format("CAutomatStatus: %s (%u).", text, static_cast<unsigned>(index)), ErrorLevel);
}

std::uint16_t CAutomatStatus::GetValue(int index)
{
    ReportDeferred();
    if (!IsInside(index)) {
        Log("No status value at this index", static_cast<platform::WParam>(index));
        return NoValue;
    }
    const std::uint16_t value = m_Values[static_cast<std::size_t>(index)];
    // A broken pair answers NoValue, the same as an unknown word.
    if (!IsInverse(value, m_Complements[static_cast<std::size_t>(index)])) {
        ReportBroken(static_cast<platform::WParam>(index));
        return NoValue;
    }
    return value;
}

std::uint16_t CAutomatStatus::GetComplement(int index) const
{
    // Outside the store this answers 0x0000, the complement that pairs with NoValue, without
    // logging.
    return IsInside(index) ? m_Complements[static_cast<std::size_t>(index)] : static_cast<std::uint16_t>(~NoValue);
}

bool CAutomatStatus::SetValue(int index, std::uint16_t value, std::uint16_t complement)
{
    ReportDeferred();
    if (!IsInside(index)) {
        Log("No status value at this index", static_cast<platform::WParam>(index));
        return false;
    }
    // A refused write leaves the old pair in place.
    if (!IsInverse(value, complement)) {
        ReportBroken(static_cast<platform::WParam>(index));
        return false;
    }
    m_Values[static_cast<std::size_t>(index)] = value;
    m_Complements[static_cast<std::size_t>(index)] = complement;
    return true;
}

std::int32_t CAutomatStatus::CheckedLimit(std::int32_t value, std::int32_t complement, std::int32_t broken,
                                          int channel)
{
    ReportDeferred();
    if (IsInverse(value, complement))
        return value;
    // The channel's parameter number is reported; it stays -1 until filled, which is sent as 0.
    const std::int32_t number = m_Channels[static_cast<std::size_t>(channel)].nParNr;
    ReportBroken(static_cast<platform::WParam>(number > 0 ? number : 0));
    return broken;
}

std::int32_t CAutomatStatus::ChannelMin(int channel)
{
    // An out-of-range channel answers the empty range without any report or log.
    if (channel < ChannelFuel || channel > ChannelVSD)
        return INT_MAX;
    const tCouplChannel &c = m_Channels[static_cast<std::size_t>(channel)];
    return CheckedLimit(c.nMin, c.nMinInv, INT_MAX, channel);
}

std::int32_t CAutomatStatus::ChannelMax(int channel)
{
    if (channel < ChannelFuel || channel > ChannelVSD)
        return INT_MIN;
    const tCouplChannel &c = m_Channels[static_cast<std::size_t>(channel)];
    return CheckedLimit(c.nMax, c.nMaxInv, INT_MIN, channel);
}

void CAutomatStatus::ReportBroken(platform::WParam index)
{
    // Without a writing query the report goes out at once.
    if (m_IsWriting && m_IsWriting()) {
        Log("Complement broken during a write: value refused, reported when the write has ended", index);
        if (std::find(m_Deferred.begin(), m_Deferred.end(), index) == m_Deferred.end())
            m_Deferred.push_back(index);
        return;
    }
    Log("Complement broken", index);
    platform::sendMessage(m_hOwner, WM_ERRORINVERS, index, reinterpret_cast<platform::LParam>(this));
}

void CAutomatStatus::ReportDeferred()
{
    if (m_Deferred.empty() || (m_IsWriting && m_IsWriting()))
        return;
    // The list is emptied before sending, so a handler that reads the store meanwhile finds
    // nothing to resend.
    const std::vector<platform::WParam> deferred = std::move(m_Deferred);
    m_Deferred.clear();
    for (const platform::WParam index : deferred)
        platform::sendMessage(m_hOwner, WM_ERRORINVERS, index, reinterpret_cast<platform::LParam>(this));
}
