#pragma once

#include "ui/child_dialog.h"

class CPMDlg;

// The program-module page run as a dialog of its own (from the backup page): the page inside,
// at least 900 x 706 pixels. Closing it stops the page's refresh and the unit's page poll.
class CPMModalDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int MinWidth = 900;
    static constexpr int MinHeight = 706;

    explicit CPMModalDlg(QWidget *parent = nullptr);
    ~CPMModalDlg() override;

    CPMDlg *Page() const { return m_pPage; }

    void done(int result) override;

private:
    CPMDlg *m_pPage;
};
