#pragma once

#include "ui/child_dialog.h"

#include <QString>

#include <functional>

class CButt;
class CEdi;
class CStat;
class QPlainTextEdit;

// "Backup description": before a backup it proposes the backup file's name (or lets the user
// pick one), shows the device's name and takes a description and three free fields. In report
// mode ("Report description") it asks only for a description of at most five printed lines.
// Confirming keeps the chosen file's folder as the backup folder.
class CBackupDescDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 4596;
    static constexpr int IDC_FILE_LABEL = 4597;
    static constexpr int IDC_FILE_NAME = 4598;
    static constexpr int IDC_BROWSE = 4599;
    static constexpr int IDC_ASN = 4601;
    static constexpr int IDC_DESCRIPTION = 4602;
    static constexpr int IDC_FIELD2 = 4603;
    static constexpr int IDC_FIELD3 = 4604;
    static constexpr int IDC_FIELD4 = 4605;
    static constexpr int IDC_FIELD2_LABEL = 4606;
    static constexpr int IDC_FIELD3_LABEL = 4607;
    static constexpr int IDC_FIELD4_LABEL = 4608;
    static constexpr int ReportLines = 5;

    explicit CBackupDescDlg(QWidget *parent = nullptr, bool reportMode = false);
    ~CBackupDescDlg() override;

    // The save-file dialog; tests answer it (the chosen path, empty for cancel).
    using SaveFileHook = std::function<QString(const QString &proposed)>;
    static void SetSaveFileHook(SaveFileHook hook);

    // Printed lines of a report description: each line counts 1 + its length (with the line
    // break's CR) / 60.
    static int PrintedLines(const QString &text);

    QString m_strFileName;
    QString m_strAutomatName;
    // Line breaks as "\n".
    QString m_strDescription;
    QString m_strField2;
    QString m_strField3;
    QString m_strField4;

    QPlainTextEdit *DescriptionBox() const { return m_pDescription; }
    CEdi *FileNameBox() const { return m_pFileName; }

    // OK: the fields are taken and the chosen file's folder becomes the backup folder.
    void accept() override;
    void reject() override;

private:
    void OnInitDialog();
    void OnBnClickedBrowse();
    void OnEnChangeEditBackupDesc();
    void UpdateData(bool save);

    const bool m_bReportMode;
    QString m_strPrevDescription;
    bool m_bRestoring = false;
    CEdi *m_pFileName;
    CButt *m_pBrowse;
    CEdi *m_pAsn;
    QPlainTextEdit *m_pDescription;
    CEdi *m_pField2;
    CEdi *m_pField3;
    CEdi *m_pField4;
};

// The report's description asked in report mode: IDOK with the description (line breaks as
// "\n"), or IDCANCEL.
int RunReportDescription(QString &description);
