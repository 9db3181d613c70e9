/*
 * Builds the fixture's device secrets once, as a function-local static, and returns that same
 * object on every call, so every caller sees identical keys, codes and passwords.
 */
#include "tests/sim/device_secrets.h"

namespace sim {

const DeviceSecrets &fixtureSecrets()
{
    static const DeviceSecrets secrets{
        .openKey = {0x5A, 0xA5, 0x3C},
        .closeKey = {0xC3, 0x69, 0x96},
        .unlockCode = {0x17, 0x4B, 0x82},
        .lockCode = {0x28, 0x71, 0xD4},
        .passwords = {{2, "Er42bd"}, {3, "Pn17AC"}, {4, "Lt99Hu"}},
        .passwordHashStart = 0x5A3C,
        .confirmOffset = 0x27,
        .vutPasswords = {{2, "E42d"}, {3, "Pn17A"}, {4, "Lt99Hu"}},
        .vutUnlockConfirmed = {0x3A, 0x5C, 0x9E},
        .vutUnlockDirect = {0x4D, 0x62, 0xB1},
    };
    return secrets;
}

} // namespace sim
