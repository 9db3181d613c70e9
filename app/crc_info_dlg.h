#pragma once

#include "ui/child_dialog.h"

class QLineEdit;

// "CRC-Information": the check values of the language table and of the parameter-description
// table as computed over the loaded rows and as stored in the table; equal values mean the
// table is intact.
class CCRCInfoDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 215;
    static constexpr int IDC_LANGUAGE_CALC = 1288;
    static constexpr int IDC_LANGUAGE_READ = 1289;
    static constexpr int IDC_LANGUAGE_ID = 1290;
    static constexpr int IDC_PARAMS_CALC = 1293;
    static constexpr int IDC_PARAMS_READ = 1294;

    // languageColumn: the selected language's column of the language workbook.
    explicit CCRCInfoDlg(int languageColumn, QWidget *parent = nullptr);
    ~CCRCInfoDlg() override;

    QString FieldText(int id) const;

private:
    void OnInitDialog(int languageColumn);
    QLineEdit *Field(int id) const;
};
