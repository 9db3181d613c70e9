// The Vut login, page read and parameter read, end to end through the link against the
// simulated unit.

#include "device/vut/login_seq_vut.h"
#include "device/vut/page_seq_vut.h"
#include "device/vut/read_param_seq_vut.h"

#include "tests/device/vut/vut_rig.h"

namespace {

using namespace vut_testing;

// Both the page read and the parameter read answer the caller with this message.
constexpr platform::MessageId Reply = WM_PARAMVALUE;

// Copies the named refusal fault, limits it to one command code and makes it apply to every such
// job.
sim::Fault refusedOn(std::uint8_t code)
{
    sim::Fault fault = *sim::namedFault("refused-error-bit");
    return fault.on(code).always();
}

// ---------------------------------------------------------------------------------------------
// Login

struct LoginCase {
    int level;
    bool rightPassword;
    platform::LParam answer;
    int stateWord; // what the register holds afterwards
};

class VutLogin : public ::testing::TestWithParam<LoginCase> {};

// The wire must start with "login L<level>". A right password is followed by the state-word ping,
// a wrong one by another login. The password must never reach the frame's log.
TEST_P(VutLogin, SendsThePasswordThenAsksForTheStateWord)
{
    const LoginCase c = GetParam();
    VutRig rig;
    rig.SetLogin(c.level, c.rightPassword ? rig.Password(c.level) : "Wr0ng");
    // The state word combines family as high byte and status as low byte, e.g. family 0 with
    // status 2 gives 0x0002.
    const int before = rig.frame.family * 256 + rig.frame.status;
    auto *seq = new CLoginSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), WM_PING, true, rig.device->m_pUnloadFile), 0);
    const auto answer = VutRig::WaitFor(rig.parent, WM_PING);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->wParam, 4u);
    EXPECT_EQ(answer->lParam, c.answer);
    EXPECT_EQ(rig.frame.family * 256 + rig.frame.status, c.stateWord == -1 ? before : c.stateWord);
    const auto wire = rig.WireOnce();
    ASSERT_GE(wire.size(), 2u);
    EXPECT_EQ(wire[0].rfind("login L" + std::to_string(c.level), 0), 0u) << wire[0];
    if (c.rightPassword)
        EXPECT_EQ(wire[1], "ping") << "then the state word";
    else
        EXPECT_EQ(wire[1].rfind("login", 0), 0u) << "then the password once more, to leave no half-open login";
    EXPECT_FALSE(rig.frame.logContains(QByteArray::fromStdString(rig.Password(c.level))));
}

// Right passwords at levels 2, 3 and 4 all answer 2 with state word 0x0002. A wrong password
// answers 0xAAAA and leaves the word as it was.
INSTANTIATE_TEST_SUITE_P(Levels, VutLogin,
                         ::testing::Values(LoginCase{2, true, 2, 0x0002}, LoginCase{3, true, 2, 0x0002},
                                           LoginCase{4, true, 2, 0x0002}, LoginCase{3, false, 0xAAAA, -1}));

// Started with false, the sequence answers at once with lParam 0 and state word 0x0003, and sends
// nothing on the wire.
TEST(VutLoginOffline, IsAtLevelThreeAtOnceWithoutAnyJob)
{
    VutRig rig;
    auto *seq = new CLoginSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), WM_PING, false, rig.device->m_pUnloadFile), 0);
    const auto answer = VutRig::WaitFor(rig.parent, WM_PING);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->wParam, 4u);
    EXPECT_EQ(answer->lParam, 0);
    EXPECT_EQ(rig.frame.family * 256 + rig.frame.status, 0x0003);
    EXPECT_TRUE(rig.WireOnce().empty());
}

// With the ping refused, the error 65129 is the only answer and no WM_PING is sent. The frame's
// status keeps whatever the unit reported before.
TEST(VutLoginFailure, AStateWordThatCannotBeReadIsNoLogin)
{
    VutRig rig;
    rig.sim.addFault(refusedOn(sim::code::Ping));
    rig.SetLogin(2, rig.Password(2));
    auto *seq = new CLoginSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.parent.handle(), WM_PING, true, rig.device->m_pUnloadFile), 0);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, WM_ERROR));
    EXPECT_EQ(rig.Errors().front().first, 65129);
    EXPECT_EQ(rig.parent.count(WM_PING), 0u) << "no answer that could pass for a login";
    EXPECT_EQ(rig.frame.status, rig.sim.unit().status) << "the register is left as the probe set it";
}

// ---------------------------------------------------------------------------------------------
// Page read

struct PageCase {
    int page;
    std::vector<std::string> chunks;        // the page-node jobs on the wire
    std::vector<platform::LParam> progress; // lParams of WM_ALLPGLNG
};

class VutPageRead : public ::testing::TestWithParam<PageCase> {};

// Page 2 arrives in three chunks, 236 + 236 + 28 = 500 bytes, reporting progress 1 and 2 and then
// 0xFFFF when done. Page 3 fits one chunk. Page 4 needs none and reports only 0xFFFF.
TEST_P(VutPageRead, ReadsThePageInChunksWithProgress)
{
    const PageCase c = GetParam();
    VutRig rig;
    rig.LoadPages();
    rig.sim.clearTranscript();
    auto *seq = new CPgSeqVut(rig.device.get(), false);
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, c.page), 0);
    const auto done = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->bytes);
    EXPECT_EQ(*done->bytes, ToBytes(rig.sim.unit().pageAsRead(c.page)));
    EXPECT_EQ(rig.WireOnce(), c.chunks);
    std::vector<platform::LParam> progress;
    for (const auto &g : rig.page.of(WM_ALLPGLNG)) {
        EXPECT_EQ(g.wParam, static_cast<platform::WParam>(c.page));
        progress.push_back(g.lParam);
    }
    EXPECT_EQ(progress, c.progress);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, VutPageRead,
    ::testing::Values(PageCase{2, {"read-node 2/1 +0 236", "read-node 2/1 +236 236", "read-node 2/1 +472 28"}, {1, 2, 0xFFFF}},
                      PageCase{3, {"read-node 3/1 +0 236"}, {0xFFFF}}, PageCase{4, {}, {0xFFFF}}));

// With 3 given as the newest entry, the 701 values run 3 down to 0 and then wrap from 9 down to 4,
// ten entries in all.
TEST(VutPageReadHistory, DecodesPageThirteenFromTheNewestEntryBack)
{
    VutRig rig;
    rig.LoadPages();
    auto *seq = new CPgSeqVut(rig.device.get(), true);
    ASSERT_EQ(seq->StartErrorHistory(rig.page.handle(), Reply, 3), 0);
    const auto done = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(done);
    ASSERT_TRUE(done->history);
    const tErrorHistory &history = *done->history;
    ASSERT_EQ(history.Infos.size(), 7u);
    std::vector<int> entries;
    for (const CParamData &v : history.Values)
        if (v.nParNr == 701)
            entries.push_back(v.nParIdx);
    EXPECT_EQ(entries, (std::vector<int>{3, 2, 1, 0, 9, 8, 7, 6, 5, 4}));
}

// If the second chunk is refused, the caller gets no bytes and wParam 0 instead of a partial page,
// and error 65129 is reported.
TEST(VutPageReadFailure, AChunkThatFailsFailsThePageWithoutHoles)
{
    VutRig rig;
    rig.LoadPages();
    rig.sim.addFault(refusedOn(sim::code::ReadPageNode).after(1));
    auto *seq = new CPgSeqVut(rig.device.get(), false);
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 2), 0);
    const auto done = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(done);
    EXPECT_FALSE(done->bytes) << "no page";
    EXPECT_EQ(done->wParam, 0u);
    EXPECT_TRUE(rig.HasError(65129));
}

// Page 14 makes Start return -1 and report error 65126 without sending any job.
TEST(VutPageReadFailure, APageOutsideTheDirectoryIsReportedNotRead)
{
    VutRig rig;
    rig.LoadPages();
    rig.sim.clearTranscript();
    auto *seq = new CPgSeqVut(rig.device.get(), false);
    EXPECT_EQ(seq->Start(rig.page.handle(), Reply, 14), -1);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, WM_ERROR));
    EXPECT_EQ(rig.Errors().front().first, 65126);
    EXPECT_TRUE(rig.WireOnce().empty());
}

// ---------------------------------------------------------------------------------------------
// Parameter read

TEST(VutReadParam, DeliversSingleAndIndexedValuesAsRead)
{
    VutRig rig;
    rig.LoadPages();
    // A value outside its limits still reaches the caller as read.
    rig.sim.withUnit([](sim::UnitModel &u) { u.setValue(902, 0, {0xBC, 0x02}); });
    struct Case {
        int number, index;
        CStringB value;
    };
    for (const Case &c : {Case{902, 0, Word(700)}, Case{953, 2, Word(30)}, Case{945, 0, Word(0)}}) {
        const std::size_t before = rig.page.count(Reply);
        auto *seq = new CRParamSeqVut(rig.device.get());
        // Start takes each number and index together with its bitwise complement.
        ASSERT_EQ(seq->Start(rig.page.handle(), Reply, c.number, ~c.number, c.index, ~c.index), 0);
        const auto got = VutRig::WaitFor(rig.page, Reply, before + 1);
        ASSERT_TRUE(got && got->value) << c.number;
        EXPECT_EQ(got->value->nParNr, c.number);
        EXPECT_EQ(got->value->nParIdx, c.index);
        EXPECT_EQ(got->value->sValue, c.value) << c.number;
    }
    // An indexed read asks the unit only for the requested element, not for the whole array.
    EXPECT_EQ(rig.WireWith("read 953"), std::vector<std::string>{"read 953[2]"});
}

// A complement with bit 0x10 flipped fails the check. Start returns -1, reports error 268, and
// nothing reaches the wire or the caller.
TEST(VutReadParam, ABrokenNumberIsRefusedBeforeAnyJob)
{
    VutRig rig;
    rig.LoadPages();
    rig.sim.clearTranscript();
    auto *seq = new CRParamSeqVut(rig.device.get());
    EXPECT_EQ(seq->Start(rig.page.handle(), Reply, 902, ~902 ^ 0x10, 0, ~0), -1);
    ASSERT_TRUE(VutRig::WaitFor(rig.parent, WM_ERROR));
    EXPECT_EQ(rig.Errors().front().first, 268);
    EXPECT_TRUE(rig.WireOnce().empty());
    EXPECT_EQ(rig.page.count(Reply), 0u);
}

// A refused read still answers the caller, with no value and both wParam and lParam at 0.
TEST(VutReadParam, ARefusedReadTellsTheCallerThatNoValueCame)
{
    VutRig rig;
    rig.LoadPages();
    sim::Fault refused = refusedOn(sim::code::ReadParam);
    rig.sim.addFault(refused.onParameter(902));
    auto *seq = new CRParamSeqVut(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), Reply, 902, ~902, 0, ~0), 0);
    const auto got = VutRig::WaitFor(rig.page, Reply);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->value);
    EXPECT_EQ(got->wParam, 0u);
    EXPECT_EQ(got->lParam, 0);
}

} // namespace
