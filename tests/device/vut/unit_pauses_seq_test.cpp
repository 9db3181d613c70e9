// A Vut unit takes some jobs only after a pause since the one before; the sequences keep those
// pauses on their timers (here run twenty times faster). Measured on the simulated unit's own
// clock, end to end through the link.

#include "device/vut/backup_restore_seq_vut.h"
#include "device/vut/trend_data_seq.h"
#include "device/vut/unlock_seq_vut.h"
#include "foundation/ansi_text.h"
#include "foundation/byte_strings.h"

#include "tests/device/vut/vut_rig.h"

#include <chrono>
#include <functional>
#include <ostream>

namespace {

using namespace vut_testing;
using std::chrono::milliseconds;

struct PauseRig : VutRig {
    PauseRig()
    {
        LoadPages();
        LogInAt(2);
        KeepSendingLogin();
    }
    // When the unit got each job that reads as text (starting with it), in order.
    std::vector<std::chrono::steady_clock::time_point> Times(const std::string &text) const
    {
        const auto exchanges = sim.transcript();
        std::vector<std::chrono::steady_clock::time_point> times;
        for (const sim::Call &call : sim.calls())
            if (call.text().rfind(text, 0) == 0)
                for (const sim::Exchange &e : exchanges)
                    if (e.id == call.exchange)
                        times.push_back(e.at);
        return times;
    }
};

struct PauseCase {
    const char *what;
    std::function<void(PauseRig &)> start;
    std::string before, after; // the jobs the pause lies between, as the wire shows them
    std::string last;          // the exchange is over once the unit got this
    milliseconds pause;        // as the unit needs it
};

void PrintTo(const PauseCase &c, std::ostream *os) { *os << c.what; }

const PauseCase Cases[] = {
    {"trend list entry",
     [](PauseRig &rig) {
         auto *seq = new CTrendDataSeq(rig.device.get());
         seq->Start(rig.page.handle(), WM_PARAMDATA,
                    {static_cast<std::uint32_t>(rig.device->GetParamKey(953, 1)),
                     static_cast<std::uint32_t>(rig.device->GetParamKey(926, 0))});
     },
     "write 925[0]", "write 924[1]", "write 911", milliseconds(800)},
    {"release code",
     [](PauseRig &rig) { (new CUnLockSeqVut(rig.device.get()))->Start(rig.parent.handle(), WM_UNLOCKSTEP, false, true); },
     "write 921[1] ", "write 921[1] ", "read 945", milliseconds(300)},
    {"access state after the release",
     [](PauseRig &rig) { (new CUnLockSeqVut(rig.device.get()))->Start(rig.parent.handle(), WM_UNLOCKSTEP, false, true); },
     "write 911", "read 945", "read 945", milliseconds(1000)},
    {"backup command",
     [](PauseRig &rig) {
         const CStringB name = WideToAnsi(QString::fromStdString(rig.folder) + "/unit.bkp");
         (new CBkpRstSeqVut(rig.device.get()))
             ->Start(rig.page.handle(), WM_BACKUPOK, true, false, name, InvertBytes(name));
     },
     "write 920[0] 02", "write 911", "write 911", milliseconds(500)},
};

class VutUnitPause : public ::testing::TestWithParam<PauseCase> {};

TEST_P(VutUnitPause, IsKeptBeforeTheNextJob)
{
    const PauseCase &c = GetParam();
    PauseRig rig;
    c.start(rig);
    ASSERT_TRUE(processEventsUntil([&] { return !rig.Times(c.last).empty(); })) << c.what;
    // The same job twice: the pause lies between its first two.
    const std::size_t second = c.before == c.after ? 1 : 0;
    const auto before = rig.Times(c.before);
    const auto after = rig.Times(c.after);
    ASSERT_TRUE(!before.empty() && after.size() > second) << c.what;
    EXPECT_GE(after[second] - before[0], c.pause / 20) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Pauses, VutUnitPause, ::testing::ValuesIn(Cases));

} // namespace
