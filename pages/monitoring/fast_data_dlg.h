#pragma once

#include "ui/child_dialog.h"

#include <QDateTime>
#include <QString>

#include <functional>

class CListCtrlCB;
class QByteArray;
class QCheckBox;

// "Fast data": a log of the raw blocks the device object receives with its fast periodic reads,
// one row per block with its time of arrival and its bytes in hexadecimal, the newest on top.
// The dialog registers with the current device object for the blocks while it lives and while
// "Recieve Data" is ticked.
class CFastDataDlg : public CChildDialog {
    Q_OBJECT

public:
    static constexpr int IDD = 361;
    static constexpr int IDC_LABEL = 1350;
    static constexpr int IDC_RECEIVE = 1351;
    static constexpr int IDC_DATA_LIST = 1352;
    // The rows kept before a new block goes on top.
    static constexpr int MaxRows = 1000;

    explicit CFastDataDlg(QWidget *parent = nullptr);
    ~CFastDataDlg() override;

    CListCtrlCB *DataList() const { return m_pList; }
    QCheckBox *ReceiveBox() const { return m_pReceive; }
    // The clock of the rows' times; the local time unless a test sets one.
    void SetClock(std::function<QDateTime()> clock) { m_clock = std::move(clock); }

    // The bytes as two upper-case hexadecimal digits each, nothing between them.
    static QString HexText(const QByteArray &bytes);

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    void OnInitDialog();
    void OnReceiveClicked();
    platform::LResult OnParamData(const platform::Message &message);
    // Registers this dialog for the blocks (true) or stops the delivery.
    void Register(bool on);
    void TranslateCheckBox(platform::LParam mode);

    CListCtrlCB *m_pList;
    QCheckBox *m_pReceive;
    std::function<QDateTime()> m_clock;
};

// Runs the fast-data dialog modally: the application's fast-data command.
void RunFastDataDialog();
