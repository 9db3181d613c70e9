/*
 * Runs the simulator executable as a child process and checks it from outside. Each family it is
 * started with must either serve requests or stream frames on the port path it prints first, and
 * must exit with code 0 on SIGINT. An unknown family must be refused with exit code 2, and --help
 * must list every option. Each test starts its own process, opens the printed path with a RawPort,
 * and closes the port before interrupting the process.
 */
#include "tests/sim/checksum.h"
#include "tests/sim/raw_port.h"
#include "tests/sim/wire.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

using namespace sim;
using namespace std::chrono_literals;

namespace {

// Starts the executable and answers the port path it prints first.
std::string startSimulator(QProcess &process, const QStringList &arguments)
{
    process.start(TORVA_SIM_EXECUTABLE, arguments);
    if (!process.waitForStarted(10000))
        return {};
    // Waits in 10 s slices until a whole line has arrived. An empty result tells the caller that
    // start-up or the first line timed out, and the caller then prints the process's standard
    // error.
    while (!process.canReadLine())
        if (!process.waitForReadyRead(10000))
            return {};
    return process.readLine().trimmed().toStdString();
}

int interrupt(QProcess &process)
{
    ::kill(static_cast<pid_t>(process.processId()), SIGINT);
    EXPECT_TRUE(process.waitForFinished(10000));
    // A crash or a kill by signal becomes -1, so a test that expects 0 also fails when the process
    // did not exit on its own.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(TorvaSimTest, ServesAUnitOfEachBusFamilyUntilInterrupted)
{
    // Each pair is a family name and the exact body that its ping reply must carry.
    for (const auto &[family, probe] : {std::pair{"qen78", Bytes{4, 2}}, std::pair{"vut", Bytes{0, 2}}}) {
        QProcess process;
        const std::string path = startSimulator(process, {"--family", family});
        ASSERT_FALSE(path.empty()) << process.readAllStandardError().toStdString();
        RawPort port;
        ASSERT_TRUE(port.open(path));
        ASSERT_TRUE(port.write(wire::request(3, {wire::ping()})));
        const auto frame = port.readFrame();
        ASSERT_TRUE(frame);
        EXPECT_EQ(decodeReplies(frame->payload)->front().body, probe) << family;
        port.close();
        EXPECT_EQ(interrupt(process), 0);
    }
}

TEST(TorvaSimTest, StreamsQadFrames)
{
    QProcess process;
    const std::string path = startSimulator(process, {"--family", "qad", "--pace", "off"});
    ASSERT_FALSE(path.empty());
    RawPort port;
    ASSERT_TRUE(port.open(path));
    const Bytes bytes = port.readAtLeast(64);
    ASSERT_GE(bytes.size(), 64u);
    std::size_t start = 0;
    // Skips to the first two-byte frame marker, because the stream may be read from the middle of
    // a frame.
    while (start + 1 < bytes.size() && !(bytes[start] == 0xCD && bytes[start + 1] == 0xF3))
        ++start;
    // A whole frame must follow the marker: its checksum covers the five bytes that start at the
    // marker and is itself the sixth byte.
    ASSERT_LE(start + 6, bytes.size());
    EXPECT_EQ(qadChecksum(std::span(bytes).subspan(start, 5)), bytes[start + 5]);
    port.close();
    EXPECT_EQ(interrupt(process), 0);
}

TEST(TorvaSimTest, RefusesAnUnknownFamilyAndExplainsItsOptions)
{
    QProcess refused;
    refused.start(TORVA_SIM_EXECUTABLE, {"--family", "vax"});
    ASSERT_TRUE(refused.waitForFinished(10000));
    EXPECT_EQ(refused.exitCode(), 2);
    QProcess help;
    help.start(TORVA_SIM_EXECUTABLE, {"--help"});
    ASSERT_TRUE(help.waitForFinished(10000));
    const QString text = help.readAllStandardOutput();
    for (const char *option : {"--family", "--pace", "--fault", "--link", "--seed"})
        EXPECT_TRUE(text.contains(option)) << option;
}
