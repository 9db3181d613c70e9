/*
 * Tests three input controls. CSlider is checked for whole-number rounding, for SetRange mapping
 * values onto an integer tick range from 0 with the largest value at tick 0, for stepping, and for
 * time-type steps snapping onto stored values. CEdi is driven through CountingEdi, which counts
 * beeps instead of sounding them, to check that typing, pasting, dropping and keypad WM_PRESSCHAR
 * messages obey its character set and length while the program's own setText does not.
 * CAutoRepeatButton is driven through ClockedButton, whose overridden timer hooks run on a clock
 * the test advances by hand. CommandSink receives the button's WM_COMMAND messages and records
 * when each arrived; the last test uses the real timer instead.
 */
#include "foundation/window_messages.h"
#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/ui/ui_fixture.h"
#include "ui/auto_repeat_button.h"
#include "ui/edi.h"
#include "ui/slider.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct WholeCase {
    double x;
    int whole;
};

class SliderWhole : public ::testing::TestWithParam<WholeCase> {};

TEST_P(SliderWhole, RoundsUpFromAFirstDecimalOfFiveAndTruncatesNegatives)
{
    EXPECT_EQ(CSlider::Whole(GetParam().x), GetParam().whole) << GetParam().x;
}

// With a first decimal of five or more the result rounds up: 2.5 gives 3 and 2.94 gives 3, while
// 2.4 gives 2. Negatives are cut toward zero: -2.7 gives -2 and -0.5 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, SliderWhole,
                         ::testing::Values(WholeCase{0, 0}, WholeCase{2.4, 2}, WholeCase{2.5, 3}, WholeCase{2.94, 3},
                                           WholeCase{95, 95}, WholeCase{99.5, 100}, WholeCase{-2.7, -2},
                                           WholeCase{-0.5, 0}));

// One SetRange call with the tick range it must produce, a value, and where that value lands and
// reads back.
struct RangeCase {
    const char *name;
    double step, minimum, maximum;
    int upper;         // of the tick range, which starts at 0
    int tickInterval;
    double value;      // set with SetValue
    int position;
    double readBack;   // GetValue there
    double fromMin;    // GetValueFromMin there
};

class SliderRange : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SliderRange, MapsValuesOntoTicksWithTheLargestAtTheTop)
{
    const RangeCase &c = GetParam();
    CSlider slider;
    // The last argument 0 selects the plain type, not CSlider::TimeType.
    slider.SetRange(c.step, c.minimum, c.maximum, 0);
    EXPECT_EQ(slider.minimum(), 0);
    EXPECT_EQ(slider.maximum(), c.upper);
    EXPECT_EQ(slider.tickInterval(), c.tickInterval);
    EXPECT_NE(slider.tickPosition(), QSlider::NoTicks);
    slider.SetValue(c.value);
    EXPECT_EQ(slider.value(), c.position);
    EXPECT_DOUBLE_EQ(slider.GetValue(), c.readBack);
    EXPECT_DOUBLE_EQ(slider.GetValueFromMin(), c.fromMin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderRange,
    ::testing::Values(
        RangeCase{"tenths", 0.1, 20, 30, 100, 1, 29.5, 5, 29.5, 20.5},
        RangeCase{"thousand_ticks", 1, 0, 1000, 1000, 10, 1000, 0, 1000, 0},
        RangeCase{"thousand_and_one", 1, 0, 1001, 1001, 11, 0, 1001, 0, 1001},
        RangeCase{"step_five", 5, -50, 50, 20, 1, 0, 10, 0, 0},
        // Step 0 makes an empty range in which every value reads 0.
        RangeCase{"no_step", 0, 10, 20, 0, 1, 15, 0, 0, 0}),
    [](const auto &info) { return std::string(info.param.name); });

// Step 0.5 over 1 to 6 gives ticks 0 to 10. SetValueFromMin(2) puts the slider at tick 2, and
// GetValue counts from the top: 6 - 2 × 0.5 = 5.
TEST(SliderTest, PlainScaleCountsFromTheMinimumAndTheEndsAreTheTickRange)
{
    CSlider slider;
    slider.SetRange(0.5, 1, 6, 0);
    slider.SetValueFromMin(2);
    EXPECT_EQ(slider.value(), 2);
    EXPECT_DOUBLE_EQ(slider.GetValueFromMin(), 2);
    EXPECT_DOUBLE_EQ(slider.GetValue(), 5);
    // The largest value maps to tick 0, the bottom of QSlider's range, which is why IsAtRangeMin
    // holds for the maximum.
    slider.SetValue(6);
    EXPECT_TRUE(slider.IsAtRangeMin()) << "the largest value is tick 0";
    slider.SetValue(1);
    EXPECT_TRUE(slider.IsAtRangeMax());
    EXPECT_TRUE(slider.invertedAppearance()) << "tick 0 at the top of a vertical bar";
}

// From 1, one step up gives 1.5; the next reaches 2, and the third is stopped at the top instead
// of going past it. From 0.5, two steps down stop at 0.
TEST(SliderTest, StepsMoveOneStepInValueAndStopAtTheEnds)
{
    CSlider slider;
    slider.SetRange(0.5, 0, 2, 0);
    slider.SetValue(1);
    slider.StepUp();
    EXPECT_DOUBLE_EQ(slider.GetValue(), 1.5);
    slider.StepUp();
    slider.StepUp();
    EXPECT_DOUBLE_EQ(slider.GetValue(), 2);
    slider.SetValue(0.5);
    slider.StepDown();
    slider.StepDown();
    EXPECT_DOUBLE_EQ(slider.GetValue(), 0);
}

struct TimeStepCase {
    double from;
    bool up;
    double to;
};

class SliderTimeSteps : public ::testing::TestWithParam<TimeStepCase> {};

TEST_P(SliderTimeSteps, TimeValuesStepOntoValuesTheDeviceStores)
{
    const TimeStepCase &c = GetParam();
    CSlider slider;
    slider.SetRange(1, 0, 6000, CSlider::TimeType);
    slider.SetValue(c.from);
    if (c.up)
        slider.StepUp();
    else
        slider.StepDown();
    // Traced against the stored values: 5100 is a multiple of 300 and there is none between 5000
    // and 5100, so a step down falls to the multiple of 5 just below 5000, which is 4995. From
    // 4995, a step up skips 5000, which is not a multiple of 300, and lands on 5100. Likewise, 49
    // goes up to 50 and 50 goes up to 55.
    EXPECT_DOUBLE_EQ(slider.GetValue(), c.to) << c.from << (c.up ? " up" : " down");
}

// Below 50 every value, up to 5000 multiples of 5, from 5000 on multiples of 300.
INSTANTIATE_TEST_SUITE_P(Cases, SliderTimeSteps,
                         ::testing::Values(TimeStepCase{5100, false, 4995}, TimeStepCase{4995, true, 5100},
                                           TimeStepCase{49, true, 50}, TimeStepCase{50, true, 55},
                                           TimeStepCase{10, false, 9}, TimeStepCase{5400, true, 5700},
                                           // The last stored value below the top is 5700: stepping
                                           // up from it walks to the top and stops there.
                                           TimeStepCase{5700, true, 6000}));

// Without TimeType, a step is exactly one unit, so 5100 goes down to 5099.
TEST(SliderTest, OtherTypesStepWithoutSnapping)
{
    CSlider slider;
    slider.SetRange(1, 0, 6000, 0);
    slider.SetValue(5100);
    slider.StepDown();
    EXPECT_DOUBLE_EQ(slider.GetValue(), 5099);
}

// An edit field whose beeps are counted.
class CountingEdi : public CEdi {
public:
    using CEdi::CEdi;
    // Events reach the field as from the application, without a window system behind them.
    using CEdi::event;
    // Incremented by the Beep override below in place of a sound, so tests can count refusals.
    int beeps = 0;

protected:
    void Beep() override { ++beeps; }
};

class EdiTest : public ::testing::Test {
protected:
    EdiTest()
        : edit(nullptr, platform::WindowHandle::None, 1158)
    {
        // Digits only, at most four characters; some tests below replace this filter.
        edit.SetFilter(QStringLiteral("0123456789"), 4);
    }

    // Declared before `edit`, so the log is built before the field and outlives it, catching every
    // line the field writes.
    ui_testing::TestLog log;
    CountingEdi edit;
};

TEST_F(EdiTest, RefusesCharactersOutsideTheSetAndBeyondTheLengthButAlwaysTakesBackspace)
{
    // 'a' is outside the set and is refused with one beep; the digits around it are taken.
    QTest::keyClicks(&edit, QStringLiteral("12a3"));
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_EQ(edit.beeps, 1);
    // '4' fills the fourth place, and '5' is refused for length, giving a second beep.
    QTest::keyClicks(&edit, QStringLiteral("45"));
    EXPECT_EQ(edit.text(), QStringLiteral("1234")) << "the fifth digit is refused";
    EXPECT_EQ(edit.beeps, 2);
    // Backspace is accepted without a beep even though it is neither in the set nor a character
    // that adds length.
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QStringLiteral("123"));
    EXPECT_EQ(edit.beeps, 2);
    QTest::keyClick(&edit, Qt::Key_Left);
    EXPECT_EQ(edit.beeps, 2) << "a move is no character";

    // One log line is written per refusal, carrying the " I  " field and ending with the refusal
    // text.
    const auto refused = log.linesWith("CEdi::OnChar(");
    ASSERT_EQ(refused.size(), 2);
    EXPECT_TRUE(refused[0].contains(" I  ")) << refused[0].constData();
    EXPECT_TRUE(refused[0].endsWith("The character is not allowed."));
}

TEST_F(EdiTest, WithoutAFilterEveryCharacterIsTaken)
{
    // An empty set with length 0 turns filtering off.
    edit.SetFilter(QString(), 0);
    QTest::keyClicks(&edit, QStringLiteral("a1 B-"));
    EXPECT_EQ(edit.text(), QStringLiteral("a1 B-"));
    EXPECT_EQ(edit.beeps, 0);
}

// However the user brings a text in, the field keeps only what typing would have let in; the
// program's own text, such as the value a unit holds, is shown as it is.
struct EntryCase {
    const char *name;
    const char *before;
    int cursor;
    enum { Paste, Drop, SetText } way;
    const char *entered;
    const char *after;
    int beeps;
};

// Gives gtest the case name to print on failure instead of a byte dump of the struct.
void PrintTo(const EntryCase &c, std::ostream *out)
{
    *out << c.name;
}

class EdiEntries : public EdiTest, public ::testing::WithParamInterface<EntryCase> {};

TEST_P(EdiEntries, KeepOnlyTheAllowedCharactersUpToTheLength)
{
    const EntryCase &c = GetParam();
    // The limit here is 2, so the cases below run into the length quickly.
    edit.SetFilter(QStringLiteral("0123456789"), 2);
    edit.setText(QString::fromLatin1(c.before));
    edit.setCursorPosition(c.cursor);
    const QString entered = QString::fromLatin1(c.entered);
    switch (c.way) {
    case EntryCase::Paste:
        QApplication::clipboard()->setText(entered);
        // Ctrl+V pastes from the clipboard filled just above.
        QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        break;
    case EntryCase::Drop: {
        QMimeData data;
        data.setText(entered);
        // At the field's left edge: the drop point is the start of the text.
        QDropEvent drop(QPointF(1, edit.height() / 2.0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Delivered straight through the exposed event(), with no window system drag involved.
        edit.event(&drop);
        break;
    }
    case EntryCase::SetText:
        edit.setText(entered);
        break;
    }
    EXPECT_EQ(edit.text(), QString::fromLatin1(c.after));
    EXPECT_EQ(edit.beeps, c.beeps);
    EXPECT_EQ(log.linesWith("The character is not allowed.").size(), static_cast<std::size_t>(c.beeps));
}

// "7x9y99" into an empty field keeps 7 and 9 and is refused once as a whole, not once per
// character, and one log line matches that one beep. "98" pasted before the single "1" has room
// for only one more character, so 9 goes in at the cursor and 8 is dropped. A program setText of
// "Hall 2" bypasses the filter.
INSTANTIATE_TEST_SUITE_P(
    Ways, EdiEntries,
    ::testing::Values(EntryCase{"PasteIntoAnEmptyField", "", 0, EntryCase::Paste, "7x9y99", "79", 1},
                      EntryCase{"PasteAnAllowedText", "", 0, EntryCase::Paste, "42", "42", 0},
                      EntryCase{"PasteIntoAFullField", "12", 1, EntryCase::Paste, "3", "12", 1},
                      EntryCase{"PasteBeforeTheLastDigit", "1", 0, EntryCase::Paste, "98", "91", 1},
                      EntryCase{"DropLettersAndDigits", "", 0, EntryCase::Drop, "a1b2c3", "12", 1},
                      EntryCase{"SetTextOfTheProgram", "", 0, EntryCase::SetText, "Hall 2", "Hall 2", 0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(EdiTest, KeypadCharactersAreAppendedBelowTheLimitWhateverTheyAre)
{
    edit.setText(QStringLiteral("1"));
    edit.selectAll();
    // Narrow text: "o" is not an allowed character but comes from the keypad.
    platform::postMessage(edit.handle(), WM_PRESSCHAR, 0, 1,
                          platform::Payload::owned(std::make_unique<QByteArray>("o\0", 2)));
    // Delivers the posted message first, then processes whatever events handling it queued.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // All of "1" was selected, yet the keypad character neither replaced the selection nor was
    // checked against the set.
    EXPECT_EQ(edit.text(), QStringLiteral("1o")) << "appended at the end, the selection kept out";
    EXPECT_EQ(edit.beeps, 0);
    // A key typed later is judged alone: the keypad's letter stays.
    edit.end(false);
    // '2' is taken, and 'x' is refused with a beep; the 'o' already in the field does not affect
    // judging the new keys.
    QTest::keyClicks(&edit, QStringLiteral("2x"));
    EXPECT_EQ(edit.text(), QStringLiteral("1o2"));
    EXPECT_EQ(edit.beeps, 1);
    edit.beeps = 0;

    // At the four-character limit, even a keypad digit is refused, with one beep and one
    // OnPressChar log line.
    edit.setText(QStringLiteral("1234"));
    const QByteArray key("5", 1);
    platform::sendMessage(edit.handle(), WM_PRESSCHAR, 0, 1, platform::Payload::borrowed(&key));
    EXPECT_EQ(edit.text(), QStringLiteral("1234"));
    EXPECT_EQ(edit.beeps, 1);
    EXPECT_EQ(log.linesWith("CEdi::OnPressChar(").size(), 1);
}

// An auto-repeat button on a clock of the test's own: the test moves time on and the button's
// timer fires as its period says.
class ClockedButton : public CAutoRepeatButton {
public:
    using CAutoRepeatButton::CAutoRepeatButton;

    // Fires each due tick up to `end` in order, setting `now` to the tick first so the sink
    // records that time. `due` is advanced before OnTimer so that a restart with a new period
    // inside OnTimer overrides it, and a stop ends the loop.
    void advance(std::chrono::milliseconds by)
    {
        const auto end = now + by;
        while (running && due <= end) {
            now = due;
            due = now + period;
            OnTimer();
        }
        // The clock always finishes at `end`, so a timer started later counts from there.
        now = end;
    }

    std::chrono::milliseconds now{0};

protected:
    // Called in place of a real timer; the first tick falls one period after the current clock
    // time.
    void StartRepeatTimer(std::chrono::milliseconds p) override
    {
        period = p;
        due = now + p;
        running = true;
    }
    void StopRepeatTimer() override { running = false; }

private:
    std::chrono::milliseconds period{0};
    std::chrono::milliseconds due{0};
    bool running = false;
};

// The dialog the button sits in: notes when each command arrives.
class CommandSink : public QWidget, public platform::MessageWindow {
public:
    // Arrival times taken from the button's clock, which the sink reads through `button`.
    std::vector<std::chrono::milliseconds> at;
    std::vector<platform::WParam> wParams;
    std::vector<platform::LParam> lParams;
    // Set by the fixture after construction, because the button is built after the sink.
    const ClockedButton *button = nullptr;

protected:
    platform::LResult windowProc(platform::Message &m) override
    {
        if (m.id == WM_COMMAND) {
            at.push_back(button->now);
            wParams.push_back(m.wParam);
            lParams.push_back(m.lParam);
        }
        // Every message, WM_COMMAND or not, returns 0.
        return 0;
    }
};

class AutoRepeatTest : public ::testing::Test {
protected:
    AutoRepeatTest()
        : button(&sink, sink.handle(), 1290, QStringLiteral("+"))
    {
        sink.button = &button;
        sink.resize(200, 100);
        button.setGeometry(10, 10, 60, 30);
        // Shown so that simulated mouse presses reach the button.
        sink.show();
        // Counts the button's own clicked signal, which must never fire.
        QObject::connect(&button, &QAbstractButton::clicked, [this] { ++clicks; });
    }

    ui_testing::TestLog log;
    CommandSink sink;
    ClockedButton button;
    int clicks = 0;
};

TEST_F(AutoRepeatTest, AHeldButtonRepeatsAfter500msThenEvery200msThenEvery50ms)
{
    QTest::mousePress(&button, Qt::LeftButton);
    button.advance(1000ms);
    using Times = std::vector<std::chrono::milliseconds>;
    // The first command comes 500 ms after the press, then one every 200 ms. Continuing, 1100,
    // 1300, 1500 and 1700 fill indexes 3 to 6, after which the spacing drops to 50 ms: 1750 and
    // then 1800.
    EXPECT_EQ(sink.at, (Times{500ms, 700ms, 900ms}));
    button.advance(1000ms);
    // 1100 to 1700 at 200 ms (seven commands at 200 ms spacing after the first), then 50 ms.
    ASSERT_GE(sink.at.size(), 9u);
    EXPECT_EQ(sink.at[6], 1700ms);
    EXPECT_EQ(sink.at[7], 1750ms);
    EXPECT_EQ(sink.at[8], 1800ms);
    const std::size_t held = sink.at.size();
    QTest::mouseRelease(&button, Qt::LeftButton);
    button.advance(1000ms);
    EXPECT_EQ(sink.at.size(), held) << "releasing ends the repeat and sends nothing more";
    EXPECT_EQ(clicks, 0) << "the button's own click is not sent";
    EXPECT_EQ(sink.wParams.front(), 1290u) << "control id, click";
    EXPECT_EQ(sink.lParams.front(), static_cast<platform::LParam>(button.handle()));
    // Only one log line is written however many commands were sent, because only the press is
    // logged.
    EXPECT_EQ(log.linesWith("CButt::Clicked(").size(), 1) << "the press is logged as any button's";
}

// Released at 300 ms, before the first repeat, the button sends exactly one command at release
// time.
TEST_F(AutoRepeatTest, AShortPressSendsOneCommandOnRelease)
{
    QTest::mousePress(&button, Qt::LeftButton);
    button.advance(300ms);
    EXPECT_TRUE(sink.at.empty());
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(sink.at, (std::vector<std::chrono::milliseconds>{300ms}));
    EXPECT_EQ(clicks, 0);
    EXPECT_FALSE(button.isDown());
}

// With the button not down, ticks at 500 and 1000 send nothing and the period stays at 500, so the
// next tick falls at 1500.
TEST_F(AutoRepeatTest, NothingIsSentWhileTheMouseIsOffTheButton)
{
    QTest::mousePress(&button, Qt::LeftButton);
    button.setDown(false); // the mouse has left it, still held
    button.advance(1000ms);
    EXPECT_TRUE(sink.at.empty());
    button.setDown(true); // back on it: the first period runs on, ticking at 1500
    button.advance(499ms);
    EXPECT_TRUE(sink.at.empty());
    button.advance(1ms);
    EXPECT_EQ(sink.at, (std::vector<std::chrono::milliseconds>{1500ms}));
    button.setDown(false);
    // Released away from the button while not down: no command is added.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(500, 500));
    EXPECT_EQ(sink.at.size(), 1u) << "released off the button: no command";
}

// With the real timer, two commands must arrive while held; after release, draining the posted
// events must add none, which shows the timer stopped.
TEST(AutoRepeatTimerTest, TheWindowsOwnTimerDrivesTheRepeat)
{
    struct Sink : QWidget, platform::MessageWindow {
        int commands = 0;
        platform::LResult windowProc(platform::Message &m) override
        {
            commands += m.id == WM_COMMAND ? 1 : 0;
            return 0;
        }
    } sink;
    CAutoRepeatButton button(&sink, sink.handle(), 1290, QStringLiteral("+"));
    sink.show();
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return sink.commands >= 2; }));
    QTest::mouseRelease(&button, Qt::LeftButton);
    const int sent = sink.commands;
    EXPECT_TRUE(testing_support::deliverPosted());
    EXPECT_EQ(sink.commands, sent);
}

} // namespace
