// The login record the login dialog writes into the device object.
#include "app/login_record.h"

#include <gtest/gtest.h>

namespace {

// Checks FillLoginRecord and IsCurrentPassword on a tLogin. Each case fills a record and compares
// NewPwd with nine bytes that Bytes takes from a ten-character literal, whose ninth byte is the
// literal's terminating zero. The complements, length, level, level word and the passed last
// argument must match as well.
std::array<std::uint8_t, 9> Bytes(const char (&text)[10])
{
    std::array<std::uint8_t, 9> bytes{};
    for (std::size_t i = 0; i < 9; ++i)
        bytes[i] = static_cast<std::uint8_t>(text[i]);
    return bytes;
}

struct RecordCase {
    const char *password;
    int level;
    char entered[10]; // the nine bytes the link sends
    int length;
    std::uint32_t levelWord;
};

class LoginRecordTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(LoginRecordTest, PadsCutsAndComplementsThePassword)
{
    const RecordCase &c = GetParam();
    tLogin login;
    FillLoginRecord(login, QByteArray(c.password), c.level, 7);
    EXPECT_EQ(login.NewPwd, Bytes(c.entered));
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_EQ(login.NewPwdInv[i], static_cast<std::uint8_t>(~login.NewPwd[i])) << i;
    EXPECT_EQ(login.NewPwdInv[8], 0xFF);
    EXPECT_EQ(login.nLen, c.length);
    EXPECT_EQ(login.nUsr, c.level);
    EXPECT_EQ(login.nEbene, c.levelWord);
    EXPECT_EQ(login.nCom, 7);
    EXPECT_TRUE(login.IsNewPwdConsistent());
}

// A password longer than eight characters is cut to eight with nLen 8, and an empty one becomes
// eight '_' with nLen 0. The level word is level*256+2, so level 3 gives 770.
INSTANTIATE_TEST_SUITE_P(Passwords, LoginRecordTest,
                         ::testing::Values(RecordCase{"E42d", 2, "E42d____", 4, 514},
                                           RecordCase{"Pn17AAbCd", 3, "Pn17AAbC", 8, 770},
                                           RecordCase{"", 0, "________", 0, 2},
                                           RecordCase{"Lt99Hu", 4, "Lt99Hu__", 6, 1026}));

TEST(LoginRecordTest, TheCurrentPasswordIsTheOneInEffectWithItsLength)
{
    tLogin login;
    FillLoginRecord(login, "E42d", 2, 1);
    login.Pwd = login.NewPwd;
    for (std::size_t i = 0; i < 9; ++i)
        login.PwdInv[i] = static_cast<std::uint8_t>(~login.Pwd[i]);
    EXPECT_TRUE(IsCurrentPassword(login, "E42d"));
    // Only the exact text matches: a trailing '_' like the padding, a shorter text or a changed
    // last character are all refused.
    EXPECT_FALSE(IsCurrentPassword(login, "E42d_"));
    EXPECT_FALSE(IsCurrentPassword(login, "E42"));
    EXPECT_FALSE(IsCurrentPassword(login, "E42x"));
    login.PwdInv[0] ^= 0x01;
    EXPECT_FALSE(IsCurrentPassword(login, "E42d")) << "a broken complement matches nothing";
}

} // namespace
