#pragma once

#include "ui/child_dialog.h"

#include <QString>

class CButt;
class CEdi;

// "Change parameter value": a value typed as text, limited to the allowed characters and a
// maximum length, with the on-screen keypad behind "#" where the caller offers it.
class CEditParam : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 4598;
    static constexpr int IDC_VALUE = 1182;
    static constexpr int IDC_KEYPAD = 1341;

    explicit CEditParam(QWidget *parent = nullptr);
    ~CEditParam() override;

    // In: the value shown for editing; out after OK: the value entered.
    QString m_sValue;
    // Empty: any character.
    QString m_sAllowed;
    // 1: "#" opens the keypad.
    std::uint8_t m_bKeypad = 0;
    // 0: no limit.
    int m_nMaxLength = 0;

    CEdi *Edit() const { return m_pEdit; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void OnKeypad();
    void OnOK();

    CEdi *m_pEdit;
    CButt *m_pKeypad;
    bool m_bInitialised = false;
};
