#pragma once

#include "tests/sim/telegram.h"

#include <map>

namespace sim {

// What a unit keeps to itself: the keys that open and close write access (parameter 83,
// one byte per telegram), the codes that release and set the parameter lock (parameter 51,
// index 0 and 1), the access-level passwords, the start value of the new-password hash, the
// offset that turns a confirmation token into its confirmation, and a Vut unit's own
// passwords and release codes.
// Fixture values, kept here and nowhere else; the program has its own copies in its
// settings, with the same defaults.
struct DeviceSecrets {
    Bytes openKey;
    Bytes closeKey;
    Bytes unlockCode;
    Bytes lockCode;
    std::map<int, std::string> passwords; // by access level; a level without one takes any
    std::uint16_t passwordHashStart = 0;
    std::uint8_t confirmOffset = 0;
    // A Vut unit: its level passwords (4, 5 and 6 characters) and the codes that release its
    // parameters, by the way that waits for the user's confirmation and by the direct way.
    std::map<int, std::string> vutPasswords;
    Bytes vutUnlockConfirmed;
    Bytes vutUnlockDirect;
};

const DeviceSecrets &fixtureSecrets();

} // namespace sim
