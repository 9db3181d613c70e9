// The mail client against a real SMTP server (aiosmtpd), which tells what arrived.
#include "mail/smtp_attachment.h"
#include "mail/smtp_connection.h"
#include "mail/smtp_message.h"

#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/mail/answer_receiver.h"
#include "tests/mail/smtp_server_process.h"

#include <QDateTime>
#include <QFile>
#include <QHostInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The connection posts its answers with the receiver's message id, so the receiver records them.
constexpr platform::MessageId kDone = testing_support::AnswerReceiver::kDone;

// m_server is declared first, so the server is running before each test body starts and stops only
// after the other members are gone.
class SmtpServerTest : public ::testing::Test {
protected:
    // Opens a session, sends the mail and closes the session; true when every step succeeded.
    bool Send(const CSMTPMessage &mail)
    {
        // Each Send uses a fresh connection and so its own session; && skips the later steps once
        // one does not answer true.
        CSMTPConnection connection;
        return receiver.Await(connection.OpenSession(QStringLiteral("127.0.0.1"), m_server.Port(), receiver.handle(), kDone),
                              CSMTPConnection::OpenOperation) == true &&
               receiver.Await(connection.Transmit(mail, receiver.handle(), kDone),
                              CSMTPConnection::TransmitOperation) == true &&
               receiver.Await(connection.CloseSession(receiver.handle(), kDone), CSMTPConnection::CloseOperation) ==
                   true;
    }

    QJsonObject Arrived(int n) const { return m_server.Arrived(n); }
    static QStringList Header(const QJsonObject &mail, const QString &name)
    {
        return testing_support::SmtpServerProcess::Header(mail, name);
    }
    static QByteArray PartBytes(const QJsonValue &part) { return testing_support::SmtpServerProcess::PartBytes(part); }

    // Gives the path in the fixture's temporary directory, ready for LoadFile.
    QString WriteFile(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_files.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    testing_support::SmtpServerProcess m_server;
    QTemporaryDir m_files;
    testing_support::AnswerReceiver receiver;
};

} // namespace

TEST_F(SmtpServerTest, AMailArrivesWithItsHeaderTextAndAttachmentsIntact)
{
    QByteArray record;
    // The value i%256 covers every byte value, zero and the line-end bytes included.
    for (int i = 0; i < 1000; ++i)
        record.append(static_cast<char>(i % 256));
    // 57 bytes fill exactly one base64 line.
    const QByteArray unload(57, '\x7f');
    CSMTPAttachment recordFile;
    CSMTPAttachment unloadFile;
    ASSERT_TRUE(recordFile.LoadFile(WriteFile(QStringLiteral("20240305Trigger.dtg"), record)));
    ASSERT_TRUE(unloadFile.LoadFile(WriteFile(QStringLiteral("20240305Trigger.unl"), unload)));

    // Non-ASCII characters plus 150 more make a long encoded subject that must come back whole.
    const QString subject = QStringLiteral("Trigger fired: Flame ÄÖÜ ✓ ") + QString(150, QLatin1Char('x'));
    // A line starting with a dot and a lone dot would end or change the data if sent unencoded.
    const QString body = QStringLiteral("Record attached.\r\n.a line with a dot\r\n.\r\nGrüße");
    CSMTPMessage mail;
    mail.m_From = CSMTPAddress(QStringLiteral("torva@plant.test"), QStringLiteral("torva@plant.test"));
    mail.m_sSubject = subject;
    mail.SetBodyText(body);
    mail.AddAddress(CSMTPAddress(QStringLiteral("service@plant.test")));
    mail.AddAddress(CSMTPAddress(QStringLiteral("Chef"), QStringLiteral("chef@plant.test")));
    // The empty recipient is skipped, and the blind copy goes into the envelope but not into the
    // header.
    mail.AddAddress(CSMTPAddress(QString()));
    mail.AddAddress(CSMTPAddress(QStringLiteral("boss@plant.test")), CSMTPMessage::CC);
    mail.AddAddress(CSMTPAddress(QStringLiteral("archive@plant.test")), CSMTPMessage::BCC);
    mail.AddFileAttachment(&recordFile);
    mail.AddFileAttachment(&unloadFile);
    ASSERT_TRUE(Send(mail));

    const QJsonObject arrived = Arrived(1);
    // The client greets with the local host name, cut to 100 characters.
    EXPECT_EQ(arrived[QStringLiteral("helo")].toString(), QHostInfo::localHostName().left(100));
    EXPECT_EQ(arrived[QStringLiteral("mail_from")].toString(), QStringLiteral("torva@plant.test"));
    const QStringList recipients = {QStringLiteral("service@plant.test"), QStringLiteral("chef@plant.test"),
                                    QStringLiteral("boss@plant.test"), QStringLiteral("archive@plant.test")};
    // Envelope recipients in order, To then Cc then Bcc, without the empty one.
    EXPECT_EQ(arrived[QStringLiteral("rcpt_tos")].toVariant().toStringList(), recipients);

    // The sender's name is its address, unquoted, as the mail has always been sent.
    const QByteArray data = QByteArray::fromBase64(arrived[QStringLiteral("data")].toString().toLatin1());
    EXPECT_TRUE(data.startsWith("From: torva@plant.test <torva@plant.test>\r\n")) << data.left(60).toStdString();
    // The To value as the server's parser reports it.
    EXPECT_EQ(Header(arrived, QStringLiteral("To")),
              QStringList{QStringLiteral("service@plant.test, Chef <chef@plant.test>")});
    EXPECT_EQ(Header(arrived, QStringLiteral("Cc")), QStringList{QStringLiteral("boss@plant.test")});
    EXPECT_TRUE(Header(arrived, QStringLiteral("Bcc")).isEmpty());
    EXPECT_EQ(Header(arrived, QStringLiteral("Subject")), QStringList{subject});
    EXPECT_EQ(Header(arrived, QStringLiteral("X-Mailer")), QStringList{QStringLiteral("CSMTPConnection v1.3")});
    const QStringList date = Header(arrived, QStringLiteral("Date"));
    ASSERT_EQ(date.size(), 1);
    const QDateTime sent = QDateTime::fromString(date.front(), Qt::RFC2822Date);
    EXPECT_TRUE(sent.isValid()) << date.front().toStdString();
    // The date comes from the real clock, so it only needs to lie within 600 seconds of now.
    EXPECT_LT(std::abs(sent.secsTo(QDateTime::currentDateTime())), 600);

    const QJsonArray parts = arrived[QStringLiteral("parts")].toArray();
    // One text part plus the two attachments.
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0][QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
    EXPECT_EQ(parts[0][QStringLiteral("charset")].toString(), QStringLiteral("utf-8"));
    // The body arrives with its leading dots intact.
    EXPECT_EQ(PartBytes(parts[0]), body.toUtf8());
    const struct {
        const char *name;
        QByteArray bytes;
    } files[] = {{"20240305Trigger.dtg", record}, {"20240305Trigger.unl", unload}};
    // Attachments keep the order they were added in, each with its own file name and bytes.
    for (int i = 0; i < 2; ++i) {
        const QJsonValue part = parts[i + 1];
        EXPECT_EQ(part[QStringLiteral("type")].toString(), QStringLiteral("application/octet-stream"));
        EXPECT_EQ(part[QStringLiteral("disposition")].toString(), QStringLiteral("attachment"));
        EXPECT_EQ(part[QStringLiteral("filename")].toString(), QString::fromLatin1(files[i].name));
        EXPECT_EQ(PartBytes(part), files[i].bytes) << files[i].name;
    }
}

TEST_F(SmtpServerTest, AMailWithoutTextOrAttachmentsArrivesAsAnEmptyTextPart)
{
    CSMTPMessage mail;
    mail.m_From = CSMTPAddress(QStringLiteral("torva@plant.test"));
    mail.m_sSubject = QStringLiteral("Test");
    mail.AddAddress(CSMTPAddress(QStringLiteral("service@plant.test")));
    ASSERT_TRUE(Send(mail));
    // The second Send opens a new connection, and the server keeps that mail as number 2.
    ASSERT_TRUE(Send(mail)); // and again, on a new session

    for (int n : {1, 2}) {
        const QJsonObject arrived = Arrived(n);
        EXPECT_EQ(Header(arrived, QStringLiteral("Subject")), QStringList{QStringLiteral("Test")});
        const QJsonArray parts = arrived[QStringLiteral("parts")].toArray();
        ASSERT_EQ(parts.size(), 1);
        EXPECT_EQ(parts[0][QStringLiteral("type")].toString(), QStringLiteral("text/plain"));
        // No text and no attachments give one empty text part.
        EXPECT_TRUE(PartBytes(parts[0]).isEmpty());
    }
}
