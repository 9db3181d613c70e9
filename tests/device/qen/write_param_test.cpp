// Writing one parameter value into a Qen78 and a Qen unit through the real link: keys,
// password and read-back on the wire, refusals before anything is sent, failures that leave
// write access closed.
#include "tests/device/qen/write_fixture.h"

#include "device/sequence.h"

namespace {

using namespace qen_testing;

using Qen78Write = WriteTest<CAutomatQen78>;
using QenWrite = WriteTest<CAutomatQen>;

TEST_F(Qen78Write, GoesOutBetweenTheKeysAndIsReadBack)
{
    // 500 as the page gives it; 280 is of a type the unit holds high byte first.
    ASSERT_TRUE(Write(280, 0, Bytes({0xF4, 0x01})));
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {"write 280[0] 01 F4"}, ClosingKey, {"login L2 Er42bd", "read 280[0]"}}));
    EXPECT_TRUE(NewErrors().empty());
    const auto answer = Answer();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->nParNr, 280);
    EXPECT_EQ(answer->sValue, Bytes({0xF4, 0x01}));
    EXPECT_TRUE(answer->IsConsistent());
    EXPECT_EQ(rig.sim.unit().value(280, 0), (sim::Bytes{0x01, 0xF4}));
    EXPECT_EQ(rig.frame.exclusiveStarts, 1);
    EXPECT_EQ(rig.frame.exclusiveStops, 1);
    EXPECT_FALSE(KeysLogged());
    EXPECT_FALSE(rig.SecretLogged());
}

struct TypedWrite {
    const char *name;
    int nParNr;
    std::uint8_t type;
    // As the page gives it: low byte first.
    CStringB value;
    std::string wire;
    // As the unit keeps it.
    sim::Bytes held;
    friend void PrintTo(const TypedWrite &t, std::ostream *os) { *os << t.name; }
};

class Qen78TypedWrite : public Qen78Write, public ::testing::WithParamInterface<TypedWrite> {};

// Every value type goes out between the keys in the order the unit keeps it; the page gets
// back the value it wrote, and a later read gives it again.
TEST_P(Qen78TypedWrite, ReachesTheUnitAsTheValueThePageWrote)
{
    const TypedWrite &t = GetParam();
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(t.nParNr, &info, 0));
    ASSERT_EQ(info.cType, t.type);
    ASSERT_TRUE(Write(t.nParNr, 0, t.value));
    const std::string read = "read " + std::to_string(t.nParNr) + "[0]";
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {t.wire}, ClosingKey, {"login L2 Er42bd", read}}));
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();
    EXPECT_EQ(rig.sim.unit().value(t.nParNr, 0), t.held);
    ASSERT_TRUE(Answer().has_value());
    EXPECT_EQ(Answer()->sValue, t.value);
    const auto again = rig.Read(t.nParNr, 0);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->sValue, t.value);
}

INSTANTIATE_TEST_SUITE_P(
    Types, Qen78TypedWrite,
    ::testing::Values(TypedWrite{"byte", 281, 5, Bytes({0x05}), "write 281[0] 05", {0x05}},
                      TypedWrite{"wordHighFirst", 280, 6, Bytes({0xF4, 0x01}), "write 280[0] 01 F4", {0x01, 0xF4}},
                      TypedWrite{"longHighFirst", 282, 7, Bytes({0x10, 0x00, 0x00, 0x00}), "write 282[0] 00 00 00 10",
                                 {0x00, 0x00, 0x00, 0x10}},
                      TypedWrite{"word", 283, 2, Bytes({0xE8, 0x03}), "write 283[0] E8 03", {0xE8, 0x03}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qen78Write, AWarmParameterNeedsNoKeys)
{
    ASSERT_TRUE(Write(281, 0, Bytes({0x05}), 1));
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"write 281[0] 05", "login L2 Er42bd", "read 281[0]"}));
    ASSERT_TRUE(Answer().has_value());
    EXPECT_EQ(Answer()->sValue, Bytes({0x05}));
    EXPECT_TRUE(NewErrors().empty());
}

TEST_F(Qen78Write, AParameterOfAnInformationPageHasThePageReadAgain)
{
    ASSERT_TRUE(rig.LogIn(3));
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(701, 1, {0x11}); });
    rig.sim.clearTranscript();
    ASSERT_TRUE(Write(701, 1, Bytes({0x33})));
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();
    const auto wire = rig.WireOnce();
    ASSERT_FALSE(wire.empty());
    EXPECT_EQ(wire.back(), "read 701[1]");
    EXPECT_GE(rig.CountOnWire("read-eeprom"), 3u);
    const auto pages = rig.page.of(WM_PARAMINFOPAGE);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(pages[0].wParam, 0u);
    EXPECT_EQ(pages[1].wParam, 1u);
}

// The page cannot be read again (it would reach beyond the unit's memory): what the unit now
// holds there is unknown, so the write is reported as failed and the page never hears that its
// information is fresh.
TEST_F(Qen78Write, AnInformationPageThatCannotBeReadAgainFailsTheWrite)
{
    ASSERT_TRUE(rig.LogIn(3));
    rig.sim.withUnit([](sim::UnitModel &u) {
        u.setValue(701, 1, {0x11});
        u.eeprom.resize(0x10000);
        constexpr std::uint16_t at = 0xFFE2;
        u.eeprom[at] = 20;
        u.eeprom[at + 1] = 5; // five records: 72 bytes
        for (const std::uint16_t directory : {sim::qen78_directory::Page20, sim::qen78_directory::Page21}) {
            u.eeprom[directory] = at & 0xFF;
            u.eeprom[directory + 1u] = at >> 8;
        }
    });
    rig.sim.clearTranscript();
    Write(701, 1, Bytes({0x33}));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{65129}) << ErrorLines();
    EXPECT_EQ(rig.CountOnWire("read-eeprom 65506"), 1u) << "only the head of the page is read";
    const auto pages = rig.page.of(WM_PARAMINFOPAGE);
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0].wParam, 0u);
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_FALSE(rig.frame.exclusive);
}

struct Refusal {
    const char *name;
    int nParNr;
    CStringB value;
    int code;
};

class Qen78Refusal : public Qen78Write, public ::testing::WithParamInterface<Refusal> {};

// A value that does not fit its parameter never reaches the bus.
TEST_P(Qen78Refusal, IsRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(Write(GetParam().nParNr, 0, GetParam().value));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{static_cast<platform::WParam>(GetParam().code)});
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.page.count(WM_PARAMUPDATE), 0u);
    EXPECT_FALSE(rig.frame.exclusive);
}

INSTANTIATE_TEST_SUITE_P(Cases, Qen78Refusal,
                         ::testing::Values(Refusal{"aboveMaximum", 280, Bytes({0x59, 0x02}), 65308},
                                           Refusal{"wrongLength", 280, Bytes({0x10}), 65308},
                                           Refusal{"unknownParameter", 4321, Bytes({0x10}), 65308}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Qen78Write, BrokenComplementsStartNothing)
{
    const CStringB value = Bytes({0x10, 0x00});
    errors = rig.parent.count(WM_ERROR);
    ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, value, InvertBytes(value), 280, 280, 0,
                                          ~0, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors; }));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{268});
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST_F(Qen78Write, AWriteTheDeviceRefusesIsReportedAndAccessClosed)
{
    // 701 wants level 3.
    ASSERT_TRUE(Write(701, 1, Bytes({0x33})));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{65130});
    // The link repeats the refused job before it gives up; no read follows.
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 7u);
    EXPECT_EQ(std::vector<std::string>(wire.begin(), wire.begin() + 3), OpeningKey);
    EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()), ClosingKey);
    EXPECT_EQ(rig.CountOnWire("write 701[1] 33"), wire.size() - 6);
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_EQ(rig.page.count(WM_PARAMUPDATE), 0u);
}

TEST_F(Qen78Write, AValueTheDeviceDoesNotKeepIsAFailedWrite)
{
    // The unit acknowledges the write but holds it back for a confirmation that never comes.
    rig.sim.withUnit([](sim::UnitModel &u) { u.parameter(280).guard = sim::Guard::Confirmation; });
    ASSERT_TRUE(Write(280, 0, Bytes({0xF4, 0x01})));
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{65130});
    // The page shows what the device holds.
    ASSERT_TRUE(Answer().has_value());
    EXPECT_EQ(Answer()->sValue, Bytes({0x2C, 0x01}));
    EXPECT_TRUE(rig.frame.logContains("differs from the value written"));
}

// The waits of the exchanges pass this many times faster while it lives.
struct FastSequenceTimers {
    explicit FastSequenceTimers(int divisor) { SetSequenceTimeDivisor(divisor); }
    ~FastSequenceTimers() { SetSequenceTimeDivisor(1); }
};

// How long a device that goes waits for its exchanges to end, while it lives.
struct DeviceEndWait {
    explicit DeviceEndWait(std::chrono::milliseconds wait) { SetDeviceEndWait(wait); }
    ~DeviceEndWait() { SetDeviceEndWait(std::chrono::milliseconds(0)); }
};

// The closing key after a failure: a byte the unit does not take has the whole key sent again,
// and the exchange ends only once the unit has taken it.
TEST_F(Qen78Write, AClosingByteTheUnitRefusesHasTheWholeKeySentAgain)
{
    const FastSequenceTimers fast(50);
    // 701 wants level 3; the first closing byte after the three opening ones is refused.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onParameter(83).on(sim::code::WriteParam).after(3).times(3));
    ASSERT_TRUE(Write(701, 1, Bytes({0x33}))) << ErrorLines();
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{65130});
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()), ClosingKey);
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_TRUE(rig.frame.logContains("Write access closed."));
}

// A closing key that never gets through is given up after a while, and that is reported: the
// unit may still take writes.
TEST_F(Qen78Write, AClosingKeyThatNeverGetsThroughIsReported)
{
    const FastSequenceTimers fast(50);
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onParameter(83).on(sim::code::WriteParam).after(3).always());
    errors = rig.parent.count(WM_ERROR);
    const CStringB value = Bytes({0x33});
    ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, value, InvertBytes(value), 701, ~701, 1,
                                          ~1, 0, ~0));
    const bool ended = processEventsUntil(
        [&] { return rig.parent.count(WM_ERROR) >= errors + 2 && rig.broker->PendingKeys().empty(); },
        std::chrono::seconds(60));
    ASSERT_TRUE(ended) << ErrorLines();
    EXPECT_EQ(NewErrors(), (std::vector<platform::WParam>{65130, 65130}));
    EXPECT_TRUE(rig.sim.unit().state.writeOpen);
    EXPECT_FALSE(rig.frame.logContains("Write access closed."));
    EXPECT_TRUE(rig.frame.logContains("write access may be open"));
    EXPECT_FALSE(rig.frame.exclusive);
}

// A device object that goes ends its writing exchanges through their own ends: write access
// that one has opened is closed while the link is there.
class Qen78DeviceEnd : public Qen78Write {
protected:
    // Starts a write of 701, which the unit refuses at level 2, and ends the device once
    // there is more on the wire.
    void EndDeviceWhen(const std::function<bool()> &moment)
    {
        const CStringB value = Bytes({0x33});
        ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, value, InvertBytes(value), 701,
                                              ~701, 1, ~1, 0, ~0));
        ASSERT_TRUE(processEventsUntil(moment)) << ErrorLines();
        rig.device.reset();
    }
    bool EndsWithTheClosingKey() const
    {
        const auto wire = rig.WireOnce();
        return wire.size() >= 3 && std::vector<std::string>(wire.end() - 3, wire.end()) == ClosingKey;
    }
};

TEST_F(Qen78DeviceEnd, MidWriteTheClosingKeyGoesOutFirst)
{
    EndDeviceWhen([&] { return rig.CountOnWire(OpeningKey[0]) > 0; });
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_TRUE(EndsWithTheClosingKey());
    EXPECT_TRUE(rig.frame.logContains("Write access closed."));
}

TEST_F(Qen78DeviceEnd, AClosingKeyBeingRetriedStillGoesOut)
{
    const FastSequenceTimers fast(50);
    // The retries end on their own after two more refusals; the end waits for them however
    // slow the machine is, and no longer.
    const DeviceEndWait patient(std::chrono::seconds(60));
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onParameter(83).on(sim::code::WriteParam).after(3).times(3));
    EndDeviceWhen([&] { return rig.frame.logContains("did not take a byte of the closing key"); });
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_TRUE(EndsWithTheClosingKey());
    EXPECT_TRUE(rig.frame.logContains("Write access closed."));
}

// The wait is bounded: a key that cannot get through is given up and that is logged.
TEST_F(Qen78DeviceEnd, AClosingKeyThatCannotGetThroughIsGivenUpAndLogged)
{
    const FastSequenceTimers fast(50);
    // Well below the retries' own floor (sixty waits of 10 ms), so the end's bound always comes
    // first.
    const DeviceEndWait brief(std::chrono::milliseconds(50));
    rig.sim.addFault(sim::namedFault("refused-error-bit")->onParameter(83).on(sim::code::WriteParam).after(3).always());
    EndDeviceWhen([&] { return rig.frame.logContains("did not take a byte of the closing key"); });
    EXPECT_TRUE(rig.sim.unit().state.writeOpen);
    EXPECT_TRUE(rig.frame.logContains("write access may still be open"));
    EXPECT_FALSE(rig.frame.exclusive);
}

struct MidWriteFault {
    const char *name;
    std::function<sim::Fault()> fault;
    platform::WParam code;
};

class Qen78MidWriteFault : public Qen78Write, public ::testing::WithParamInterface<MidWriteFault> {};

TEST_P(Qen78MidWriteFault, EndsWithAccessClosedAndTheFailureReported)
{
    rig.sim.addFault(GetParam().fault());
    const CStringB value = Bytes({0xF4, 0x01});
    errors = rig.parent.count(WM_ERROR);
    updates = rig.page.count(WM_PARAMUPDATE);
    ASSERT_TRUE(rig.device->SetParamValue(rig.page.handle(), WM_PARAMUPDATE, value, InvertBytes(value), 280, ~280, 0,
                                          ~0, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > errors; }));
    // A lost link is opened again, as the frame's reconnection does.
    if (!rig.broker->IsComOpen()) {
        ASSERT_TRUE(rig.broker->ComInit(platform::WindowHandle::None, rig.Port));
    }
    ASSERT_TRUE(Settle()) << ErrorLines();
    EXPECT_EQ(NewErrors(), std::vector<platform::WParam>{GetParam().code});
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(wire.end() - 3, wire.end()), ClosingKey);
    EXPECT_FALSE(rig.sim.unit().state.writeOpen);
    EXPECT_FALSE(rig.frame.exclusive);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, Qen78MidWriteFault,
    ::testing::Values(
        // The value telegram goes unanswered every time the link sends it: the link is lost.
        MidWriteFault{"silence",
                      [] { return sim::namedFault("silence")->onParameter(280).on(sim::code::WriteParam).times(3); },
                      65127},
        // The answers to the value come back damaged: the link stays, the write failed.
        MidWriteFault{"damaged",
                      [] { return sim::namedFault("bad-checksum")->onParameter(280).on(sim::code::WriteParam).times(3); },
                      65130}),
    [](const auto &info) { return std::string(info.param.name); });

struct PasswordChange {
    const char *name;
    int length;
    std::string password;
    friend void PrintTo(const PasswordChange &c, std::ostream *os) { *os << c.name; }
};

class Qen78PasswordChange : public Qen78Write, public ::testing::WithParamInterface<PasswordChange> {
protected:
    // The length of a password is the element count of its parameter.
    void SetPasswordLength(int length)
    {
        CParamMap *map = nullptr;
        std::lock_guard lock(rig.device->BlockData().Lock());
        rig.device->BlockData().GetParamMap(&map);
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(map->count(41));
        (*map)[41].info.cElements = static_cast<std::uint8_t>(length);
    }
};

// Changing the password of the level one is logged in with: the unit keeps the new one, and
// every later password job (after a write, and the periodic one) sends it whole, whether it is
// longer or shorter than the one of the login.
TEST_P(Qen78PasswordChange, TheNewPasswordIsTheOneInEffect)
{
    const PasswordChange &c = GetParam();
    const tLogin &login = rig.device->m_Login;
    ASSERT_EQ(login.nLen, 6) << "the login's password";
    // The periodic password, as the login dialog starts it.
    ASSERT_EQ(rig.broker->StartPeriodicPwd(platform::WindowHandle::None, 3600000, login.Pwd.data(), login.PwdInv.data(),
                                           login.nLen, static_cast<int>(login.nEbene)),
              0);
    ASSERT_TRUE(processEventsUntil([&] { return rig.broker->PendingKeys().empty(); }));
    SetPasswordLength(c.length);
    const CStringB password(c.password.c_str());
    updates = rig.page.count(WM_PARAMUPDATE);
    errors = rig.parent.count(WM_ERROR);
    ASSERT_EQ(rig.device->SavePassword(rig.page.handle(), WM_PARAMUPDATE, 2, static_cast<std::uint16_t>(~2), password,
                                       InvertBytes(password)),
              0);
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();
    EXPECT_EQ(rig.sim.unit().passwords.at(2), sim::textBytes(c.password + std::string(8 - c.password.size(), '_')));

    EXPECT_EQ(login.nLen, c.password.size());
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(login.Pwd.data()), login.nLen), c.password);
    EXPECT_TRUE(login.IsPwdConsistent());

    rig.sim.clearTranscript();
    ASSERT_TRUE(Write(281, 0, Bytes({0x05}), 1));
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"write 281[0] 05", "login L2 " + c.password, "read 281[0]"}));
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();

    rig.sim.clearTranscript();
    rig.broker->SendPassword(false);
    ASSERT_TRUE(processEventsUntil([&] { return rig.CountOnWire("login") > 0 && rig.broker->PendingKeys().empty(); }));
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"login L2 " + c.password});
    EXPECT_EQ(rig.sim.unit().state.level, 2);
    EXPECT_FALSE(rig.frame.logContains(password));
}

INSTANTIATE_TEST_SUITE_P(Lengths, Qen78PasswordChange,
                         ::testing::Values(PasswordChange{"longer", 8, "Neu7abcd"},
                                           PasswordChange{"shorter", 4, "Neu7"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(QenWrite, GoesOutBetweenTheKeysAndEndsWithTheAnswer)
{
    CParamInfo info;
    ASSERT_TRUE(rig.device->GetParamInfo(280, &info, 0));
    ASSERT_EQ(CAutomat::GetTypeSize(info.cType, info.cElements), 1);
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(280, 0, {0x07}); });
    ASSERT_TRUE(Write(280, 0, Bytes({0x05})));
    EXPECT_EQ(rig.WireOnce(), Concat({OpeningKey, {"write 280[0] 05"}, ClosingKey, {"login L2 Er42bd", "read 280[0]"}}));
    EXPECT_TRUE(NewErrors().empty()) << ErrorLines();
    ASSERT_TRUE(Answer().has_value());
    EXPECT_EQ(Answer()->sValue, Bytes({0x05}));
    // The Qen family's write holds no exclusive mode.
    EXPECT_EQ(rig.frame.exclusiveStarts, 0);
}

} // namespace
