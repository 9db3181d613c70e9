#pragma once

// The link of a benchmark: the real stack over a pseudo-terminal whose far end is the
// simulator, the line paced at 19200 baud when asked, the line's lower bound of what went
// over it, and the timed runs measured against that bound.

#include "device/app_main_window.h"
#include "device/string_b.h"
#include "link/error_handler.h"
#include "link/zil_com.h"
#include "platform/serial_port.h"
#include "tests/common/frame_double.h"
#include "tests/sim/simulator.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>

namespace bench_support {

constexpr double LineBytesPerSecond = 1920.0; // 19200 baud, 10 bits a byte

inline sim::Simulator::Options SimOptions(bool pacing)
{
    sim::Simulator::Options o;
    o.pacing = pacing;
    o.byteTime = std::chrono::microseconds(521);
    return o;
}

// A broker whose link opens the simulator's port, with the given pause before a transmission.
inline std::unique_ptr<CErrorHandler> BrokerTo(sim::Simulator &sim, const std::filesystem::path &folder, int pauseMs)
{
    std::ofstream(folder / "SleepTime.ini") << "[SleepTime]\nSleepTime=" << pauseMs << "\n";
    hul::LinkSettings settings;
    settings.requestTimeout = 600000;
    return std::make_unique<CErrorHandler>(
        [&sim, folder, settings]() -> std::unique_ptr<IZilCom> {
            ZilCom::Options o;
            o.link.settings = settings;
            o.link.port.sleepTimeFile = folder / "SleepTime.ini";
            o.link.port.openPort = [&sim](int, std::string &) -> std::unique_ptr<platform::Port> {
                std::error_code code;
                return platform::SerialPort::open(sim.portPath(), code);
            };
            o.errorLog = folder / "pc_log.txt";
            return std::make_unique<ZilCom>(o);
        },
        settings);
}

// The simulated unit on the paced line, the broker to it and the frame that tells the link the
// unit's family; `up` once the link is open. A device object declared after it goes first.
struct UnitLink {
    UnitLink(sim::UnitModel unit, int pauseMs)
        : sim(std::move(unit), SimOptions(true))
    {
        if (!sim.start())
            return;
        broker = BrokerTo(sim, dir.path().toStdString(), pauseMs);
        SetAppMainWindow(frame.handle());
        frame.family = static_cast<std::uint8_t>(sim.unit().family);
        frame.status = sim.unit().status;
        up = broker->ComInit(frame.handle(), 7);
    }
    ~UnitLink()
    {
        broker.reset();
        sim.stop();
        SetAppMainWindow(platform::WindowHandle::None);
    }
    // A device object on this link under parent.
    template <typename Device>
    std::unique_ptr<Device> Open(platform::WindowHandle parent)
    {
        auto device = std::make_unique<Device>();
        device->Init(parent, frame.handle(), true, CStringB(), broker.get());
        return device;
    }

    QTemporaryDir dir;
    sim::Simulator sim;
    testing_support::FrameDouble frame;
    std::unique_ptr<CErrorHandler> broker;
    bool up = false;
};

// The least time the line needs for the simulator's transcript: its bytes at the line's rate
// plus one pause per transmission.
inline double LineSeconds(const sim::Simulator &sim, int pauseMs)
{
    double seconds = 0;
    for (const sim::Exchange &e : sim.transcript())
        seconds += static_cast<double>(e.request.size() + e.reply.size()) / LineBytesPerSecond + pauseMs / 1000.0;
    return seconds;
}

// What a paced run took and the line's bound for it, in seconds, and its exchanges: means over
// the iterations.
struct PacedFigures {
    double measured = 0;
    double bound = 0;
    double exchanges = 0;
};

// Times run() once per iteration from a cleared transcript, against the line's bound for the
// exchanges it made. A run that fails (false) ends the benchmark with failure, and nothing.
template <typename Run>
std::optional<PacedFigures> PacedRuns(benchmark::State &state, sim::Simulator &sim, int pauseMs, const char *failure,
                                      Run &&run)
{
    PacedFigures sum;
    for (auto _ : state) {
        sim.clearTranscript();
        const auto start = std::chrono::steady_clock::now();
        if (!run()) {
            state.SkipWithError(failure);
            return std::nullopt;
        }
        const auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(elapsed);
        sum.measured += elapsed;
        sum.bound += LineSeconds(sim, pauseMs);
        sum.exchanges += static_cast<double>(sim.transcript().size());
    }
    const double iterations = static_cast<double>(state.iterations());
    return PacedFigures{sum.measured / iterations, sum.bound / iterations, sum.exchanges / iterations};
}

inline void SetLineCounters(benchmark::State &state, const PacedFigures &figures)
{
    state.counters["measured_ms"] = figures.measured * 1000;
    state.counters["line_bound_ms"] = figures.bound * 1000;
    state.counters["ratio"] = figures.measured / figures.bound;
    state.counters["exchanges"] = figures.exchanges;
}

} // namespace bench_support
