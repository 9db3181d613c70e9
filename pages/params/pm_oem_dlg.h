#pragma once

#include "ui/child_dialog.h"

#include <QString>

class CButt;
class CEdi;

// "Define OEM ASN": the OEM number (70 to 99) that stands in the middle of the ASN an OEM
// backup gives the program module. The unit's ASN is shown split around it: its first 7 and
// its last 4 characters. Ends with OK only for an accepted number, then held by Result().
class CPmOemDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 371;
    static constexpr int IDC_ASN_LABEL = 3710;
    static constexpr int IDC_ASN_HEAD = 3711;
    static constexpr int IDC_OEM_NUMBER = 3712;
    static constexpr int IDC_ASN_TAIL = 3713;
    static constexpr int IDC_IDENT_LABEL = 3714;
    static constexpr int IDC_IDENT = 3715;

    // The unit's ASN (the program-module dialog's "Dev: ASN GG Block1:" box) and the module's
    // identity.
    CPmOemDlg(const QString &inputAsn, const QString &pmIdent, QWidget *parent = nullptr);
    ~CPmOemDlg() override;

    // The accepted OEM number as "%d"; empty until one was accepted.
    const QString &Result() const { return m_strResult; }

    CEdi *Box(int id) const;

    // "Copy": ends with OK for an accepted number, else says which numbers are and stays.
    void OnOK();

private:
    bool OnInitDialog();
    void UpdateData(bool save);

    QString m_strAsnHead;
    QString m_strOemNumber;
    QString m_strAsnTail;
    QString m_strInputAsn;
    QString m_strPmIdent;
    QString m_strResult;

    CEdi *m_pAsnHead;
    CEdi *m_pOemNumber;
    CEdi *m_pAsnTail;
    CEdi *m_pIdent;
};
