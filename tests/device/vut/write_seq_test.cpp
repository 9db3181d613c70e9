// The Vut parameter write with its confirmation and read-back, end to end through the link
// against the simulated unit.

#include "device/vut/write_param_seq_vut.h"
#include "link/job_kinds.h"

#include "tests/device/vut/vut_rig.h"

#include <cstdio>
#include <ostream>

namespace {

using namespace vut_testing;

// Runs the Vut value write sequence against the simulated unit and checks what crosses the wire,
// what the unit then holds and what the caller's window hears. WriteRig loads the unit's pages
// into the device object, logs in at level 3 and clears the transcript, so each test's transcript
// starts with its own write; Write starts a sequence and waits for the next reply on the page
// window. A successful write shows four calls in order: the confirmation read of 911, the value
// write, the confirmation write of 911 and the read-back. Refused inputs, unit faults and a
// sequence whose step state is altered each end with a reply carrying no value and an error code
// for the parent.
constexpr platform::MessageId Reply = WM_PARAMVALUE;

// Two uppercase hex digits, as the wire transcript prints a byte, e.g. 0x0A gives "0A"; the array
// holds both digits and the terminator.
std::string Hex(std::uint8_t b)
{
    char text[3];
    std::snprintf(text, sizeof text, "%02X", unsigned(b));
    return text;
}

// A rig ready for writes: descriptors built, logged in, and an empty transcript.
struct WriteRig : VutRig {
    WriteRig()
    {
        // The descriptors come from the unit's own pages, so the checks on parameter number,
        // length and maximum have something to check against.
        LoadPages();
        LogInAt(3);
        // Cleared last, so the login's traffic stays out of WireOnce.
        sim.clearTranscript();
    }
    // The confirmation byte the unit expects for its current token.
    std::string Confirmation() const
    {
        // Read from the unit each time it is called; the sum keeps its low byte, e.g. a token of
        // 0xE0 plus an offset of 0x30 is 0x110 and gives "10".
        const sim::UnitModel unit = sim.unit();
        return Hex(static_cast<std::uint8_t>(unit.state.token + sim::fixtureSecrets().confirmOffset));
    }
    // Writes as SetParamValue does; the caller's answer.
    std::optional<Recorder::Got> Write(int number, int index, const CStringB &value, const CStringB &valueInv,
                                       int numberInv, int indexInv)
    {
        // WaitFor counts replies from the first one, so waiting for before + 1 skips any reply an
        // earlier write already left.
        const std::size_t before = page.count(Reply);
        auto *seq = new CWParamSeqVut(device.get(), 15);
        // A non-zero result means the sequence did not start and no reply is awaited; the refusal
        // cases below start with 0 and are answered with an empty value instead.
        if (seq->Start(page.handle(), Reply, number, numberInv, index, indexInv, value, valueInv, false, false) != 0)
            return std::nullopt;
        return WaitFor(page, Reply, before + 1);
    }
    std::optional<Recorder::Got> Write(int number, int index, const CStringB &value)
    {
        // The complements are the true ones, so only value, number and index decide the outcome.
        return Write(number, index, value, InvertBytes(value), ~number, ~index);
    }
};

TEST(VutWriteParam, ConfirmsTheWriteAndAnswersWithTheValueReadBack)
{
    WriteRig rig;
    // Taken before writing, from the token the unit holds now, since the expected transcript is
    // built from it.
    const std::string confirmation = rig.Confirmation();
    const auto got = rig.Write(902, 0, Word(450));
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(got->value->sValue, Word(450));
    // 450 is 0x01C2, sent low byte first as C2 01, and the confirmation write comes only after the
    // value write.
    EXPECT_EQ(rig.WireOnce(), (std::vector<std::string>{"read 911[0]", "write 902[0] C2 01", "write 911[0] " + confirmation,
                                                     "read 902[0]"}));
    EXPECT_EQ(rig.Value(902, 0), (sim::Bytes{0xC2, 0x01}));
    EXPECT_GE(rig.frame.exclusiveStarts, 1);
    EXPECT_FALSE(rig.frame.exclusive) << "exclusive mode ends with the writes";
    EXPECT_TRUE(rig.Errors().empty());
}

TEST(VutWriteParam, AnIndexedElementIsWrittenAtItsIndex)
{
    WriteRig rig;
    // 999 is 0x03E7, so index 2 holds E7 03 while index 1 keeps the unit's 20.
    const auto got = rig.Write(953, 2, Word(999));
    ASSERT_TRUE(got && got->value);
    EXPECT_EQ(got->value->nParIdx, 2);
    EXPECT_EQ(rig.Value(953, 2), (sim::Bytes{0xE7, 0x03}));
    EXPECT_EQ(rig.Value(953, 1), (sim::Bytes{20, 0}));
}

// One write that must be refused: flipNumber and flipIndex are XORed into the true complements, so
// 0 keeps a check intact and a set bit breaks only that check; code is the error the parent must
// get.
struct Refusal {
    const char *what;
    int number, index;
    CStringB value;
    int flipNumber, flipIndex;
    int code;
};

// Names the case in the test list.
void PrintTo(const Refusal &c, std::ostream *os) { *os << c.what; }

class VutWriteRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(VutWriteRefused, BeforeAnythingIsSent)
{
    const Refusal &c = GetParam();
    WriteRig rig;
    // With both flips 0 the complements are true, leaving only the value or the number to be
    // refused.
    const auto got = rig.Write(c.number, c.index, c.value, InvertBytes(c.value), ~c.number ^ c.flipNumber,
                               ~c.index ^ c.flipIndex);
    ASSERT_TRUE(got) << c.what;
    // The reply still comes, with lParam carrying the index, but without a value.
    EXPECT_FALSE(got->value) << "the caller hears that no value came";
    EXPECT_EQ(got->lParam, c.index);
    EXPECT_TRUE(rig.WireOnce().empty()) << c.what;
    EXPECT_TRUE(rig.HasError(c.code)) << c.what;
    // No exclusive start and an empty transcript show the refusal happens before the link is used.
    EXPECT_EQ(rig.frame.exclusiveStarts, 0) << c.what;
}

// One byte for a two-byte value, 601 above a maximum that still lets 450 and 500 through, a number
// with no descriptor, the number complement with bit 0x40 flipped and the index complement with
// bit 0 flipped; both complement cases expect one code, the other three another.
INSTANTIATE_TEST_SUITE_P(Checks, VutWriteRefused,
                         ::testing::Values(Refusal{"wrong length", 902, 0, CStringB(1, '\x05'), 0, 0, 65308},
                                           Refusal{"above its maximum", 902, 0, Word(601), 0, 0, 65308},
                                           Refusal{"unknown parameter", 899, 0, Word(1), 0, 0, 65308},
                                           Refusal{"number complement", 902, 0, Word(450), 0x40, 0, 268},
                                           Refusal{"index complement", 953, 1, Word(5), 0, 0x01, 268}));

TEST(VutWriteParam, AWriteTheUnitRefusesIsNeverConfirmed)
{
    WriteRig rig;
    // The simulated unit refuses every write to 902 with its error bit set.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::WriteParam).onParameter(902).always());
    const auto got = rig.Write(902, 0, Word(450));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value);
    EXPECT_TRUE(rig.WireWith("write 911").empty()) << "no confirmation";
    EXPECT_TRUE(rig.WireWith("read 902").empty()) << "no read-back";
    EXPECT_TRUE(rig.HasError(65130));
    // 0x012C is 300, what 902 held before the write.
    EXPECT_EQ(rig.Value(902, 0), (sim::Bytes{0x2C, 0x01}));
    EXPECT_FALSE(rig.frame.exclusive);
}

TEST(VutWriteParam, ASeriesThatFailsAfterItsConfirmationReadDoesNotHoldUpTheNextWrite)
{
    WriteRig rig;
    // The complement of the value is broken in its second byte: found only as it is sent,
    // after the confirmation read.
    CStringB brokenInv = InvertBytes(Word(450));
    // The true complement of C2 01 is 3D FE; flipping bit 0 of the second byte makes it FF, so the
    // pair no longer matches.
    brokenInv[1] = static_cast<char>(brokenInv[1] ^ 0x01);
    const auto failed = rig.Write(902, 0, Word(450), brokenInv, ~902, ~0);
    ASSERT_TRUE(failed);
    EXPECT_FALSE(failed->value);
    EXPECT_TRUE(rig.HasError(268));
    // Only the confirmation read went out before the broken pair was found.
    EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read 911[0]"}) << "the broken value is never sent";

    // 500 is 0x01F4; this write must get its own confirmation read and go through.
    const auto next = rig.Write(902, 0, Word(500));
    ASSERT_TRUE(next && next->value) << "the link let the next confirmation read go";
    EXPECT_EQ(rig.Value(902, 0), (sim::Bytes{0xF4, 0x01}));
}

TEST(VutWriteParam, AReadBackThatFailsLeavesTheCallerWithoutAValue)
{
    WriteRig rig;
    // The write and its confirmation are accepted; only the read of 902 afterwards is refused.
    rig.sim.addFault(sim::namedFault("refused-error-bit")->on(sim::code::ReadParam).onParameter(902).always());
    const auto got = rig.Write(902, 0, Word(450));
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value);
    EXPECT_TRUE(rig.HasError(65129));
    // C2 01 is 450, so the value is in the unit though the caller got none.
    EXPECT_EQ(rig.Value(902, 0), (sim::Bytes{0xC2, 0x01})) << "the write itself was confirmed";
}

// What a fault in the program's memory could leave: the letter of a step that did not run in
// the trace, or a step number whose complement broke. Either stops the write before it is sent.
class TamperedWrite : public CWParamSeqVut {
public:
    enum class Fault { StrayLetter, BrokenStep };
    TamperedWrite(CAutomatVut *automat, Fault fault)
        : CWParamSeqVut(automat, 15), m_Fault(fault)
    {
    }

protected:
    // Tampers once, on the first loop that finds step 1, before the base class runs that step:
    // StrayLetter appends a letter to the trace, BrokenStep flips bit 4 of the step number, so 1
    // becomes 17; m_bDone leaves every later loop untouched.
    void OnSeqLoop(platform::WParam w, platform::LParam l) override
    {
        if (!m_bDone && m_nStep == 1) {
            m_bDone = true;
            if (m_Fault == Fault::StrayLetter)
                Append(2);
            else
                m_nStep ^= 0x10;
        }
        // The base class sees the altered state and must stop before writing.
        CWParamSeqVut::OnSeqLoop(w, l);
    }

private:
    Fault m_Fault;
    bool m_bDone = false;
};

// Each case gets its own rig, so one case's transcript and errors cannot reach the next.
TEST(VutWriteParam, AStepOutOfItsPathOrWithABrokenNumberWritesNothing)
{
    struct Case {
        const char *what;
        TamperedWrite::Fault fault;
        int code;
    };
    for (const Case c : {Case{"stray letter", TamperedWrite::Fault::StrayLetter, 65203},
                         Case{"broken step", TamperedWrite::Fault::BrokenStep, 268}}) {
        WriteRig rig;
        auto *seq = new TamperedWrite(rig.device.get(), c.fault);
        const CStringB value = Word(450);
        ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 902, ~902, 0, ~0, value, InvertBytes(value), false, false), 0);
        const auto got = VutRig::WaitFor(rig.page, Reply);
        ASSERT_TRUE(got) << c.what;
        EXPECT_FALSE(got->value) << c.what;
        EXPECT_TRUE(rig.HasError(c.code)) << c.what;
        // The confirmation read runs before step 1 is checked, but nothing is written.
        EXPECT_EQ(rig.WireOnce(), std::vector<std::string>{"read 911[0]"}) << c.what << ": nothing written";
        EXPECT_FALSE(rig.frame.exclusive) << c.what;
    }
}

// ---------------------------------------------------------------------------------------------
// Passwords

CStringB Padded(const std::string &password)
{
    // Pads with '_' to seven bytes, e.g. "ab" becomes "ab_____"; a longer text is cut to seven.
    CStringB text = QByteArray::fromStdString(password);
    text.resize(7, '_');
    return text;
}

TEST(VutWritePassword, TheOwnPasswordTravelsAsItsHashAndBecomesTheLoginRecordsOnceConfirmed)
{
    WriteRig rig;
    rig.SetLogin(3, rig.Password(3));
    const CStringB password = Padded("Nw3ab");
    // The password writes here use 31 where the value writes use 15.
    auto *seq = new CWParamSeqVut(rig.device.get(), 31);
    // Both flags are true here; the other-level test below passes false as the second, and there
    // the login record stays as it was.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 42, ~42, 0, ~0, password, InvertBytes(password), true, true), 0);
    const auto got = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(got && got->value);
    const auto wire = rig.WireOnce();
    ASSERT_EQ(wire.size(), 4u);
    EXPECT_EQ(wire[0], "read 911[0]");
    EXPECT_EQ(wire[1].rfind("write 42[0] ", 0), 0u);
    // Only two hex bytes follow the prefix, so the transcript cannot hold the password text.
    EXPECT_EQ(wire[1].size(), std::string("write 42[0] XX XX").size()) << "two bytes: the hash, never the text";
    EXPECT_EQ(wire[3], "read 42[0]");

    const tLogin &login = rig.device->m_Login;
    // QByteArray reads the record up to its first zero byte.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char *>(login.Pwd.data())), QByteArray("Nw3ab___"));
    // '_' is 0x5F, so its complement is 0xA0; bytes 5 to 7 are padding in both records.
    for (int i = 5; i < 8; ++i)
        EXPECT_EQ(login.PwdInv[std::size_t(i)], 0xA0) << i;
    EXPECT_TRUE(login.IsPwdConsistent());
    EXPECT_FALSE(rig.frame.logContains("Nw3ab"));

    // The unit takes the new password from now on.
    rig.sim.withUnit([](sim::UnitModel &u) { u.state.level = 0; });
    const sim::UnitModel unit = rig.sim.unit();
    // The unit now accepts the new level-3 password and no longer the one it held before.
    EXPECT_TRUE(unit.passwordMatches(3, sim::Bytes{'N', 'w', '3', 'a', 'b'}));
    EXPECT_FALSE(unit.passwordMatches(3, sim::Bytes{'P', 'n', '1', '7', 'A'}));
}

TEST(VutWritePassword, AnotherLevelsPasswordLeavesTheLoginRecordAlone)
{
    WriteRig rig;
    rig.LogInAt(4);
    // A full copy, so any change the write made to the record would show in the comparison.
    const tLogin before = rig.device->m_Login;
    const CStringB password = Padded("Zz9y");
    auto *seq = new CWParamSeqVut(rig.device.get(), 31);
    // Parameter 41 with the last flag false; the check below finds the new password at level 2 in
    // the unit.
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 41, ~41, 0, ~0, password, InvertBytes(password), true, false), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.page, Reply));
    EXPECT_EQ(rig.device->m_Login.Pwd, before.Pwd);
    EXPECT_TRUE(rig.sim.unit().passwordMatches(2, sim::Bytes{'Z', 'z', '9', 'y'}));
}

} // namespace
