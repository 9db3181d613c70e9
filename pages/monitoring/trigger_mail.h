#pragma once

#include "platform/message_window.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class CSMTPAttachment;
class CSMTPConnection;
class CSMTPMessage;

// The mail of a trigger record: the record file and the unload file beside it, to the
// recipients typed on the triggering page, through the server, from the sender and with the
// subject and text of the configuration's Trigger section.
//
// The dialogue with the server runs without blocking; Send answers whether it started and the
// outcome comes later to the finished callback. Every failure is shown with its reason (the
// server's reply among it) and leaves the files as they are; the server's replies are logged,
// what the mail holds is not. UI thread only.
class CTriggerMail : public platform::MessageWindow {
public:
    // True when the server accepted the mail.
    using Finished = std::function<void(bool accepted)>;

    CTriggerMail();
    ~CTriggerMail() override;
    CTriggerMail(const CTriggerMail &) = delete;
    CTriggerMail &operator=(const CTriggerMail &) = delete;

    void SetFinished(Finished finished) { m_finished = std::move(finished); }

    // recipients: addresses separated by ";" (empty ones are left out). recordPath: the record
    // file, empty for a mail without attachments; a file that does not exist is not attached.
    // False, with the reason shown, when the mail could not start.
    bool Send(const QString &recipients, const QString &recordPath);
    bool IsSending() const { return m_stage != Stage::Idle; }

    // The server's reply time-out (2 s unless a test shortens it).
    void SetReplyTimeout(std::chrono::milliseconds timeout);

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    enum class Stage { Idle, Opening, Transmitting, Closing };

    void OnAnswer(bool ok, int operation);
    void Close(bool accepted);
    void Finish(bool accepted);

    std::unique_ptr<CSMTPConnection> m_pConnection;
    std::unique_ptr<CSMTPMessage> m_pMessage;
    std::vector<std::unique_ptr<CSMTPAttachment>> m_attachments;
    QString m_sServer;
    Stage m_stage = Stage::Idle;
    bool m_bAccepted = false;
    Finished m_finished;
};
