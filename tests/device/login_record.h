#pragma once

#include "device/automat_records.h"

#include <string>

namespace device_testing {

// What the login dialog puts into a device's login record before it calls Login.
inline tLogin LoginRecord(int level, const std::string &password)
{
    tLogin login;
    const std::string used = password.substr(0, 8);
    for (std::size_t i = 0; i < 8; ++i)
        login.NewPwd[i] = i < used.size() ? static_cast<std::uint8_t>(used[i]) : '_';
    login.NewPwd[8] = 0;
    for (std::size_t i = 0; i < 9; ++i)
        login.NewPwdInv[i] = static_cast<std::uint8_t>(~login.NewPwd[i]);
    login.nLen = static_cast<std::uint16_t>(used.size());
    login.nUsr = static_cast<std::uint16_t>(level);
    login.nEbene = static_cast<std::uint32_t>(level * 256 + 2);
    return login;
}

} // namespace device_testing
