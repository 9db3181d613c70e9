// A Vut unit that stops answering in the middle of an exchange: every sequence ends, its
// caller hears that it failed, the failure is reported, nothing is confirmed and exclusive
// mode is let go. End to end through the link against the simulated unit.

#include "device/vut/backup_restore_seq_vut.h"
#include "device/vut/calc_seq.h"
#include "device/vut/function_seq.h"
#include "device/vut/page_seq_vut.h"
#include "device/vut/read_param_seq_vut.h"
#include "device/vut/trend_data_seq.h"
#include "device/vut/unlock_seq_vut.h"
#include "device/vut/using_mode_seq.h"
#include "device/vut/write_param_seq_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/byte_strings.h"

#include "tests/device/vut/vut_rig.h"

#include <cctype>
#include <functional>
#include <ostream>

namespace {

using namespace vut_testing;

// The answer message most of the cases ask for when they start their sequence.
constexpr platform::MessageId Reply = WM_PARAMVALUE;

// The transcript is cleared after the pages are loaded and the login is done, so that WireWith
// sees only what the case itself sends.
struct SilentRig : VutRig {
    SilentRig()
    {
        LoadPages();
        LogInAt(3);
        sim.clearTranscript();
    }
};

// code is the job kind the fault silences, answer is the message the caller waits for, and failed
// checks that answer.
struct SilentCase {
    const char *what;
    std::uint8_t code;
    int parameter; // or the page of a page job
    // Starts the exchange with the caller rig.page; false when it did not start.
    std::function<bool(SilentRig &)> start;
    // The caller's answer that the exchange failed.
    platform::MessageId answer;
    std::function<void(const Recorder::Got &)> failed;
};

// Names the case in the test list.
void PrintTo(const SilentCase &c, std::ostream *os) { *os << c.what; }

// A failed read or write answers with no value and wParam 0.
void NoValue(const Recorder::Got &g)
{
    EXPECT_FALSE(g.value);
    EXPECT_EQ(g.wParam, 0u);
}

const SilentCase Cases[] = {
    {"parameter read", sim::code::ReadParam, 902,
     [](SilentRig &rig) {
         // Each number is passed next to its complement: parameter 902 with ~902 and index 0 with
         // ~0.
         return (new CRParamSeqVut(rig.device.get()))->Start(rig.page.handle(), Reply, 902, ~902, 0, ~0) == 0;
     },
     Reply, NoValue},
    {"parameter write", sim::code::WriteParam, 902,
     [](SilentRig &rig) {
         const CStringB value = Word(450);
         return (new CWParamSeqVut(rig.device.get(), 15))
                    ->Start(rig.page.handle(), Reply, 902, ~902, 0, ~0, value, InvertBytes(value), false, false)
             == 0;
     },
     Reply, NoValue},
    {"page read", sim::code::ReadPageNode, 2,
     [](SilentRig &rig) { return (new CPgSeqVut(rig.device.get(), false))->Start(rig.page.handle(), Reply, 2) == 0; },
     Reply,
     [](const Recorder::Got &g) {
         EXPECT_FALSE(g.bytes) << "no page";
         EXPECT_EQ(g.wParam, 0u);
     }},
    {"using mode", sim::code::WriteParam, 932,
     [](SilentRig &rig) {
         // The using mode and curve calculation sequences report failure as WM_ERROR with a
         // nonzero wParam instead of answering on Reply.
         return (new CUpdateUsingModeSeq(rig.device.get()))->Start(rig.page.handle(), Reply, 0, 0xFFFF, 2, 0xFD) == 0;
     },
     WM_ERROR, [](const Recorder::Got &g) { EXPECT_NE(g.wParam, 0u); }},
    {"device function", sim::code::WriteParam, 921,
     [](SilentRig &rig) {
         return (new CFunctionSeq(rig.device.get()))->Start(rig.page.handle(), WM_LOCK, 921, ~921, 1, ~1, 1, 2) == 0;
     },
     WM_LOCK, [](const Recorder::Got &g) { EXPECT_EQ(g.wParam, 0u); }},
    {"release of the parameters", sim::code::WriteParam, 921,
     [](SilentRig &rig) {
         return (new CUnLockSeqVut(rig.device.get()))->Start(rig.page.handle(), WM_UNLOCKSTEP, false, true) == 0;
     },
     WM_UNLOCKSTEP,
     [](const Recorder::Got &g) {
         EXPECT_EQ(g.wParam, 0u);
         // A failed release answers with wParam 0 and lParam 33.
         EXPECT_EQ(g.lParam, 33);
     }},
    {"curve calculation", sim::code::WriteParam, 944,
     [](SilentRig &rig) {
         return (new CCalcSeq(rig.device.get()))->Start(rig.page.handle(), Reply, 4, ~4, true, false, 0, 0xFFFF) == 0;
     },
     WM_ERROR, [](const Recorder::Got &g) { EXPECT_NE(g.wParam, 0u); }},
    {"backup", sim::code::WriteParam, 920,
     [](SilentRig &rig) {
         const CStringB name = WideToAnsi(QString::fromStdString(rig.folder) + "/unit.bkp");
         return (new CBkpRstSeqVut(rig.device.get()))
                    ->Start(rig.page.handle(), WM_BACKUPOK, true, false, name, InvertBytes(name))
             == 0;
     },
     WM_BACKUPOK, [](const Recorder::Got &g) { EXPECT_EQ(g.lParam, 255); }},
};

class VutSilentUnit : public ::testing::TestWithParam<SilentCase> {};

TEST_P(VutSilentUnit, TheExchangeEndsWithTheCallerToldAndNothingConfirmed)
{
    const SilentCase &c = GetParam();
    SilentRig rig;
    sim::Fault silence = *sim::namedFault("silence");
    // With always, every matching job goes unanswered, not just the first, so retries cannot get
    // through.
    silence.on(c.code).always();
    // Page jobs are matched by page number, and every other job by parameter number.
    if (c.code == sim::code::ReadPageNode)
        silence.onPage(c.parameter);
    else
        silence.onParameter(c.parameter);
    rig.sim.addFault(silence);
    ASSERT_TRUE(c.start(rig));
    const auto answer = VutRig::WaitFor(rig.page, c.answer);
    ASSERT_TRUE(answer) << "the caller is told";
    c.failed(*answer);
    // Waits until the rig has recorded an error as well as the caller's answer.
    ASSERT_TRUE(processEventsUntil([&] { return !rig.Errors().empty(); })) << "the failure is reported";
    // No job on the wire reads as "write 911", and exclusive mode must be off again afterwards.
    EXPECT_TRUE(rig.WireWith("write 911").empty()) << "nothing confirmed";
    EXPECT_FALSE(rig.frame.exclusive);
}

// Builds the test name in camel case from the case text, skipping spaces: "parameter read" becomes
// "ParameterRead".
INSTANTIATE_TEST_SUITE_P(Sequences, VutSilentUnit, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<SilentCase> &info) {
                             std::string name;
                             bool upper = true;
                             for (const char *p = info.param.what; *p; ++p) {
                                 if (*p == ' ') {
                                     upper = true;
                                     continue;
                                 }
                                 name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(*p))) : *p;
                                 upper = false;
                             }
                             return name;
                         });

// The trend list ends as well, and the periodic reads are not held off for good.
TEST(VutSilentTrendList, EndsAndNoLongerHoldsOffThePeriodicReads)
{
    SilentRig rig;
    // Writes to parameter 925 go unanswered, so the trend list exchange cannot complete.
    rig.sim.addFault(sim::namedFault("silence")->on(sim::code::WriteParam).onParameter(925).always());
    auto *seq = new CTrendDataSeq(rig.device.get());
    ASSERT_EQ(seq->Start(rig.page.handle(), WM_PARAMDATA,
                         {static_cast<std::uint32_t>(rig.device->GetParamKey(926, 0))}),
              0);
    // The broker holds the trend list while the exchange runs and lets it go once the failure is
    // reported.
    EXPECT_TRUE(rig.broker->IsTrendList());
    ASSERT_TRUE(processEventsUntil([&] { return !rig.Errors().empty(); })) << "the failure is reported";
    EXPECT_FALSE(rig.broker->IsTrendList());
    EXPECT_TRUE(rig.WireWith("write 911").empty());
}

} // namespace
