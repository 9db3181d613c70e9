#pragma once

#include "ui/child_dialog.h"

#include <QString>

class CEdi;
class QPushButton;

// "Allowed keys": the characters a burner control's display can show, which are the only ones a
// device password may hold. Its keys are the one definition of that set (AllowedCharacters);
// run modally with a target edit it is an on-screen keypad beside the edit, each key sending its
// character to the edit (WM_PRESSCHAR).
class CPwdKeysDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 174;
    static constexpr int IDC_FIRST_KEY = 1219;
    static constexpr int IDC_LAST_KEY = 1247;

    explicit CPwdKeysDlg(CEdi *target = nullptr, QWidget *parent = nullptr);
    ~CPwdKeysDlg() override;

    // The characters a password field takes: every key's caption in id order, then backspace
    // and delete.
    static QString AllowedCharacters();

    void OnKey(int id);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void CollectKeys();
    void PlaceBesideTarget();
    QPushButton *Key(int id) const;

    QString m_sKeys;
    CEdi *m_pTarget;
    bool m_bInitialised = false;
};
