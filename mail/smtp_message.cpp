/*
 * Holds one mail's parts and renders them into the bytes sent after DATA. Recipients live in three
 * lists chosen by kind through Recipients. BuildData takes the header lines from BuildHeader, then
 * adds a base64 text part and one part per attachment, separated by the fixed boundary.
 * HasLineBreak lets the sender refuse a mail whose header fields could be split, before anything
 * is built.
 */
#include "mail/smtp_message.h"

#include "foundation/ansi_text.h"
#include "mail/smtp_attachment.h"

#include <QLocale>
#include <QStringList>

#include <cstdlib>

CSMTPMessage::CSMTPMessage()
    : m_sXMailer(QStringLiteral("CSMTPConnection v1.3"))
{
}

CSMTPMessage::~CSMTPMessage() = default;

std::vector<CSMTPAddress> *CSMTPMessage::Recipients(int kind)
{
    // Every kind-based accessor goes through here; an unknown kind yields null, which the callers
    // turn into -1, 0 or an empty address.
    switch (kind) {
    case TO:
        return &m_To;
    case CC:
        return &m_CC;
    case BCC:
        return &m_BCC;
    default:
        return nullptr;
    }
}

int CSMTPMessage::AddAddress(const CSMTPAddress &address, int kind)
{
    auto *list = Recipients(kind);
    if (!list)
        return -1;
    list->push_back(address);
    // The position of the new entry, 0 for the first address of a kind.
    return static_cast<int>(list->size()) - 1;
}

int CSMTPMessage::GetNumberOfRecipients(int kind) const
{
    const auto *list = Recipients(kind);
    return list ? static_cast<int>(list->size()) : 0;
}

CSMTPAddress CSMTPMessage::GetRecipient(int index, int kind) const
{
    const auto *list = Recipients(kind);
    if (!list || index < 0 || index >= static_cast<int>(list->size()))
        return {};
    return (*list)[static_cast<std::size_t>(index)];
}

int CSMTPMessage::AddFileAttachment(CSMTPAttachment *attachment)
{
    // Only the pointer is kept; BuildData later reads the title, the file name and the encoded
    // data through it.
    m_Attachments.push_back(attachment);
    return static_cast<int>(m_Attachments.size()) - 1;
}

bool CSMTPMessage::HasLineBreak() const
{
    if (m_From.HasLineBreak() || m_ReplyTo.HasLineBreak() || ::HasLineBreak(m_sSubject))
        return true;
    for (const auto *list : {&m_To, &m_CC, &m_BCC}) {
        for (const CSMTPAddress &address : *list) {
            if (address.HasLineBreak())
                return true;
        }
    }
    return false;
}

QString CSMTPMessage::ZoneText(int biasMinutes)
{
    // Example: bias -330 gives 330 minutes and the sign '+', because the bias is zero or less,
    // then hours 05 and minutes 30, so "+0530". Bias 60 gives "-0100".
    const int minutes = std::abs(biasMinutes);
    return QStringLiteral("%1%2%3")
        .arg(biasMinutes <= 0 ? QLatin1Char('+') : QLatin1Char('-'))
        .arg(minutes / 60, 2, 10, QLatin1Char('0'))
        .arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString CSMTPMessage::JoinedRecipients(int kind) const
{
    QStringList texts;
    // Callers pass only TO or CC, so the list exists. Empty addresses are skipped, and a kind with
    // none yields an empty string.
    for (const CSMTPAddress &address : *Recipients(kind)) {
        if (!address.IsEmpty())
            texts.append(address.GetRegularFormat());
    }
    return texts.join(QLatin1Char(','));
}

QString CSMTPMessage::BuildHeader() const
{
    return BuildHeader(QDateTime::currentDateTime());
}

QString CSMTPMessage::BuildHeader(const QDateTime &now) const
{
    // The bias counts the other way round from the offset, and daylight time is in both.
    const QString date = QLocale::c().toString(now, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss ")) +
                         ZoneText(-now.offsetFromUtc() / 60);
    const QString to = JoinedRecipients(TO);
    const QString cc = JoinedRecipients(CC);
    const QString subject = QString::fromLatin1(Utf8Base64Word(m_sSubject));

    QString header = QStringLiteral("From: %1\r\nTo: %2\r\n").arg(m_From.GetRegularFormat(), to);
    // An empty Cc line is left out, while the To line is written even when it is empty.
    if (!cc.isEmpty())
        header += QStringLiteral("Cc: %1\r\n").arg(cc);
    // The subject always goes as a UTF-8 base64 encoded word, so any character reaches the header
    // intact.
    header += QStringLiteral("Subject: =?utf-8?B?%1?=\r\nDate: %2\r\nX-Mailer: %3\r\n").arg(subject, date, m_sXMailer);
    if (!m_ReplyTo.IsEmpty())
        header += QStringLiteral("Reply-To: %1\r\n").arg(m_ReplyTo.GetRegularFormat());
    header += QStringLiteral("MIME-Version: 1.0\r\nContent-type: multipart/mixed; boundary=\"BOUNDARY\"\r\n\r\n");
    return header;
}

QByteArray CSMTPMessage::BuildData(const QDateTime &now) const
{
    QByteArray data = WideToAnsi(BuildHeader(now));
    // The header already ends with its empty line, so the leading CR LF adds an empty preamble
    // line before the first boundary.
    data += "\r\n--BOUNDARY\r\nContent-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    data += Utf8Base64(m_sBody);
    for (const CSMTPAttachment *attachment : m_Attachments) {
        // The text part ends without a CR LF, so each boundary brings its own line breaks; the
        // attachment data from EncodeBase64 already ends with one.
        data += "\r\n\r\n--BOUNDARY\r\n";
        data += "Content-Type: application/octet-stream; name=\"=?utf-8?B?" + Utf8Base64Word(attachment->GetTitle()) +
                "?=\"\r\n";
        data += "Content-Transfer-Encoding: base64\r\n";
        data += "Content-Disposition: attachment; filename=\"=?utf-8?B?" +
                Utf8Base64Word(attachment->GetFilename()) + "?=\"\r\n";
        data += "\r\n";
        data += attachment->GetEncodedBuffer();
    }
    // The closing boundary ends the multipart; Transmit appends the dot line.
    data += "\r\n--BOUNDARY--";
    return data;
}
