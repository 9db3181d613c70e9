/*
 * Mails a trigger record as a non-blocking exchange with an SMTP server. Send checks the
 * configuration and recipients, builds the message and its attachments, and asks the connection to
 * open a session. The connection then posts kAnswer messages to this window. OnAnswer moves
 * m_stage from Opening to Transmitting to Closing and ignores answers that belong to other
 * operations. Every path ends in Finish, which returns to Idle, drops the message and attachments,
 * and reports acceptance to the finished callback. The message and attachments are members because
 * the connection still uses them after Send has returned.
 */
#include "pages/monitoring/trigger_mail.h"

#include "foundation/configuration.h"
#include "foundation/log.h"
#include "foundation/translation.h"
#include "mail/smtp_address.h"
#include "mail/smtp_attachment.h"
#include "mail/smtp_connection.h"
#include "mail/smtp_message.h"
#include "ui/frame_objects.h"
#include "ui/prop_page.h"

#include <QFileInfo>

namespace {

// The message id the connection posts its answers under; windowProc acts only on this id.
constexpr platform::MessageId kAnswer = platform::msg::UserBase + 1;
constexpr unsigned kCannotExecute = 396;
constexpr unsigned kLineBreak = 65321;
constexpr unsigned kNoRecipient = 65322;
const char kSource[] = "CTriggeringDlg::SendEmail";

// Logs with the first WriteEntry flag set, so the entry is shown as well as logged; does nothing
// without an application log.
void show(const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(true, 0, 1, QString::fromLatin1(kSource), __LINE__, text);
}

// Logs without showing. Level 1 is used for a file that cannot be attached and 3 for an accepted
// mail.
void logLine(int level, const QString &text)
{
    if (CLog *log = AppLog())
        log->WriteEntry(false, 0, level, QString::fromLatin1(kSource), __LINE__, text);
}

} // namespace

CTriggerMail::CTriggerMail()
    : m_pConnection(std::make_unique<CSMTPConnection>())
{
}

CTriggerMail::~CTriggerMail() = default;

void CTriggerMail::SetReplyTimeout(std::chrono::milliseconds timeout)
{
    m_pConnection->SetTimeout(timeout);
}

bool CTriggerMail::Send(const QString &recipients, const QString &recordPath)
{
    const CConfiguration *configuration = FrameConfiguration();
    // One mail at a time: a Send during a running dialogue is refused, which leaves alone the
    // message the connection is still using.
    if (IsSending() || !configuration) {
        show(TranslateText(kCannotExecute));
        return false;
    }
    if (configuration->GetEMailServer().trimmed().isEmpty()) {
        show(TranslateString(QStringLiteral("Error2207: SMTP-Server not assigned!")));
        return false;
    }
    if (configuration->GetEMailSubject().trimmed().isEmpty()) {
        show(TranslateString(QStringLiteral("Error2208: e-Mail subject not assigned!")));
        return false;
    }
    if (recipients.trimmed().isEmpty()) {
        show(TranslateString(QStringLiteral("Error2209: e-Mail address not assigned!")));
        return false;
    }

    auto message = std::make_unique<CSMTPMessage>();
    const QString sender = configuration->GetEMailSender();
    message->m_From = CSMTPAddress(sender, sender);
    // Every piece of the split goes to AddAddress, including empty ones such as the trailing piece
    // of "a@x;". The loop below requires at least one non-empty recipient.
    for (const QString &piece : recipients.split(u';'))
        message->AddAddress(CSMTPAddress(piece));
    message->m_sSubject = configuration->GetEMailSubject();
    if (!configuration->GetEMailText().isEmpty())
        message->SetBodyText(configuration->GetEMailText());
    // Refused before the server is asked at all.
    if (message->HasLineBreak()) {
        show(TranslateText(kLineBreak));
        return false;
    }
    // Once anyRecipient is true, the || short-circuits and the remaining recipients are not
    // tested.
    bool anyRecipient = false;
    for (int i = 0; i < message->GetNumberOfRecipients(); ++i)
        anyRecipient = anyRecipient || !message->GetRecipient(i).IsEmpty();
    if (!anyRecipient) {
        show(TranslateText(kNoRecipient));
        return false;
    }

    std::vector<std::unique_ptr<CSMTPAttachment>> attachments;
    if (!recordPath.isEmpty()) {
        // Covers the record file and the unload file beside it. A missing file is skipped
        // silently, and one that fails to load is logged and skipped, so the mail goes out with
        // whatever could be attached.
        for (const QString &path : {recordPath, CPropPage::GetUnloadFilePath(recordPath)}) {
            if (!QFileInfo::exists(path))
                continue;
            auto attachment = std::make_unique<CSMTPAttachment>();
            if (!attachment->LoadFile(path)) {
                logLine(1, QStringLiteral("Can not read the file to attach: ") + path);
                continue;
            }
            // The message gets only a raw pointer. The owning unique_ptr moves into the vector,
            // which keeps the attachment alive until Finish clears it.
            message->AddFileAttachment(attachment.get());
            attachments.push_back(std::move(attachment));
        }
    }

    // Kept for the error texts and the accepted-log line written from later answers.
    m_sServer = configuration->GetEMailServer();
    // This only starts the connect; its outcome arrives later as a kAnswer message. A failure here
    // returns before any member is set, so the stage stays Idle.
    if (!m_pConnection->OpenSession(m_sServer, configuration->GetEMailServerPort(), handle(), kAnswer)) {
        show(TranslateString(QStringLiteral("Error2210: Failed to connect to SMTP server: "))
             + QStringLiteral(" %1 Code:%2 Server:%3")
                   .arg(m_pConnection->GetLastCommandResponse())
                   .arg(m_pConnection->GetLastReplyCode())
                   .arg(m_sServer));
        return false;
    }
    // Members are set only after the session request succeeded. Opening keeps IsSending true until
    // Finish.
    m_pMessage = std::move(message);
    m_attachments = std::move(attachments);
    m_bAccepted = false;
    m_stage = Stage::Opening;
    return true;
}

platform::LResult CTriggerMail::windowProc(platform::Message &message)
{
    // wParam 1 means success, and lParam names the operation the answer belongs to.
    if (message.id == kAnswer)
        OnAnswer(message.wParam == 1, static_cast<int>(message.lParam));
    return 0;
}

void CTriggerMail::OnAnswer(bool ok, int operation)
{
    // Each stage accepts only the answer to its own operation and drops the rest; Idle drops every
    // answer.
    switch (m_stage) {
    case Stage::Opening:
        if (operation != CSMTPConnection::OpenOperation)
            return;
        // A failed open leaves no session to close, so this goes straight to Finish instead of
        // Close.
        if (!ok) {
            show(TranslateString(QStringLiteral("Error2210: Failed to connect to SMTP server: "))
                 + QStringLiteral(" %1 Code:%2 Server:%3")
                       .arg(m_pConnection->GetLastCommandResponse())
                       .arg(m_pConnection->GetLastReplyCode())
                       .arg(m_sServer));
            Finish(false);
            return;
        }
        // The stage is switched before Transmit, so an answer to the transmit operation already
        // finds the stage expecting it.
        m_stage = Stage::Transmitting;
        if (!m_pConnection->Transmit(*m_pMessage, handle(), kAnswer)) {
            show(TranslateString(QStringLiteral("Error2211: Failed to send the SMTP message: "))
                 + QLatin1Char(' ') + m_pConnection->GetLastCommandResponse());
            // A transmit that could not start still closes the open session, reporting the mail as
            // not accepted.
            Close(false);
        }
        return;
    case Stage::Transmitting:
        if (operation != CSMTPConnection::TransmitOperation)
            return;
        if (!ok)
            show(TranslateString(QStringLiteral("Error2211: Failed to send the SMTP message: "))
                 + QLatin1Char(' ') + m_pConnection->GetLastCommandResponse());
        else
            logLine(3, QStringLiteral("The mail was accepted by ") + m_sServer);
        // The session is closed on success and on failure. The outcome waits in m_bAccepted until
        // the close answer arrives.
        Close(ok);
        return;
    case Stage::Closing:
        if (operation == CSMTPConnection::CloseOperation)
            Finish(m_bAccepted);
        return;
    case Stage::Idle:
        return;
    }
}

// Stores the outcome for the close answer and asks the connection to close. When CloseSession
// returns false, no answer will come, so Finish runs at once.
void CTriggerMail::Close(bool accepted)
{
    m_bAccepted = accepted;
    m_stage = Stage::Closing;
    // A connection that broke off has nothing left to close.
    if (!m_pConnection->CloseSession(handle(), kAnswer))
        Finish(accepted);
}

// The stage becomes Idle before the callback runs, so the callback may start another Send. The
// message is released before the attachments it points to.
void CTriggerMail::Finish(bool accepted)
{
    m_stage = Stage::Idle;
    m_pMessage.reset();
    m_attachments.clear();
    if (m_finished)
        m_finished(accepted);
}
