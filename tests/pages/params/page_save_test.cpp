// Changing and saving values on the change-parameter page against a simulated Qen78 unit: the
// keyed write and the read-back of each value, the cell states, what a refusal, a failed write
// and Cancel leave behind, and the ramp of a Warm parameter.
#include "tests/pages/params/page_fixture.h"

#include "device/qen/automat_qen78.h"
#include "foundation/ansi_text.h"
#include "tests/sim/fault.h"
#include "ui/butt.h"
#include "ui/slider.h"

#include <QTest>
#include <QTimer>

#include <algorithm>

namespace {

using namespace params_testing;

// Page tests on a Qen78 rig at the default login level 2.
class Qen78Page : public PageTest<qen_testing::QenRig<CAutomatQen78>> {
protected:
    Qen78Page()
        : PageTest(sim::qen78Unit())
    {
    }
    // Looked up by object name, which is the control's numeric id.
    QPushButton *Button(int id) { return page->findChild<QPushButton *>(QString::number(id)); }

    // A device object made offline from a data file, when a test makes one.
    std::unique_ptr<CAutomatQen78> offline;
};

TEST_F(Qen78Page, AddingAParameterListsItWithTheUnitsValue)
{
    ASSERT_TRUE(Add(283));
    ASSERT_GE(Row(283), 0);
    // 16 is the unit's value, and it becomes both the current and the first value of the record.
    EXPECT_EQ(Record(283)->nValue, 16);
    EXPECT_EQ(Record(283)->nFirstValue, 16);
    EXPECT_EQ(Requested(283).trimmed(), QStringLiteral("16"));
    EXPECT_EQ(Requested(283), page->List()->GetItemText(Row(283), CPageChangeParameter::ColumnActual));
    EXPECT_EQ(WireOf(283), (std::vector<std::string>{"read 283[0]"}));
    // Added again: nothing more is read or listed.
    ASSERT_TRUE(Add(283));
    EXPECT_EQ(page->List()->rowCount(), 1);
    EXPECT_EQ(WireOf(283).size(), 1U);
}

TEST_F(Qen78Page, SliderChangeIsWrittenWithKeysReadBackAndMarkedWritten)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 500);
    // A slider change only marks the cell; the save button is enabled and nothing goes out yet.
    EXPECT_EQ(State(283), CPageChangeParameter::Changed);
    EXPECT_TRUE(Button(CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_TRUE(Writes().empty()) << "nothing goes out before the save";

    ASSERT_TRUE(Save());
    // The confirmation dialog showed one row, from 16 to 500.
    ASSERT_EQ(dialogs.confirmed.size(), 1U);
    EXPECT_TRUE(dialogs.confirmed[0].name.startsWith(QStringLiteral("283:")));
    EXPECT_EQ(dialogs.confirmed[0].actual, QStringLiteral("16"));
    EXPECT_EQ(dialogs.confirmed[0].changed, QStringLiteral("500"));
    const std::vector<std::string> wire = rig.Wire();
    // 500 is 0x01F4, sent low byte first, which is also how the unit ends up holding it.
    const auto write = std::find(wire.begin(), wire.end(), "write 283[0] F4 01");
    ASSERT_NE(write, wire.end());
    EXPECT_EQ(*(write - 1), "write 83[0] 3C") << "the write goes out inside the key";
    EXPECT_NE(std::find(write, wire.end(), "read 283[0]"), wire.end()) << "and is read back";
    EXPECT_EQ(State(283), CPageChangeParameter::Written);
    EXPECT_EQ(Record(283)->nValue, 500);
    EXPECT_EQ(page->List()->GetItemText(Row(283), CPageChangeParameter::ColumnActual).trimmed(), QStringLiteral("500"));
    EXPECT_EQ(rig.sim.unit().value(283, 0), (sim::Bytes{0xF4, 0x01}));
    // The save's first lock call locks navigation on this page.
    EXPECT_EQ(frame->locks.front(), std::make_pair(true, int(CPageChangeParameter::PageIndex)));
    EXPECT_TRUE(log.contains("The writing was successful!"));
}

TEST_F(Qen78Page, ValuesAreWrittenOneAfterAnotherInListOrder)
{
    ASSERT_TRUE(Add(283));
    ASSERT_TRUE(Add(280));
    ASSERT_TRUE(Add(282));
    // 282 is listed but left unchanged, so only two values are handed over, in list order rather
    // than number order.
    Slide(283, 999);
    Slide(280, 450);
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    ASSERT_EQ(frame->handedOver.size(), 2U);
    EXPECT_EQ(frame->handedOver[0].nParNr, 283);
    EXPECT_EQ(frame->handedOver[1].nParNr, 280);
    std::vector<std::string> values;
    for (const std::string &call : rig.Wire())
        if (call.rfind("write 28", 0) == 0 || call.rfind("read 28", 0) == 0)
            values.push_back(call);
    // 999 is 0x03E7, sent low byte first, while 280's 450 (0x01C2) goes high byte first; each
    // value is read back before the next is written.
    EXPECT_EQ(values, (std::vector<std::string>{"write 283[0] E7 03", "read 283[0]", "write 280[0] 01 C2",
                                                "read 280[0]"}));
    EXPECT_EQ(State(283), CPageChangeParameter::Written);
    EXPECT_EQ(State(280), CPageChangeParameter::Written);
    EXPECT_EQ(State(282), -1) << "an unchanged value is not written";
}

TEST_F(Qen78Page, CancelWritesNothingAndLeavesTheChangesPending)
{
    ASSERT_TRUE(Add(283));
    ASSERT_TRUE(Add(280));
    Slide(283, 100);
    Slide(280, 200);
    // Every dialog is cancelled, including the confirmation.
    dialogs.answer = [](CChildDialog &) { return IDCANCEL; };
    page->OnBnClickedCbtnSave();
    EXPECT_TRUE(frame->handedOver.empty());
    EXPECT_EQ(page->PendingWrites(), 0);
    EXPECT_TRUE(page->PendingList().empty());
    // Both changes stay marked as still to be saved, and no write is pending or queued.
    EXPECT_EQ(State(283), CPageChangeParameter::ChangedBefore);
    EXPECT_EQ(State(280), CPageChangeParameter::ChangedBefore);
    // Lets queued events run, so a write that went out late would show on the wire.
    QTest::qWait(0);
    EXPECT_TRUE(Writes().empty());
    // The unit still holds 16.
    EXPECT_EQ(rig.sim.unit().value(283, 0), (sim::Bytes{0x10, 0x00}));
}

TEST_F(Qen78Page, SavingWithoutAChangeWritesNothing)
{
    ASSERT_TRUE(Add(283));
    page->OnBnClickedCbtnSave();
    // With nothing changed no confirmation is shown and nothing is queued.
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_EQ(page->PendingWrites(), 0);
    EXPECT_TRUE(frame->handedOver.empty());
}

TEST_F(Qen78Page, WhileTrendingRunsTheSaveIsRefused)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 300);
    // A running trend refuses the save with a message box; the cell stays Changed.
    frame->trendRunning = true;
    page->OnBnClickedCbtnSave();
    ASSERT_EQ(boxes.boxes.size(), 1U);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Trending is running."));
    EXPECT_TRUE(frame->handedOver.empty());
    EXPECT_EQ(State(283), CPageChangeParameter::Changed);
}

// A value outside the parameter's range never reaches the device.
TEST_F(Qen78Page, AValueOutsideTheRangeIsRefusedBeforeAnythingIsSent)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 800);
    // The cell is set directly to 1001, past the slider, so the range check happens at the save.
    page->SetCellValue(Row(283), CPageChangeParameter::ColumnRequested, 1001);
    page->OnBnClickedCbtnSave();
    ASSERT_EQ(boxes.boxes.size(), 1U);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Improper input value."))) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(dialogs.shown.empty());
    EXPECT_TRUE(frame->handedOver.empty());
    QTest::qWait(0);
    EXPECT_TRUE(Writes().empty());
}

TEST_F(Qen78Page, AWriteTheUnitRefusesIsMarkedFailedAndTheOthersStay)
{
    ASSERT_TRUE(Add(283));
    ASSERT_TRUE(Add(280));
    Slide(283, 700);
    Slide(280, 100);
    sim::Fault refuse = *sim::namedFault("refused-error-bit");
    // The named fault is bound to 283 and hits every write of it.
    refuse.onParameter(283).always();
    rig.sim.addFault(refuse);
    page->OnBnClickedCbtnSave();
    // The frame's part: a device error during a save marks the parameter and ends the save.
    ASSERT_TRUE(processEventsUntil([&] { return rig.parent.count(WM_ERROR) > 0; }));
    const auto error = rig.parent.of(WM_ERROR).back();
    int nParNr = 0;
    int nIx = 0;
    rig.device->SplitParamKey(static_cast<unsigned>(error.lParam), nParNr, nIx);
    EXPECT_EQ(nParNr, 283);
    page->MarkParamFailed(nParNr, nIx);
    page->ResetPendingWrites();
    page->EnableControls(true);
    EXPECT_EQ(State(283), CPageChangeParameter::Failed);
    EXPECT_EQ(State(280), CPageChangeParameter::ChangedBefore) << "not written, still to be saved";
    // 280 was never written; its changed value 100 is kept to be saved again.
    EXPECT_EQ(Record(280)->nFirstValue, 100);
    EXPECT_TRUE(Button(CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_EQ(rig.sim.unit().value(283, 0), (sim::Bytes{0x10, 0x00}));

    // Saved again once the unit takes it: the changed value goes out.
    rig.sim.clearFaults();
    // Waits until the rig has given up exclusive access and its keys, so the next save starts
    // clean.
    ASSERT_TRUE(processEventsUntil([&] { return !rig.frame.exclusive && rig.broker->PendingKeys().empty(); }));
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    // 100 is 0x0064, sent high byte first like 280's earlier 450.
    EXPECT_EQ(WireOf(280), (std::vector<std::string>{"write 280[0] 00 64", "read 280[0]"}));
    EXPECT_EQ(State(280), CPageChangeParameter::Written);
}

// The frame that does not take a write leaves the value pending; the time-out ends the save.
TEST_F(Qen78Page, AWriteNotHandedOverEndsByTheTimeOut)
{
    ASSERT_TRUE(Add(283));
    // The time-out is shortened to 100 ms so the unanswered write ends quickly.
    page->SetTimes({std::chrono::milliseconds(50), std::chrono::milliseconds(100)});
    Slide(283, 42);
    frame->refuseWrites = true;
    page->OnBnClickedCbtnSave();
    ASSERT_TRUE(processEventsUntil([&] { return page->PendingWrites() == 0; }));
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes.back().text, QStringLiteral("Error2010: The writing was not successful!"));
    // The cell stays Saving after the time-out and the save button is enabled again; nothing
    // reached the wire.
    EXPECT_EQ(State(283), CPageChangeParameter::Saving);
    EXPECT_TRUE(Button(CPageChangeParameter::IDC_SAVE)->isEnabled());
    EXPECT_TRUE(Writes().empty());
}

// A read-back that differs from the value written turns the cell red; the save goes on.
TEST_F(Qen78Page, AReadBackThatDiffersIsMarkedFailed)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 600);
    page->OnBnClickedCbtnSave();
    // One write is pending; the test's own answer for 283 arrives before the unit's.
    ASSERT_EQ(page->PendingWrites(), 1);
    // The unit's answer is overtaken by one of another value.
    CParamData other;
    other.nParNr = 283;
    other.nParIdx = 0;
    other.sValue = CStringB("\x59\x02", 2);
    // Fills sValueInv with the complement of sValue, so only the value differs from the 600
    // written.
    other.MakeInverse();
    platform::sendMessage(page->handle(), WM_PARAMUPDATE, 0, 0,
                          platform::Payload::owned(std::make_unique<CParamData>(other)));
    EXPECT_EQ(State(283), CPageChangeParameter::Failed);
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_TRUE(boxes.boxes.back().text.startsWith(QStringLiteral("Error2010: The writing was not successful!")));
    EXPECT_TRUE(log.contains("Parameter update failed! List row color set to red."));
}

TEST_F(Qen78Page, ABrokenComplementOfTheReadBackIsMarkedFailed)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 600);
    page->OnBnClickedCbtnSave();
    CParamData answer;
    answer.nParNr = 283;
    answer.nParIdx = 0;
    // The same bytes as the 600 written (0x0258, low byte first).
    answer.sValue = CStringB("\x58\x02", 2);
    answer.MakeInverse();
    // Flips the lowest bit of the first complement byte, so the value matches but its complement
    // does not.
    answer.sValueInv[0] = static_cast<char>(answer.sValueInv[0] ^ 0x01);
    platform::sendMessage(page->handle(), WM_PARAMUPDATE, 0, 0,
                          platform::Payload::owned(std::make_unique<CParamData>(answer)));
    EXPECT_EQ(State(283), CPageChangeParameter::Failed);
}

TEST_F(Qen78Page, WhileABackupHoldsTheDeviceTheWriteWaits)
{
    ASSERT_TRUE(Add(283));
    Slide(283, 321);
    // While the frame reports link activity the write is held back: after 200 ms nothing is handed
    // over and one write stays pending.
    frame->linkActivity = true;
    page->OnBnClickedCbtnSave();
    QTest::qWait(200);
    EXPECT_TRUE(frame->handedOver.empty());
    EXPECT_EQ(page->PendingWrites(), 1);
    frame->linkActivity = false;
    // Clearing the flag lets the held write go out and complete.
    ASSERT_TRUE(processEventsUntil([&] { return State(283) == CPageChangeParameter::Written; }));
    EXPECT_EQ(frame->handedOver.size(), 1U);
}

// Offline the data file stands in for the unit: a save is answered at once, the page ends it
// as after a write to the unit, and later reads give the saved value.
TEST_F(Qen78Page, OfflineASaveIsAnsweredAtOnceFromTheDataFile)
{
    const QString file = QString::fromStdString((rig.folder / "device.unl").string());
    qen_testing::Recorder unloaded;
    // The device's data is unloaded into a file; the answers come to the recorder as
    // WM_PARAMVALUEINFO.
    rig.device->UnloadData(file.toLocal8Bit(), unloaded.handle(), WM_PARAMVALUEINFO);
    ASSERT_TRUE(processEventsUntil(
        [&] {
            const auto got = unloaded.of(WM_PARAMVALUEINFO);
            // Done once the last answer's lParam is 1, or as soon as any error is reported; the
            // wait may take up to 30 s.
            return (!got.empty() && got.back().lParam == 1) || unloaded.count(WM_ERROR) > 0;
        },
        std::chrono::seconds(30)));
    ASSERT_EQ(unloaded.count(WM_ERROR), 0u);

    // The page is dropped first, since it was built on the live device's frame.
    page.reset();
    offline = std::make_unique<CAutomatQen78>();
    offline->Init(rig.parent.handle(), rig.frame.handle(), false, file.toLocal8Bit(), nullptr);
    // The offline object takes the live device's login and unit type, as after a login.
    offline->m_Login = rig.device->m_Login;
    offline->m_Ident.cAutomatType = rig.device->m_Ident.cAutomatType;
    // 0 from GetAllPages counts as success here.
    ASSERT_EQ(offline->GetAllPages(rig.parent.handle()), 0);
    ASSERT_TRUE(offline->GetParamTree(rig.parent.handle()));
    SetFrameAutomat(offline.get());
    frame = std::make_unique<PageFrameDouble>(rig.frame.handle(), offline.get());
    frame->configuration.SetUser(2);
    page = std::make_unique<CPageChangeParameter>(nullptr, platform::WindowHandle::None, frame.get());
    page->SetTimes({std::chrono::milliseconds(50), std::chrono::milliseconds(3000)});
    rig.sim.clearTranscript();

    ASSERT_TRUE(Add(283));
    EXPECT_EQ(Record(283)->nValue, 16);
    // The offline tree offers nothing for change; the row is opened here to drive the save.
    Record(283)->cReadOnly = 0;
    Slide(283, 500);
    ASSERT_EQ(State(283), CPageChangeParameter::Changed);
    page->OnBnClickedCbtnSave();
    ASSERT_TRUE(processEventsUntil([&] { return State(283) != CPageChangeParameter::Saving; }));
    EXPECT_EQ(State(283), CPageChangeParameter::Written);
    EXPECT_EQ(page->PendingWrites(), 0);
    EXPECT_TRUE(boxes.boxes.empty()) << boxes.boxes.front().text.toStdString();
    ASSERT_TRUE(processEventsUntil([&] { return !frame->locks.empty() && !frame->locks.back().first; }));
    EXPECT_EQ(page->List()->GetItemText(Row(283), CPageChangeParameter::ColumnActual).trimmed(), QStringLiteral("500"));
    // The save is answered from the file; nothing is sent to the unit.
    EXPECT_TRUE(rig.Wire().empty()) << "nothing goes to the unit";

    // A refresh reads what the file now holds.
    Record(283)->nValue = 0;
    page->OnBnClickedCbtnRefresh();
    ASSERT_TRUE(Settled());
    EXPECT_EQ(Record(283)->nValue, 500);
}

// One ramp case: stepPercent goes to SetWarmMaxStep, and writes lists the expected wire calls in
// order.
struct WarmCase {
    const char *name;
    int stepPercent;
    int target;
    std::vector<std::string> writes;
    friend void PrintTo(const WarmCase &c, std::ostream *os) { *os << c.name; }
};

class Qen78WarmRamp : public Qen78Page, public ::testing::WithParamInterface<WarmCase> {};

// Parameter 281 (range 0..9, value 7) is a Warm parameter: each value goes out on its own,
// after the pause, without keys, and is read back.
TEST_P(Qen78WarmRamp, WritesTheIntermediateValuesInOrder)
{
    const WarmCase &c = GetParam();
    frame->configuration.SetWarmMaxStep(c.stepPercent);
    // A short step period keeps the ramp quick; the pause between values is still a timer.
    frame->configuration.SetWarmStepPeriod(5);
    ASSERT_TRUE(Add(281));
    Slide(281, c.target);
    rig.sim.clearTranscript();
    ASSERT_TRUE(Save());
    std::vector<std::string> writes;
    for (const std::string &call : rig.Wire())
        if (call.rfind("write ", 0) == 0)
            writes.push_back(call);
    EXPECT_EQ(writes, c.writes);
    // Each write is followed by exactly one read, so 281 shows twice as many calls as writes.
    EXPECT_EQ(WireOf(281).size(), 2 * c.writes.size()) << "each value is read back";
    EXPECT_EQ(State(281), CPageChangeParameter::Written);
    // 281's value is a single byte.
    EXPECT_EQ(rig.sim.unit().value(281, 0), (sim::Bytes{static_cast<std::uint8_t>(c.target)}));
}

// The pause before a Warm value is a timer: the save returns at once and the page goes on taking
// messages while the value waits.
TEST_F(Qen78Page, TheWarmPauseDoesNotHoldThePage)
{
    frame->configuration.SetWarmMaxStep(10);
    // The long period keeps the first value waiting for the whole test.
    frame->configuration.SetWarmStepPeriod(600000);
    ASSERT_TRUE(Add(281));
    Slide(281, 2);
    page->OnBnClickedCbtnSave();
    EXPECT_TRUE(frame->handedOver.empty());
    // Six values wait, as many as the smallSteps case writes with a step of 10 down to 2.
    EXPECT_EQ(page->PendingWrites(), 6);
    bool delivered = false;
    // A zero-time timer firing shows the event loop still runs while the value waits.
    QTimer::singleShot(0, [&] { delivered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return delivered; }));
    EXPECT_TRUE(frame->handedOver.empty());
    EXPECT_TRUE(Writes().empty());
    // Drops the six waiting values before teardown.
    page->ResetPendingWrites();
}

// From 7: a step of 30 writes 4 then the target 2; a step of 10 writes 6, 5, 4, 3, 2 and the
// target 2 once more; a step of 50 toward 6 writes only 6; a step of 0 writes the target 1 at
// once.
INSTANTIATE_TEST_SUITE_P(
    Cases, Qen78WarmRamp,
    ::testing::Values(WarmCase{"oneStep", 30, 2, {"write 281[0] 04", "write 281[0] 02"}},
                      WarmCase{"smallSteps", 10, 2,
                               {"write 281[0] 06", "write 281[0] 05", "write 281[0] 04", "write 281[0] 03",
                                "write 281[0] 02", "write 281[0] 02"}},
                      WarmCase{"withinAStep", 50, 6, {"write 281[0] 06"}},
                      WarmCase{"zeroStepWritesTheTarget", 0, 1, {"write 281[0] 01"}}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
