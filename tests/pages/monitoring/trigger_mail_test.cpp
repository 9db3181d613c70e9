/*
 * Tests how CTriggerMail sends a trigger run's record and its unload file through an SMTP server
 * that the test starts or imitates. The fixture fills the configuration's mail settings, and
 * `runTrigger` fires a run so that tn/trip.dtg and tn/trip.unl exist. The Finished callback stores
 * its result in `outcome`. Each test calls Send, pumps the Qt event loop until `outcome` is set,
 * and then checks what the server received, the message boxes shown and the log. Refused sends are
 * expected to fail inside Send itself, before the callback.
 */
#include "pages/monitoring/trigger_mail.h"

#include "tests/mail/smtp_server_process.h"
#include "tests/pages/monitoring/trigger_fixture.h"

#include <QTcpServer>
#include <QTcpSocket>

#include <optional>

using namespace trigger_testing;
using testing_support::SmtpServerProcess;

namespace {

// A trigger run that fired and unloaded, leaving tn/trip.dtg and tn/trip.unl; the mail's
// settings point at the server of the test.
class TriggerMailTest : public TriggerTest {
protected:
    // Every test starts from these settings and only sets the port; the refusal test changes
    // single settings and resets these three before each case.
    TriggerMailTest()
    {
        CConfiguration &c = uiFrame.configuration;
        c.SetEMailServer(QStringLiteral("127.0.0.1"));
        c.SetEMailSubject(QStringLiteral("Burner 3 tripped"));
        c.SetEMailText(QStringLiteral("Body 4711"));
        c.SetEMailSender(QStringLiteral("torva@plant.test"));
        // An empty `outcome` means Finished has not been called, which is how the refusal test
        // shows that no send was started.
        mail.SetFinished([this](bool accepted) { outcome = accepted; });
    }

    void runTrigger()
    {
        // One row, "input > 5", must be accepted (1). Of the packets with inputs 0, 0, 9, 0, 0,
        // only the third exceeds 5 and fires. `deliver` then handles the stop the recorder posted,
        // and the reply of 1 must be taken.
        EXPECT_EQ(recorder.Start({row(QString(), kInput, QStringLiteral(">"), 5)}, {0, 1, 1, 0}), 1);
        packets({0, 0, 9, 0, 0});
        deliver();
        EXPECT_TRUE(recorder.OnParamValueInfo(1));
    }

    void usePort(int port) { uiFrame.configuration.SetEMailServerPort(port); }

    // Returns false if the wait gives up before Finished has reported.
    bool awaitOutcome()
    {
        return testing_support::processEventsUntil([this] { return outcome.has_value(); });
    }

    // An unreadable or missing file gives an empty array, so a comparison with the expected bytes
    // fails instead of throwing.
    QByteArray file(const QString &path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    CTriggerMail mail;
    std::optional<bool> outcome;
};

} // namespace

TEST_F(TriggerMailTest, TheRecordAndItsUnloadFileArriveIntact)
{
    runTrigger();
    // The record is read before sending, so the attachment can later be compared against the file
    // exactly as it was on disk.
    const QByteArray recordBytes = record();
    ASSERT_TRUE(recordBytes.contains("End date:"));
    SmtpServerProcess server;
    usePort(server.Port());

    // A trailing ";" leaves an empty recipient, which is left out.
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test;chef@plant.test;"), recordPath()));
    // Send returns before the server has answered; the mail counts as sending until the outcome
    // arrives.
    EXPECT_TRUE(mail.IsSending());
    ASSERT_TRUE(awaitOutcome());
    EXPECT_TRUE(*outcome);
    EXPECT_FALSE(mail.IsSending());

    const QJsonObject arrived = server.Arrived(1);
    EXPECT_EQ(arrived[QStringLiteral("mail_from")].toString(), QStringLiteral("torva@plant.test"));
    EXPECT_EQ(arrived[QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              (QStringList{QStringLiteral("service@plant.test"), QStringLiteral("chef@plant.test")}));
    EXPECT_EQ(SmtpServerProcess::Header(arrived, QStringLiteral("Subject")), QStringList{QStringLiteral("Burner 3 tripped")});
    const QJsonArray parts = arrived[QStringLiteral("parts")].toArray();
    // The three parts are the body text, then the record, then the unload file, each attachment
    // under its own file name.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[0]), QByteArray("Body 4711"));
    EXPECT_EQ(parts[1][QStringLiteral("filename")].toString(), QStringLiteral("trip.dtg"));
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[1]), recordBytes);
    EXPECT_EQ(parts[2][QStringLiteral("filename")].toString(), QStringLiteral("trip.unl"));
    EXPECT_EQ(SmtpServerProcess::PartBytes(parts[2]), QByteArray("unit memory"));
    EXPECT_TRUE(boxes.boxes.empty()) << "no message on success";
    EXPECT_FALSE(log.contains("Body 4711")) << "what the mail holds stays out of the log";
}

TEST_F(TriggerMailTest, ATestMailWithoutARecordHasNoAttachment)
{
    SmtpServerProcess server;
    usePort(server.Port());
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test"), recordPath()));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(server.Arrived(1)[QStringLiteral("parts")].toArray().size(), 1);
}

TEST_F(TriggerMailTest, AMailThatCannotGoOutIsRefusedBeforeTheServerIsAsked)
{
    SmtpServerProcess server;
    usePort(server.Port());
    // Each case breaks one setting or passes bad recipients, together with the start of the
    // message box it must produce.
    struct Case {
        const char *name;
        std::function<void(CConfiguration &)> set;
        QString recipients;
        QString message;
    };
    const Case cases[] = {
        {"no server", [](CConfiguration &c) { c.SetEMailServer(QStringLiteral(" ")); }, QStringLiteral("a@plant.test"),
         QStringLiteral("Error2207: SMTP-Server not assigned!")},
        {"no subject", [](CConfiguration &c) { c.SetEMailSubject(QString()); }, QStringLiteral("a@plant.test"),
         QStringLiteral("Error2208: e-Mail subject not assigned!")},
        {"no recipients", [](CConfiguration &) {}, QStringLiteral("  "),
         QStringLiteral("Error2209: e-Mail address not assigned!")},
        {"only empty recipients", [](CConfiguration &) {}, QStringLiteral(";;"),
         QStringLiteral("Error2231: The mail has no recipient!")},
        {"a line break in a recipient", [](CConfiguration &) {}, QStringLiteral("a@plant.test\r\nBcc: x@evil.test"),
         QStringLiteral("Error2230")},
        {"a line break in the sender", [](CConfiguration &c) { c.SetEMailSender(QStringLiteral("a@b\nX: y")); },
         QStringLiteral("a@plant.test"), QStringLiteral("Error2230")},
    };
    for (const Case &c : cases) {
        // The configuration is shared between cases, so the three settings are reset before each
        // case's change; otherwise an earlier broken setting would cause the refusal.
        CConfiguration &configuration = uiFrame.configuration;
        configuration.SetEMailServer(QStringLiteral("127.0.0.1"));
        configuration.SetEMailSubject(QStringLiteral("Burner 3 tripped"));
        configuration.SetEMailSender(QStringLiteral("torva@plant.test"));
        c.set(configuration);
        // Cleared so that each case must show exactly one box of its own.
        boxes.boxes.clear();
        EXPECT_FALSE(mail.Send(c.recipients, recordPath())) << c.name;
        EXPECT_FALSE(mail.IsSending()) << c.name;
        ASSERT_EQ(boxes.boxes.size(), 1u) << c.name;
        EXPECT_TRUE(boxes.boxes[0].text.startsWith(c.message)) << c.name << ": " << boxes.boxes[0].text.toStdString();
    }
    // One pass of the event loop lets anything Send might have queued run; the server must still
    // have no mail and Finished must never have been called.
    QCoreApplication::processEvents();
    EXPECT_FALSE(server.HasMail(1));
    EXPECT_FALSE(outcome.has_value());
}

TEST_F(TriggerMailTest, ARefusingServerGivesItsReasonAndTheRecordStays)
{
    runTrigger();
    const QByteArray recordBytes = record();
    // The server started with true refuses the message. Its reply text must reach the box and the
    // log, while the body must not appear in the log.
    SmtpServerProcess server(true);
    usePort(server.Port());
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test"), recordPath()));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_FALSE(*outcome);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text,
              QStringLiteral("Error2211: Failed to send the SMTP message: 554 5.7.1 Message refused by policy"));
    EXPECT_TRUE(log.contains("554 5.7.1 Message refused by policy"));
    EXPECT_FALSE(log.contains("Body 4711"));
    EXPECT_EQ(record(), recordBytes);
    EXPECT_EQ(file(QStringLiteral("tn/trip.unl")), QByteArray("unit memory"));
    EXPECT_FALSE(mail.IsSending());
    EXPECT_FALSE(server.HasMail(1));
}

TEST_F(TriggerMailTest, ASilentOrAbsentServerGivesTheReasonAndTheRecordStays)
{
    runTrigger();
    const QByteArray recordBytes = record();

    // Takes the connection and never answers.
    QTcpServer silent;
    // Listens on any free local port, accepts the connection and never sends a greeting.
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    usePort(silent.serverPort());
    // Shortened so the missing reply is noticed quickly; it is reported as a connection failure
    // naming the server at the end.
    mail.SetReplyTimeout(std::chrono::milliseconds(50));
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test"), recordPath()));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_FALSE(*outcome);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Error2210: Failed to connect to SMTP server: ")));
    EXPECT_TRUE(boxes.boxes[0].text.endsWith(QStringLiteral("Server:127.0.0.1"))) << boxes.boxes[0].text.toStdString();
    EXPECT_TRUE(log.contains("Error2210"));

    // Nothing listens on the port any more.
    const quint16 port = silent.serverPort();
    silent.close();
    usePort(port);
    // Both are reset so that only the second attempt's outcome and box are checked.
    outcome.reset();
    boxes.boxes.clear();
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test"), recordPath()));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_FALSE(*outcome);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Error2210"))) << boxes.boxes[0].text.toStdString();

    // Neither failure may remove or change the record or the unload file.
    EXPECT_EQ(record(), recordBytes);
    EXPECT_EQ(file(QStringLiteral("tn/trip.unl")), QByteArray("unit memory"));
}

TEST_F(TriggerMailTest, ASecondMailWaitsUntilTheFirstHasEnded)
{
    SmtpServerProcess server;
    usePort(server.Port());
    ASSERT_TRUE(mail.Send(QStringLiteral("service@plant.test"), recordPath()));
    // A Send while the first is still in flight is refused with a message, and only the first
    // recipient's mail arrives.
    EXPECT_FALSE(mail.Send(QStringLiteral("chef@plant.test"), recordPath()));
    EXPECT_TRUE(shown(QStringLiteral("Can not execute this command.")));
    ASSERT_TRUE(awaitOutcome());
    EXPECT_TRUE(*outcome);
    EXPECT_EQ(server.Arrived(1)[QStringLiteral("rcpt_tos")].toVariant().toStringList(),
              QStringList{QStringLiteral("service@plant.test")});
}
