#pragma once

#include "ui/child_dialog.h"

#include <QString>

#include <vector>

class CButt;
class QTableWidget;

// One row of the changed-parameters dialog: the parameter's text and its value now and after
// the save, as the caller shows them.
struct tChangedParam {
    QString name;
    QString actual;
    QString changed;
};

// "Parameters to change": the values a save is about to write, each with its value now and
// its new value, confirmed with OK or dropped with Cancel. Every row also goes to the log, so
// that each save leaves a record of what it changed.
class CChangeParInfoDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 200;
    static constexpr int IDC_LIST = 1262;

    explicit CChangeParInfoDlg(QWidget *parent = nullptr);
    ~CChangeParInfoDlg() override;

    // Filled by the caller before the dialog runs.
    std::vector<tChangedParam> m_aRows;

    // The dialog is sized for n rows, at least 2 and at most 10; answers 2 below 2, else n.
    int SetVisibleRows(int n);
    int VisibleRows() const { return m_nVisibleRows; }

    // Shows the rows and logs them under a heading.
    void InsertItemToList();
    // One log line: the name's number and index part, the value now from column 22 and the new
    // value from column 37.
    static QString LogLine(const QString &name, const QString &actual, const QString &changed);
    static void WriteToLog(const QString &name, const QString &actual, const QString &changed);

    QTableWidget *List() const { return m_pList; }

protected:
    platform::LResult windowProc(platform::Message &message) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    platform::LResult OnLanguageChange(platform::WParam wParam, platform::LParam mode);
    void CreateColumns();
    void ShowRows();
    void FitToRows();

    QTableWidget *m_pList;
    CButt *m_pOk;
    CButt *m_pCancel;
    int m_nVisibleRows = 1;
    bool m_bInitialised = false;
};
