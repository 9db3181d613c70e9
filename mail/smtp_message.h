#pragma once

#include "mail/smtp_address.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <vector>

class CSMTPAttachment;

// One mail: sender, recipients by kind, subject, a text part and file attachments, sent as a
// MIME multipart message with the fixed boundary BOUNDARY.
class CSMTPMessage {
public:
    enum RecipientKind { TO = 0, CC = 1, BCC = 2 };

    CSMTPMessage();
    virtual ~CSMTPMessage();

    // Appends the address to the recipients of the kind; its position, or -1 for another kind.
    int AddAddress(const CSMTPAddress &address, int kind = TO);
    int GetNumberOfRecipients(int kind = TO) const;
    // The address at the position; an empty one outside the list.
    CSMTPAddress GetRecipient(int index, int kind = TO) const;
    // The attachment is not owned and must live until the mail has been handed to Transmit.
    int AddFileAttachment(CSMTPAttachment *attachment);
    void SetBodyText(const QString &text) { m_sBody = text; }

    // The header lines up to and including the empty line that ends them, dated now.
    virtual QString BuildHeader() const;
    QString BuildHeader(const QDateTime &now) const;
    // Everything sent after DATA: the header, the text part, the attachments and the final
    // boundary, without the line with the single dot.
    QByteArray BuildData(const QDateTime &now) const;
    // A recipient, the sender, the reply-to address or the subject that holds a CR or LF.
    bool HasLineBreak() const;

    // The time-zone text of a bias in minutes (UTC = local time + bias): -330 gives "+0530".
    static QString ZoneText(int biasMinutes);

    CSMTPAddress m_From;
    QString m_sSubject;
    QString m_sXMailer;
    CSMTPAddress m_ReplyTo;

private:
    std::vector<CSMTPAddress> *Recipients(int kind);
    const std::vector<CSMTPAddress> *Recipients(int kind) const
    {
        return const_cast<CSMTPMessage *>(this)->Recipients(kind);
    }
    QString JoinedRecipients(int kind) const;

    QString m_sBody;
    std::vector<CSMTPAddress> m_To;
    std::vector<CSMTPAddress> m_CC;
    std::vector<CSMTPAddress> m_BCC;
    std::vector<CSMTPAttachment *> m_Attachments;
};
