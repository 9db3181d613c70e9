#pragma once

// The far end of the burner bus for tests: the interface adapter and one unit, or a Qad
// unit's stream, on a pseudo-terminal of its own, run by a thread of its own.
//
//   sim::Simulator sim(sim::qen78Unit());          // or qenUnit(), qadUnit(), a UnitModel of
//   ASSERT_TRUE(sim.start());                      //   your own (unit_model.h, unit_fixtures.h)
//   open(sim.portPath()) ...                       // the program under test opens this path
//
// Unit:      withUnit([](sim::UnitModel &u) { ... }) reads or changes the model (parameters,
//            pages, memory, state) under the simulator's lock; unit() copies it.
// Faults:    addFault(*sim::namedFault("silence")) or a Fault of your own (fault.h); each
//            names its effects, the jobs it matches and how often it fires.
// Transcript: transcript() (exchanges with raw and decoded requests and replies), calls()
//            (one entry per job), callLog() (the jobs as text: "write 83[0] 5A",
//            "read 113[0]", ...); waitForCalls() waits for traffic with a deadline.
// Port:      vanishPort() closes the pseudo-terminal (the program sees its port fail),
//            restorePort() opens a new one behind the same portPath().
//
// A Vut unit (vutUnit()) works as one does, on the simulator's clock:
//   late polls  addFault(*sim::namedFault("late-poll-reply")): every read of a value the unit
//               changes by itself (load, calculation progress, backup/restore state) is
//               answered 120 ms late, later than the one-second polls at the tests' time
//               divisor of 20; .lasting(...) gives another delay.
//   fuel        withUnit([](sim::UnitModel &u) { u.switchFuel(1); }) now, or
//               u.vut.fuelChange = sim::VutModel::FuelChange{1, steady_clock::now() + 300ms}
//               for a change the burner makes by itself during a run.
//   load        runs towards the target load by vut.loadStep every vut.loadTick (50 ms);
//               loadStep 0: stuck.
//   confirmation  a token lives vut.confirmationLifetime (10 s) from its read; a later
//               confirmation is refused and drops the writes waiting for it.
//   limits      a written value outside its descriptor's limits is refused (its all-ones
//               "no value" resets a setting); the using mode is the unit's own
//               (vut.usingMode), read back through R(47)/R(48).
//
// Every node answers from the unit's model: the unit's own node and the broadcast nodes
// 253 to 255 in full, the adapter's node only the probe; requests for other nodes go
// unanswered. A Qad unit sends its image over and over and reads nothing.

#include "tests/sim/fault.h"
#include "tests/sim/pty_port.h"
#include "tests/sim/transcript.h"
#include "tests/sim/unit_model.h"

#include "platform/sync.h"
#include "platform/thread.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class Simulator {
public:
    struct Options {
        unsigned seed = 1;
        // Pace the line at its rate (a byte every byteTime) for the tests and benchmarks that
        // measure timing: a reply starts once the request's bytes would have arrived and goes
        // out a byte at a time, each a byte time after the one before; off, replies go out at
        // once.
        bool pacing = false;
        std::chrono::microseconds byteTime{521}; // 19200 baud 8N1; a Qad line: 1146 (9600 8O1)
        std::string linkPath; // where the port's stable path goes; a fresh folder when empty
    };

    explicit Simulator(UnitModel unit, Options options);
    explicit Simulator(UnitModel unit) : Simulator(std::move(unit), Options()) {}
    ~Simulator();
    Simulator(const Simulator &) = delete;
    Simulator &operator=(const Simulator &) = delete;

    bool start(std::string *error = nullptr);
    void stop();

    std::string portPath() const;  // stays the same while the port vanishes and returns
    std::string slavePath() const; // the current pseudo-terminal, empty while vanished

    template<class F>
    auto withUnit(F &&f)
    {
        std::lock_guard lock(m_mutex);
        return f(m_unit);
    }
    UnitModel unit() const;

    void addFault(Fault fault);
    void clearFaults();

    std::vector<Exchange> transcript() const;
    std::vector<Call> calls() const;
    std::vector<std::string> callLog() const;
    // The call log without the link's byte-for-byte resends (withoutResends).
    std::vector<std::string> callLogOnce() const;
    void clearTranscript();
    bool waitForCalls(std::size_t count,
                      std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;
    bool waitForExchanges(std::size_t count,
                          std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    void vanishPort();
    void restorePort();
    bool portPresent() const;
    bool waitForPort(bool present, std::chrono::milliseconds deadline = std::chrono::seconds(10)) const;

    std::uint64_t qadFramesSent() const;

private:
    struct Outgoing {
        std::chrono::steady_clock::time_point due;
        Bytes bytes;
    };
    using Clock = std::chrono::steady_clock;

    void run(platform::Thread &self);
    void readInput();
    void writeDue(Clock::time_point now);
    void onItem(const FrameScanner::Item &item, Clock::time_point now);
    void answer(Exchange &exchange, Clock::time_point now);
    std::vector<std::size_t> schedule(const Bytes &bytes, Clock::time_point notBefore, int pieces,
                                      std::chrono::milliseconds gap);
    // When the next frames are due although none is queued: after frames that were lost.
    std::optional<Clock::time_point> feedQad(Clock::time_point now);
    Bytes nextQadFrame();
    void closePort(std::optional<Clock::time_point> reopenAt);
    void record(Exchange exchange);

    const Options m_options;
    std::string m_folder; // holds the link when the options name none
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    UnitModel m_unit;
    FaultPlan m_faults;
    std::vector<Exchange> m_transcript;
    std::uint64_t m_nextId = 1;
    PtyPort m_port;
    FrameScanner m_scanner;
    std::deque<Outgoing> m_out;
    Clock::time_point m_lastDue{};
    std::optional<Clock::time_point> m_reopenAt;
    bool m_vanish = false;
    Bytes m_qadImage;
    std::size_t m_qadPosition = 0;
    std::uint64_t m_qadFrames = 0;
    platform::Event m_wake{platform::Event::Reset::Auto};
    platform::Thread m_thread{"torva-sim"};
};

} // namespace sim
