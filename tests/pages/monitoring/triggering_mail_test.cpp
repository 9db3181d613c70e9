// The triggering page's mail: after a run's unload, as a test, and the mail option.
#include "tests/mail/smtp_server_process.h"
#include "tests/pages/monitoring/triggering_page_fixture.h"

#include "foundation/message_box_style.h"
#include "ui/butt.h"
#include "ui/edi.h"

#include <QCheckBox>
#include <QFile>
#include <QTcpServer>

namespace {

using namespace triggering_testing;
using testing_support::SmtpServerProcess;

class TriggeringMailTest : public TriggeringPageTest {
protected:
    // The base fixture has already built the page, and `server` is constructed before this body
    // runs, so its port is known here; the recipients are typed into the page's own field rather
    // than the configuration.
    TriggeringMailTest()
    {
        CConfiguration &c = services.configuration;
        c.SetEMailServer(QStringLiteral("127.0.0.1"));
        c.SetEMailServerPort(server.Port());
        c.SetEMailSubject(QStringLiteral("Burner 3 tripped"));
        c.SetEMailSender(QStringLiteral("torva@plant.test"));
        recipients()->setText(QStringLiteral("service@plant.test"));
        // `outcome` stays empty until the page's mail reports its end, so `awaitOutcome` can tell
        // "not finished" from "refused".
        page->Mail().SetFinished([this](bool accepted) { outcome = accepted; });
    }

    template<class T = QWidget>
    T *control(int id) const
    {
        // Controls are found by their object name, which is their numeric id; the result is null
        // if no direct child has that name or type.
        return page->findChild<T *>(QString::number(id), Qt::FindDirectChildrenOnly);
    }
    CEdi *recipients() const { return control<CEdi>(CTriggeringDlg::IDC_RECIPIENTS); }
    QCheckBox *mailCheck() const { return control<QCheckBox>(CTriggeringDlg::IDC_MAIL_CHECK); }

    // One packet of the input's value, as the device's stream posts it, handled by the page.
    void post(int input)
    {
        // One packet holding only `kInput`, encoded as type 3, like the fixture's default
        // descriptor.
        auto packet = std::make_unique<std::vector<CParamData>>();
        CParamData data;
        data.nParNr = kInput;
        data.sValue = CAutomat::EncodeValue(input, 3);
        data.MakeInverse();
        packet->push_back(data);
        // The payload is owned, so the posted message takes the vector; `deliverPosted` runs the
        // page's handler before `post` returns.
        platform::postMessage(page->handle(), WM_PARAMDATA, 0, 0, platform::Payload::owned(std::move(packet)));
        testing_support::deliverPosted();
        // The page reads its clock from `now`, so each packet gets its own time: posting 0, 9, 0
        // stamps them at `kStart`, `kStart` + 0.5 and `kStart` + 1.0.
        now += 0.5;
    }

    // A run of the input > 0 that fires on its first event and has the device unload.
    void fire()
    {
        ASSERT_TRUE(Add(kInput));
        // With no samples before or after, the record's window is the event alone.
        control<CEdi>(CTriggeringDlg::IDC_BEFORE)->setText(QStringLiteral("0"));
        control<CEdi>(CTriggeringDlg::IDC_AFTER)->setText(QStringLiteral("0"));
        ASSERT_TRUE(page->ValidateNumber(CTriggeringDlg::IDC_BEFORE));
        ASSERT_TRUE(page->ValidateNumber(CTriggeringDlg::IDC_AFTER));
        // `WM_STARTTRIGG` answers 1 when the run starts; on failure the message boxes show why.
        ASSERT_EQ(platform::sendMessage(page->handle(), WM_STARTTRIGG, 0, 0), 1) << BoxTexts().join(u'|').toStdString();
        post(0);
        post(9);
        post(0);
        ASSERT_TRUE(processEventsUntil([&] { return !page->Recorder().IsRunning(); }));
        // Exactly one unload is asked of the frame's device per fired run.
        ASSERT_EQ(triggerFrame.automat->unloads.size(), 1u);
    }
    void unloadEnds()
    {
        // The page takes this message as the end of the device's unload, which is what starts the
        // mail in the tests below.
        platform::postMessage(page->handle(), WM_PARAMVALUEINFO, 0, 1);
        testing_support::deliverPosted();
    }
    bool awaitOutcome()
    {
        return processEventsUntil([this] { return outcome.has_value(); });
    }

    SmtpServerProcess server;
    std::optional<bool> outcome;
};

// `parts[0]` is not checked; `parts[1]` must be the record as written at the fire and `parts[2]`
// the unload file.
TEST_F(TriggeringMailTest, TheUnloadsEndMailsTheRecordAndItsUnloadFile)
{
    fire();
    QFile record(QStringLiteral("tn/") + page->GetRecordPath() + QStringLiteral(".dtg"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recordBytes = record.readAll();
    // The mail waits for the unload, so nothing is sending between the fire and `unloadEnds`.
    EXPECT_FALSE(page->Mail().IsSending()) << "not before the unload has ended";
    unloadEnds();
    ASSERT_TRUE(awaitOutcome());
    EXPECT_TRUE(*outcome);
    const QJsonArray parts = server.Arrived(1)[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[1]), recordBytes);
    EXPECT_TRUE(SmtpServerProcess::PartBytes(parts[1]).contains("End date:"));
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[2]), QByteArray("unit memory"));
}

// The record name is changed after the run has written its record, yet the mail still carries that
// run's file.
TEST_F(TriggeringMailTest, ANameChangedDuringTheUnloadStillMailsTheRunsRecord)
{
    fire();
    QFile record(QStringLiteral("tn/") + page->GetRecordPath() + QStringLiteral(".dtg"));
    ASSERT_TRUE(record.open(QIODevice::ReadOnly));
    const QByteArray recordBytes = record.readAll();
    control<CEdi>(CTriggeringDlg::IDC_RECORD_NAME)->setText(QStringLiteral("renamed"));
    unloadEnds();
    ASSERT_TRUE(awaitOutcome());
    const QJsonArray parts = server.Arrived(1)[QStringLiteral("parts")].toArray();
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[1]), recordBytes);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[2]), QByteArray("unit memory"));
}

// The mail option is read when the unload ends, not when the run fires, so unchecking it in
// between sends nothing.
TEST_F(TriggeringMailTest, WithoutTheMailOptionTheUnloadsEndMailsNothing)
{
    fire();
    mailCheck()->setChecked(false);
    unloadEnds();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->Mail().IsSending());
    EXPECT_FALSE(server.HasMail(1));
}

// While a mail is sending, a new start is refused with 0 and a message box; once the outcome
// arrives, the same message starts a run again.
TEST_F(TriggeringMailTest, ANewRunWaitsUntilThePreviousRecordIsMailed)
{
    fire();
    unloadEnds();
    ASSERT_TRUE(page->Mail().IsSending());
    EXPECT_EQ(platform::sendMessage(page->handle(), WM_STARTTRIGG, 0, 0), 0);
    EXPECT_TRUE(BoxTexts().contains(QStringLiteral("Can not execute this command.")));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_EQ(platform::sendMessage(page->handle(), WM_STARTTRIGG, 0, 0), 1);
}

TEST_F(TriggeringMailTest, AnUnloadThatWaitsForTheFrameStartsOnTheSecondsTimer)
{
    // With link activity reported, the page cannot unload at the stop and leaves the unload
    // waiting.
    triggerFrame.linkActivity = true;
    ASSERT_TRUE(Add(kInput));
    ASSERT_EQ(platform::sendMessage(page->handle(), WM_STARTTRIGG, 0, 0), 1);
    post(0);
    post(9);
    ASSERT_EQ(platform::sendMessage(page->handle(), WM_STOPTRIGG, 0, 0), 0);
    ASSERT_TRUE(page->Recorder().IsUnloadWaiting());
    triggerFrame.linkActivity = false;
    // Clearing the flag alone starts the unload; the page's seconds timer must tick within the
    // wait for this to pass.
    ASSERT_TRUE(processEventsUntil([&] { return !triggerFrame.automat->unloads.empty(); }));
    EXPECT_FALSE(page->Recorder().IsUnloadWaiting());
    EXPECT_TRUE(page->Recorder().IsUnloading());
}

TEST_F(TriggeringMailTest, AnUnloadTheDeviceGaveUpSendsNoMail)
{
    fire();
    // The posted error ends the unloading state, so a later unload end finds no unload to mail.
    platform::postMessage(page->handle(), WM_ERROR, 5, 1);
    testing_support::deliverPosted();
    EXPECT_FALSE(page->Recorder().IsUnloading());
    unloadEnds();
    QCoreApplication::processEvents();
    EXPECT_FALSE(page->Mail().IsSending());
}

TEST_F(TriggeringMailTest, TheTestButtonAsksFirstAndMailsWithoutARecord)
{
    auto *test = control<CButt>(CTriggeringDlg::IDC_MAIL_TEST);
    // Answering No to the confirmation sends nothing.
    boxes.answer = IDNO;
    test->click();
    EXPECT_TRUE(BoxTexts().contains(QStringLiteral("You are about sending a test e-mail. Continue?")));
    EXPECT_FALSE(page->Mail().IsSending());

    boxes.answer = IDYES;
    test->click();
    ASSERT_TRUE(awaitOutcome());
    EXPECT_TRUE(*outcome);
    const QJsonObject arrived = server.Arrived(1);
    // A test mail has a single part while no record of the current name exists.
    EXPECT_EQ(arrived[QStringLiteral("parts")].toArray().size(), 1) << "no record of this name yet";
    EXPECT_EQ(arrived[QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              QStringList{QStringLiteral("service@plant.test")});
}

TEST_F(TriggeringMailTest, TheMailOptionNeedsAServerThatTheSettingsDialogCanSet)
{
    // With no server configured, checking the mail option asks whether to open the settings.
    services.configuration.SetEMailServer(QString());
    mailCheck()->setChecked(false);

    boxes.answer = IDNO;
    mailCheck()->click();
    EXPECT_FALSE(mailCheck()->isChecked());
    EXPECT_TRUE(BoxTexts().contains(
        QStringLiteral("Error2207: SMTP-Server not assigned!\nSMTP not configured. Do you want to open settings?")));

    // The settings dialog cancelled, then left with a server set.
    boxes.answer = IDYES;
    // The dialog hook counts how often the settings dialog opens; cancelling it leaves the option
    // off.
    int dialogs = 0;
    dialogAnswer = [&](CChildDialog &) {
        ++dialogs;
        return IDCANCEL;
    };
    mailCheck()->click();
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(mailCheck()->isChecked());

    dialogAnswer = [&](CChildDialog &) {
        ++dialogs;
        // The server is set inside the dialog, as the user would, before OK is returned; the
        // option then stays checked and the recipients field is enabled.
        services.configuration.SetEMailServer(QStringLiteral("127.0.0.1"));
        return IDOK;
    };
    mailCheck()->click();
    EXPECT_EQ(dialogs, 2);
    EXPECT_TRUE(mailCheck()->isChecked());
    EXPECT_TRUE(recipients()->isEnabled());
}

} // namespace
