// torva-sim: a simulated interface adapter with one unit (or a Qad unit's stream) on a
// pseudo-terminal, for trying the program without hardware.

#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

// Polls for the blocked stop signals every 200 ms and returns 0 once one arrives. In verbose mode,
// each tick prints the transcript entries added since the last one, tracked by shown.
int runUntilInterrupted(sim::Simulator &simulator, bool verbose)
{
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    std::size_t shown = 0;
    const timespec tick{0, 200'000'000};
    for (;;) {
        // sigtimedwait returns the signal number on a stop signal and -1 on timeout, which just
        // starts the next tick.
        if (sigtimedwait(&stopSignals, nullptr, &tick) > 0)
            return 0;
        if (!verbose)
            continue;
        const auto transcript = simulator.transcript();
        for (; shown < transcript.size(); ++shown)
            std::printf("%s\n", sim::describe(transcript[shown]).c_str());
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("torva-sim");
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Opens a pseudo-terminal and acts on it as the interface adapter with one burner-control "
        "unit of the chosen family (Qen78, Qen, Vut), or as a Qad unit sending its data stream. "
        "Prints the port path the program is to open, then runs until interrupted (Ctrl+C).");
    parser.addHelpOption();
    const QCommandLineOption family("family", "The unit: qen78, qen, vut or qad.", "family");
    const QCommandLineOption link("link",
                                  "Path of the symbolic link to the port (default: a new folder "
                                  "under the temporary directory).",
                                  "path");
    const QCommandLineOption pace("pace",
                                  "Send at the line rate: on or off (default: on for qad, off "
                                  "for the bus units).",
                                  "on|off");
    const QCommandLineOption seed("seed", "Seed of the random faults (default 1).", "n", "1");
    const QCommandLineOption fault("fault",
                                   "Inject a named fault (repeatable), for example silence, "
                                   "late-reply, bad-checksum, drop-login; see --list-faults.",
                                   "name");
    const QCommandLineOption listFaults("list-faults", "List the named faults and exit.");
    const QCommandLineOption verbose("verbose", "Print every exchange with the program.");
    parser.addOptions({family, link, pace, seed, fault, listFaults, verbose});
    parser.process(app);

    // Handled before the family check, so the list works without --family.
    if (parser.isSet(listFaults)) {
        for (const std::string &name : sim::faultNames())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    const std::string familyName = parser.value(family).toStdString();
    auto unit = sim::unitForFamily(familyName);
    if (!unit) {
        std::fprintf(stderr, "torva-sim: --family must be qen78, qen, vut or qad\n");
        // Exit code 2 marks bad arguments; 1 is kept for failing to open the pseudo-terminal.
        return 2;
    }

    sim::Simulator::Options options;
    options.linkPath = parser.value(link).toStdString();
    // A seed that is not a number converts to 0.
    options.seed = parser.value(seed).toUInt();
    const QString paceValue = parser.value(pace);
    // Without --pace, only a Qad unit is paced; any value other than "on" turns pacing off.
    options.pacing = paceValue.isEmpty() ? unit->family == sim::Family::Qad : paceValue == "on";
    // Only the Qad family gets its own byte time; the bus units keep the default.
    if (unit->family == sim::Family::Qad)
        options.byteTime = std::chrono::microseconds(1146);

    // Blocked before the simulator's thread starts, so that only sigtimedwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    sim::Simulator simulator(std::move(*unit), options);
    // Faults are added before start, and any unknown name ends the run before the port exists.
    for (const QString &name : parser.values(fault)) {
        auto f = sim::namedFault(name.toStdString());
        if (!f) {
            std::fprintf(stderr, "torva-sim: no fault named %s (see --list-faults)\n",
                         qPrintable(name));
            return 2;
        }
        simulator.addFault(std::move(*f));
    }
    std::string error;
    if (!simulator.start(&error)) {
        std::fprintf(stderr, "torva-sim: cannot open a pseudo-terminal: %s\n", error.c_str());
        return 1;
    }
    // Stdout carries only the port path, flushed at once; the status line goes to stderr.
    std::printf("%s\n", simulator.portPath().c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "torva-sim: %s unit on %s (%s); Ctrl+C ends it\n", familyName.c_str(),
                 simulator.portPath().c_str(), simulator.slavePath().c_str());
    return runUntilInterrupted(simulator, parser.isSet(verbose));
}
