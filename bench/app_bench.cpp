// The program's start-up time and its idle load.
//
//   bench_app --startup [runs]   the program as a process of its own, offscreen, in a fresh
//                                sandbox with a simulated Qen7..8, Vut or Qad unit on COM1 (the
//                                link to its pseudo-terminal counts as the adapter's port): from
//                                the process's start to the first device search, to the main
//                                window's first paint and to the search's end with the unit found
//   bench_app --idle [seconds]   a Qen7..8 unit (torva-sim in a process of its own) logged in,
//                                its pages read and its periodic data polled at the configured
//                                period: the CPU the program uses over the time, as a share of
//                                one core
#include "tests/app/harness/app_harness.h"
#include "tests/app/harness/qen78_online.h"

#include "device/qen/automat_qen78.h"
#include "foundation/configuration.h"
#include "foundation/window_messages.h"
#include "tests/device/login_record.h"
#include "tests/sim/device_secrets.h"
#include "tests/sim/unit_fixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace std::chrono_literals;

double cpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU time (user and system) a process has used so far, in ms.
qint64 processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The fields after the command's closing parenthesis; utime and stime are the 12th and 13th.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    return (fields.at(11).toLongLong() + fields.at(12).toLongLong()) * 1000 / ticks;
}

struct Figures {
    std::vector<qint64> searchSent;
    std::vector<qint64> painted;
    std::vector<qint64> searchDone;
    std::vector<qint64> cpuToSearch;
};

void printSeries(const char *what, std::vector<qint64> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    std::printf("%-52s median %5lld ms   min %5lld ms   max %5lld ms   (%zu runs)\n", what,
                static_cast<long long>(values[values.size() / 2]), static_cast<long long>(values.front()),
                static_cast<long long>(values.back()), values.size());
}

// When Qt first flushed the main window to the screen, in ms of the monotonic clock of
// QElapsedTimer, from its painting log with that clock's time in front of each line; -1 without.
qint64 firstPaint(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (line.contains("CMainFrame") && line.contains("lushing"))
            return static_cast<qint64>(line.trimmed().split(' ').constFirst().toDouble() * 1000.0);
    }
    return -1;
}

// One start of the program in the sandbox, to the end of its first device search with the
// unit found (the log line found); false when it did not get there.
bool startOnce(app_testing::AppSandbox &sandbox, const QString &found, Figures &figures)
{
    QProcess program;
    program.setProgram(QStringLiteral(TORVA_PROGRAM));
    program.setWorkingDirectory(sandbox.workDir());
    QStringList environment = sandbox.processEnvironment();
    environment << QStringLiteral("QT_QPA_PLATFORM=offscreen")
                << QStringLiteral("QT_LOGGING_RULES=qt.widgets.painting=true")
                << QStringLiteral("QT_MESSAGE_PATTERN=%{time boot} %{message}");
    program.setEnvironment(environment);
    program.setStandardOutputFile(QProcess::nullDevice());
    const QString painting = sandbox.root() + QStringLiteral("/painting.txt");
    program.setStandardErrorFile(painting);
    // The log of an earlier start must not answer for this one (a start within the same second
    // writes the same file anew).
    QDir(sandbox.workDir() + QStringLiteral("/LOG")).removeRecursively();
    const auto waitForNew = [&](const QString &text, const QElapsedTimer &clock) {
        while (clock.elapsed() < 10000) {
            if (sandbox.logText().contains(text))
                return clock.elapsed();
            QThread::usleep(500);
        }
        return qint64{-1};
    };
    QElapsedTimer clock;
    clock.start();
    program.start();
    const qint64 sent = waitForNew(QStringLiteral("Query Hul device ..."), clock);
    const qint64 cpu = processCpuMs(program.processId());
    // The login request that follows opens the caution notice, a modal dialog nobody answers here.
    const qint64 done = waitForNew(found, clock);
    program.kill();
    program.waitForFinished();
    const qint64 paintedAt = firstPaint(painting);
    const qint64 painted = paintedAt < 0 ? -1 : paintedAt - clock.msecsSinceReference();
    if (sent < 0 || done < 0 || painted < 0) {
        std::fprintf(stderr, "the program did not reach its search (%lld, %lld, %lld)\n", static_cast<long long>(sent),
                     static_cast<long long>(done), static_cast<long long>(painted));
        return false;
    }
    figures.searchSent.push_back(sent);
    figures.painted.push_back(painted);
    figures.searchDone.push_back(done);
    figures.cpuToSearch.push_back(cpu);
    return true;
}

int startup(int runs)
{
    struct Unit {
        const char *name;
        sim::UnitModel (*model)();
        const char *found;
    };
    for (const Unit &unit : {Unit{"Qen7..8", [] { return sim::qen78Unit(); }, "Hul device detected: Qen7..8"},
                             Unit{"Vut", [] { return sim::vutUnit(); }, "Hul device detected: Vut27/37, Vut26/36"},
                             Unit{"Qad", [] { return sim::qadUnit(); }, "Qad detected."}}) {
        // The very first start writes every setting's default; later starts find them written.
        Figures first;
        Figures later;
        for (int run = 0; run < runs; ++run) {
            app_testing::AppSandbox sandbox;
            sim::Simulator simulator(unit.model());
            if (!simulator.start()) {
                std::fprintf(stderr, "the simulator did not start\n");
                return 1;
            }
            sandbox.bindComPort(1, QString::fromStdString(simulator.portPath()));
            sandbox.setSetting(QStringLiteral("Common"), QStringLiteral("COMPortNumber"), 1);
            const QString found = QString::fromLatin1(unit.found);
            if (!startOnce(sandbox, found, first) || !startOnce(sandbox, found, later))
                return 1;
        }
        std::printf("a %s unit on COM1 (goal: unit found within 500 ms)\n", unit.name);
        printSeries("start -> main window shown, search sent", later.searchSent);
        printSeries("start -> main window first painted", later.painted);
        printSeries("start -> search ended, unit found", later.searchDone);
        printSeries("CPU of the program up to its search", later.cpuToSearch);
        printSeries("first start (no settings yet) -> search sent", first.searchSent);
        printSeries("first start -> unit found", first.searchDone);
    }
    return 0;
}

int idle(int seconds)
{
    QProcess simulator;
    QTemporaryDir simulatorFolder;
    const QString port = simulatorFolder.path() + QStringLiteral("/port");
    simulator.start(QStringLiteral(TORVA_SIM), {QStringLiteral("--family"), QStringLiteral("qen78"),
                                                 QStringLiteral("--link"), port, QStringLiteral("--verbose")});
    if (!simulator.waitForStarted() || !simulator.waitForReadyRead(10000)) {
        std::fprintf(stderr, "torva-sim did not start\n");
        return 1;
    }

    constexpr int level = 2;
    const std::string password = sim::fixtureSecrets().passwords.at(level);
    bool polling = false;
    CAutomatQen78 *device = nullptr;
    app_testing::AppHarness *h = nullptr;
    app_testing::AppHarness::Options options;
    options.port = port;
    options.runName = QStringLiteral("idle");
    options.login = [&](app_testing::LoginDlgDouble &login) {
        login.level = level;
        login.deleteAutomat = true;
        // What the start-up does: the device object, the login, the pages, the polls.
        login.onStartup = [&] {
            CMainFrame &frame = h->frame();
            auto made = std::make_unique<CAutomatQen78>();
            device = made.get();
            device->Init(login.Handle(), frame.handle(), true, CStringB(), frame.ErrorHandler());
            device->m_Login = device_testing::LoginRecord(level, password);
            frame.SetAutomat(std::move(made));
            device->Login(login.Handle(), WM_PING);
        };
        login.onMessage = [&](platform::Message &message) {
            CMainFrame &frame = h->frame();
            if (message.id == WM_PING) {
                const tLogin &record = device->m_Login;
                frame.ErrorHandler()->StartPeriodicPwd(login.Handle(), frame.Configuration()->GetPingPeriod(),
                                                       record.NewPwd.data(), record.NewPwdInv.data(), record.nLen,
                                                       static_cast<int>(record.nEbene));
                device->GetAllPages(login.Handle());
            } else if (message.id == WM_ALLPGLNG && message.wParam >= 0xFFFC && !polling) {
                polling = device->StartPeriodicData(frame.handle(), WM_PERIODICDATA,
                                                    static_cast<unsigned>(frame.Configuration()->GetProcDatPeriod()))
                    == 0;
                // Logged in as the start-up leaves the frame, with its commands on.
                app_testing::EndStartup(*h);
            }
        };
    };
    app_testing::AppHarness harness(options);
    h = &harness;
    if (!harness.start() || !harness.waitFor([&] { return polling; }, 60s)) {
        std::fprintf(stderr, "the unit was not polled:\n%s\n", harness.logText().toLocal8Bit().constData());
        return 1;
    }
    // The start-up's own work is over before the measure begins.
    harness.waitFor([] { return false; }, 5s);
    simulator.readAllStandardOutput();

    const double cpuBefore = cpuSeconds();
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QTimer::singleShot(std::chrono::seconds(seconds), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    const double wall = static_cast<double>(clock.elapsed()) / 1000.0;
    const qsizetype exchanges = simulator.readAllStandardOutput().count('\n');

    std::printf("connected and polling a Qen7..8 unit (periodic data every %d ms, password every %d ms)\n",
                harness.frame().Configuration()->GetProcDatPeriod(), harness.frame().Configuration()->GetPingPeriod());
    std::printf("%-48s %.3f s CPU in %.1f s = %.2f %% of one core (%lld lines of exchanges)\n",
                "the program, all its threads:", cpu, wall, 100.0 * cpu / wall, static_cast<long long>(exchanges));
    simulator.kill();
    simulator.waitForFinished();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    const auto number = [&](int fallback) {
        bool ok = false;
        const int value = arguments.size() > 2 ? arguments.at(2).toInt(&ok) : fallback;
        return ok && value > 0 ? value : fallback;
    };
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--startup"))
        return startup(number(10));
    if (arguments.size() > 1 && arguments.at(1) == QLatin1String("--idle"))
        return idle(number(60));
    std::fprintf(stderr, "usage: bench_app --startup [runs] | --idle [seconds]\n");
    return 2;
}
