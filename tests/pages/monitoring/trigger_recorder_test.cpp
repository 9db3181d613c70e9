/*
 * Tests of CTriggerRecorder, mostly through the TriggerTest fixture. Start takes trigger rows and
 * the settings {activate after, record count, seconds before, seconds after}. packets feeds input
 * values, one packet each, 0.5 s apart. deliver runs the work the recorder posted, such as its
 * stop. The assertions then read the record's data lines, end date and event points, along with
 * the frame's stream, indicator and unload state. RowHolds, CombinedCondition and CompileRows are
 * static and are checked on their own, without a run.
 */
#include "tests/pages/monitoring/trigger_fixture.h"

#include <QFileInfo>

using namespace trigger_testing;

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

} // namespace

// With a spacing of 0.5 s, "before 2 s" is four packets and "after 1 s" is two, so the event at
// packet 10 should record packets 6 through 12.
TEST_F(TriggerTest, AFiredTriggerRecordsItsWindowBeforeAndAfterTheEvent)
{
    // Before 2 s, after 1 s, one recorded event.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 2, 1}), 1);
    // A successful Start points the frame's stream at the page and switches the indicator on once.
    EXPECT_EQ(frame.streamTo, page.handle());
    EXPECT_THAT(frame.indicator, ElementsAre(true));

    // The input rises above 5 at packet 10 (10 + 5 s) only.
    packets({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 10, 0, 0, 0, 0});
    // The stop that follows the last recorded event is posted, not done at once, so it takes
    // effect only here.
    deliver();

    // From 2 s before the event to 1 s after it, framed by zero lines; the window closes
    // 1.4 s after the event, and that packet is not recorded.
    std::vector<DataLine> expected;
    // Only packet 10 holds the value 10 and carries the row list "1,", which names the first row.
    for (int k = 6; k <= 12; ++k)
        expected.push_back(sample(k, k == 10 ? 10 : 0, k == 10 ? QStringLiteral("1,") : QString()));
    // Each written window is expected between two zero lines built from its first and last
    // samples.
    expected.insert(expected.begin(), zeroLine(expected.front()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    // The end date is the time of packet 12, the last one recorded: 12 × 0.5 = 6.0 s after kStart.
    EXPECT_EQ(endDate(), CPropPage::FormatTimestamp(kStart + 6.0));
    ASSERT_EQ(points.size(), 1u);
    // The point holds the row numbers without the trailing comma the sample line has, together
    // with the event time 10 × 0.5 = 5.0 s.
    EXPECT_EQ(points[0], std::make_pair(QStringLiteral("1"), kStart + 5.0));

    EXPECT_TRUE(log.contains("Trigger fired."));
    // With a record count of 1, the first event ends the run: one posted stop, one frame stop, the
    // indicator back off and one unload of the run's unload file.
    EXPECT_EQ(page.stopsPosted, 1);
    EXPECT_EQ(frame.stops, 1);
    EXPECT_THAT(frame.indicator, ElementsAre(true, false));
    EXPECT_FALSE(recorder.IsRunning());
    ASSERT_EQ(frame.automat->unloads.size(), 1u);
    EXPECT_EQ(frame.automat->unloads[0], QStringLiteral("tn/trip.unl"));
}

namespace {

// One table entry: a row with event kind event and compare value compare, fed values in order.
struct ConditionCase {
    char event;
    int compare;
    std::vector<int> values;
    // Whether the row holds at each value, in order.
    std::vector<bool> holds;
};

} // namespace

// Each case gets a fresh row, because the edge kinds '0' and '1' depend on the earlier values fed
// within the same case.
TEST(TriggerConditionTest, EachEventKindHoldsAsItsRuleSays)
{
    // For example, with '0' the values 1, 0, 1 hold only at the third value, the step from 0 to 1,
    // while 1 → 2 does not hold. '?' is an unknown kind and holds for no value.
    const ConditionCase cases[] = {
        {'>', 5, {4, 5, 6, -7}, {false, false, true, false}},
        {'<', -2, {-3, -2, 0}, {true, false, false}},
        {'=', 7, {6, 7, 8}, {false, true, false}},
        // Every bit of the compare value set; 0 always holds.
        {'&', 0b0110, {0b0110, 0b1111, 0b0100, 0}, {true, true, false, false}},
        {'&', 0, {0, 123, -1}, {true, true, true}},
        // None of the bits set; a compare value of 0 or below never holds.
        {'!', 0b0110, {0b1001, 0b0010, 0}, {true, false, true}},
        {'!', 0, {0, 1}, {false, false}},
        {'!', -4, {0, 3}, {false, false}},
        // Edges: nothing before the first value, then 0 -> 1 (or 1 -> 0) only.
        {'0', 0, {1, 0, 1, 1, 2, 0, 1}, {false, false, true, false, false, false, true}},
        {'1', 0, {0, 1, 0, 0, 1, 2, 0}, {false, false, true, false, false, false, false}},
        {'?', 0, {0, 1}, {false, false}},
    };
    for (const ConditionCase &c : cases) {
        // A new row for each case means an edge row has no earlier value before its first call.
        tDlgTriggEvent row;
        row.cEvent = c.event;
        row.nValue = c.compare;
        for (std::size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(CTriggerRecorder::RowHolds(row, c.values[i]), c.holds[i])
                << c.event << ' ' << c.compare << " value " << c.values[i] << " at " << i;
    }
}

TEST(TriggerConditionTest, RowsCombineStrictlyLeftToRight)
{
    // '.' marks a row without a connective (stored as 0), since a 0 char would end the C string.
    const auto rows = [](const char *connectives) {
        std::vector<tDlgTriggEvent> out;
        for (const char *c = connectives; *c; ++c) {
            tDlgTriggEvent row;
            row.cConnective = *c == '.' ? 0 : *c;
            out.push_back(row);
        }
        return out;
    };
    struct Case {
        const char *connectives;
        // The indices of the rows that hold in one packet, in the order the packet brought them.
        std::vector<std::uint16_t> hits;
        bool result;
    };
    // For example, ".|&" with hits {1, 2} gives (false or true) and true, which is true. With {0}
    // it gives (true or false) and false, which is false.
    const Case cases[] = {
        {".", {}, false},
        {".", {0}, true},
        // ((x) or (y)) and (z): no precedence of "and".
        {".|&", {1, 2}, true},
        {".|&", {0}, false},
        {".|&", {0, 2}, true},
        {".&|", {2}, true},
        // The first row's connective takes no part.
        {"&|", {1}, true},
        {"|&", {0, 1}, true},
        // An unknown connective makes the whole false.
        {".x", {0, 1}, false},
        {"", {0}, false},
    };
    for (const Case &c : cases) {
        // A copy is passed because CombinedCondition may rewrite the hits list, as the check below
        // shows.
        std::vector<std::uint16_t> hits = c.hits;
        EXPECT_EQ(CTriggerRecorder::CombinedCondition(rows(c.connectives), hits), c.result) << c.connectives;
    }
    // Duplicate hits collapse to their first occurrence: {1, 0, 1, 1} becomes {1, 0}, keeping the
    // order of appearance, not the row order.
    std::vector<std::uint16_t> repeated = {1, 0, 1, 1};
    CTriggerRecorder::CombinedCondition(rows(".&"), repeated);
    EXPECT_THAT(repeated, ElementsAre(1, 0)) << "each row once, in order";
}

// Cells are connective, "number:name" parameter, event text and value text. "0/1" compiles to
// event '0' and "1/0" to event '1'.
TEST(TriggerConditionTest, CompiledRowsTakeTheEnumerationOfAValueThatIsNoNumber)
{
    tTriggerRowInput numeric;
    numeric.cells = {QString(), QStringLiteral("12:Input"), QStringLiteral("0/1"), QStringLiteral("12.5 mbar")};
    numeric.nParNr = 12;
    numeric.nCompareValue = 125;
    tTriggerRowInput named = numeric;
    named.cells = {QStringLiteral("|"), QStringLiteral("12:Input"), QStringLiteral("1/0"), QStringLiteral("no entry")};
    std::vector<tDlgTriggEvent> rows;
    // The first row's connective cell is empty, so it compiles to 0.
    ASSERT_TRUE(CTriggerRecorder::CompileRows({numeric, named}, rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].cConnective, 0);
    EXPECT_EQ(rows[0].cEvent, '0');
    EXPECT_EQ(rows[0].nValue, 125);
    // nLastValue starts at INT_MIN, so an edge row has no earlier value until its first packet.
    EXPECT_EQ(rows[0].nLastValue, INT_MIN);
    EXPECT_EQ(rows[1].cConnective, '|');
    EXPECT_EQ(rows[1].cEvent, '1');
    EXPECT_EQ(rows[1].nValue, 125) << "no enumeration entry of that text: the value its dialog chose";

    // Out of range: number, index, event.
    for (auto spoil : std::vector<std::function<void(tTriggerRowInput &)>>{
             [](tTriggerRowInput &r) { r.nParNr = -1; }, [](tTriggerRowInput &r) { r.nParNr = 70000; },
             [](tTriggerRowInput &r) { r.nParIdx = 255; }, [](tTriggerRowInput &r) { r.cells[2] = QStringLiteral("x"); },
             [](tTriggerRowInput &r) { r.cells[2].clear(); }}) {
        tTriggerRowInput bad = numeric;
        spoil(bad);
        // The output vector already holds two compiled rows, so a refused compile is checked
        // against that earlier contents.
        std::vector<tDlgTriggEvent> kept = rows;
        // The first input row is valid, so any one bad row refuses the whole list.
        EXPECT_FALSE(CTriggerRecorder::CompileRows({numeric, bad}, kept));
        EXPECT_EQ(kept.size(), 2u) << "left as it was";
    }
}

TEST_F(TriggerTest, ACountOrWindowOutOfRangeRefusesTheStartBeforeAnyFile)
{
    // Refused settings include negative or zero counts, negative windows, a before span past
    // MaxSpanSeconds, an after of INT_MAX, an activate count of 65535, and both counts at INT_MAX.
    const tTriggerSettings refused[] = {
        {-1, 1, 20, 10}, {0, 0, 20, 10}, {0, -5, 20, 10}, {0, 1, -1, 10}, {0, 1, 20, -1},
        {0, 1, CTriggerRecorder::MaxSpanSeconds + 1, 10}, {0, 1, 20, INT_MAX}, {65535, 1, 20, 10},
        {INT_MAX, INT_MAX, 20, 10},
    };
    // Each refusal must come before any record file or stream exists, and it leaves the recorder
    // stopped.
    for (const tTriggerSettings &s : refused) {
        EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, s), 0)
            << s.nActivateAfter << ' ' << s.nRecordCount << ' ' << s.nBefore << ' ' << s.nAfter;
        EXPECT_FALSE(QFileInfo::exists(recordPath()));
        EXPECT_FALSE(recorder.IsRunning());
    }
    EXPECT_TRUE(shown(QStringLiteral("Error2232")));
    EXPECT_TRUE(frame.streamKeys.empty()) << "no stream started";

    // An activate count of 65534 and a before span of exactly MaxSpanSeconds are the largest
    // accepted, one below each refused value.
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)},
                             {65534, 1, CTriggerRecorder::MaxSpanSeconds, 0}),
              1)
        << "the widest that fits";
}

TEST_F(TriggerTest, AStartIsRefusedWithoutRowsWithTooManyKeysOrWhenTheStreamFails)
{
    // An empty row list is refused with its own message.
    EXPECT_EQ(recorder.Start({}, {}), 0);
    EXPECT_TRUE(shown(QStringLiteral("Error2212: Triggering list is empty!")));

    // Sixteen keys of the trend already.
    for (std::uint32_t key = 1; key <= CTriggerRecorder::MaxKeys; ++key)
        recorder.AddKey(key * 1000);
    // With all MaxKeys keys already taken by the trend, the row's one extra key does not fit, and
    // the check returns 0.
    EXPECT_EQ(recorder.CheckOutOfRange({row(QString(), kInput, QStringLiteral(">"), 5)}), 0);
    EXPECT_TRUE(log.contains("You can add limited count of the items in trending and triggering together: 7"));
    recorder.ClearKeys();
    for (std::uint32_t key = 1; key < CTriggerRecorder::MaxKeys; ++key)
        recorder.AddKey(key * 1000);
    // With one key free, two rows on the same parameter need only that one key.
    EXPECT_EQ(recorder.CheckOutOfRange({row(QString(), kInput, QStringLiteral(">"), 5),
                                        row(QStringLiteral("&"), kInput, QStringLiteral("<"), 9)}),
              1)
        << "one key for both rows of one parameter";
    recorder.AddKey(1000 * CTriggerRecorder::MaxKeys);
    QDir().mkdir(QStringLiteral("tn"));
    QFile previous(recordPath());
    ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
    previous.write("an earlier record");
    previous.close();
    // The keys are full again, so Start is refused before it opens the record, and the earlier
    // file stays as it was.
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 0);
    EXPECT_TRUE(frame.streamKeys.empty());
    EXPECT_EQ(record(), QByteArray("an earlier record")) << "a refused start writes nothing over it";

    recorder.ClearKeys();
    // The fixture's stream start returns -3, and the failure message includes that code.
    frame.startResult = -3;
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 0);
    EXPECT_TRUE(shown(QStringLiteral("The start was not successful! Error:-3")));
    // A failed stream start leaves no record file and no unload file, does not touch the
    // indicator, and leaves the recorder stopped.
    EXPECT_FALSE(QFileInfo::exists(recordPath())) << "no record of a run that never started";
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tn/trip.unl")));
    EXPECT_TRUE(frame.indicator.empty());
    EXPECT_FALSE(recorder.IsRunning());
    // Stop returns 0 here and calls no frame stop.
    EXPECT_EQ(recorder.Stop(), 0) << "a stop while not running does nothing";
    EXPECT_EQ(frame.stops, 0);
}

// A load-stage row's value cell holds the stage's name, while its compare value comes from the
// stage dialog.
TEST_F(TriggerTest, ALoadStageRowComparesWithTheStageItsDialogChose)
{
    // The stage dialog wrote "P0" into the cell and its value into the row.
    tTriggerRowInput stage = row(QString(), kInput, QStringLiteral("="), 10001);
    // "P0" is not a number, so the compiled value must come from nCompareValue.
    stage.cells[3] = QStringLiteral("P0");
    std::vector<tDlgTriggEvent> compiled;
    ASSERT_TRUE(CTriggerRecorder::CompileRows({stage}, compiled));
    ASSERT_EQ(compiled.size(), 1u);
    EXPECT_EQ(compiled[0].nValue, 10001);

    ASSERT_EQ(recorder.Start({stage}, {0, 1, 0, 0}), 1);
    // An input of 0 does not equal 10001, so no event is counted.
    packets({0, 0});
    EXPECT_EQ(recorder.EventCount(), 0) << "no stage is not the first stage";
    packets({10001, 0});
    EXPECT_EQ(recorder.EventCount(), 1);
    EXPECT_EQ(points.size(), 1u);
}

// Settings {2, 2, 1, 1}: two events are ignored, then two are recorded, with 1 s (two packets)
// before and 1 s after each.
TEST_F(TriggerTest, AConditionThatStaysTrueIsOneEventAndIgnoredEventsAreOnlyCounted)
{
    // Two events ignored, then two recorded ones, before 1 s and after 1 s.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {2, 2, 1, 1}), 1);
    // 9, 9, 9 is one event, because the condition stays true; the 9 at packet 4 is the second.
    // Both are ignored, so no point is written.
    packets({9, 9, 9, 0, 9, 0});
    EXPECT_EQ(recorder.EventCount(), 2);
    EXPECT_TRUE(points.empty());
    EXPECT_TRUE(page.TriggParamData().back().aTriggers.empty());

    // Event 3 at packet 6, event 4 at packet 8: one window, extended by the second event.
    packets({9, 0, 9, 9, 0, 0, 0, 0});
    deliver();
    EXPECT_EQ(recorder.EventCount(), 4);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].second, kStart + 3.0);
    EXPECT_EQ(points[1].second, kStart + 4.0);
    std::vector<DataLine> expected;
    // The window runs from packet 4 (two before 6) to packet 10 (two after 8). The ignored 9 at
    // packet 4 is written as a plain sample with no row mark.
    for (int k = 4; k <= 10; ++k) {
        const int input = (k == 4 || k == 6 || k == 8 || k == 9) ? 9 : 0;
        expected.push_back(sample(k, input, (k == 6 || k == 8) ? QStringLiteral("1,") : QString()));
    }
    expected.insert(expected.begin(), zeroLine(expected.front()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    EXPECT_EQ(page.stopsPosted, 1);
}

TEST_F(TriggerTest, TwoWindowsFarApartAreWrittenOneAfterTheOther)
{
    // Settings {0, 2, 1, 1} with events at packets 4 and 14 give windows 2–6 and 12–16. These do
    // not touch, so each is framed separately.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral("="), 3)}, {0, 2, 1, 1}), 1);
    // Events at packets 4 and 14.
    packets({0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0});
    deliver();
    std::vector<DataLine> first;
    for (int k = 2; k <= 6; ++k)
        first.push_back(sample(k, k == 4 ? 3 : 0, k == 4 ? QStringLiteral("1,") : QString()));
    std::vector<DataLine> second;
    for (int k = 12; k <= 16; ++k)
        second.push_back(sample(k, k == 14 ? 3 : 0, k == 14 ? QStringLiteral("1,") : QString()));
    std::vector<DataLine> expected = {zeroLine(first.front())};
    expected.insert(expected.end(), first.begin(), first.end());
    expected.push_back(zeroLine(first.back()));
    expected.push_back(zeroLine(second.front()));
    expected.insert(expected.end(), second.begin(), second.end());
    expected.push_back(zeroLine(second.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    // The end date is packet 16: 16 × 0.5 = 8.0 s.
    EXPECT_EQ(endDate(), CPropPage::FormatTimestamp(kStart + 8.0));
}

TEST_F(TriggerTest, EveryRowThatOpensAnEventIsNamedInItsSample)
{
    // (input > 5 or counter = 3) and flags has bit 2.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5),
                              row(QStringLiteral("|"), kCounter, QStringLiteral("="), 3),
                              row(QStringLiteral("&"), kFlags, QStringLiteral("&"), 4)},
                             {0, 1, 1, 0}),
              1);
    // Three rows on three parameters start three stream keys.
    EXPECT_EQ(frame.streamKeys.size(), 3u);
    // Each packet carries the counter first, so the counter row's hit comes first in the packet's
    // order.
    const auto at = [this](int input, int flags) {
        packet({value(kCounter, counter++), value(kInput, input), value(kFlags, flags)});
    };
    at(9, 0);  // 0: flags missing the bit
    at(0, 4);  // 1: neither input nor counter
    at(0, 6);  // 2
    // Flags 12 = 0b1100 includes bit 4. In packet 2, flags 6 = 0b0110 also has it, but the or-part
    // is false there.
    at(9, 12); // 3: counter = 3 and input > 5 and the bit
    at(0, 0);  // 4
    at(0, 0);  // 5: the window closes
    deliver();
    ASSERT_EQ(points.size(), 1u);
    // In the order the packet brought the rows' values.
    EXPECT_EQ(points[0], std::make_pair(QStringLiteral("2,1,3"), kStart + 1.5));
    const std::vector<DataLine> lines = dataLines();
    // One second before and none after gives packets 1–3 plus two zero lines: five lines.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], sample(1, 0));
    EXPECT_EQ(lines[3], sample(3, 9, QStringLiteral("2,1,3,")));
}

TEST_F(TriggerTest, EventsPastTheLastRecordedOneAreCountedButNotRecorded)
{
    // Record count 1 with 2 s after: the events at packets 2 and 4 fall inside the first window
    // but are not marked.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 1, 2}), 1);
    packets({9, 0, 9, 0, 9, 0, 0, 0});
    EXPECT_EQ(recorder.EventCount(), 3);
    EXPECT_EQ(points.size(), 1u);
    const std::vector<DataLine> lines = dataLines();
    ASSERT_FALSE(lines.empty());
    // The first and last lines are zero lines, so only the samples between them are checked.
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(lines[i].rows.isEmpty(), lines[i].time != kStart) << "only the first event is marked";
}

TEST_F(TriggerTest, PacketsAfterTheRecordClosedOrMarkedDownChangeNothing)
{
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 0, 0}), 1);
    // The second argument 1 makes the recorder skip this packet entirely.
    recorder.OnParamData({value(kCounter, 0), value(kInput, 9)}, 1);
    EXPECT_EQ(recorder.EventCount(), 0) << "a packet of a lost link";
    packets({9, 0});
    // With count 1 and no after span, the event at the first 9 fires the recorder and closes the
    // record before deliver.
    EXPECT_TRUE(recorder.IsFired());
    const QByteArray closed = record();
    ASSERT_TRUE(closed.contains("End date:"));
    // Queued before the posted stop: the closed record takes nothing more.
    packets({0, 9, 0, 9, 0, 0});
    deliver();
    EXPECT_EQ(record(), closed);
    EXPECT_EQ(closed.count("End date:"), 1);
    EXPECT_EQ(frame.stops, 1);
}

TEST_F(TriggerTest, AStopInTheEventWritesItsWindowOnceThenTheEndSection)
{
    // An after span of 10 s keeps the window open when Stop comes at packet 7.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 1, 10}), 1);
    packets({0, 0, 0, 0, 0, 9, 9, 9});
    ASSERT_EQ(recorder.Stop(), 0);
    // From 1 s before the event, as a window closed on its own would be.
    std::vector<DataLine> expected;
    // One second before the event at packet 5 is packet 3. The window ends at packet 7, the last
    // one received, and the end date is 7 × 0.5 = 3.5 s.
    for (int k = 3; k <= 7; ++k)
        expected.push_back(sample(k, k >= 5 ? 9 : 0, k == 5 ? QStringLiteral("1,") : QString()));
    expected.insert(expected.begin(), zeroLine(expected.front()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    EXPECT_EQ(endDate(), CPropPage::FormatTimestamp(kStart + 3.5));
    EXPECT_TRUE(page.TriggParamData().empty());
    EXPECT_EQ(frame.automat->unloads.size(), 1u);
}

TEST_F(TriggerTest, AStopAfterTheConditionWentFalseDropsTheOpenWindow)
{
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 1, 10}), 1);
    // The event at packet 1 has ended by packet 2, but its 10 s after span is still pending when
    // Stop comes.
    packets({0, 9, 0, 0});
    recorder.Stop();
    EXPECT_TRUE(dataLines().empty());
    EXPECT_TRUE(record().contains("End date:")) << "the record is still closed";
    EXPECT_TRUE(QFileInfo::exists(recordPath())) << "it saw an event";
}

TEST_F(TriggerTest, AStopWithoutEventsLeavesNoRecord)
{
    // Start creates both the record and its unload file up front.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 1);
    ASSERT_TRUE(QFileInfo::exists(recordPath()));
    ASSERT_TRUE(QFileInfo::exists(QStringLiteral("tn/trip.unl")));
    packets({0, 1, 2});
    // Without any event, Stop removes both files and starts no unload.
    recorder.Stop();
    EXPECT_FALSE(QFileInfo::exists(recordPath()));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("tn/trip.unl")));
    EXPECT_TRUE(frame.automat->unloads.empty());
    EXPECT_FALSE(recorder.IsUnloadPending());
}

TEST_F(TriggerTest, AFailedWriteStopsTheRun)
{
    // Record count 2, so the first event does not end the run.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 2, 0, 0}), 1);
    packets({9});
    // Removing the record makes the next write fail.
    ASSERT_TRUE(QFile::remove(recordPath()));
    packets({0, 0});
    // The failed write stops the run without the recorder counting as fired, through the same
    // posted stop.
    EXPECT_FALSE(recorder.IsFired());
    deliver();
    EXPECT_EQ(page.stopsPosted, 1);
    EXPECT_FALSE(recorder.IsRunning());
}

TEST_F(TriggerTest, TheUnloadWaitsForTheFrameAndCopiesForTheTrendWhenDone)
{
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 0, 0}), 1);
    // A busy link makes the unload wait for the timer instead of starting at once.
    frame.linkActivity = true;
    packets({9, 0});
    deliver();
    EXPECT_TRUE(recorder.IsUnloadPending());
    EXPECT_TRUE(recorder.IsUnloadWaiting());
    EXPECT_EQ(recorder.PendingUnloadPath(), QStringLiteral("tn/trip.unl"));
    EXPECT_TRUE(frame.automat->unloads.empty());
    EXPECT_TRUE(log.contains("Can not execute this command."));

    // The record and its unload file are in use: no new run over them.
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 0);
    EXPECT_TRUE(shown(QStringLiteral("Can not execute this command.")));

    // The timer retries, but the link is still busy.
    recorder.OnUnloadTimer();
    EXPECT_TRUE(frame.automat->unloads.empty()) << "still busy";
    frame.linkActivity = false;
    recorder.SetTrendCopyPath(QStringLiteral("trend.unl"));
    // Now the link is free, so the unload starts and the frame is marked busy: activity set, login
    // disabled and a wait text shown.
    recorder.OnUnloadTimer();
    ASSERT_EQ(frame.automat->unloads.size(), 1u);
    EXPECT_EQ(frame.automat->replyTo, page.handle());
    EXPECT_EQ(frame.automat->replyMessage, WM_PARAMVALUEINFO);
    EXPECT_TRUE(frame.linkActivity);
    EXPECT_EQ(frame.activity, 7);
    EXPECT_FALSE(frame.loginEnabled);
    EXPECT_EQ(frame.waitText, QStringLiteral("backup automat memory ..."));
    // Start is also refused while the unload runs.
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 0) << "unloading";

    // An info value of 0 does not end the unload, while 1 does: it frees the frame and copies the
    // unloaded memory to the trend's path.
    EXPECT_FALSE(recorder.OnParamValueInfo(0));
    EXPECT_TRUE(recorder.OnParamValueInfo(1));
    EXPECT_FALSE(frame.linkActivity);
    EXPECT_TRUE(frame.loginEnabled);
    EXPECT_TRUE(frame.waitText.isEmpty());
    EXPECT_TRUE(log.contains("Unload was succesfully ended."));
    QFile copy(QStringLiteral("trend.unl"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "unit memory");
    EXPECT_TRUE(recorder.IsIdle());
    // After completion, a further info message is no longer taken.
    EXPECT_FALSE(recorder.OnParamValueInfo(1)) << "no unload runs";
}

TEST_F(TriggerTest, ANameChangedWhileTheUnloadWaitsKeepsTheRunsFiles)
{
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 0, 0}), 1);
    frame.linkActivity = true;
    packets({9, 0});
    deliver();
    ASSERT_TRUE(recorder.IsUnloadWaiting());
    const QByteArray closed = record();
    // The page's record name changes, but the run's paths were fixed when it started.
    page.recordName = QStringLiteral("renamed");
    frame.linkActivity = false;
    recorder.SetTrendCopyPath(QStringLiteral("trend.unl"));
    recorder.OnUnloadTimer();
    // The unload still writes the run's own unload file, not one under the new name.
    ASSERT_EQ(frame.automat->unloads, std::vector<QString>{QStringLiteral("tn/trip.unl")});
    EXPECT_TRUE(recorder.OnParamValueInfo(1));
    QFile copy(QStringLiteral("trend.unl"));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << "the trend's unload file";
    EXPECT_EQ(copy.readAll(), "unit memory");
    EXPECT_EQ(recorder.RecordPath(), QStringLiteral("tn/trip.dtg"));
    page.recordName = QStringLiteral("trip");
    EXPECT_EQ(record(), closed);
}

TEST_F(TriggerTest, AWindowThatStartsWithinThePreviousOnesSpanJoinsIt)
{
    // Before 2 s (four packets), after 1 s (two packets). The events at 5 and 10 give windows 1–7
    // and 6–12, so the second starts inside the first.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 2, 2, 1}), 1);
    // Events at packets 5 and 10: the second window's "before" reaches back into the first's.
    packets({0, 0, 0, 0, 0, 9, 0, 0, 0, 0, 9, 0, 0, 0, 0});
    deliver();
    std::vector<DataLine> expected;
    for (int k = 1; k <= 7; ++k)
        expected.push_back(sample(k, k == 5 ? 9 : 0, k == 5 ? QStringLiteral("1,") : QString()));
    expected.insert(expected.begin(), zeroLine(expected.front()));
    // The first window's closing zero line gives way to the second window.
    expected.push_back(zeroLine(sample(8, 0)));
    // The second window continues at packet 8, so packets 6 and 7 are not written twice.
    for (int k = 8; k <= 12; ++k)
        expected.push_back(sample(k, k == 10 ? 9 : 0, k == 10 ? QStringLiteral("1,") : QString()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
}

TEST_F(TriggerTest, TheTrendingPagesOwnStopClosesTheRecordWithAnOpenWindowOnly)
{
    // The event is at packet 4, and with 10 s after, its window is still open at packet 5.
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 1, 10}), 1);
    packets({0, 0, 0, 0, 9, 0});
    ASSERT_TRUE(recorder.IsWindowOpen());
    // FinishRecord writes the open window up to the last received packet, 5, so the end date is 5
    // × 0.5 = 2.5 s.
    EXPECT_EQ(recorder.FinishRecord(now + 0.7), 1);
    std::vector<DataLine> expected;
    for (int k = 2; k <= 5; ++k)
        expected.push_back(sample(k, k == 4 ? 9 : 0, k == 4 ? QStringLiteral("1,") : QString()));
    expected.insert(expected.begin(), zeroLine(expected.front()));
    expected.push_back(zeroLine(expected.back()));
    EXPECT_THAT(dataLines(), ElementsAreArray(expected));
    EXPECT_EQ(endDate(), CPropPage::FormatTimestamp(kStart + 2.5));
    // A second FinishRecord finds the record closed and returns 0.
    EXPECT_EQ(recorder.FinishRecord(now), 0) << "closed once";
    EXPECT_TRUE(page.TriggParamData().empty());
}

TEST_F(TriggerTest, TheTrendingPagesOwnStopLeavesWaitingSamplesOut)
{
    // Count 2 with no after span: the window for the event at packet 0 closes at once, and packets
    // 1–3 are only held as a possible "before".
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 2, 1, 0}), 1);
    packets({9, 0, 0, 0});
    ASSERT_FALSE(recorder.IsWindowOpen());
    const std::vector<DataLine> written = dataLines();
    ASSERT_FALSE(written.empty());
    // FinishRecord closes the record without writing the held samples.
    EXPECT_EQ(recorder.FinishRecord(now), 1);
    EXPECT_EQ(dataLines(), written);
    EXPECT_FALSE(endDate().isEmpty());
}

TEST_F(TriggerTest, AnUnloadTheDeviceGaveUpFreesTheFrameAndKeepsTheRecord)
{
    ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 0, 0}), 1);
    packets({9, 0});
    deliver();
    // Without link activity, the unload starts straight after deliver.
    ASSERT_TRUE(recorder.IsUnloading());
    const QByteArray closed = record();
    // When the device gives up, the frame is freed and the failure is shown, while the record
    // keeps its closed contents.
    recorder.OnUnloadFailed();
    EXPECT_FALSE(recorder.IsUnloading());
    EXPECT_FALSE(frame.linkActivity);
    EXPECT_TRUE(frame.loginEnabled);
    EXPECT_TRUE(frame.waitText.isEmpty());
    EXPECT_TRUE(shown(QStringLiteral("The device data could not be unloaded: tn/trip.unl")));
    EXPECT_EQ(record(), closed);
    EXPECT_FALSE(recorder.OnParamValueInfo(1)) << "no completion after the failure";
    // After a failed unload, the recorder accepts a new run.
    EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {}), 1) << "free for the next run";
}

// The record's unload file, and the trend's copy of it, may be mailed: whether the unload ends
// or the device gives it up, the passwords' values it holds are masked, the rest kept.
TEST_F(TriggerTest, TheUnloadFilesOfTheRecordHoldNoPassword)
{
    // The second parameter's value holds raw bytes, including 0, and must pass through unchanged.
    const QByteArray other = "<ParameterNumber282Index0>" + QByteArray("\x00\x01", 2) + "</ParameterNumber282Index0>\r\n";
    frame.automat->memory = "<AutomatName>Qen78 SIM</AutomatName>\r\n"
                            "<ParameterNumber41Index0>Er42bd__</ParameterNumber41Index0>\r\n"
                            + other;
    // Only the value of parameter 41 index 0 is replaced: its eight characters become eight
    // asterisks.
    const QByteArray masked = "<AutomatName>Qen78 SIM</AutomatName>\r\n"
                              "<ParameterNumber41Index0>********</ParameterNumber41Index0>\r\n"
                              + other;
    // The same run is repeated for a completed unload and a failed one. Each finish path leaves
    // the recorder free for the next Start.
    for (const bool givenUp : {false, true}) {
        SCOPED_TRACE(givenUp ? "given up" : "ended");
        ASSERT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 0, 0}), 1);
        recorder.SetTrendCopyPath(QStringLiteral("trend.unl"));
        packets({9, 0});
        deliver();
        ASSERT_TRUE(recorder.IsUnloading());
        if (givenUp)
            recorder.OnUnloadFailed();
        else
            ASSERT_TRUE(recorder.OnParamValueInfo(1));
        QFile unload(QStringLiteral("tn/trip.unl"));
        ASSERT_TRUE(unload.open(QIODevice::ReadOnly));
        EXPECT_EQ(unload.readAll(), masked);
        // The trend's copy is checked only after a completed unload, since this test writes it
        // only on that path.
        if (!givenUp) {
            QFile copy(QStringLiteral("trend.unl"));
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), masked);
        }
    }
}
