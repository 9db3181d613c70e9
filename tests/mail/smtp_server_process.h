/*
 * Runs an external Python SMTP server for as long as the object lives and reads back what it
 * stored. The constructor starts the script with a fresh temporary directory, waits until it
 * prints its port as the first output line, and parses that line. Arrived waits for the n-th
 * stored JSON file and parses it, and Header and PartBytes pick fields out of the result. The
 * destructor closes the script's input and waits, killing it if it has not ended within 5 seconds.
 */
#pragma once

#include "tests/common/wait.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace testing_support {

// A real SMTP server (aiosmtpd, tests/mail/smtp_server.py) on a free local port while it
// lives; it keeps what arrived for the test to read. With refuse set it answers DATA with 554.
class SmtpServerProcess {
public:
    explicit SmtpServerProcess(bool refuse = false)
    {
        m_server.setProgram(QStringLiteral("/usr/bin/python3"));
        QStringList arguments = {QStringLiteral(TORVA_SMTP_SERVER), m_mails.path()};
        if (refuse)
            arguments.append(QStringLiteral("--refuse"));
        m_server.setArguments(arguments);
        // Only stderr is forwarded, so stdout stays readable for the port line.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.start();
        // Waiting also stops when the process ends, so a missing interpreter or module fails the
        // port check below instead of hanging.
        EXPECT_TRUE(processEventsUntil([&] { return m_server.canReadLine() || m_server.state() == QProcess::NotRunning; }));
        m_nPort = m_server.readLine().trimmed().toInt();
        EXPECT_GT(m_nPort, 0) << "the SMTP server did not start (python3-aiosmtpd installed?)";
    }
    ~SmtpServerProcess()
    {
        m_server.closeWriteChannel();
        // The kill comes only when ending takes longer than 5000 ms.
        if (!m_server.waitForFinished(5000)) {
            m_server.kill();
            m_server.waitForFinished(5000);
        }
    }
    SmtpServerProcess(const SmtpServerProcess &) = delete;
    SmtpServerProcess &operator=(const SmtpServerProcess &) = delete;

    int Port() const { return m_nPort; }

    // What the server kept of its n-th mail (waiting for it).
    QJsonObject Arrived(int n) const
    {
        const QString path = MailPath(n);
        EXPECT_TRUE(processEventsUntil([&] { return QFile::exists(path); }));
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }
    bool HasMail(int n) const { return QFile::exists(MailPath(n)); }

    static QStringList Header(const QJsonObject &mail, const QString &name)
    {
        QStringList values;
        // Names are compared without case and every value is collected, so a repeated header gives
        // several entries.
        for (const QJsonValue &field : mail[QStringLiteral("headers")].toArray()) {
            if (field[0].toString().compare(name, Qt::CaseInsensitive) == 0)
                values.append(field[1].toString());
        }
        return values;
    }

    static QByteArray PartBytes(const QJsonValue &part)
    {
        return QByteArray::fromBase64(part[QStringLiteral("bytes")].toString().toLatin1());
    }

private:
    // Files are named after n: mail_1.json, mail_2.json and so on.
    QString MailPath(int n) const { return m_mails.filePath(QStringLiteral("mail_%1.json").arg(n)); }

    QTemporaryDir m_mails;
    QProcess m_server;
    int m_nPort = 0;
};

} // namespace testing_support
