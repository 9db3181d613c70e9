/*
 * Fills and checks the login record that a device object keeps. FillLoginRecord writes the COM
 * port, the entered password with its complement, and the level. IsCurrentPassword compares a text
 * with the record's password in effect.
 */
#include "app/login_record.h"

#include <algorithm>

namespace {

constexpr int kPasswordLength = 8;
constexpr std::uint8_t kFill = '_';

} // namespace

void FillLoginRecord(tLogin &login, const QByteArray &password, int level, int comPort)
{
    const QByteArray used = password.left(kPasswordLength);
    login.nCom = static_cast<std::uint16_t>(comPort);
    login.nLen = static_cast<std::uint16_t>(used.size());
    for (int i = 0; i < kPasswordLength; ++i)
        login.NewPwd[static_cast<std::size_t>(i)] = i < used.size() ? static_cast<std::uint8_t>(used[i]) : kFill;
    login.NewPwd[kPasswordLength] = 0;
    for (std::size_t i = 0; i < login.NewPwd.size(); ++i)
        login.NewPwdInv[i] = static_cast<std::uint8_t>(~login.NewPwd[i]);
    login.nUsr = static_cast<std::uint16_t>(level);
    // Level 3, for example, gives 3 x 256 + 2 = 770.
    login.nEbene = static_cast<std::uint32_t>(level * 256 + 2);
}

bool IsCurrentPassword(const tLogin &login, const QByteArray &password)
{
    const int length = std::min<int>(login.nLen, kPasswordLength);
    if (!login.IsPwdConsistent() || password.size() != length)
        return false;
    return std::equal(password.begin(), password.end(), login.Pwd.begin());
}
