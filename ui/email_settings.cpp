/*
 * Builds the e-mail settings page from the stored configuration and checks its fields before they
 * are stored. The constructor fills a server group (name and port) and four labelled rows with the
 * configuration's current values, and has the page watch every field for changes. CheckFields runs
 * its checks in a fixed order and stops at the first wrong field, so only one message is reported
 * at a time. Apply stores m_nPort rather than the port field's text, so a new port reaches the
 * configuration only after CheckFields has accepted it.
 */
#include "ui/email_settings.h"

#include "foundation/configuration.h"
#include "ui/stat.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>

namespace {

constexpr unsigned kImproperAddress = 65153;
constexpr unsigned kPortRange = 65341;
constexpr unsigned kNoLineBreaks = 65321;

// Either character alone counts, so a lone "\r" is refused as well as "\r\n".
bool hasLineBreak(const QString &text)
{
    return text.contains(u'\r') || text.contains(u'\n');
}

} // namespace

CEmailSettings::CEmailSettings(CConfiguration &configuration, QWidget *parent, platform::WindowHandle parentWindow)
    : CSettingsPage(IDD, "CEmailSettings", configuration, parent, parentWindow)
    , m_nPort(configuration.GetEMailServerPort())
{
    setWindowTitle(QStringLiteral("E-mail"));
    auto *server = new QGroupBox(QStringLiteral("E-mail Server"), this);
    server->setObjectName(QStringLiteral("1320"));
    auto *serverGrid = new QGridLayout(server);
    m_pServer = new QLineEdit(configuration.GetEMailServer(), server);
    m_pServer->setObjectName(QString::number(IDC_SERVER));
    // The port field shows m_nPort, which starts as the stored port; until CheckFields accepts
    // another, Apply writes this value back unchanged.
    m_pPort = new QLineEdit(QString::number(m_nPort), server);
    m_pPort->setObjectName(QString::number(IDC_PORT));
    serverGrid->addWidget(new CStat(server, handle(), 1336, QStringLiteral("Name:")), 0, 0);
    serverGrid->addWidget(m_pServer, 0, 1);
    serverGrid->addWidget(new CStat(server, handle(), 1330, QStringLiteral("Port:")), 1, 0);
    serverGrid->addWidget(m_pPort, 1, 1);
    AddRow(server);

    m_pRecipient = AddField(1186, QStringLiteral("To:"), IDC_RECIPIENT, configuration.GetEMail());
    m_pSender = AddField(1195, QStringLiteral("From:"), IDC_SENDER, configuration.GetEMailSender());
    m_pSubject = AddField(1190, QStringLiteral("Subject:"), IDC_SUBJECT, configuration.GetEMailSubject());
    m_pText = AddField(1192, QStringLiteral("Text:"), IDC_TEXT, configuration.GetEMailText());
    Grid()->setRowStretch(5, 1);
    for (QLineEdit *field : {m_pRecipient, m_pServer, m_pPort, m_pSender, m_pSubject, m_pText})
        WatchChanges(field);
    OnLanguage(0, 0);
}

CEmailSettings::~CEmailSettings() = default;

// The edit starts with the given text and takes its control id, as text, as its object name; the
// label and the field then form one row of the page.
QLineEdit *CEmailSettings::AddField(int labelId, const QString &label, int editId, const QString &text)
{
    auto *field = new QLineEdit(text, this);
    field->setObjectName(QString::number(editId));
    AddRow(new CStat(this, handle(), labelId, label), field);
    return field;
}

// The focus moves to the wrong field whether or not the message is shown.
void CEmailSettings::Refuse(bool show, unsigned textId, QLineEdit *field, int line)
{
    Report(show, 1, QStringLiteral("CEmailSettings::CheckFields"), line, textId);
    field->setFocus();
}

bool CEmailSettings::CheckFields(bool show)
{
    const QString recipient = m_pRecipient->text();
    // An empty recipient passes. Example: "a@b" passes, "ab" gives kImproperAddress, and "a@b\n"
    // gives kNoLineBreaks, because the line-break test decides which message is reported.
    if (!recipient.isEmpty() && (!recipient.contains(u'@') || hasLineBreak(recipient))) {
        if (show)
            m_pRecipient->setText(m_Configuration.GetEMail());
        Refuse(show, hasLineBreak(recipient) ? kNoLineBreaks : kImproperAddress, m_pRecipient, __LINE__);
        return false;
    }
    const QString sender = m_pSender->text();
    // Unlike the recipient, an empty sender fails, since it has no at sign.
    if (!sender.contains(u'@') || hasLineBreak(sender)) {
        if (show)
            m_pSender->setText(m_Configuration.GetEMailSender());
        Refuse(show, hasLineBreak(sender) ? kNoLineBreaks : kImproperAddress, m_pSender, __LINE__);
        return false;
    }
    // Unlike the two addresses, the subject is not put back; only the focus goes to it.
    if (hasLineBreak(m_pSubject->text())) {
        Refuse(show, kNoLineBreaks, m_pSubject, __LINE__);
        return false;
    }
    const QString portText = m_pPort->text();
    // The text must be one to five ASCII digits before it is converted; anything else becomes 0
    // and fails the range check. Example: "8080" gives 8080; "+25", " 25" and "123456" give 0;
    // "99999" passes the length test but fails the range.
    bool digits = !portText.isEmpty();
    for (const QChar c : portText)
        digits = digits && c >= u'0' && c <= u'9';
    const int port = digits && portText.size() <= 5 ? portText.toInt() : 0;
    if (port < 1 || port > 65535) {
        if (show) {
            // When the message is shown, both the field and m_nPort go back to the stored port, so
            // a later Apply writes the stored value.
            m_nPort = m_Configuration.GetEMailServerPort();
            m_pPort->setText(QString::number(m_nPort));
        }
        Refuse(show, kPortRange, m_pPort, __LINE__);
        return false;
    }
    // The accepted port is kept here for Apply.
    m_nPort = port;
    return true;
}

void CEmailSettings::Apply()
{
    m_Configuration.SetEMail(m_pRecipient->text());
    m_Configuration.SetEMailServer(m_pServer->text());
    m_Configuration.SetEMailServerPort(m_nPort);
    m_Configuration.SetEMailSender(m_pSender->text());
    m_Configuration.SetEMailSubject(m_pSubject->text());
    m_Configuration.SetEMailText(m_pText->text());
}
