#pragma once

#include <QByteArray>
#include <QString>

// Base64 with the standard alphabet and "=" padding, a CR LF after every 76 characters and
// at the end (so 57 bytes end with two).
QByteArray EncodeBase64(const QByteArray &data);
// The text's UTF-8 bytes in base64 as above, without the final CR LF.
QByteArray Utf8Base64(const QString &text);
// The text's UTF-8 bytes in base64 on one line, for an encoded word.
QByteArray Utf8Base64Word(const QString &text);

// A file to be attached, held encoded.
class CSMTPAttachment {
public:
    // Reads the whole file and encodes it; title and file name become the path's file name.
    // False, and nothing changed, when the file cannot be read.
    bool LoadFile(const QString &path);

    const QString &GetTitle() const { return m_sTitle; }
    void SetTitle(const QString &title) { m_sTitle = title; }
    const QString &GetFilename() const { return m_sFilename; }
    const QByteArray &GetEncodedBuffer() const { return m_encoded; }
    int GetEncodedSize() const { return static_cast<int>(m_encoded.size()); }

private:
    QString m_sTitle;
    QString m_sFilename;
    QByteArray m_encoded;
};
