// The start-up read of a Vut unit's pages (the page directory, then the pages that describe the
// unit, in chunks) through a device object, its sequence and the whole link against the
// simulated Vut unit on a pseudo-terminal.
//
// BM_VutAllPagesPaced: the line at 19200 baud (1920 bytes/s) and the usual pause of 150 ms
// before a transmission, measured against the lower bound the line allows: the bytes of every
// request and reply at 1920 bytes/s plus one pause per transmission. The difference is what the
// sequence and the stack add.
#include "bench/sim_link.h"
#include "device/vut/all_pages_seq_vut.h"
#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"

#include "tests/sim/unit_fixtures.h"

#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int PauseMs = 150;
// The pages that describe the unit, which the start-up reads.
constexpr int LastStartUpPage = 8;

// The device object's parent: hears the read's end or its failure.
class Caller : public platform::MessageWindow {
public:
    bool ended = false;
    bool failed = false;
    QEventLoop *loop = nullptr;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == WM_ALLPGLNG && m.wParam == 0xFFFE)
            ended = true;
        else if (m.id == WM_ERROR)
            failed = true;
        else
            return 0;
        if (loop)
            loop->quit();
        return 0;
    }
};

class Stack {
public:
    Stack()
    {
        if (!link.up)
            return;
        device = link.Open<CAutomatVut>(caller.handle());
        ready = true;
    }

    // One start-up read to its end; false when it failed or took too long.
    bool readPages()
    {
        caller.ended = caller.failed = false;
        auto *seq = new CAllPgSeqVut(device.get(), false);
        if (seq->Start(caller.handle(), LastStartUpPage) != 0)
            return false;
        QEventLoop loop;
        QTimer::singleShot(120000, &loop, &QEventLoop::quit);
        caller.loop = &loop;
        if (!caller.ended && !caller.failed)
            loop.exec();
        caller.loop = nullptr;
        return caller.ended && !caller.failed;
    }

    bench_support::UnitLink link{sim::vutUnit(), PauseMs};
    sim::Simulator &sim = link.sim;
    Caller caller;
    std::unique_ptr<CAutomatVut> device;
    bool ready = false;
};

void BM_VutAllPagesPaced(benchmark::State &state)
{
    Stack stack;
    if (!stack.ready) {
        state.SkipWithError("the link did not come up");
        return;
    }
    const auto figures = bench_support::PacedRuns(state, stack.sim, PauseMs, "the page read failed",
                                                  [&] { return stack.readPages(); });
    if (figures)
        bench_support::SetLineCounters(state, *figures);
}
BENCHMARK(BM_VutAllPagesPaced)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace
