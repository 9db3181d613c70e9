#pragma once

#include <array>
#include <cstdint>

// Which tabs of the page host a page mode offers. Tabs: 0 information, 1 change parameter,
// 2 coupling, 3 status, 4 trending, 5 backup/restore, 6 program module.
namespace page_modes {

inline constexpr int TabCount = 7;
inline constexpr int ModeCount = 8;

// What decides beside the mode.
struct tConditions {
    std::uint8_t mask = 0;      // the device's tab mask: bit i set = tab i may be shown
    bool coupling = false;      // a Vut device and a level above 0
    bool programModule = false; // a Qen7..8 device from "0x0101" on, level 2 or above
    bool backupRight = false;   // the user's backup right
};

struct tTabPlan {
    std::array<bool, TabCount> enabled{};
    int focus = 0;
};

// The tabs of modes 0..7; a mode above 7 changes no tab (no plan).
bool PlanTabs(int mode, const tConditions &conditions, tTabPlan &plan);

// The tab mask the sheet works with: the device's own (a Vut device offline loses the status
// tab), else none while a connection is being set up online, else all.
std::uint8_t EffectiveTabMask(bool hasDevice, std::uint8_t deviceMask, bool vutDevice, bool loginDialog,
                              bool online);

} // namespace page_modes
