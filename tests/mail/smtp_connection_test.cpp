// The mail client against a scripted server in the test: failure replies, replies in pieces
// and silence.
#include "mail/smtp_connection.h"
#include "mail/smtp_message.h"

#include "foundation/log.h"
#include "mail/smtp_attachment.h"
#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/mail/answer_receiver.h"

#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Error = CSMTPConnection::Error;

// The connection posts its answers with the receiver's own message id, so AnswerReceiver's window
// procedure records them and Await can find them.
constexpr platform::MessageId kDone = testing_support::AnswerReceiver::kDone;

// A mail server that answers from its script: the greeting, and for each command word (and
// "." for the end of the data) the reply in pieces, a piece every few milliseconds. No
// pieces: silence; the piece "close": the server hangs up.
class ScriptedServer : public QObject {
public:
    // Listening on port 0 lets the system pick a free local port, which Port reports; the greeting
    // goes out only once a client connects.
    ScriptedServer()
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] { OnConnection(); });
    }

    int Port() const { return m_server.serverPort(); }

    // Each entry is one piece, written on its own timer, so splitting a reply over entries makes
    // the client receive it in parts.
    std::vector<QByteArray> greeting = {"220 fake.test ready\r\n"};
    // Looked up by the first word of each command line, so "MAIL FROM:<x>" uses the "MAIL" entry;
    // a word with no entry reads as an empty list through operator[], which means silence.
    std::map<QByteArray, std::vector<QByteArray>> replies = {
        {"HELO", {"250 fake.test\r\n"}}, {"MAIL", {"250 sender ok\r\n"}}, {"RCPT", {"250 recipient ok\r\n"}},
        {"DATA", {"354 end with a dot\r\n"}}, {".", {"250 queued\r\n"}}, {"QUIT", {"221 bye\r\n"}},
    };
    std::vector<QByteArray> commands; // each command line; "<data>" for the data
    // The message data as received, including its closing "\r\n.\r\n".
    QByteArray data;

    bool Saw(const QByteArray &word) const
    {
        for (const QByteArray &command : commands) {
            if (command.startsWith(word))
                return true;
        }
        return false;
    }

private:
    // Each new client replaces m_socket, so the script serves one connection at a time.
    void OnConnection()
    {
        m_socket = m_server.nextPendingConnection();
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, [this] { OnRead(); });
        Answer(greeting);
    }

    // Bytes are buffered because a command or the data may come split over several reads; the loop
    // consumes every complete unit already buffered and returns when only part of one is left.
    void OnRead()
    {
        m_buffer += m_socket->readAll();
        for (;;) {
            if (m_inData) {
                // In data mode nothing counts until the end marker; the 5 covers "\r\n.\r\n", so
                // data keeps the marker and the buffer keeps only what follows it.
                const qsizetype end = m_buffer.indexOf("\r\n.\r\n");
                if (end < 0)
                    return;
                data = m_buffer.left(end + 5);
                m_buffer.remove(0, end + 5);
                m_inData = false;
                commands.push_back("<data>");
                Answer(replies["."]);
                continue;
            }
            const qsizetype end = m_buffer.indexOf("\r\n");
            if (end < 0)
                return;
            const QByteArray line = m_buffer.left(end);
            m_buffer.remove(0, end + 2);
            commands.push_back(line);
            const QByteArray word = line.split(' ').front().split(':').front();
            const std::vector<QByteArray> &reply = replies[word];
            // Data mode starts only when DATA is answered with 354, so a refused DATA such as "451
            // try later" leaves the server reading command lines.
            m_inData = word == "DATA" && !reply.empty() && reply.front().startsWith("354");
            Answer(reply);
        }
    }

    // Piece i is written 20*i ms after the call, e.g. three pieces at 0, 20 and 40 ms, so the
    // client sees them arrive apart.
    void Answer(const std::vector<QByteArray> &pieces)
    {
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            QTimer::singleShot(std::chrono::milliseconds(20 * i), this,
                               [socket = QPointer<QTcpSocket>(m_socket), piece = pieces[i]] {
                                   if (!socket)
                                       return;
                                   if (piece == "close")
                                       socket->close();
                                   else
                                       socket->write(piece);
                               });
        }
    }

    QTcpServer m_server;
    QTcpSocket *m_socket = nullptr;
    // Received bytes not yet consumed as a command line or as the data.
    QByteArray m_buffer;
    // True from an accepted DATA until the end marker arrives.
    bool m_inData = false;
};

class SmtpConnectionTest : public ::testing::Test {
protected:
    // The log's clock is fixed so entries do not depend on when the test runs; m_dir is declared
    // before m_log, so the log's directory outlives the log.
    SmtpConnectionTest()
        : m_log([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); })
    {
        EXPECT_EQ(m_log.Init(m_dir.path() + QStringLiteral("/Log.txt"), 4, 0), 0);
        SetAppLog(&m_log);
        Renew();
    }
    // The connection goes first so anything it logs while being destroyed still reaches the app
    // log, which is detached only afterwards.
    ~SmtpConnectionTest() override
    {
        connection.reset();
        SetAppLog(nullptr);
    }

    // The old connection is destroyed while its server still exists; then a fresh server and
    // connection replace them, so each case of a table test starts a new dialogue.
    void Renew()
    {
        connection.reset();
        server = std::make_unique<ScriptedServer>();
        connection = std::make_unique<CSMTPConnection>();
    }

    // Await gives nullopt when the call did not start, otherwise true or false from the posted
    // answer.
    std::optional<bool> Open()
    {
        return receiver.Await(connection->OpenSession(QStringLiteral("127.0.0.1"), server->Port(), receiver.handle(), kDone),
                     CSMTPConnection::OpenOperation);
    }
    std::optional<bool> Transmit(const CSMTPMessage &message)
    {
        return receiver.Await(connection->Transmit(message, receiver.handle(), kDone), CSMTPConnection::TransmitOperation);
    }
    std::optional<bool> Close()
    {
        return receiver.Await(connection->CloseSession(receiver.handle(), kDone), CSMTPConnection::CloseOperation);
    }

    // Opens, sends and closes until the operation given; what that one answered.
    std::optional<bool> RunUpTo(int operation)
    {
        // Each later step runs only when the one before answered true, so a failure ends the chain
        // at its own step.
        std::optional<bool> result = Open();
        if (operation != CSMTPConnection::OpenOperation && result == true) {
            result = Transmit(Mail());
            if (operation != CSMTPConnection::TransmitOperation && result == true)
                result = Close();
        }
        // The last answer must belong to the requested step: RunUpTo(TransmitOperation) with MAIL
        // refused gives Open true, Transmit false, and a last answer from the transmit step; with
        // no answers at all the check compares -1.
        EXPECT_EQ(receiver.answers.empty() ? -1 : receiver.answers.back().operation, operation);
        return result;
    }

    // Two real recipients and one empty one, so a dialogue can show that only two RCPT commands go
    // out; subject and body carry the word the log check looks for.
    static CSMTPMessage Mail()
    {
        CSMTPMessage mail;
        mail.m_From = CSMTPAddress(QStringLiteral("s@x.test"), QStringLiteral("s@x.test"));
        mail.m_sSubject = QStringLiteral("secret subject");
        mail.SetBodyText(QStringLiteral("secret body text"));
        mail.AddAddress(CSMTPAddress(QStringLiteral("a@x.test")));
        mail.AddAddress(CSMTPAddress(QStringLiteral("b@x.test")));
        mail.AddAddress(CSMTPAddress(QString())); // what a trailing ";" leaves
        return mail;
    }

    // Reads the whole log file, or gives an empty array when it cannot be opened.
    QByteArray Logged() const
    {
        QFile file(m_log.GetFilePath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
    CLog m_log;
    testing_support::AnswerReceiver receiver;
    std::unique_ptr<ScriptedServer> server;
    std::unique_ptr<CSMTPConnection> connection;
};

} // namespace

TEST_F(SmtpConnectionTest, AWholeDialogueReadsMultiLineRepliesThatComeInPieces)
{
    // The greeting is cut in the middle of a line, after "220-", so the client must join pieces
    // before it has a line; only the last line, with a space after the code, ends the reply.
    server->greeting = {"220-fake.test ESMTP\r\n220-", "more words\r\n", "220 ready\r\n"};
    server->replies["HELO"] = {"250-fake.test\r\n250-SIZE 1000\r\n", "250 HELP\r\n"};

    EXPECT_EQ(Open(), true);
    EXPECT_TRUE(connection->IsConnected());
    ASSERT_EQ(server->commands.size(), 1u);
    EXPECT_TRUE(server->commands[0].startsWith("HELO ")) << server->commands[0].toStdString();

    EXPECT_EQ(Transmit(Mail()), true);
    // The HELO line carries a host name, so the expected list takes it from what the server saw.
    const std::vector<QByteArray> dialogue = {server->commands[0], "MAIL FROM:<s@x.test>", "RCPT TO:<a@x.test>",
                                              "RCPT TO:<b@x.test>", "DATA", "<data>"};
    EXPECT_EQ(server->commands, dialogue);
    // The header lists both real recipients joined by a comma with no space, and leaves out the
    // empty one.
    EXPECT_TRUE(server->data.contains("\r\nTo: a@x.test,b@x.test\r\nSubject: "));
    EXPECT_TRUE(server->data.endsWith("\r\n--BOUNDARY--\r\n.\r\n"));

    EXPECT_EQ(Close(), true);
    EXPECT_EQ(server->commands.back(), "QUIT");
    EXPECT_FALSE(connection->IsConnected());

    // The server's words are in the log; what the mail says is not.
    const QByteArray log = Logged();
    // Each is the final line of its reply, including the multi-line greeting and HELO answers.
    for (const char *reply : {"220 ready", "250 HELP", "250 queued", "221 bye"})
        EXPECT_TRUE(log.contains(reply)) << reply;
    EXPECT_FALSE(log.contains("secret"));
    // The body must not show up even in its base64 form.
    EXPECT_FALSE(log.contains(Utf8Base64(QStringLiteral("secret body text"))));
}

TEST_F(SmtpConnectionTest, ARefusingReplyFailsItsStepWithTheServersText)
{
    // word names the step whose reply is replaced; unsent is a command that must never reach the
    // server after that refusal.
    const struct {
        const char *word;
        QByteArray reply;
        int failing; // the operation that fails
        const char *unsent;
    } cases[] = {
        {"greeting", "554 no service here\r\n", CSMTPConnection::OpenOperation, "HELO"},
        {"HELO", "501 who are you\r\n", CSMTPConnection::OpenOperation, "MAIL"},
        {"MAIL", "550 sender refused\r\n", CSMTPConnection::TransmitOperation, "RCPT"},
        {"RCPT", "550 no such user\r\n", CSMTPConnection::TransmitOperation, "DATA"},
        {"DATA", "451 try later\r\n", CSMTPConnection::TransmitOperation, "<data>"},
        {".", "552 too big\r\n", CSMTPConnection::TransmitOperation, "QUIT"},
        {"QUIT", "500 what\r\n", CSMTPConnection::CloseOperation, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        Renew();
        if (QByteArray(c.word) == "greeting")
            server->greeting = {c.reply};
        else
            server->replies[c.word] = {c.reply};

        EXPECT_EQ(RunUpTo(c.failing), false);
        EXPECT_EQ(connection->GetLastError(), Error::UnexpectedReply);
        // The code is the reply's first three digits, e.g. 554 from "554 no service here\r\n", and
        // the response is the line without its CRLF.
        EXPECT_EQ(connection->GetLastReplyCode(), c.reply.left(3).toInt());
        EXPECT_EQ(connection->GetLastCommandResponse(), QString::fromLatin1(c.reply.chopped(2)));
        if (*c.unsent) {
            EXPECT_FALSE(server->Saw(c.unsent));
        }
        // A session that failed to open is ended with QUIT; the failure it reports stays
        // the server's refusal, not the goodbye that followed it.
        if (c.failing == CSMTPConnection::OpenOperation) {
            EXPECT_EQ(server->commands.back(), "QUIT");
        }
        // Only a refused transmit step leaves the session connected; a failed open or close ends
        // it.
        EXPECT_EQ(connection->IsConnected(), c.failing == CSMTPConnection::TransmitOperation);
    }
}

TEST_F(SmtpConnectionTest, AServerSilentForTheTimeOutFailsTheStepWithWhatCameSoFar)
{
    const struct {
        const char *word;
        std::vector<QByteArray> reply;
        int failing;
        QString received;
    } cases[] = {
        {"greeting", {}, CSMTPConnection::OpenOperation, QString()},
        {"RCPT", {"250-still thinking\r\n"}, CSMTPConnection::TransmitOperation, QStringLiteral("250-still thinking\r\n")},
        {"QUIT", {}, CSMTPConnection::CloseOperation, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.word);
        Renew();
        // Each case gives up after 150 ms of silence.
        connection->SetTimeout(150ms);
        if (QByteArray(c.word) == "greeting")
            server->greeting = c.reply;
        else
            server->replies[c.word] = c.reply;

        EXPECT_EQ(RunUpTo(c.failing), false);
        EXPECT_EQ(connection->GetLastError(), Error::TimedOut);
        // A timeout carries no reply code; in the RCPT case the unfinished "250-" continuation
        // line is kept as the received text.
        EXPECT_EQ(connection->GetLastReplyCode(), 0);
        EXPECT_EQ(connection->GetLastCommandResponse(), c.received);
        EXPECT_EQ(connection->IsConnected(), c.failing == CSMTPConnection::TransmitOperation);
        // A silent greeting still gets its QUIT before the session is given up.
        if (c.failing == CSMTPConnection::OpenOperation) {
            // A silent greeting leads to no HELO, only to the QUIT.
            EXPECT_EQ(server->commands, std::vector<QByteArray>{"QUIT"});
        }
    }
}

TEST_F(SmtpConnectionTest, AMailThatCouldInjectHeaderLinesOrHasNoRecipientIsRefusedBeforeAnythingIsSent)
{
    // With no session the call does not start at all.
    EXPECT_FALSE(connection->Transmit(Mail(), receiver.handle(), kDone));
    EXPECT_EQ(connection->GetLastError(), Error::NotConnected);

    ASSERT_EQ(Open(), true);
    CSMTPMessage injecting = Mail();
    // The CRLF in the subject would begin a new header line in the data.
    injecting.m_sSubject = QStringLiteral("Trigger\r\nBcc: everyone@x.test");
    EXPECT_FALSE(connection->Transmit(injecting, receiver.handle(), kDone));
    EXPECT_EQ(connection->GetLastError(), Error::InvalidMessage);
    EXPECT_TRUE(connection->GetLastCommandResponse().startsWith(QStringLiteral("Error2230: ")));

    CSMTPMessage nobody;
    nobody.m_From = CSMTPAddress(QStringLiteral("s@x.test"));
    // Only an empty and a blank address are given, so no recipient remains.
    nobody.AddAddress(CSMTPAddress(QString()));
    nobody.AddAddress(CSMTPAddress(QStringLiteral("  ")), CSMTPMessage::CC);
    EXPECT_FALSE(connection->Transmit(nobody, receiver.handle(), kDone));
    EXPECT_EQ(connection->GetLastError(), Error::NoRecipient);
    EXPECT_TRUE(connection->GetLastCommandResponse().startsWith(QStringLiteral("Error2231: ")));

    // None of the refusals reached the server, and the session outlives them.
    EXPECT_FALSE(server->Saw("MAIL"));
    EXPECT_TRUE(connection->IsConnected());
    // A second open on a live session is refused as Busy.
    EXPECT_FALSE(connection->OpenSession(QStringLiteral("127.0.0.1"), server->Port(), receiver.handle(), kDone));
    EXPECT_EQ(connection->GetLastError(), Error::Busy);
    // A valid mail still goes through on the same session afterwards.
    EXPECT_EQ(Transmit(Mail()), true);
}

TEST_F(SmtpConnectionTest, ALostOrUnreachableServerFailsWithTheReason)
{
    // Hung up after the sender.
    server->replies["MAIL"] = {"close"};
    // The "close" piece makes the server hang up instead of answering MAIL.
    ASSERT_EQ(Open(), true);
    EXPECT_EQ(Transmit(Mail()), false);
    EXPECT_EQ(connection->GetLastError(), Error::ConnectionLost);
    EXPECT_FALSE(connection->IsConnected());
    EXPECT_FALSE(connection->CloseSession(receiver.handle(), kDone));
    EXPECT_EQ(connection->GetLastError(), Error::NotConnected);

    // Nobody listens on the port.
    int port = 0;
    {
        // A server that listens on a free port and then closes leaves a port number with nothing
        // behind it.
        QTcpServer gone;
        ASSERT_TRUE(gone.listen(QHostAddress::LocalHost, 0));
        port = gone.serverPort();
    }
    Renew();
    // Await is called directly because Open would use the scripted server's port.
    EXPECT_EQ(receiver.Await(connection->OpenSession(QStringLiteral("127.0.0.1"), port, receiver.handle(), kDone),
                    CSMTPConnection::OpenOperation),
              false);
    EXPECT_EQ(connection->GetLastError(), Error::ConnectFailed);
    // The connect failure comes with some text.
    EXPECT_FALSE(connection->GetLastCommandResponse().isEmpty());
}

TEST_F(SmtpConnectionTest, AnOpenSessionEndsWithQuitWhenTheConnectionGoes)
{
    ASSERT_EQ(Open(), true);
    // Destroying a connection with an open session must still send QUIT; the server reads it
    // asynchronously, so events are pumped until it shows up.
    connection.reset();
    EXPECT_TRUE(testing_support::processEventsUntil([&] { return server->Saw("QUIT"); }));
}
