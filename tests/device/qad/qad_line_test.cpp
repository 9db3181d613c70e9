// The Qad family end to end: the exported functions and the device class over the program's
// COM ports, against the simulator's Qad stream on a pseudo-terminal.
#include "device/qad/automat_qad.h"

#include "device/qad/live_link.h"
#include "device/qad/qad_exports.h"
#include "device/tag_file.h"
#include "foundation/configuration.h"
#include "foundation/serial_port_enum.h"
#include "tests/common/frame_double.h"
#include "tests/common/pty_pair.h"
#include "tests/common/temporary_settings.h"
#include "tests/common/wait.h"
#include "tests/device/qad/qad_fixture.h"
#include "tests/sim/qad_frame.h"
#include "tests/sim/simulator.h"
#include "tests/sim/unit_fixtures.h"

#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

using namespace qad_testing;
using namespace std::chrono_literals;
using testing_support::FrameDouble;
using testing_support::processEventsUntil;

namespace {

constexpr platform::MessageId UnloadMessage = 0x6D6;
constexpr platform::MessageId FastDataMessage = 0x6CE;
constexpr platform::MessageId QueryMessage = 0x7F0;
constexpr platform::MessageId IdentifyMessage = 0x7F1;

// A port to listen on and the answer that a query or an identification gives for it.
struct PortCase {
    const char *name;
    int port;
    int answer;
    // Turns of the event loop that the wait lets happen at least.
    int turns = 0;
};

class QadLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qad::LinkOptions options;
        options.serial.linkPeriod = 50ms;
        options.queryWait = 300ms;
        options.identifyWait = 300ms;
        qad::SetLinkOptions(options);
    }
    void TearDown() override
    {
        automat.reset();
        _EndQadQuery();
        _DestroySerialIO();
        qad::SetLinkOptions(qad::DefaultLinkOptions());
    }

    // The simulator's Qad unit on a COM port of its own.
    // Paced at the line's own rate, the stream is never buffered far ahead of the reader, so
    // a pause of the unit is a pause on the line.
    int startUnit(std::vector<sim::Fault> faults = {}, bool paced = false)
    {
        sim::Simulator::Options options;
        options.pacing = paced;
        options.byteTime = 1146us;
        simulator = std::make_unique<sim::Simulator>(sim::qadUnit(), options);
        for (sim::Fault &f : faults)
            simulator->addFault(std::move(f));
        std::string error;
        EXPECT_TRUE(simulator->start(&error)) << error;
        const QString path = QString::fromStdString(simulator->portPath());
        return platform::ComPortMap(ComPortFolder()).bind(path, path);
    }

    // A pseudo-terminal that nothing writes to, on a COM port of its own.
    int silentPort()
    {
        silentLine = std::make_unique<testing_support::PtyPair>();
        const QString path = QString::fromStdString(silentLine->slavePath());
        return platform::ComPortMap(ComPortFolder()).bind(path, path);
    }

    // The wParam of the frame's answer (message, number): -1 when none came.
    int answer(platform::MessageId message, std::uint64_t number)
    {
        int found = -1;
        processEventsUntil([&] {
            for (const FrameDouble::Received &r : frame.received)
                if (r.id == message && static_cast<std::uint64_t>(r.lParam) == number)
                    found = static_cast<int>(r.wParam);
            return found >= 0;
        }, 10s);
        return found;
    }
    // The simulator's unit and a silent port, each on a COM port of its own.
    std::pair<int, int> unitAndSilentPort()
    {
        const int unit = startUnit();
        return {unit, silentPort()};
    }
    // The answer of a query of the port: 1 a unit streams there, 0 none, -1 no answer came.
    int query(int port)
    {
        return answer(QueryMessage, _QueryQadDevice(port, frame.handle(), frame.handle(), QueryMessage));
    }
    int answers() const
    {
        return static_cast<int>(std::count_if(frame.received.begin(), frame.received.end(),
                                              [](const FrameDouble::Received &r) { return r.id == QueryMessage; }));
    }

    std::unique_ptr<CAutomatQad> identified(int port)
    {
        auto a = std::make_unique<CAutomatQad>();
        const CConfiguration settings;
        a->SetLoginPasswords(settings.GetQadPassword23().toLatin1(), settings.GetQadPassword4().toLatin1());
        EXPECT_EQ(a->Identify(port, parent.handle(), frame.handle(), false, {}, frame.handle(), IdentifyMessage), 0);
        EXPECT_EQ(answer(IdentifyMessage, qad::LiveLinkNumber()), 1) << "the unit's frames came";
        return a;
    }

    testing_support::TemporarySettings settings;
    QTemporaryDir dir;
    std::unique_ptr<sim::Simulator> simulator;
    std::unique_ptr<testing_support::PtyPair> silentLine;
    FrameDouble frame;
    NotifyWindow parent;
    NotifyWindow page;
    std::unique_ptr<CAutomatQad> automat;
};

std::vector<platform::WParam> commCodes(const FrameDouble &frame)
{
    std::vector<platform::WParam> codes;
    for (const auto &r : frame.received) {
        if (r.id == WM_COMMINTERRUPT)
            codes.push_back(r.wParam);
    }
    return codes;
}

// The frame's log lines other than the image dumps, for a failure's message.
std::string logOf(const FrameDouble &frame)
{
    std::string out;
    for (const auto &line : frame.log) {
        if (!line.text.contains("GenerateBlocks"))
            out += line.text.toStdString() + "\n";
    }
    return out;
}

bool received(const FrameDouble &frame, platform::MessageId id)
{
    return std::any_of(frame.received.begin(), frame.received.end(), [&](const auto &r) { return r.id == id; });
}

} // namespace

TEST_F(QadLineTest, IdentifyLogInReadAndUnloadAUnitOnTheLineThenIdentifyItFromTheFile)
{
    const int port = startUnit();
    ASSERT_GT(port, 0);
    automat = identified(port);
    enterLogin(automat->m_Login, 3, "Hrun4");
    ASSERT_EQ(automat->Login(parent.handle(), WM_PING), 0);
    ASSERT_TRUE(processEventsUntil([&] { return received(frame, WM_DATAREADY); }));
    EXPECT_TRUE(received(frame, WM_BLOCKTEXT));

    ASSERT_TRUE(automat->GetParamValue(page.handle(), WM_PARAMVALUE, 101, ~101, 0, ~0));
    ASSERT_TRUE(processEventsUntil([&] { return page.count(WM_PARAMVALUE) == 1; }));
    EXPECT_EQ(page.of(WM_PARAMVALUE)[0].value->sValue, CStringB("Qad SIM"));
    EXPECT_TRUE(automat->GetParamTree(frame.handle()));
    CParamMap map;
    EXPECT_FALSE(automat->GetParamMap(&map)) << "false: the map has entries";
    ASSERT_TRUE(map.count(101));
    EXPECT_EQ(map.at(101).data.sValue, CStringB("Qad SIM"));

    automat->FastData(page.handle(), FastDataMessage);
    ASSERT_TRUE(processEventsUntil([&] { return page.count(FastDataMessage) >= 1; }));
    const CStringB fast = *page.of(FastDataMessage)[0].text;
    ASSERT_EQ(fast.size(), 6) << "the frame that completed the data set";
    EXPECT_EQ(static_cast<std::uint8_t>(fast[0]), 0xCD);

    // An unload while the unit streams: the file gets the image of the second complete set.
    const CStringB file = QFile::encodeName(dir.filePath(QStringLiteral("qad.unl")));
    automat->UnloadData(file, page.handle(), UnloadMessage);
    ASSERT_TRUE(processEventsUntil([&] { return page.count(UnloadMessage) == 2; }));
    EXPECT_EQ(page.of(UnloadMessage)[0].lParam, 0);
    EXPECT_EQ(page.of(UnloadMessage)[1].wParam, 0u);
    EXPECT_EQ(page.of(UnloadMessage)[1].lParam, 1);
    CTagFile tags;
    ASSERT_TRUE(tags.Load(dir.filePath(QStringLiteral("qad.unl"))));
    CStringB value;
    ASSERT_TRUE(tags.GetValue("<SlowData>", value));
    EXPECT_EQ(value, text(sim::qadUnit().qad.image));
    ASSERT_TRUE(tags.GetValue("<AutomatName>", value));
    EXPECT_EQ(value, CStringB("Qad SIM"));
    ASSERT_TRUE(tags.GetValue("<UserID>", value));
    EXPECT_EQ(value, CStringB("3"));

    // Offline from that file: the same unit without a line.
    automat.reset();
    EXPECT_EQ(qad::LiveLink(), nullptr) << "the device object ends its link";
    simulator->stop();
    automat = std::make_unique<CAutomatQad>();
    ASSERT_EQ(automat->Identify(0, parent.handle(), frame.handle(), true, file, frame.handle(), IdentifyMessage), 0);
    EXPECT_EQ(automat->Login(parent.handle(), WM_PING), 0);
    ASSERT_TRUE(automat->GetAutomatName(&value) == 0);
    EXPECT_EQ(value, CStringB("Qad SIM"));
    // What the line's own link watch posted before it ended is not the file's.
    ASSERT_TRUE(testing_support::deliverPosted());
    frame.received.clear();
    ASSERT_TRUE(processEventsUntil([&] { return commCodes(frame).size() >= 3; }));
    for (platform::WParam code : commCodes(frame))
        EXPECT_EQ(code, 14u) << "a unit read from a file is never silent";
}

TEST_F(QadLineTest, TheLinkWatchReportsAPausedStreamAndAVanishedLine)
{
    const int port = startUnit({sim::namedFault("late-reply")->after(100).lasting(800ms)}, true);
    ASSERT_GT(port, 0);
    automat = identified(port);
    ASSERT_TRUE(processEventsUntil([&] {
        const auto codes = commCodes(frame);
        const auto silent = std::find(codes.begin(), codes.end(), 13u);
        return silent != codes.end() && std::find(silent, codes.end(), 14u) != codes.end();
    })) << "silence while the stream pauses, data when it goes on" << ::testing::PrintToString(commCodes(frame));

    simulator->vanishPort();
    ASSERT_TRUE(processEventsUntil([&] { return qad::LiveLink()->ExitCode() == CSerialIO::ExitFailed; }));
    ASSERT_TRUE(processEventsUntil([&] {
        const auto codes = commCodes(frame);
        return std::find(codes.begin(), codes.end(), 12u) != codes.end();
    }, 20s)) << "more than thirty silent ticks: the line counts as lost";
    EXPECT_GT(_GetDisconnectedSeconds(), 30);
    EXPECT_FALSE(qad::LiveLink()->Receiver().IsActive());
}

TEST_F(QadLineTest, QueryFindsAStreamingUnitAndNothingOnASilentPortAndLeavesNoLink)
{
    const int unit = startUnit();
    ASSERT_GT(unit, 0);
    const int quiet = silentPort();
    ASSERT_GT(quiet, 0);

    // A query ends as soon as the frames are found: the whole wait is only spent on silence.
    qad::LinkOptions options;
    options.queryWait = 5s;
    qad::SetLinkOptions(options);
    ASSERT_TRUE(_InitSerialIO(unit, frame.handle()));
    const int found = query(unit);
    drain();
    EXPECT_EQ(found, 1) << logOf(frame);
    EXPECT_EQ(qad::LiveLink(), nullptr) << "the link that was there is gone too";
    options.queryWait = 300ms;
    qad::SetLinkOptions(options);
    EXPECT_EQ(query(quiet), 0);
    EXPECT_EQ(query(quiet + 1), 0) << "a port bound to nothing";
    EXPECT_EQ(qad::LiveLink(), nullptr);
    EXPECT_EQ(answers(), 3) << "one answer each";
}

// The reader's lines reach the window while the query still waits for the reader: a line that
// waited for the user-interface thread was lost when the query gave up.
TEST_F(QadLineTest, TheReaderTellsWhyAPortDidNotOpenWhileTheQueryWaits)
{
    qad::LinkOptions options;
    options.queryWait = 300ms;
    qad::SetLinkOptions(options);
    EXPECT_EQ(query(42), 0);
    ASSERT_TRUE(testing_support::deliverPosted());
    EXPECT_TRUE(frame.logContains("COM42 not opened")) << logOf(frame);
}

// Noise that looks like a frame header for a moment is no unit: the query answers what the
// receiver is locked on at the end of its wait, and only a frame that passes its check ends the
// wait early.
TEST_F(QadLineTest, QueryTakesNoHeaderInNoiseForAUnit)
{
    testing_support::PtyPair line;
    const int port = platform::ComPortMap(ComPortFolder()).bind(QString::fromStdString(line.slavePath()),
                                                                 QString::fromStdString(line.slavePath()));
    ASSERT_GT(port, 0);
    qad::LinkOptions options;
    options.queryWait = 600ms;
    qad::SetLinkOptions(options);
    std::atomic<bool> querying{true};
    std::thread noise([&] {
        // A header and a bad check byte, then zeros, which make no header, for the rest.
        const std::vector<std::uint8_t> burst{0xCD, 0xF3, 0x01, 0x02, 0x03, 0x00, 0x00, 0x00};
        for (int i = 0; i < 30 && querying; ++i) {
            line.write(burst);
            std::this_thread::sleep_for(10ms);
        }
    });
    const int found = query(port);
    querying = false;
    noise.join();
    EXPECT_EQ(found, 0);
    EXPECT_EQ(qad::LiveLink(), nullptr);
}

// A Qad unit streams without a pause: a port on which not a byte comes is answered long before
// the wait ends; bytes that make no frame yet keep the query listening past that limit, so
// frames that follow them are found.
TEST_F(QadLineTest, AQueryOfAPortWithoutAByteEndsEarly)
{
    const int quiet = silentPort();
    ASSERT_GT(quiet, 0);
    qad::LinkOptions options;
    options.queryWait = 60s;
    options.querySilence = 50ms;
    qad::SetLinkOptions(options);
    EXPECT_EQ(query(quiet), 0) << "answered within the query helper's ten seconds";

    std::atomic<bool> querying{true};
    std::thread line([&] {
        const auto start = std::chrono::steady_clock::now();
        while (querying && std::chrono::steady_clock::now() - start < 4 * options.querySilence) {
            silentLine->write({0x55});
            std::this_thread::sleep_for(5ms);
        }
        while (querying) {
            silentLine->write(std::span<const std::uint8_t>(sim::qadFrame(3, 0x12, 0x34)));
            std::this_thread::sleep_for(5ms);
        }
    });
    EXPECT_EQ(query(quiet), 1);
    querying = false;
    line.join();
}

// The query never holds its caller up: its answer comes through the event loop, and a query
// that was ended, or that a later one replaced, answers nothing.
TEST_F(QadLineTest, AQueryAnswersLaterAndOnlyWhileItRuns)
{
    const int unit = startUnit();
    ASSERT_GT(unit, 0);
    _QueryQadDevice(unit, frame.handle(), frame.handle(), QueryMessage);
    EXPECT_EQ(answers(), 0) << "no answer before the event loop runs";
    _EndQadQuery();
    const std::uint64_t replaced = _QueryQadDevice(unit, frame.handle(), frame.handle(), QueryMessage);
    EXPECT_EQ(query(unit), 1);
    drain();
    EXPECT_EQ(answers(), 1) << "only the last query answered";
    EXPECT_NE(static_cast<std::uint64_t>(frame.received.back().lParam), replaced);
}

// A query only listens: its reader never tells the window that the line is lost or back, not
// while it listens and not after its answer, whatever it heard. Such a word would set the
// connection state of a unit that the search finds on the bus afterwards.
TEST_F(QadLineTest, AQueryTellsNothingOfTheLineStateDuringOrAfterIt)
{
    const auto [unit, quiet] = unitAndSilentPort();
    ASSERT_GT(unit, 0);
    ASSERT_GT(quiet, 0);
    for (const PortCase &c : {PortCase{"a streaming unit", unit, 1}, PortCase{"a silent port", quiet, 0}}) {
        SCOPED_TRACE(c.name);
        frame.received.clear();
        EXPECT_EQ(query(c.port), c.answer);
        // Several of the link watch's periods (50 ms here) after the answer.
        int ticks = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] { ++ticks; });
        watch.start(50);
        ASSERT_TRUE(processEventsUntil([&] { return ticks >= 6; }));
        EXPECT_EQ(::testing::PrintToString(commCodes(frame)), "{}");
    }
}

TEST_F(QadLineTest, WithoutALinkEveryFunctionAnswersNothing)
{
    ASSERT_EQ(qad::LiveLink(), nullptr);
    CParamInfoValue record;
    std::vector<std::uint16_t> numbers{101};
    std::vector<CParamData> values;
    CParamMap map;
    QStringList lines;
    CParamTreeArray tree;
    int value = 0;
    int phase = 0;
    CStringB textOut;
    tErrorHistory history;
    EXPECT_FALSE(_GetParam(101, &record, 0));
    EXPECT_FALSE(_GetParamData(&numbers, &values));
    EXPECT_FALSE(_GetParamMap(&map));
    EXPECT_FALSE(_GetParamStatus(&lines));
    EXPECT_FALSE(_GetParamTree(&tree));
    EXPECT_FALSE(_GetPeriodicData(&value, &phase));
    EXPECT_FALSE(_GetPageStr(1, &textOut));
    EXPECT_FALSE(_GetErrorHistoryInfos(&history));
    EXPECT_EQ(_GetDisconnectedSeconds(), 0);
    EXPECT_FALSE(_UnloadData("x.unl", page.handle(), UnloadMessage));
    EXPECT_FALSE(_BackupData("x.bkp", InvertBytes("x.bkp")));
    EXPECT_TRUE(_DestroySerialIO());
    _SetLogin(1);
    _SetFastData(page.handle(), FastDataMessage);
    _PostInitSeq(frame.handle());
}

// An identification answers through the event loop, which runs meanwhile: at once when the
// unit's frames come, at the end of its wait on a silent port, and as soon as the reader gives
// a port bound to nothing up; a link without frames is gone by its answer.
TEST_F(QadLineTest, AnIdentificationAnswersLaterWhetherTheUnitsFramesCame)
{
    const auto [unit, quiet] = unitAndSilentPort();
    ASSERT_GT(unit, 0);
    ASSERT_GT(quiet, 0);
    // A 300 ms wait lets many turns of the event loop happen.
    for (const PortCase &c : {PortCase{"a streaming unit", unit, 1}, PortCase{"a silent port", quiet, 0, 10},
                              PortCase{"COM0, bound to nothing", 0, 0}}) {
        SCOPED_TRACE(c.name);
        frame.received.clear();
        ASSERT_TRUE(_Identify(c.port, frame.handle(), false, {}, frame.handle(), IdentifyMessage));
        const std::uint64_t number = qad::LiveLinkNumber();
        ASSERT_NE(number, 0u);
        EXPECT_TRUE(std::none_of(frame.received.begin(), frame.received.end(),
                                 [](const FrameDouble::Received &r) { return r.id == IdentifyMessage; }))
            << "no answer before the event loop runs";
        int turns = 0;
        QTimer turn;
        QObject::connect(&turn, &QTimer::timeout, [&] { ++turns; });
        turn.start(0);
        EXPECT_EQ(answer(IdentifyMessage, number), c.answer) << logOf(frame);
        EXPECT_GE(turns, c.turns);
        EXPECT_EQ(qad::LiveLinkNumber(), c.answer ? number : 0u);
    }
}
