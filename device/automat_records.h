#pragma once

#include "device/string_b.h"
#include "platform/message.h"

#include <array>
#include <cstdint>
#include <vector>

// The login record of a device object: filled by the login dialog, read by the login, write,
// unlock and tree operations. Passwords are kept with their bytewise complements and are never
// logged.
struct tLogin {
    using Password = std::array<std::uint8_t, 9>;

    std::uint16_t nCom = 0;
    // Access level code of the user.
    std::uint16_t nUsr = 0;
    // The password in effect, NUL-terminated, at most 8 characters.
    Password Pwd{};
    Password PwdInv{};
    // The password entered at login: cut to 8 characters, padded with "_", then a NUL.
    Password NewPwd{};
    Password NewPwdInv{};
    // Characters of the entered password, after the cut to 8.
    std::uint16_t nLen = 0;
    // Password level word of the password job: access level x 256 + 2.
    std::uint32_t nEbene = 0;

    bool IsPwdConsistent() const { return IsInverse(Pwd.data(), PwdInv.data(), Pwd.size()); }
    bool IsNewPwdConsistent() const { return IsInverse(NewPwd.data(), NewPwdInv.data(), NewPwd.size()); }
};

// Identity of the connected device.
struct tAutomatIdent {
    // 3 Vut, 1 Qen, 4 Qen78, 99 Qad: device_state::AutomatCode of the register's family byte.
    std::uint8_t cAutomatType = 0;
    // 4 when the device image names a Qen7 or Qen8 unit, else 0.
    std::uint8_t cSubType = 0;
    std::uint16_t nAutomatNumber = 0;
    // Parameter 112.
    std::uint32_t nSoftwareVersion = 0;
    // Parameter 101.
    CStringB sAutomatName;
    // Parameter 113, as a number and as read.
    std::uint32_t nBurnerID = 0;
    CStringB sBurnerID;
};

// One periodic-data subscription.
struct tParamDataRequest {
    bool bActive = false;
    platform::WindowHandle hTarget = platform::WindowHandle::None;
    // Parameter keys (CAutomat::GetParamKey) to deliver.
    std::vector<std::uint32_t> Keys;
};
