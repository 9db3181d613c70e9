/*
 * Checks how a mail is built, with no network involved: base64 in 76-character lines, time zone
 * texts, header lines, the full message data with its text part and attachments, and finding line
 * breaks in header fields. A fixed time with a +05:30 offset makes the Date header predictable,
 * and Bytes gives attachment content whose exact bytes are known. Results are compared byte for
 * byte, or decoded back with Qt's own base64.
 */
#include "mail/smtp_attachment.h"
#include "mail/smtp_message.h"

#include "tests/common/qt_printers.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The offset is 5*3600+30*60 = 19800 seconds, printed in the header as +0530.
const QDateTime kNoon(QDate(2024, 3, 5), QTime(7, 8, 9), Qt::OffsetFromUTC, 5 * 3600 + 30 * 60);

// Byte i is the low 8 bits of i*7, so neighbouring bytes differ and a byte that is lost or moved
// changes the decoded result.
QByteArray Bytes(int count)
{
    QByteArray bytes;
    for (int i = 0; i < count; ++i)
        bytes.append(static_cast<char>(i * 7));
    return bytes;
}

} // namespace

// 57 bytes make exactly 76 base64 characters: 56 bytes give 75 ending in "=", 57 fill the line and
// get a second CRLF, and 58 start a second line with one byte, "xx==".
TEST(SmtpBase64Test, LinesOf76EndEachWithCrLfAndAFullLastLineWithTwo)
{
    const struct {
        int bytes;
        QByteArray ending;
        int lines;
    } cases[] = {
        {0, "\r\n", 1},
        {1, "==\r\n", 1},
        {56, "=\r\n", 1},
        {57, "\r\n\r\n", 2},
        {58, "==\r\n", 2},
        {114, "\r\n\r\n", 3},
    };
    for (const auto &c : cases) {
        const QByteArray encoded = EncodeBase64(Bytes(c.bytes));
        EXPECT_TRUE(encoded.endsWith(c.ending)) << c.bytes;
        const QList<QByteArray> lines = encoded.split('\n');
        // Splitting on '\n' gives one piece more than there are line ends, so size minus one
        // counts lines; the extra CRLF after a full line counts as a line.
        EXPECT_EQ(lines.size() - 1, c.lines) << c.bytes;
        for (const QByteArray &line : lines)
            EXPECT_LE(line.size(), 77) << c.bytes; // 76 and the CR
        // With every CRLF removed, decoding must give back the input bytes.
        EXPECT_EQ(QByteArray::fromBase64(QByteArray(encoded).replace("\r\n", "")), Bytes(c.bytes)) << c.bytes;
    }
    EXPECT_EQ(Utf8Base64(QString()), QByteArray());
    EXPECT_EQ(Utf8Base64(QStringLiteral("Grüße")), QByteArray("R3LDvMOfZQ=="));
    // 200 ä are 400 UTF-8 bytes, which base64 turns into 134 groups of 4, 536 characters, in one
    // piece with no line breaks.
    EXPECT_EQ(Utf8Base64Word(QString(200, QChar(0x00E4))).size(), 536);
    EXPECT_FALSE(Utf8Base64Word(QString(200, QChar(0x00E4))).contains('\n'));
}

// The bias is in minutes with the opposite sign: -330 is 5 h 30 min ahead, +0530; 210 gives -0330;
// -765 is 12 h 45 min, +1245.
TEST(SmtpMessageTest, ZoneTextsCountFromTheBias)
{
    const struct {
        int bias;
        const char *text;
    } cases[] = {{-330, "+0530"}, {210, "-0330"}, {-60, "+0100"}, {300, "-0500"}, {0, "+0000"}, {-765, "+1245"}};
    for (const auto &c : cases)
        EXPECT_EQ(CSMTPMessage::ZoneText(c.bias), QString::fromLatin1(c.text)) << c.bias;
}

TEST(SmtpMessageTest, TheHeaderNamesSenderRecipientsSubjectAndDateButNeverTheBlindCopies)
{
    CSMTPMessage message;
    message.m_From = CSMTPAddress(QStringLiteral("service@torva.test"), QStringLiteral("service@torva.test"));
    message.m_sSubject = QStringLiteral("Trigger");
    message.AddAddress(CSMTPAddress(QStringLiteral("a@x.test")));
    // The empty address counts as a recipient (3 below) but is left out of the To line.
    message.AddAddress(CSMTPAddress(QString()));
    message.AddAddress(CSMTPAddress(QStringLiteral("Bea"), QStringLiteral("b@x.test")));
    message.AddAddress(CSMTPAddress(QStringLiteral("hidden@x.test")), CSMTPMessage::BCC);
    // AddAddress returns -1 for kind 3 and adds nothing.
    EXPECT_EQ(message.AddAddress(CSMTPAddress(QStringLiteral("c@x.test")), 3), -1);
    EXPECT_EQ(message.GetNumberOfRecipients(CSMTPMessage::TO), 3);

    // The subject is sent as a UTF-8 base64 word even when it is plain ASCII, and the blind copy
    // appears nowhere.
    const QString plain = QStringLiteral("From: service@torva.test <service@torva.test>\r\n"
                                         "To: a@x.test,Bea <b@x.test>\r\n"
                                         "Subject: =?utf-8?B?VHJpZ2dlcg==?=\r\n"
                                         "Date: Tue, 05 Mar 2024 07:08:09 +0530\r\n"
                                         "X-Mailer: CSMTPConnection v1.3\r\n"
                                         "MIME-Version: 1.0\r\n"
                                         "Content-type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"
                                         "\r\n");
    EXPECT_EQ(message.BuildHeader(kNoon), plain);

    message.AddAddress(CSMTPAddress(QStringLiteral("c@x.test")), CSMTPMessage::CC);
    message.m_ReplyTo = CSMTPAddress(QStringLiteral("back@x.test"));
    const QString full = message.BuildHeader(kNoon);
    EXPECT_TRUE(full.contains(QStringLiteral("\r\nTo: a@x.test,Bea <b@x.test>\r\nCc: c@x.test\r\nSubject: ")));
    // Once set, Reply-To sits between X-Mailer and MIME-Version.
    EXPECT_TRUE(full.contains(QStringLiteral("X-Mailer: CSMTPConnection v1.3\r\nReply-To: back@x.test\r\nMIME-Version")));
    EXPECT_FALSE(full.contains(QStringLiteral("hidden")));
}

TEST(SmtpMessageTest, TheDataHoldsTheTextPartAndTheAttachmentsAndNoLineStartsWithADot)
{
    QTemporaryDir dir;
    // A non-ASCII file name must be kept as it is and encoded in the part header.
    const QString path = dir.filePath(QStringLiteral("Record ä.dtg"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 57 bytes fill exactly one base64 line, which leads to the double line end before the
        // closing boundary.
        file.write(Bytes(57));
    }
    CSMTPAttachment attachment;
    ASSERT_TRUE(attachment.LoadFile(path));
    EXPECT_EQ(attachment.GetTitle(), QStringLiteral("Record ä.dtg"));
    EXPECT_EQ(attachment.GetFilename(), QStringLiteral("Record ä.dtg"));
    EXPECT_EQ(attachment.GetEncodedBuffer(), EncodeBase64(Bytes(57)));
    CSMTPAttachment missing;
    EXPECT_FALSE(missing.LoadFile(dir.filePath(QStringLiteral("none"))));

    CSMTPMessage message;
    message.m_From = CSMTPAddress(QStringLiteral("s@x.test"));
    message.AddAddress(CSMTPAddress(QStringLiteral("a@x.test")));
    // 200 ä make a 536-character encoded word, kept on a single header line.
    message.m_sSubject = QString(200, QChar(0x00E4));
    // The body starts with a dot and holds a lone-dot line; both disappear into base64.
    message.SetBodyText(QStringLiteral(".starts with a dot\r\n.\r\nand a lone dot"));
    message.AddFileAttachment(&attachment);
    const QByteArray data = message.BuildData(kNoon);

    EXPECT_TRUE(data.contains("\r\nSubject: =?utf-8?B?" + Utf8Base64Word(message.m_sSubject) + "?=\r\n"));
    EXPECT_TRUE(data.contains("\r\n\r\n\r\n--BOUNDARY\r\nContent-Type: text/plain; charset=UTF-8\r\n"
                              "Content-Transfer-Encoding: base64\r\n\r\n" +
                              Utf8Base64(QStringLiteral(".starts with a dot\r\n.\r\nand a lone dot")) +
                              "\r\n\r\n--BOUNDARY\r\nContent-Type: application/octet-stream; name=\"=?utf-8?B?" +
                              Utf8Base64Word(QStringLiteral("Record ä.dtg")) + "?=\"\r\n"));
    // The 57 bytes end their data with two line ends before the closing boundary.
    EXPECT_TRUE(data.endsWith(EncodeBase64(Bytes(57)) + "\r\n--BOUNDARY--"));
    EXPECT_TRUE(EncodeBase64(Bytes(57)).endsWith("\r\n\r\n"));
    // A line starting with a dot would need dot-stuffing on the wire; none of them does.
    for (const QByteArray &line : data.split('\n'))
        EXPECT_FALSE(line.startsWith('.')) << line.toStdString();

    CSMTPMessage empty;
    empty.m_From = message.m_From;
    // With no text and no attachments the data still has a text part, with empty base64.
    EXPECT_TRUE(empty.BuildData(kNoon).endsWith("Content-Transfer-Encoding: base64\r\n\r\n\r\n--BOUNDARY--"));
}

TEST(SmtpMessageTest, ALineBreakInAnAddressANameOrTheSubjectIsFound)
{
    const struct {
        const char *name;
        void (*spoil)(CSMTPMessage &);
        bool breaks;
    } cases[] = {
        {"clean", [](CSMTPMessage &) {}, false},
        {"sender name", [](CSMTPMessage &m) { m.m_From.m_sFriendlyName = QStringLiteral("a\r\nBcc: x@y"); }, true},
        {"sender address", [](CSMTPMessage &m) { m.m_From.m_sEmailAddress = QStringLiteral("s@x\n"); }, true},
        {"subject", [](CSMTPMessage &m) { m.m_sSubject = QStringLiteral("a\rb"); }, true},
        {"reply-to", [](CSMTPMessage &m) { m.m_ReplyTo = CSMTPAddress(QStringLiteral("r@x\r\n")); }, true},
        {"copy", [](CSMTPMessage &m) { m.AddAddress(CSMTPAddress(QStringLiteral("N\n"), QStringLiteral("c@x")), 1); }, true},
        {"blind copy", [](CSMTPMessage &m) { m.AddAddress(CSMTPAddress(QStringLiteral("b@x\r")), 2); }, true},
        {"body", [](CSMTPMessage &m) { m.SetBodyText(QStringLiteral("line\r\nline")); }, false},
    };
    // Each case starts from a valid message, so only the spoiled field can report a break.
    for (const auto &c : cases) {
        CSMTPMessage message;
        message.m_From = CSMTPAddress(QStringLiteral("s@x"));
        message.AddAddress(CSMTPAddress(QStringLiteral("a@x")));
        c.spoil(message);
        // CR alone, LF alone and CRLF all count, while breaks in the body do not, since the body
        // goes out as base64.
        EXPECT_EQ(message.HasLineBreak(), c.breaks) << c.name;
    }
}
