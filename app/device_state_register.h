#pragma once

#include "platform/message.h"

#include <cstdint>

// The main frame's device-state register: the family byte (0 Vut, 1 Qen1..6, 2 Dyo, 3 Lix,
// 4 Qen7..8, 99 Qad, 0xFF none) and the status byte (the probe's status, later 1 while the
// connection is online). Every part reads and writes it with WM_DEVICESTATE; the operations
// are named in device/device_state.h.
class CDeviceStateRegister {
public:
    static constexpr std::uint8_t NoFamily = 0xFF;
    static constexpr std::uint8_t FamilyQad = 99;

    // One WM_DEVICESTATE: the value in wParam, the operation in lParam; answers the reply.
    platform::LResult Apply(platform::WParam value, platform::LParam operation);

    std::uint8_t Family() const { return m_family; }
    std::uint8_t Status() const { return m_status; }

private:
    std::uint8_t m_family = 0;
    std::uint8_t m_status = 0;
};
