#pragma once

#include "ui/settings_page.h"

class QLineEdit;

// The e-mail page: recipient, server, port, sender, subject and text of the mail a trigger
// sends with its record. Checked when the user leaves the page (the message shown) and at the sheet's OK
// (the message only logged).
class CEmailSettings : public CSettingsPage {
    Q_OBJECT

public:
    static constexpr int IDD = 4595;
    static constexpr int IDC_RECIPIENT = 1187;
    static constexpr int IDC_SERVER = 1189;
    static constexpr int IDC_PORT = 1335;
    static constexpr int IDC_SUBJECT = 1339;
    static constexpr int IDC_TEXT = 1193;
    static constexpr int IDC_SENDER = 1194;

    explicit CEmailSettings(CConfiguration &configuration, QWidget *parent = nullptr,
                            platform::WindowHandle parentWindow = platform::WindowHandle::None);
    ~CEmailSettings() override;

    // The recipient is empty or an address with an at sign and no line break (a line break
    // would let the text write further mail header lines); the sender is such an address and
    // not empty; the subject has no line break either; the port is 1 to 65535. Shown, a refused recipient or port is put back to the
    // stored one; the first wrong field gets the focus.
    bool CheckFields(bool show);
    bool OnKillActive() override { return CheckFields(true); }
    void Apply() override;

private:
    QLineEdit *AddField(int labelId, const QString &label, int editId, const QString &text);
    void Refuse(bool show, unsigned textId, QLineEdit *field, int line);

    QLineEdit *m_pRecipient;
    QLineEdit *m_pServer;
    QLineEdit *m_pPort;
    QLineEdit *m_pSender;
    QLineEdit *m_pSubject;
    QLineEdit *m_pText;
    int m_nPort;
};
