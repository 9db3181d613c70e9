/*
 * Drives the triggering page through whole runs. It fills rows, sends the start message and checks
 * what the page hands to its recorder. It then feeds parameter packets until a trigger fires and
 * reads the record file back. TriggeringRunTest adds helpers on top of the shared fixture: one
 * sets a row's compare value through the slider, one types into an edit found by its control id,
 * and one sends a single packet and moves the fixture's clock on. The refused-start suite sets up
 * one bad input per case and expects a zero answer, no stream target, a recorder that is not
 * running and exactly one message box text.
 */
#include "tests/pages/monitoring/triggering_page_fixture.h"

#include "ui/edi.h"
#include "ui/slider.h"

#include <QFile>

namespace {

using namespace triggering_testing;

class TriggeringRunTest : public TriggeringPageTest {
protected:
    void SetCompare(int row, int value)
    {
        // The row is selected first because ApplySliderValue writes to the selected row's value
        // cell. The first test relies on this when it checks that each compiled nValue equals the
        // value set here.
        Select(row);
        page->Slider()->SetValue(value);
        page->ApplySliderValue();
    }
    void SetText(int id, const QString &text)
    {
        // The control must exist as a direct child whose object name is its numeric id.
        page->findChild<CEdi *>(QString::number(id), Qt::FindDirectChildrenOnly)->setText(text);
    }
    // The answer comes back synchronously: WM_STARTTRIGG answers 1 when the run starts and 0 when
    // the page refuses it.
    platform::LResult Send(platform::MessageId id) { return platform::sendMessage(page->handle(), id, 0, 0); }
    // One packet of the trigger's stream with the input's value, then the clock moves on.
    void Packet(int input)
    {
        CParamData data;
        // kInput matches the rows added with Add(kInput), so each packet carries the compared
        // parameter.
        data.nParNr = kInput;
        data.sValue = CAutomat::EncodeValue(input, 3);
        data.MakeInverse();
        auto packet = std::make_unique<std::vector<CParamData>>(std::vector<CParamData>{data});
        // The vector is moved into an owned payload, so the test keeps no handle on it after
        // sending.
        platform::sendMessage(page->handle(), WM_PARAMDATA, 0, 0, platform::Payload::owned(std::move(packet)));
        // Each packet moves the clock on by half a second, so the eight packets of the
        // fired-trigger test span four seconds.
        now += 0.5;
    }
    QByteArray Record() const
    {
        // The relative path puts the record in tn under the working directory. A missing file
        // gives an empty array, so the contains checks then fail and print that empty text.
        QFile file(QStringLiteral("tn/trip.dtg"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};

TEST_F(TriggeringRunTest, EveryConditionKindDefinedOnThePageGoesIntoTheRun)
{
    const QStringList events{">", "<", "=", "1/0", "0/1", "&", "!"};
    // One row per event kind the page offers. The compiled events are expected in the same row
    // order.
    for (int row = 0; row < events.size(); ++row)
        ASSERT_TRUE(Add(kInput));
    ASSERT_EQ(page->RowCount(), events.size());
    for (int row = 0; row < events.size(); ++row) {
        Choose(row, CTriggeringDlg::ColumnEvent, events[row]);
        if (row > 0)
            Choose(row, CTriggeringDlg::ColumnConnective, row % 2 ? QStringLiteral("|") : QStringLiteral("&"));
        // row + 1 gives each row its own compare value; row 3, for example, compares against 4.
        SetCompare(row, row + 1);
    }
    SetText(CTriggeringDlg::IDC_RECORD_NAME, QStringLiteral("trip"));

    // On failure the collected box texts are printed, so a refused start shows its reason.
    ASSERT_EQ(Send(WM_STARTTRIGG), 1) << BoxTexts().join(u'|').toStdString();
    EXPECT_EQ(triggerFrame.streamTo, page->handle());
    const std::vector<tDlgTriggEvent> &compiled = page->Recorder().Events();
    ASSERT_EQ(compiled.size(), events.size());
    // Two-character events compile to their first character: "1/0" becomes '1' and "0/1" becomes
    // '0'.
    const char kinds[] = {'>', '<', '=', '1', '0', '&', '!'};
    for (std::size_t row = 0; row < compiled.size(); ++row) {
        EXPECT_EQ(compiled[row].cEvent, kinds[row]) << row;
        EXPECT_EQ(compiled[row].nValue, static_cast<int>(row) + 1) << row;
        EXPECT_EQ(compiled[row].nParNr, kInput) << row;
        EXPECT_EQ(compiled[row].cConnective, row == 0 ? 0 : (row % 2 ? '|' : '&')) << row;
    }
    // The record name cannot change under the running record.
    EXPECT_FALSE(page->findChild<QWidget *>(QString::number(CTriggeringDlg::IDC_RECORD_NAME))->isEnabled());

    // A run without events leaves no record.
    EXPECT_TRUE(QFile::exists(QStringLiteral("tn/trip.dtg")));
    Send(WM_STOPTRIGG);
    EXPECT_FALSE(page->Recorder().IsRunning());
    EXPECT_FALSE(QFile::exists(QStringLiteral("tn/trip.dtg")));
    // Stopping the run gives the record name edit back.
    EXPECT_TRUE(page->findChild<QWidget *>(QString::number(CTriggeringDlg::IDC_RECORD_NAME))->isEnabled());
}

TEST_F(TriggeringRunTest, AFiredTriggerClosesItsRecordWithTheTriggerDescribedAndUnloadsTheUnit)
{
    ASSERT_TRUE(Add(kInput));
    SetCompare(0, 5);
    SetText(CTriggeringDlg::IDC_RECORD_NAME, QStringLiteral("trip"));
    SetText(CTriggeringDlg::IDC_BEFORE, QStringLiteral("1"));
    SetText(CTriggeringDlg::IDC_AFTER, QStringLiteral("1"));
    ASSERT_EQ(Send(WM_STARTTRIGG), 1) << BoxTexts().join(u'|').toStdString();

    // The leading zeros stay under the compare value 5 and the two 9s exceed it. The zeros after
    // them let the one second set in IDC_AFTER pass.
    for (int input : {0, 0, 0, 9, 9, 0, 0, 0})
        Packet(input);
    // The trigger fired and stops itself through its posted stop.
    ASSERT_TRUE(processEventsUntil([&] { return !page->Recorder().IsRunning(); }));
    const QByteArray record = Record();
    // The record head lists the row as index, empty connective, parameter, event and compare
    // value, separated by tabs.
    EXPECT_TRUE(record.contains("1\t\t12:\t>\t5")) << record.toStdString();
    EXPECT_TRUE(record.contains("Before:\t1\t[s]\r\n")) << record.toStdString();
    EXPECT_TRUE(record.contains("End date: ")) << record.toStdString();
    EXPECT_EQ(page->Recorder().EventCount(), 1);
    // Exactly one unload is expected, and its path is made of the record name and the unl
    // extension.
    ASSERT_EQ(triggerFrame.automat->unloads.size(), 1u);
    EXPECT_TRUE(triggerFrame.automat->unloads[0].endsWith(QStringLiteral("tn/trip.unl")));
}

// Describes one refused start: the case name, whether a row is added, the record name and before
// texts, and the single message expected.
struct RefusedStart {
    const char *name;
    bool withRow;
    const char *recordName;
    const char *before;
    const char *message;
};

class TriggeringRefusedStartTest : public TriggeringRunTest, public ::testing::WithParamInterface<RefusedStart> {};

TEST_P(TriggeringRefusedStartTest, AnswersZeroWithTheReason)
{
    const RefusedStart &c = GetParam();
    if (c.withRow) {
        ASSERT_TRUE(Add(kInput));
    }
    SetText(CTriggeringDlg::IDC_RECORD_NAME, QString::fromLatin1(c.recordName));
    SetText(CTriggeringDlg::IDC_BEFORE, QString::fromLatin1(c.before));
    EXPECT_EQ(Send(WM_STARTTRIGG), 0);
    // A refused start must leave the frame's stream target unset.
    EXPECT_EQ(triggerFrame.streamTo, platform::WindowHandle::None);
    EXPECT_FALSE(page->Recorder().IsRunning());
    EXPECT_EQ(BoxTexts(), QStringList{QString::fromLatin1(c.message)});
}

INSTANTIATE_TEST_SUITE_P(
    Starts, TriggeringRefusedStartTest,
    ::testing::Values(RefusedStart{"NoRecordName", true, "", "20", "The value is required!"},
                      RefusedStart{"NoRows", false, "trip", "20", "Error2212: Triggering list is empty! Start is not  possible!"},
                      RefusedStart{"BeforeNotANumber", true, "trip", "2x", "Please enter the value:>=0"}),
    [](const ::testing::TestParamInfo<RefusedStart> &info) { return std::string(info.param.name); });

} // namespace
