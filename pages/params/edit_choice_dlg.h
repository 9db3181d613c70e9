#pragma once

#include "ui/child_dialog.h"

#include <QString>

class QComboBox;

// What the load-stage and using-mode dialogs share: a combo box of entries, each with its value
// as item data, whose text may also be typed. OK takes the entry that the text names.
class CEditChoiceDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDC_CHOICE = 1330;

    CEditChoiceDlg(int templateId, const QString &caption, QWidget *parent);
    ~CEditChoiceDlg() override;

    // Out after OK: the chosen entry's value (the caller may preset it) and its text.
    int m_nValue = 0;
    QString m_sText;
    // The parameter's text; the dialog does not show it.
    QString m_sParamText;
    int m_nCurrentValue = -1;

    QComboBox *Combo() const { return m_pCombo; }

protected:
    void showEvent(QShowEvent *event) override;
    // Fills the combo box with the entries and selects the current one.
    virtual void FillChoices() = 0;

private:
    void OnOK();

    QComboBox *m_pCombo;
    bool m_bInitialised = false;
};
