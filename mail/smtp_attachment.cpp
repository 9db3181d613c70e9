#include "mail/smtp_attachment.h"

#include <QFile>
#include <QFileInfo>

namespace {

constexpr qsizetype kLineLength = 76;
constexpr qsizetype kLineBytes = 57; // the bytes of a line of 76 characters

} // namespace

QByteArray EncodeBase64(const QByteArray &data)
{
    const QByteArray plain = data.toBase64();
    QByteArray lines;
    lines.reserve(plain.size() + (plain.size() / kLineLength + 1) * 2);
    for (qsizetype at = 0; at < plain.size(); at += kLineLength) {
        lines.append(plain.mid(at, kLineLength));
        lines.append("\r\n");
    }
    // Whole groups of three bytes that fill the last line are followed by an empty one.
    if (data.size() % kLineBytes == 0)
        lines.append("\r\n");
    return lines;
}

QByteArray Utf8Base64(const QString &text)
{
    QByteArray lines = EncodeBase64(text.toUtf8());
    lines.chop(2);
    return lines;
}

QByteArray Utf8Base64Word(const QString &text)
{
    return text.toUtf8().toBase64();
}

bool CSMTPAttachment::LoadFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return false;
    m_encoded = EncodeBase64(data);
    m_sTitle = QFileInfo(path).fileName();
    m_sFilename = m_sTitle;
    return true;
}
