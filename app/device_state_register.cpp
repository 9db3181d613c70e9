/*
 * Carries out one device-state operation on the family and status bytes: setters answer NoAnswer,
 * getters answer one byte or both packed, and unknown operations answer NoAnswer.
 */
#include "app/device_state_register.h"

#include "device/device_state.h"

platform::LResult CDeviceStateRegister::Apply(platform::WParam value, platform::LParam operation)
{
    using namespace device_state;
    const auto low = static_cast<std::uint8_t>(value & 0xFF);
    switch (operation) {
    case Reset:
        m_family = m_status = NoFamily;
        return NoAnswer;
    case SetBoth:
        m_family = static_cast<std::uint8_t>((value >> 8) & 0xFF);
        m_status = low;
        return NoAnswer;
    case Get:
        // The family is the high byte and the status the low byte: family 2 with status 1 gives
        // 513.
        return m_family * 256 + m_status;
    case SetFamily:
        m_family = low;
        return NoAnswer;
    case GetFamily:
        return m_family;
    case SetStatus:
        m_status = low;
        return NoAnswer;
    case GetStatus:
        return m_status;
    case IsReady:
        // The unit counts as ready when either of the two lowest status bits is set: status 2
        // answers 1, status 4 answers 0.
        return (m_status & 0x03) != 0 ? 1 : 0;
    default:
        return NoAnswer;
    }
}
