#include "app/page_modes.h"

namespace page_modes {

namespace {

// How a cell of the mode table decides its tab.
enum Rule : std::uint8_t {
    Off,      // disabled
    Mask,     // the tab's mask bit
    Coupling, // mask bit and the coupling condition
    Backup,   // mask bit and the backup right
    Module,   // mask bit and the program-module condition
};

struct tModeRow {
    std::array<Rule, TabCount> tabs;
    int focus;
};

// Modes 3 and 4 offer the backup tab by its mask bit alone, mode 7 the program-module tab.
constexpr std::array<tModeRow, ModeCount> kModes = {{
    {{Mask, Mask, Coupling, Mask, Mask, Backup, Module}, 0},
    {{Off, Off, Off, Off, Off, Off, Off}, 0},
    {{Mask, Mask, Coupling, Off, Mask, Off, Off}, 4},
    {{Mask, Mask, Coupling, Mask, Off, Mask, Off}, 0},
    {{Off, Off, Off, Off, Off, Mask, Off}, 5},
    {{Off, Off, Off, Off, Mask, Off, Off}, 4},
    {{Off, Mask, Off, Off, Off, Off, Off}, 1},
    {{Off, Mask, Off, Off, Off, Off, Mask}, 1},
}};

} // namespace

bool PlanTabs(int mode, const tConditions &c, tTabPlan &plan)
{
    if (mode < 0 || mode >= ModeCount)
        return false;
    const tModeRow &row = kModes[static_cast<std::size_t>(mode)];
    for (int tab = 0; tab < TabCount; ++tab) {
        const bool bit = (c.mask >> tab) & 1;
        bool on = false;
        switch (row.tabs[static_cast<std::size_t>(tab)]) {
        case Off:
            break;
        case Mask:
            on = bit;
            break;
        case Coupling:
            on = bit && c.coupling;
            break;
        case Backup:
            on = bit && c.backupRight;
            break;
        case Module:
            on = bit && c.programModule;
            break;
        }
        plan.enabled[static_cast<std::size_t>(tab)] = on;
    }
    plan.focus = row.focus;
    return true;
}

std::uint8_t EffectiveTabMask(bool hasDevice, std::uint8_t deviceMask, bool vutDevice, bool loginDialog, bool online)
{
    if (hasDevice)
        return (loginDialog && vutDevice && !online) ? static_cast<std::uint8_t>(deviceMask & 0xF7) : deviceMask;
    return (loginDialog && online) ? 0 : 0xFF;
}

} // namespace page_modes
