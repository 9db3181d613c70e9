#pragma once

#include "app/change_password_dialog.h"

#include "ui/child_dialog.h"

#include <QString>

#include <cstdint>

class CButt;
class CEdi;
class QComboBox;

// "Change password": the current password, the new one twice and the access level whose
// password changes. The command that runs it checks the texts and writes the device.
class CChPwdDlg : public CChildDialog, public IChangePasswordDlg {
    Q_OBJECT

public:
    static constexpr int IDD = 168;
    static constexpr int IDC_CURRENT = 1175;
    static constexpr int IDC_CONFIRM = 1176;
    static constexpr int IDC_NEW = 1177;
    static constexpr int IDC_USER = 1322;
    static constexpr int IDC_KEYS_CURRENT = 1324;
    static constexpr int IDC_KEYS_NEW = 1326;
    static constexpr int IDC_KEYS_CONFIRM = 1327;

    // lastUserLevel: the access level of the last successful login; the list offers it and the
    // levels below it that have a password.
    explicit CChPwdDlg(int lastUserLevel, QWidget *parent = nullptr);
    ~CChPwdDlg() override;

    int DoModal() override { return CChildDialog::DoModal(); }
    // What the user entered, taken when OK ended the dialog.
    QString CurrentPassword() const override { return m_strCurrent; }
    QString NewPassword() const override { return m_strNew; }
    QString Confirmation() const override { return m_strConfirm; }
    int Level() const override { return m_nLevel; }
    // Empties the new password and its confirmation for the next run.
    void ClearNewPassword() override;

    void OnCbnSelchangeUser();
    void OnBnClickedKeysCurrent();
    void OnBnClickedKeysNew();
    void OnBnClickedKeysConfirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void OnOk();
    void RunKeypad(CEdi *target);

    QString m_strCurrent;
    QString m_strNew;
    QString m_strConfirm;
    const int m_nLastUserLevel;
    std::uint16_t m_nLevel;
    bool m_bInitialised = false;
    CEdi *m_pCurrent;
    CEdi *m_pNew;
    CEdi *m_pConfirm;
    QComboBox *m_pUser;
};
