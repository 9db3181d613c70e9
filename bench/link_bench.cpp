// The whole link (broker window, job interface, queue, worker, port threads) against the
// simulator on a pseudo-terminal.
//
// BM_LinkReadRoundTrip: pacing off and no pause before a transmission, so what is measured is
// the stack itself (with the pseudo-terminal and the simulator's reply, both small): read
// jobs per second, wall time and process CPU time per job.
//
// BM_PacedReads: the line at 19200 baud (1920 bytes/s) and the usual pause of 150 ms; N read
// jobs one after the other against the lower bound the line allows: the bytes of every
// request and reply at 1920 bytes/s plus one pause per transmission. The difference is what
// the stack adds; its median over the runs is the figure, min and max its spread.
//
// BM_PacedAllPagesRead: a Qen78 device object logged in at the simulated unit reads all its
// pages as the login does, the line at 19200 baud with the 150 ms pause, against the same
// kind of bound over the exchanges the read made.
#include "bench/sim_link.h"
#include "device/qen/automat_qen78.h"
#include "link/job_kinds.h"
#include "tests/common/wait.h"
#include "tests/device/login_record.h"
#include "tests/device/recorder.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"

#include "foundation/window_messages.h"

#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

class Frame : public platform::MessageWindow {
protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        return m.id == WM_ISCLOSEREQUEST ? 0 : MessageWindow::windowProc(m);
    }
};

class Caller : public platform::MessageWindow {
public:
    explicit Caller(CErrorHandler &broker) : m_broker(broker) {}
    int answered = 0;
    int failed = 0;
    QEventLoop *loop = nullptr;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == WM_PARAMVALUE) {
            std::uint8_t data[236] = {}, inv[236];
            std::fill(std::begin(inv), std::end(inv), 0xFF);
            if (m_broker.GetData(RCV_PARA, data, inv, 236, static_cast<std::uint32_t>(m.wParam), 1, 1) <= 0)
                ++failed;
            ++answered;
        } else if (m.id == WM_SEQABORT) {
            ++failed;
        } else {
            return 0;
        }
        if (loop)
            loop->quit();
        return 0;
    }

private:
    CErrorHandler &m_broker;
};

double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

class Stack {
public:
    Stack(bool pacing, int sleepMs)
        : sim(sim::qen78Unit(), bench_support::SimOptions(pacing))
    {
        if (!sim.start())
            return;
        broker = bench_support::BrokerTo(sim, dir.path().toStdString(), sleepMs);
        ready = broker->ComInit(frame.handle(), 7);
        caller = std::make_unique<Caller>(*broker);
    }

    // One read of parameter 113 to its answer; false when it failed or took too long.
    bool read()
    {
        const int before = caller->answered + caller->failed;
        std::uint32_t key = 0;
        if (broker->ReqData(RCV_PARA, &key, 0x113, 0, caller->handle(), WM_PARAMVALUE, 0, 0, 1, 0, 240, 1) != 0)
            return false;
        // Blocks until the answer (or the watchdog): the waiting costs no CPU.
        QEventLoop loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        caller->loop = &loop;
        if (caller->answered + caller->failed == before)
            loop.exec();
        caller->loop = nullptr;
        return caller->failed == 0 && caller->answered > before;
    }

    QTemporaryDir dir;
    sim::Simulator sim;
    Frame frame;
    std::unique_ptr<CErrorHandler> broker;
    std::unique_ptr<Caller> caller;
    bool ready = false;
};

void BM_LinkReadRoundTrip(benchmark::State &state)
{
    Stack stack(false, 0);
    if (!stack.ready || !stack.read()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    const double cpu0 = processCpuSeconds();
    std::int64_t jobs = 0;
    for (auto _ : state) {
        if (!stack.read()) {
            state.SkipWithError("a read failed");
            return;
        }
        ++jobs;
    }
    state.SetItemsProcessed(jobs);
    state.counters["cpu_us_per_job"] = (processCpuSeconds() - cpu0) * 1e6 / static_cast<double>(jobs);
    state.counters["jobs_per_s"] = benchmark::Counter(static_cast<double>(jobs), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_LinkReadRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_PacedReads(benchmark::State &state)
{
    const int n = static_cast<int>(state.range(0));
    const int pauseMs = 150;
    Stack stack(true, pauseMs);
    if (!stack.ready || !stack.read()) {
        state.SkipWithError("the link did not come up");
        return;
    }
    const auto figures = bench_support::PacedRuns(state, stack.sim, pauseMs, "a read failed", [&] {
        for (int i = 0; i < n; ++i)
            if (!stack.read())
                return false;
        return true;
    });
    if (!figures)
        return;
    bench_support::SetLineCounters(state, *figures);
    state.counters["added_percent"] = (figures->measured - figures->bound) / figures->bound * 100;
    state.counters["added_ms_per_job"] = (figures->measured - figures->bound) * 1000 / n;
}
// One disturbance of a shared machine moves a single run a lot: ten runs of fifty reads each,
// with their median and their spread.
BENCHMARK(BM_PacedReads)
    ->Arg(50)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(10)
    ->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); })
    ->ComputeStatistics("max", [](const std::vector<double> &v) { return *std::max_element(v.begin(), v.end()); });

class DeviceStack {
public:
    static constexpr int PauseMs = 150;

    DeviceStack()
    {
        if (!link.up)
            return;
        device = link.Open<CAutomatQen78>(parent.handle());
        ready = logIn();
    }

    bool logIn()
    {
        device->m_Login = device_testing::LoginRecord(2, sim::fixtureSecrets().passwords.at(2));
        const std::size_t before = parent.count(WM_PING);
        return device->Login(parent.handle(), WM_PING) == 0
            && testing_support::processEventsUntil([&] { return parent.count(WM_PING) > before; },
                                                   std::chrono::seconds(60))
            && parent.of(WM_PING).back().lParam == 2;
    }

    // The read to its end message; false when it failed or did not end.
    bool readAllPages()
    {
        const std::size_t ends = endMessages();
        const std::size_t errors = parent.count(WM_ERROR);
        if (device->GetAllPages(parent.handle()) != 0)
            return false;
        testing_support::processEventsUntil(
            [&] { return endMessages() > ends || parent.count(WM_ERROR) > errors; }, std::chrono::seconds(120));
        return endMessages() > ends && parent.count(WM_ERROR) == errors;
    }

    bench_support::UnitLink link{sim::qen78Unit(), PauseMs};
    sim::Simulator &sim = link.sim;
    device_testing::Recorder parent;
    std::unique_ptr<CAutomatQen78> device;
    bool ready = false;

private:
    std::size_t endMessages() const
    {
        std::size_t n = 0;
        for (const auto &g : parent.of(WM_ALLPGLNG))
            n += g.wParam != 0 ? 1 : 0;
        return n;
    }
};

void BM_PacedAllPagesRead(benchmark::State &state)
{
    DeviceStack stack;
    if (!stack.ready) {
        state.SkipWithError("the device did not log in");
        return;
    }
    const auto figures = bench_support::PacedRuns(state, stack.sim, DeviceStack::PauseMs, "the all-pages read failed",
                                                  [&] { return stack.readAllPages(); });
    if (figures)
        bench_support::SetLineCounters(state, *figures);
}
BENCHMARK(BM_PacedAllPagesRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
