/*
 * Exercises the status page through its read cycle with the fixture's doubles, the test playing
 * the device: each recorded read is answered through answer(), answerCycle() or deliver(), and
 * tick() fires the page's two timers. The tests cover one request at a time, taking and releasing
 * the navigation, what values, lamps and bits show, broken answers, what holds reading back,
 * period changes, the phase query, column widths and rebuilds. m_answered is the index of the next
 * unanswered entry of m_frame.reads, so a test that clears the reads sets it back to 0. A derived
 * fixture puts a Vut device object in place of the double.
 */
#include "tests/pages/monitoring/status_page_fixture.h"

#include "device/vut/automat_status.h"
#include "device/vut/automat_vut.h"
#include "tests/common/qt_printers.h"

#include <QCoreApplication>
#include <QHeaderView>

#include <optional>

namespace {

using namespace status_rows;
using status_testing::StatusDevice;
using status_testing::StatusPageTest;
using Read = std::pair<int, int>;

// Record order of the small unit: 150, 161, 123 (state), 160 (input group), 150 (output).
const std::vector<Read> kCycle = {{150, 0}, {161, 0}, {123, 0}, {160, 0}, {150, 0}};

TEST_F(StatusPageTest, ShowingOnlineReadsOneValueAtATimeAndReleasesTheNavigationAtTheCycleEnd)
{
    show();
    // show() cleared the locks recorded while the page was built and answered, so this lock can
    // only come from showing it.
    ASSERT_EQ(m_frame.locks, (std::vector<std::pair<bool, int>>{{true, CPageStatus::PageIndex}}));
    ASSERT_EQ(m_frame.reads, std::vector<Read>{kCycle.front()}) << "one request at a time";
    EXPECT_EQ(m_frame.lastCaller, page().handle());
    EXPECT_EQ(page().StatusList(StateList)->HighlightRow(), 0) << "the row being read is highlighted";

    // Each answer makes the page ask for the next value, which appends to the reads while the loop
    // runs; the loop checks the size again on every step, so all five get answered.
    answerCycle([](int, int) { return 1; });
    EXPECT_EQ(m_frame.reads, kCycle);
    EXPECT_EQ(m_frame.locks.back(), (std::pair<bool, int>{false, 0})) << "the last value releases the navigation";
    EXPECT_EQ(page().CurrentRecord().nRow, -1);
    EXPECT_EQ(page().StatusList(StateList)->HighlightRow(), -1);

    // A tick while a cycle runs starts nothing; one after its end starts the next.
    m_frame.reads.clear();
    // The reads were just cleared; a stale m_answered of 5 would leave any later answerCycle()
    // with nothing to answer.
    m_answered = 0;
    tick(CPageStatus::TimerRead);
    ASSERT_EQ(m_frame.reads.size(), 1u);
    // The first tick's request is still open, so this tick adds nothing.
    tick(CPageStatus::TimerRead);
    EXPECT_EQ(m_frame.reads.size(), 1u);
}

TEST_F(StatusPageTest, ValuesLampsAndBitsShowWhatTheUnitSent)
{
    m_frame.unit = 0;
    show();
    // values.at() throws for a number not in the map; every number of kCycle is present.
    const std::map<int, int> values = {{150, 42}, {161, 1}, {123, 2}, {160, 5}};
    answerCycle([&](int number, int) { return values.at(number); });

    EXPECT_EQ(cell(StateList, 0, 1).trimmed(), QStringLiteral("42"));
    EXPECT_EQ(cell(OutputList, 0, 1).trimmed(), QStringLiteral("42")) << "every row of the parameter shows it";
    EXPECT_TRUE(lampIs(StateList, 1, "Lamp_green.png"));
    EXPECT_EQ(cell(StateList, 1, 1).trimmed(), QStringLiteral("1"));
    // The separator line comes third, so a spacer takes row 2 and the separator row 3, which
    // pushes parameter 123 to row 4.
    EXPECT_EQ(cell(StateList, 4, 1), QStringLiteral("High")) << "an enumerated value shows its text";
    // The bits of 5: bits 0 and 2 on, bit 1 off.
    const struct {
        int row;
        const char *text, *lamp;
    } bits[] = {{0, "1", "Lamp_green.png"}, {1, "0", "Lamp_grey.png"}, {2, "1", "Lamp_green.png"}};
    for (const auto &bit : bits) {
        EXPECT_EQ(cell(InputList, bit.row, 1), QLatin1String(bit.text)) << bit.row;
        EXPECT_TRUE(lampIs(InputList, bit.row, bit.lamp)) << bit.row;
    }
}

TEST_F(StatusPageTest, ALampIsGreenOnlyForOne)
{
    show();
    for (const auto &[value, lamp] : std::vector<std::pair<int, const char *>>{
             {1, "Lamp_green.png"}, {0, "Lamp_grey.png"}, {2, "Lamp_grey.png"}, {1, "Lamp_green.png"}}) {
        page().ReadNextParam();
        answer(161, 0, value);
        EXPECT_TRUE(lampIs(StateList, 1, lamp)) << value;
    }
}

TEST_F(StatusPageTest, ABrokenOrMissingValueShowsAsNoValue)
{
    show();
    answerCycle([](int, int) { return 42; });
    ASSERT_EQ(cell(StateList, 0, 1).trimmed(), QStringLiteral("42"));

    // The complement of the value disagrees: reported to the main window, never shown.
    auto broken = std::make_unique<CParamData>();
    broken->nParNr = 150;
    // These two bytes are 43, low byte first, the layout answer() builds; 43 differs from the
    // shown 42, so a wrongly accepted value would be visible.
    broken->sValue = CStringB("\x2b\x00", 2);
    broken->MakeInverse();
    // Zeroing one complement byte makes the value and its complement disagree.
    broken->sValueInv[0] = 0;
    deliver(std::move(broken));
    // Lets events posted meanwhile run before the main window's record is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(m_main.errorInvers, std::vector<platform::WParam>{150});
    EXPECT_NE(cell(StateList, 0, 1).trimmed(), QStringLiteral("43"));
    EXPECT_NE(cell(StateList, 0, 1).trimmed(), QStringLiteral("42")) << "the old value does not stay either";
    const QString noValue = cell(StateList, 0, 1);
    EXPECT_FALSE(noValue.isEmpty());

    // A value out of the descriptor's range, and an answer without a value.
    answer(150, 0, 1001);
    EXPECT_EQ(cell(StateList, 0, 1).trimmed(), noValue);
    auto empty = std::make_unique<CParamData>();
    // 123 is the enumerated value in state row 4; its answer carries no value bytes.
    empty->nParNr = 123;
    empty->MakeInverse();
    deliver(std::move(empty));
    EXPECT_EQ(cell(StateList, 4, 1), noValue);
    // A lamp or a bit without a value shows no lamp and no digit.
    auto emptyLamp = std::make_unique<CParamData>();
    emptyLamp->nParNr = 161;
    emptyLamp->MakeInverse();
    deliver(std::move(emptyLamp));
    EXPECT_EQ(cell(StateList, 1, 1), noValue);
    EXPECT_TRUE(page().StatusList(StateList)->item(1, 2)->icon().isNull());

    // An answer without a record still moves the cycle on.
    tick(CPageStatus::TimerRead);
    ASSERT_EQ(m_frame.reads.size(), kCycle.size() + 1);
    // A null record is sent as an empty payload.
    deliver(nullptr);
    EXPECT_EQ(m_frame.reads.size(), kCycle.size() + 2);
    EXPECT_EQ(cell(StateList, 0, 1), noValue) << "the row asked for shows no value";
}

TEST_F(StatusPageTest, AValueOfNoRowIsLoggedAndReadingGoesOn)
{
    show();
    const std::size_t before = m_frame.reads.size();
    const QString shown = cell(StateList, 0, 1);
    // 777 matches no row, yet the page asks for the next value and leaves row 0 unchanged.
    answer(777, 0, 1);
    EXPECT_EQ(m_frame.reads.size(), before + 1);
    EXPECT_EQ(cell(StateList, 0, 1), shown);
}

TEST_F(StatusPageTest, OfflineThePageReadsNothingAndLocksNothing)
{
    m_services.online = false;
    show();
    EXPECT_TRUE(m_frame.reads.empty());
    EXPECT_TRUE(m_frame.locks.empty());
}

TEST_F(StatusPageTest, ANotReadyUnitOrARunningBackupHoldsTheReadingBack)
{
    show();
    answerCycle([](int, int) { return 0; });
    m_frame.reads.clear();
    m_answered = 0;

    // Status 0 on the main frame double makes the page treat the unit as not ready.
    m_main.status = 0;
    tick(CPageStatus::TimerRead);
    EXPECT_TRUE(m_frame.reads.empty()) << "the unit is not ready";
    m_main.status = 1;
    tick(CPageStatus::TimerRead);
    ASSERT_EQ(m_frame.reads.size(), 1u);

    // A backup starts: the queue is emptied at the next request and the cycle ends.
    m_frame.linkActivity = true;
    // 150 is the first read of the cycle the tick started.
    answer(150, 0, 1);
    EXPECT_EQ(m_frame.reads.size(), 1u);
    EXPECT_TRUE(page().ReadQueue().empty());
    EXPECT_EQ(m_frame.locks.back(), (std::pair<bool, int>{false, 0}));
    m_frame.linkActivity = false;
    tick(CPageStatus::TimerRead);
    EXPECT_EQ(m_frame.reads.size(), 2u) << "the next tick after the backup starts a new cycle";
}

TEST_F(StatusPageTest, AReadThatDoesNotStartEndsTheCycle)
{
    // With this flag off, the frame double's GetParamValue reports that the read did not start.
    m_frame.startReads = false;
    show();
    EXPECT_EQ(m_frame.reads.size(), 1u);
    EXPECT_TRUE(page().ReadQueue().empty());
    m_frame.startReads = true;
    tick(CPageStatus::TimerRead);
    EXPECT_EQ(m_frame.reads.size(), 2u) << "the next tick tries again";
}

TEST_F(StatusPageTest, TheSecondTimerReleasesTheNavigationAndHidingStopsTheReading)
{
    show();
    // TimerUnlock releases the navigation although the first request is still unanswered.
    tick(CPageStatus::TimerUnlock);
    EXPECT_EQ(m_frame.locks.back(), (std::pair<bool, int>{false, 0}));

    page().hide();
    EXPECT_FALSE(page().IsShown());
    // The request in flight is still shown and the cycle goes on to its end.
    answer(150, 0, 9);
    EXPECT_EQ(cell(StateList, 0, 1).trimmed(), QStringLiteral("9"));
    // The answer after hiding still led to the cycle's second request.
    EXPECT_EQ(m_frame.reads.size(), 2u);
}

TEST_F(StatusPageTest, AChangedPeriodTakesEffectAtTheNextTick)
{
    m_config.SetStatusPagePeriod(1000);
    show();
    EXPECT_EQ(page().ReadPeriod(), 1000);
    m_config.SetStatusPagePeriod(250);
    tick(CPageStatus::TimerRead);
    EXPECT_EQ(page().ReadPeriod(), 250);
    EXPECT_TRUE(logged(QStringLiteral("Changed timer period for PageStatus")));
}

TEST_F(StatusPageTest, TheUnitsPhaseIsAskedByFamilyAndPhase)
{
    struct Case {
        // family and phase are fed to the main frame double and the frame double before each show.
        std::uint8_t family, phase;
        bool asked;
    };
    // Per these cases, Qad is asked at phase 0 and 255, Qen and Qen78 only at phase 0, and Vut
    // never.
    const Case cases[] = {
        {device_state::FamilyQen, 0, true},   {device_state::FamilyQen78, 0, true}, {device_state::FamilyQad, 0, true},
        {device_state::FamilyQad, 255, true}, {device_state::FamilyQen, 255, false}, {device_state::FamilyQen78, 3, false},
        {device_state::FamilyVut, 0, false},
    };
    for (const Case &c : cases) {
        m_main.family = c.family;
        m_frame.phase = c.phase;
        m_device.reads.clear();
        // Hiding and showing again repeats the showing, which is when the phase is asked.
        page().hide();
        page().show();
        ASSERT_EQ(m_device.reads.size(), c.asked ? 1u : 0u) << int(c.family) << "/" << int(c.phase);
        if (!c.asked)
            continue;
        const StatusDevice::Read &phaseRead = m_device.reads[0];
        EXPECT_EQ(phaseRead.window, m_main.handle());
        EXPECT_EQ(phaseRead.msg, WM_TESTPHASE);
        EXPECT_EQ(phaseRead.number, 962);
        // Every number and index is sent with its bitwise complement; ~962 is -963.
        EXPECT_EQ(phaseRead.numberInv, ~962);
        EXPECT_EQ(phaseRead.index, 0);
        EXPECT_EQ(phaseRead.indexInv, ~0);
    }
}

TEST_F(StatusPageTest, AFuelChangeWhileShownStartsTheShowAnew)
{
    show();
    answerCycle([](int, int) { return 0; });
    m_frame.locks.clear();
    // A fuel change on the shown page takes the navigation again, as showing does.
    platform::sendMessage(page().handle(), WM_ACTFUELCHNG, 0, 0);
    EXPECT_EQ(m_frame.locks, (std::vector<std::pair<bool, int>>{{true, CPageStatus::PageIndex}}));
    page().hide();
    m_frame.locks.clear();
    platform::sendMessage(page().handle(), WM_ACTFUELCHNG, 0, 0);
    EXPECT_TRUE(m_frame.locks.empty()) << "hidden, nothing happens";
}

TEST_F(StatusPageTest, TheColumnsShareTheListsWidthAndAListWithoutLampsHasNoCommentColumn)
{
    show();
    for (const List which : {StateList, InputList, OutputList}) {
        const CListCtrlCB &list = *page().StatusList(which);
        const int width = list.viewport()->width();
        // Columns plus 5 fill the viewport.
        EXPECT_EQ(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2) + 5, width) << which;
        // For a viewport 1000 wide, column 1 is 300; the output list has no lamp column and column
        // 1 takes half of 99 more, so static_cast<int>(349.5) gives 349.
        EXPECT_EQ(list.columnWidth(1), static_cast<int>(which == OutputList ? 0.3 * width + (0.1 * width - 1) / 2 : 0.3 * width))
            << which;
    }
    EXPECT_GT(page().StatusList(StateList)->columnWidth(2), 0) << "the state list has a lamp";
    EXPECT_GT(page().StatusList(InputList)->columnWidth(2), 0);
    EXPECT_EQ(page().StatusList(OutputList)->columnWidth(2), 0);
    // The columns follow a new size.
    page().resize(1200, 500);
    // Lets events posted by the resize run before the widths are read.
    QCoreApplication::sendPostedEvents();
    const CListCtrlCB &state = *page().StatusList(StateList);
    EXPECT_EQ(state.columnWidth(1), static_cast<int>(0.3 * state.viewport()->width()));
    EXPECT_EQ(page().StatusList(StateList)->horizontalHeaderItem(2)->text(), QStringLiteral("Comment"));
}

TEST_F(StatusPageTest, ARebuildFollowsTheDeviceAndARunningRequestIsNotDoubled)
{
    page();
    // page() only builds and does not show, yet one request is already open.
    ASSERT_EQ(m_frame.reads.size(), 1u) << "the set-up builds twice but asks once";
    m_device.m_StatusLines = {QStringLiteral("OUTPUT\t161\t0\t161\t0\tVALUE")};
    platform::sendMessage(page().handle(), WM_UPDATESTATE, 0, 0);
    EXPECT_EQ(page().StatusList(StateList)->rowCount(), 0);
    EXPECT_EQ(page().StatusList(OutputList)->rowCount(), 1);
    // The rebuild does not send a second request while one is open.
    EXPECT_EQ(m_frame.reads.size(), 1u);
    answer(150, 0, 3);
    // Answering the old 150 request makes the page ask for 161, the only parameter of the new
    // rows.
    EXPECT_EQ(m_frame.reads.back(), (Read{161, 0})) << "the open answer goes on with the new rows";

    // Without a device the lists stay empty and nothing is read.
    SetFrameAutomat(nullptr);
    // Answers the 161 request that the new rows started before the recorded reads are cleared.
    answer(161, 0, 3);
    m_frame.reads.clear();
    platform::sendMessage(page().handle(), WM_UPDATESTATE, 0, 0);
    for (const List list : {StateList, InputList, OutputList})
        EXPECT_EQ(page().StatusList(list)->rowCount(), 0);
    EXPECT_TRUE(m_frame.reads.empty());
}

} // namespace

namespace {

using namespace status_rows;
using status_testing::StatusPageTest;

// The rows of a Vut device object: its own description lines and its status store.
class VutStatusPageTest : public StatusPageTest {
protected:
    // Replaces the StatusDevice the base fixture set as the frame's device object.
    VutStatusPageTest() { SetFrameAutomat(&m_vut); }
    ~VutStatusPageTest() override
    {
        // m_vut is destroyed before the base destructor runs, so the page built on it and the
        // global pointer to it go first.
        m_page.reset();
        SetFrameAutomat(nullptr);
    }
    void setWord(int index, std::uint16_t value)
    {
        // The status store takes each word with its complement; SetValue failing fails the test.
        ASSERT_TRUE(m_vut.m_pCouplData->SetValue(index, value, static_cast<std::uint16_t>(~value)));
    }
    CAutomatVut m_vut;
};

TEST_F(VutStatusPageTest, TheInputGroupsGiveOneLampRowPerBitAndNoRowOfTheirOwn)
{
    page();
    CListCtrlCB &inputs = *page().StatusList(InputList);
    // The two input groups give nine lamp rows between them and no row of their own.
    ASSERT_EQ(inputs.rowCount(), 9) << "eight bits of the first word, one of the second";
    for (int row = 0; row < inputs.rowCount(); ++row)
        EXPECT_TRUE(lampIs(InputList, row, "Lamp_grey.png")) << row;
    int groups = 0;
    for (const CParamStatus &record : page().Records()) {
        if (record.sKind != KindBit)
            continue;
        ++groups;
        EXPECT_EQ(record.nRow, -1);
        // Input groups read parameter 947, the output group 950.
        EXPECT_EQ(record.nParNr, 947 + (record.sKeyword == QLatin1String("OUTPUT") ? 3 : 0));
    }
    EXPECT_EQ(groups, 3);
    EXPECT_EQ(page().StatusList(OutputList)->rowCount(), 6);
}

TEST_F(VutStatusPageTest, TheStatusStoreChoosesTheFuelAndTheBitNamesVariant)
{
    m_vut.m_StatusLines = {QStringLiteral("STATE\t150\t0\t161\t0\tVALUE"), QStringLiteral("INPUT\t160\t0\t160\t0\tBIT"),
                           QStringLiteral("BIT\t2\tx")};
    struct Case {
        std::optional<std::uint16_t> fuel, configuration;
        const char *value, *bit;
    };
    // Cases run in order and the store keeps earlier words, so the case that sets nothing must
    // come first.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "Burner state", "Fan;;Damper"},   // nothing known yet
        {0, 0 << 3, "Burner state", "Fan"},
        {1, 1 << 3, "Burner load", "Bit not assigned"},
        {1, (2 << 3) | 0x07, "Burner load", "Damper"},
    };
    for (const Case &c : cases) {
        if (c.fuel)
            setWord(CAutomatStatus::CurrentFuel, *c.fuel);
        if (c.configuration)
            setWord(CAutomatStatus::Configuration, *c.configuration);
        // Rows are built at a rebuild, so each store change needs one before the cells show it.
        platform::sendMessage(page().handle(), WM_UPDATESTATE, 0, 0);
        EXPECT_EQ(cell(StateList, 0, 0), QLatin1String(c.value)) << c.value;
        EXPECT_EQ(cell(InputList, 0, 0), QLatin1String(c.bit)) << c.bit;
    }
}

} // namespace
