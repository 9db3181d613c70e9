/*
 * Drives an SMTP dialogue as a state machine over a socket's signals. Each public call checks that
 * it may start, sends its first command and sets m_step. OnReadyRead collects each complete server
 * reply, and OnReply matches it against that step to send the next command or end the operation. A
 * single-shot timer, restarted on every command, byte written or byte received, turns silence into
 * OnTimeout. Every started operation ends in Finish, which posts the result, while Refuse answers
 * through the return value alone. A failure while opening first sends QUIT and keeps its reason
 * until the QUIT is over.
 */
#include "mail/smtp_connection.h"

#include "foundation/ansi_text.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "mail/smtp_message.h"
#include "platform/message_window.h"

#include <QDateTime>
#include <QHostInfo>
#include <QTcpSocket>

namespace {

// "Error2230: A mail address, name or subject holds a line break!"
constexpr unsigned kLineBreakRefused = 65321;
// "Error2231: The mail has no recipient!"
constexpr unsigned kNoRecipient = 65322;
// HELO names this host by at most this many bytes of its name.
constexpr qsizetype kMaxHostName = 100;

// Writes nothing when there is no application log; every entry names this class and the method
// given.
void Log(int level, const char *method, int line, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QStringLiteral("CSMTPConnection::") + QLatin1String(method), line, text);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Takes a complete reply from the front of what was received: its lines up to the first one
// that does not continue the reply ("250-" continues, "250 " ends it). False while the reply
// is incomplete; what follows it stays for the next reply.
bool TakeReply(QByteArray &received, int &code, QString &text)
{
    // Example: "250-a\r\n250 b\r\n3" skips the continued first line and ends at the second. It
    // leaves "3" in received and yields code 250 with the text "250-a\r\n250 b".
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = received.indexOf('\n', start);
        if (end < 0)
            return false;
        QByteArray line = received.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        start = end + 1;
        // A line with at least four characters and a dash as the fourth continues the reply; a
        // shorter line or any other fourth character ends it.
        if (line.size() >= 4 && line[3] == '-')
            continue;
        QByteArray reply = received.left(start);
        received.remove(0, start);
        reply.chop(reply.endsWith("\r\n") ? 2 : 1);
        // The code comes from the last line. It is 0 when that line does not start with three
        // digits, which no step takes as success.
        code = line.size() >= 3 && IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2])
                   ? line.left(3).toInt()
                   : 0;
        text = ConvertToWide(reply);
        return true;
    }
}

QByteArray HeloCommand()
{
    QByteArray host = WideToAnsi(QHostInfo::localHostName()).left(kMaxHostName);
    // An empty host name becomes "localhost", so HELO always carries a name.
    if (host.isEmpty())
        host = "localhost";
    return "HELO " + host + "\r\n";
}

} // namespace

CSMTPConnection::CSMTPConnection(QObject *parent)
    : QObject(parent)
{
    // Single-shot: each wait is armed again by whatever shows progress.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &CSMTPConnection::OnTimeout);
}

CSMTPConnection::~CSMTPConnection()
{
    if (!m_pSocket)
        return;
    // Signals are cut first so that nothing from the closing socket reaches this object while it
    // is destroyed; QUIT is flushed but its reply is not awaited.
    m_pSocket->disconnect(this);
    if (m_bConnected) {
        m_pSocket->write("QUIT\r\n");
        m_pSocket->flush();
    }
    m_pSocket->abort();
}

bool CSMTPConnection::Refuse(Error error, const QString &response)
{
    // A refused call posts no message; only the return value and these fields tell. m_step is left
    // alone, so an operation already running continues.
    m_lastError = error;
    m_sLastResponse = response;
    m_nLastCode = 0;
    Log(1, "Refuse", __LINE__, QStringLiteral("Refused (%1) %2").arg(static_cast<int>(error)).arg(response));
    return false;
}

void CSMTPConnection::Start(Operation operation, platform::WindowHandle window, platform::MessageId messageId)
{
    // Clears the previous result so that this operation's GetLastError starts at None; the window
    // and message id are kept until Finish posts to them.
    m_operation = operation;
    m_window = window;
    m_messageId = messageId;
    m_lastError = Error::None;
    m_sLastResponse.clear();
    m_nLastCode = 0;
}

bool CSMTPConnection::OpenSession(const QString &host, int port, platform::WindowHandle window,
                                  platform::MessageId messageId)
{
    // A leftover socket, even without a connected session, also blocks a new opening; CloseSession
    // discards it.
    if (IsBusy() || m_pSocket)
        return Refuse(Error::Busy);
    // The range check keeps the cast to quint16 below from wrapping; 65536, for example, would
    // become 0.
    if (port < 1 || port > 65535)
        return Refuse(Error::ConnectFailed, QStringLiteral("Port %1").arg(port));
    Start(OpenOperation, window, messageId);
    // Bytes left from an earlier session must not be read as this server's greeting.
    m_received.clear();
    m_pSocket = std::make_unique<QTcpSocket>();
    connect(m_pSocket.get(), &QTcpSocket::connected, this, &CSMTPConnection::OnConnected);
    connect(m_pSocket.get(), &QTcpSocket::readyRead, this, &CSMTPConnection::OnReadyRead);
    connect(m_pSocket.get(), &QTcpSocket::errorOccurred, this, &CSMTPConnection::OnSocketError);
    // A long mail is still being written: the time-out counts from its last progress.
    connect(m_pSocket.get(), &QTcpSocket::bytesWritten, this, [this] {
        if (m_timer.isActive())
            m_timer.start(m_replyTimeout);
    });
    m_step = Step::Connecting;
    // The connect wait has its own, longer time-out; OnConnected switches to the reply time-out.
    m_timer.start(m_connectTimeout);
    Log(3, "OpenSession", __LINE__, QStringLiteral("Connecting to %1:%2").arg(host).arg(port));
    m_pSocket->connectToHost(host, static_cast<quint16>(port));
    return true;
}

bool CSMTPConnection::Transmit(const CSMTPMessage &message, platform::WindowHandle window,
                               platform::MessageId messageId)
{
    if (IsBusy())
        return Refuse(Error::Busy);
    if (!m_bConnected)
        return Refuse(Error::NotConnected);
    // Checked before Start, so a refused mail changes no state and nothing reaches the server.
    if (message.HasLineBreak())
        return Refuse(Error::InvalidMessage, TranslateText(kLineBreakRefused));
    std::vector<QByteArray> recipients;
    // BCC addresses go only into RCPT TO commands; the header that the message builds names TO and
    // CC alone.
    for (int kind : {CSMTPMessage::TO, CSMTPMessage::CC, CSMTPMessage::BCC}) {
        for (int i = 0; i < message.GetNumberOfRecipients(kind); ++i) {
            const CSMTPAddress address = message.GetRecipient(i, kind);
            if (!address.IsEmpty())
                recipients.push_back(WideToAnsi(address.m_sEmailAddress));
        }
    }
    if (recipients.empty())
        return Refuse(Error::NoRecipient, TranslateText(kNoRecipient));

    Start(TransmitOperation, window, messageId);
    m_recipients = std::move(recipients);
    m_nRecipient = 0;
    // The whole mail is built and dated now, and it ends with the line holding the single dot that
    // closes DATA. Later changes to the message do not reach this transmission.
    m_data = message.BuildData(QDateTime::currentDateTime()) + "\r\n.\r\n";
    Send(Step::MailFrom, "MAIL FROM:<" + WideToAnsi(message.m_From.m_sEmailAddress) + ">\r\n");
    return true;
}

bool CSMTPConnection::CloseSession(platform::WindowHandle window, platform::MessageId messageId)
{
    if (IsBusy())
        return Refuse(Error::Busy);
    // Without a session, any leftover socket is dropped so that a later OpenSession is not
    // refused.
    if (!m_bConnected) {
        DropSocket();
        return Refuse(Error::NotConnected);
    }
    Start(CloseOperation, window, messageId);
    Send(Step::Quit, "QUIT\r\n");
    return true;
}

void CSMTPConnection::Send(Step step, const QByteArray &command)
{
    // The step is set before writing so that the reply is matched against this command.
    m_step = step;
    m_pSocket->write(command);
    m_timer.start(m_replyTimeout);
}

void CSMTPConnection::OnConnected()
{
    // The greeting must still arrive within the reply time-out.
    m_bConnected = true;
    m_step = Step::Greeting;
    m_timer.start(m_replyTimeout);
}

void CSMTPConnection::OnReadyRead()
{
    m_received += m_pSocket->readAll();
    // Only a running wait is extended; data that arrives while idle starts none.
    if (m_timer.isActive())
        m_timer.start(m_replyTimeout);
    int code = 0;
    QString text;
    // A reply can end the session, because the QUIT step drops the socket; the remaining bytes are
    // then not processed.
    while (m_pSocket && TakeReply(m_received, code, text))
        OnReply(code, text);
}

void CSMTPConnection::OnReply(int code, const QString &text)
{
    Log(3, "ReadReply", __LINE__, text);
    // Each step accepts one code. A break falls to the failure below the switch, while the opening
    // steps quit first through QuitAfterFailure.
    switch (m_step) {
    case Step::Greeting:
        if (code == 220)
            Send(Step::Helo, HeloCommand());
        else
            QuitAfterFailure(Error::UnexpectedReply, text, code);
        return;
    case Step::Helo:
        if (code == 250)
            Succeed();
        else
            QuitAfterFailure(Error::UnexpectedReply, text, code);
        return;
    case Step::MailFrom:
    case Step::Recipient:
        if (code != 250)
            break;
        // Example with two recipients: the 250 to MAIL FROM sends RCPT for index 0, its 250 sends
        // index 1, and the next 250 sends DATA.
        if (m_nRecipient < m_recipients.size())
            Send(Step::Recipient, "RCPT TO:<" + m_recipients[m_nRecipient++] + ">\r\n");
        else
            Send(Step::Data, "DATA\r\n");
        return;
    case Step::Data:
        if (code != 354)
            break;
        // 354 invites the content, which already ends with the dot line, so the 250 that follows
        // completes the transmission.
        Send(Step::Content, m_data);
        return;
    case Step::Content:
        if (code != 250)
            break;
        Succeed();
        return;
    case Step::Quit:
        // Any reply to QUIT ends the connection. A pending failure from opening is reported
        // instead of the QUIT result.
        DropSocket();
        if (m_bFailedOpening)
            Fail(m_pendingError, m_sPendingResponse, m_nPendingCode);
        else if (code == 221)
            Succeed();
        else
            Fail(Error::UnexpectedReply, text, code);
        return;
    case Step::Idle:
    case Step::Connecting:
        // Nothing was asked: the reply is only logged.
        return;
    }
    Fail(Error::UnexpectedReply, text, code);
}

void CSMTPConnection::OnSocketError()
{
    const QAbstractSocket::SocketError error = m_pSocket->error();
    // Text the server sent before the break becomes the reason when there is any; otherwise the
    // socket's error text is used.
    const QString reason = m_received.isEmpty() ? m_pSocket->errorString() : ConvertToWide(m_received);
    Log(1, "OnSocketError", __LINE__, m_pSocket->errorString());
    // The step is read before DropSocket so that the report matches what was being waited for.
    const Step step = m_step;
    DropSocket();
    // An error while idle only drops the socket and reports nothing, since no operation waits for
    // a result.
    if (step == Step::Idle)
        return;
    if (step == Step::Connecting)
        Fail(error == QAbstractSocket::HostNotFoundError ? Error::HostNotFound : Error::ConnectFailed, reason, 0);
    else if (m_bFailedOpening)
        Fail(m_pendingError, m_sPendingResponse, m_nPendingCode);
    else
        Fail(Error::ConnectionLost, reason, 0);
}

void CSMTPConnection::OnTimeout()
{
    // What came of a reply that did not end in time is given up with it.
    const QString received = ConvertToWide(m_received);
    m_received.clear();
    switch (m_step) {
    case Step::Connecting:
        DropSocket();
        Fail(Error::TimedOut, received, 0);
        return;
    case Step::Greeting:
    // The connection exists, so the opening ends with QUIT and the time-out becomes the pending
    // failure.
    case Step::Helo:
        QuitAfterFailure(Error::TimedOut, received, 0);
        return;
    case Step::Quit:
        DropSocket();
        if (m_bFailedOpening)
            Fail(m_pendingError, m_sPendingResponse, m_nPendingCode);
        else
            Fail(Error::TimedOut, received, 0);
        return;
    case Step::Idle:
        return;
    // MailFrom, Recipient, Data and Content: the transmission fails without a QUIT.
    default:
        Fail(Error::TimedOut, received, 0);
        return;
    }
}

void CSMTPConnection::QuitAfterFailure(Error error, const QString &response, int code)
{
    // The Quit step checks this flag so that the QUIT's own reply, error or time-out does not
    // replace the reason kept here.
    m_bFailedOpening = true;
    m_pendingError = error;
    m_sPendingResponse = response;
    m_nPendingCode = code;
    Send(Step::Quit, "QUIT\r\n");
}

void CSMTPConnection::DropSocket()
{
    m_bConnected = false;
    m_received.clear();
    if (!m_pSocket)
        return;
    // Deleted later: this may run inside one of the socket's own signals.
    QTcpSocket *socket = m_pSocket.release();
    // Disconnected before abort so that signals raised by abort do not re-enter this object.
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void CSMTPConnection::Succeed()
{
    Finish(true);
}

void CSMTPConnection::Fail(Error error, const QString &response, int code)
{
    m_lastError = error;
    m_sLastResponse = response;
    m_nLastCode = code;
    Log(1, "Fail", __LINE__, QStringLiteral("Failed (%1) Code:%2 %3").arg(static_cast<int>(error)).arg(code).arg(response));
    Finish(false);
}

void CSMTPConnection::Finish(bool ok)
{
    m_timer.stop();
    // Resetting the step makes IsBusy false, and clearing the flag lets the next operation start
    // without a pending failure.
    m_step = Step::Idle;
    m_bFailedOpening = false;
    m_data.clear();
    m_recipients.clear();
    // wParam is 1 or 0 for success and lParam is the operation, so the receiver can tell which of
    // the three operations ended.
    platform::postMessage(m_window, m_messageId, ok ? 1 : 0, m_operation);
}
