#pragma once

#include "pages/common/page_frame.h"
#include "pages/monitoring/status_rows.h"
#include "ui/prop_page.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <vector>

class CListCtrlCB;
class CParamData;
class CStat;

// The status page: the unit's states, inputs and outputs in three lists side by side, built
// from the status description lines of the device object and read value by value while the
// page is shown and the login is online. Values show as text, lamps green (1) or grey, the bits
// of a bit group as "0" or "1" with a lamp each; the row being read is highlighted. A value
// that did not come, or came broken, shows as no value.
class CPageStatus : public CPropPage {
    Q_OBJECT

public:
    static constexpr int IDD = 134;
    // The group boxes' captions and the lists, in list order.
    static constexpr std::array<int, status_rows::ListCount> IDC_CAPTIONS = {1186, 1187, 1189};
    static constexpr std::array<int, status_rows::ListCount> IDC_LISTS = {1183, 1184, 1185};
    // Timer 1 reads a cycle, timer 2 ends the navigation lock of a show.
    static constexpr std::uintptr_t TimerRead = 1;
    static constexpr std::uintptr_t TimerUnlock = 2;
    static constexpr std::chrono::milliseconds UnlockDelay{3000};
    static constexpr int PageIndex = 3;

    explicit CPageStatus(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                         IPageFrame &frame = ProgramPageFrame());
    ~CPageStatus() override;

    // Rebuilds the lists and their records from the current device's status description lines
    // and starts a reading cycle; without a device the lists stay empty.
    void InsertItemsToList();
    // Requests the next value of the cycle; false when the cycle is over.
    bool ReadNextParam();

    CListCtrlCB *StatusList(status_rows::List which) const { return m_apLists[which]; }
    // The caption of a list's group box as shown.
    QString ListCaption(status_rows::List which) const;
    const std::vector<CParamStatus> &Records() const { return m_aStatus; }
    const std::vector<CParamBits> &Bits() const { return m_aBits; }
    // The records still to be read in the current cycle.
    const std::deque<CParamStatus> &ReadQueue() const { return m_aReadQueue; }
    // The record being read; row -1 when none.
    const CParamStatus &CurrentRecord() const { return m_Current; }
    int ReadPeriod() const { return m_nReadPeriod; }

    void OnShowWindow(bool show) override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    // The lists' columns follow their widths.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    platform::LResult OnUpdateState();
    platform::LResult OnLanguage(platform::LParam mode);
    platform::LResult OnParamRefresh(platform::Message &message);
    void OnTimer(std::uintptr_t id);
    void OnReadTick();

    void SetUpList(CListCtrlCB &list);
    // Empties the lists and gives them their three columns.
    void ResetLists();
    void SetColumnWidths(status_rows::List which);
    void SetColumnCaptions();
    void SetHighlight(const CParamStatus &record);
    // Shows the value of (number, index) in every row that reads it; none: no value.
    void ShowValue(int nParNr, int nParIdx, const CParamData *value);
    void SetImage(CListCtrlCB &list, int row, int image);
    // The decoded value of a record that holds one; reported when it came broken.
    bool TakeValue(const CParamData &record, std::int32_t &value, CParamInfo &info);
    void ReadPhase();
    bool IsOnline() const;
    bool IsDeviceReady() const;

    IPageFrame &m_frame;
    std::array<CStat *, status_rows::ListCount> m_apCaptions{};
    std::array<CListCtrlCB *, status_rows::ListCount> m_apLists{};
    // Whether a row of the list shows a lamp; without one the lamp column is not shown.
    std::array<bool, status_rows::ListCount> m_abLamps{};

    std::vector<CParamStatus> m_aStatus;
    std::vector<CParamBits> m_aBits;
    std::deque<CParamStatus> m_aReadQueue;
    CParamStatus m_Current;
    int m_nReadPeriod;
    bool m_bReadTimer = false;
    // A value was asked for and its answer has not come yet.
    bool m_bRequestOpen = false;
};
