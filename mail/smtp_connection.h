#pragma once

#include "platform/message.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <memory>
#include <vector>

class CSMTPMessage;
class QTcpSocket;

// The connection to a mail server: an SMTP dialogue over a plain TCP connection, without
// authentication or encryption, that never blocks its thread.
//
// OpenSession, Transmit and CloseSession each start one part of the dialogue and answer at
// once whether it started; what became of it arrives later as the caller's message:
// wParam 1 when it succeeded, 0 when it failed, lParam the operation. A failure leaves its
// reason in GetLastError, the server's text (or what is known of the failure) in
// GetLastCommandResponse and the reply code in GetLastReplyCode.
//
// Each reply of the server must come within the time-out (2 s by default), counted from the
// last byte sent or received. The server's replies are logged; what the mail holds is not.
// UI thread only.
class CSMTPConnection : public QObject {
    Q_OBJECT

public:
    enum Operation { OpenOperation = 0, TransmitOperation = 1, CloseOperation = 2 };
    enum class Error {
        None,
        Busy,            // another operation runs, or a session is open already
        NotConnected,    // no session to send through or to close
        InvalidMessage,  // an address, a name or the subject holds a line break
        NoRecipient,     // no recipient left once empty ones are left out
        HostNotFound,    // the server's name cannot be resolved
        ConnectFailed,   // the server cannot be reached
        ConnectionLost,  // the connection broke off during the dialogue
        TimedOut,        // no reply within the time-out
        UnexpectedReply, // the server answered with another code than the dialogue needs
    };

    explicit CSMTPConnection(QObject *parent = nullptr);
    // A session still open is ended with QUIT (without waiting for the reply).
    ~CSMTPConnection() override;

    // Connects, reads the greeting (220) and introduces this host (HELO, 250). A failure
    // after the connection was made ends the session with QUIT before it is reported.
    bool OpenSession(const QString &host, int port, platform::WindowHandle window, platform::MessageId messageId);
    // Sends the mail: sender, every recipient, the data. The mail is taken whole at the call;
    // one with a line break in an address, a name or the subject, or without any recipient
    // that is not empty, is refused before anything is sent. Empty recipients are left out.
    bool Transmit(const CSMTPMessage &message, platform::WindowHandle window, platform::MessageId messageId);
    // QUIT (221) and the connection closed, whatever the reply.
    bool CloseSession(platform::WindowHandle window, platform::MessageId messageId);

    bool IsConnected() const { return m_bConnected; }
    bool IsBusy() const { return m_step != Step::Idle; }
    Error GetLastError() const { return m_lastError; }
    const QString &GetLastCommandResponse() const { return m_sLastResponse; }
    int GetLastReplyCode() const { return m_nLastCode; }

    void SetTimeout(std::chrono::milliseconds reply) { m_replyTimeout = reply; }
    void SetConnectTimeout(std::chrono::milliseconds connect) { m_connectTimeout = connect; }

private:
    enum class Step { Idle, Connecting, Greeting, Helo, MailFrom, Recipient, Data, Content, Quit };

    bool Refuse(Error error, const QString &response = QString());
    void Start(Operation operation, platform::WindowHandle window, platform::MessageId messageId);
    void Send(Step step, const QByteArray &command);
    void OnConnected();
    void OnReadyRead();
    void OnReply(int code, const QString &text);
    void OnSocketError();
    void OnTimeout();
    // Ends the running operation: success, or failure with the reason given.
    void Succeed();
    void Fail(Error error, const QString &response, int code);
    // A session that failed while opening is ended with QUIT before the failure is reported.
    void QuitAfterFailure(Error error, const QString &response, int code);
    void DropSocket();
    void Finish(bool ok);

    std::unique_ptr<QTcpSocket> m_pSocket;
    QTimer m_timer;
    std::chrono::milliseconds m_replyTimeout{2000};
    std::chrono::milliseconds m_connectTimeout{15000};
    Step m_step = Step::Idle;
    Operation m_operation = OpenOperation;
    platform::WindowHandle m_window = platform::WindowHandle::None;
    platform::MessageId m_messageId = 0;
    bool m_bConnected = false;
    QByteArray m_received;

    // The mail being sent.
    std::vector<QByteArray> m_recipients;
    std::size_t m_nRecipient = 0;
    QByteArray m_data;

    // The failure that a QUIT after a failed opening must not overwrite.
    bool m_bFailedOpening = false;
    Error m_pendingError = Error::None;
    QString m_sPendingResponse;
    int m_nPendingCode = 0;

    Error m_lastError = Error::None;
    QString m_sLastResponse;
    int m_nLastCode = 0;
};
