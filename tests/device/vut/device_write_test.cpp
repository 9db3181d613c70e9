// A Vut device object's writes end to end through the link against the simulated unit: a
// value with its confirmation and read-back, the passwords of the access levels, and the
// operating-mode reset.
#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;

// Drives the write side of a started-up device object against the simulated unit and checks both
// the answers and the exact requests on the wire. WriteRig calls StartUp with level 3 unless given
// another level. Set sends a value, number and index together with their complements and waits for
// one more reply than were already there. SavePassword passes a level and password with their
// complements, and the short form uses ~level. The cases cover a confirmed write with its
// read-back, a value outside its limits, the password checks, new passwords taking effect at
// login, and the operating-mode reset.
constexpr platform::MessageId Reply = WM_PARAMVALUE;

struct WriteRig : VutRig {
    explicit WriteRig(int level = 3) { EXPECT_TRUE(StartUp(level)); }

    std::optional<Recorder::Got> Set(int number, int index, const CStringB &value)
    {
        const std::size_t before = page.count(Reply);
        if (!device->SetParamValue(page.handle(), Reply, value, InvertBytes(value), number, ~number, index, ~index, 0,
                                   ~0))
            return std::nullopt;
        // Waiting for before + 1 picks out this call's reply even when earlier replies sit on the
        // window.
        return WaitFor(page, Reply, before + 1);
    }
    int SavePassword(int level, const CStringB &password, int levelInv)
    {
        return device->SavePassword(page.handle(), Reply, static_cast<std::uint16_t>(level),
                                    static_cast<std::uint16_t>(levelInv), password, InvertBytes(password));
    }
    int SavePassword(int level, const CStringB &password) { return SavePassword(level, password, ~level); }
};

TEST(VutDeviceWrite, AValueIsConfirmedAndAnsweredWithWhatTheUnitKeeps)
{
    WriteRig rig;
    rig.sim.clearTranscript();
    const std::string confirmation = rig.Confirmation();
    const auto got = rig.Set(902, 0, Word(450));
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(got->value->sValue, Word(450));
    EXPECT_EQ(rig.Value(902, 0), sim::lowFirst(450, 2));
    // The write runs as: read the confirmation reference 911, write 902, write the confirmation,
    // then read 902 back. 450 is 0x01C2, sent low byte first as C2 01.
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 911[0]", "write 902[0] C2 01", "write 911[0] " + confirmation,
                                                    "read 902[0]"}));
    // Exactly one exclusive-mode start, and exclusive mode is released again once the write ends.
    EXPECT_EQ(rig.frame.exclusiveStarts, 1);
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutDeviceWrite, AValueOutsideItsLimitsIsRefusedBeforeAnythingIsWritten)
{
    WriteRig rig;
    rig.sim.clearTranscript();
    const auto got = rig.Set(902, 0, Word(601));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value);
    // 601 fails the limit check: the reply carries no value, error 65308 is raised, 902 keeps its
    // start value of 300, and no write appears on the wire.
    EXPECT_TRUE(rig.HasError(65308));
    EXPECT_EQ(rig.Value(902, 0), sim::lowFirst(300, 2));
    EXPECT_TRUE(rig.WireWith("write").empty());
}

TEST(VutDeviceWrite, PasswordsAreCheckedBeforeAnythingIsSent)
{
    WriteRig rig(3);
    struct Case {
        const char *name;
        int level;
        int levelInv;
        CStringB password;
        int result;
    };
    // Each case breaks one rule. A level equal to its complement gives -2, a level without a
    // password or above the user's level 3 gives -4, and a five-character password for level 2
    // gives -3, because level 2 takes four characters.
    const std::vector<Case> cases = {
        {"level complement broken", 3, 3, "Ab3d5", -2},
        {"no password for level 5", 5, ~5, "Ab3d5", -4},
        {"above the user's own level", 4, ~4, "Ab3d56", -4},
        {"wrong length for level 2", 2, ~2, "Ab3d5", -3},
    };
    rig.sim.clearTranscript();
    for (const Case &c : cases)
        EXPECT_EQ(rig.SavePassword(c.level, c.password, c.levelInv), c.result) << c.name;
    // Not ready gives -5, closing then gives -1, and none of these refusals puts anything on the
    // wire.
    rig.frame.status = 0;
    EXPECT_EQ(rig.SavePassword(2, "Ab3d"), -5);
    rig.frame.closing = true;
    EXPECT_EQ(rig.SavePassword(2, "Ab3d"), -1);
    testing_support::deliverPosted();
    EXPECT_TRUE(rig.WireOnce().empty());
}

TEST(VutDeviceWrite, ALowerLevelsPasswordIsSetAndTheUnitTakesItAtTheNextLogin)
{
    WriteRig rig(3);
    const tLogin before = rig.device->m_Login;
    ASSERT_EQ(rig.SavePassword(2, "Ab3d"), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Reply));
    // Level 2's password is written to 41. Level 3's stored login stays as it was, the new
    // password logs in at level 2, and the old one no longer does.
    EXPECT_FALSE(rig.WireWith("write 41[0]").empty());
    EXPECT_EQ(rig.device->m_Login.Pwd, before.Pwd) << "another level's password leaves the login record alone";
    EXPECT_EQ(rig.LogIn(2, "Ab3d"), 2);
    EXPECT_NE(rig.LogIn(2, rig.Password(2)), 2);
    EXPECT_FALSE(rig.SecretLogged());
}

TEST(VutDeviceWrite, TheOwnPasswordChangesTheLoginRecord)
{
    WriteRig rig(3);
    ASSERT_EQ(rig.SavePassword(3, "Zx9y8"), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Reply));
    const tLogin &login = rig.device->m_Login;
    // Setting the user's own level replaces the stored password's first five bytes and keeps its
    // complement consistent, so the next login with it succeeds.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(login.Pwd.data()), 5), QByteArray("Zx9y8"));
    EXPECT_TRUE(login.IsPwdConsistent());
    EXPECT_EQ(rig.LogIn(3, "Zx9y8"), 2);
}

TEST(VutDeviceWrite, TheOperatingModeResetWritesTheModeOfTheCurrentFuel)
{
    for (const int fuel : {0, 1}) {
        SCOPED_TRACE(fuel);
        WriteRig rig;
        rig.device->Status().SetValue(CAutomatStatus::CurrentFuel, static_cast<std::uint16_t>(fuel),
                                      static_cast<std::uint16_t>(~fuel));
        rig.sim.clearTranscript();
        EXPECT_EQ(rig.device->ResetOpMode(rig.page.handle(), Reply), 0);
        ASSERT_TRUE(VutRig::WaitFor(rig.page, Reply));
        // The fuel status picks the parameter: fuel 0 writes FF to 932, and fuel 1 writes FF to
        // 933.
        EXPECT_EQ(rig.WireWith("write 93").front(), (fuel ? "write 933[0] FF" : "write 932[0] FF"));
    }
}

} // namespace
