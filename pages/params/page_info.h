#pragma once

#include "app/page_services.h"
#include "pages/common/page_frame.h"
#include "ui/prop_page.h"

#include <QString>

#include <cstdint>
#include <deque>
#include <vector>

class CListCtrlCB;
class CParamData;
class CStat;
class QLabel;
struct tErrorHistory;

// One parameter row of the information page's parameter list.
struct CParamPageInfo {
    int row = -1;
    int nParNr = 0;
    int nIndex = 0;
    std::uint8_t cType = 0;
    std::uint8_t cResolution = 0;
    std::int32_t nMax = 0;
    std::int32_t nMin = 0;
    std::uint8_t cUnit = 0;
};

// The information page: until a unit's start-up has finished a picture over the whole page,
// then the parameters the unit names for it, grouped by separator rows and read one at a time
// (online every 30 s while shown, offline once from the unload file), beside the unit's error
// history with a description of each error (and a diagnosis on Vut units).
class CPageInfo : public CPropPage, public IInfoPageServices {
    Q_OBJECT

public:
    static constexpr int IDD = 131;
    static constexpr int PageIndex = 0;
    static constexpr int IDC_PARAM_LABEL = 1320;
    static constexpr int IDC_HISTORY_LABEL = 1321;
    static constexpr int IDC_PARAM_LIST = 1322;
    static constexpr int IDC_HISTORY_LIST = 1323;
    static constexpr int IDC_PICTURE = 1324;
    static constexpr std::uintptr_t TimerRead = 1;
    static constexpr std::uintptr_t TimerPause = 2;
    static constexpr int ReadPeriodMs = 30000;
    static constexpr int PausePeriodMs = 1000;
    // A value the unit does not have.
    static constexpr platform::WParam ErrorNoValue = 65148;

    explicit CPageInfo(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                       IPageFrame &frame = ProgramPageFrame());
    ~CPageInfo() override;

    // Requests the next queued value; false when none was requested.
    bool ReadNextParam();
    // Rebuilds the parameter list from the unit's list and starts reading.
    void InsertItemsToListPar();

    void ClearPageInfoLists() override;
    QString GetLastErrorText(bool withDiagnose) const override;

    CListCtrlCB *ParamList() const { return m_pParamList; }
    CListCtrlCB *HistoryList() const { return m_pHistoryList; }
    CStat *ParamLabel() const { return m_pParamLabel; }
    CStat *HistoryLabel() const { return m_pHistoryLabel; }
    bool IsPictureMode() const;
    const std::vector<CParamPageInfo> &Rows() const { return m_aRows; }
    const std::deque<CParamPageInfo> &ReadQueue() const { return m_aReadQueue; }
    const CParamPageInfo &CurrentRecord() const { return m_Current; }
    bool IsReadTimerRunning() const { return m_bReadTimer; }
    bool IsPauseTimerRunning() const { return m_bPauseTimer; }

    void OnShowWindow(bool show) override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsOnline() const;
    std::uint8_t Family() const;
    void Log(int level, const char *source, int line, const QString &text) const;
    static bool IsSeparatorRow(const CListCtrlCB &list, int row);

    platform::LResult OnLanguage(platform::LParam mode);
    platform::LResult OnShowInfoMode(platform::WParam mode);
    void OnTimer();
    platform::LResult OnParamRefresh(CParamData *data);
    platform::LResult OnErrorResponse(platform::WParam kind, platform::LParam detail);
    void RequestErrorHistory();
    platform::LResult OnErrorHistory(tErrorHistory *history);
    void SetParamColumns();
    void AdjustColumnWidths();
    // A history column never narrower than its title, which would cut the title off.
    void SetHistoryColumnWidth(int column, int width);
    void StartTimer(std::uintptr_t id, bool &running, int period);
    void StopTimer(std::uintptr_t id, bool &running);

    IPageFrame &m_frame;
    std::vector<CParamPageInfo> m_aRows;
    std::deque<CParamPageInfo> m_aReadQueue;
    CParamPageInfo m_Current;
    bool m_bReadTimer = false;
    bool m_bPauseTimer = false;
    bool m_bVut = false;
    std::vector<double> m_aColumnRatios;

    CStat *m_pParamLabel;
    CStat *m_pHistoryLabel;
    CListCtrlCB *m_pParamList;
    CListCtrlCB *m_pHistoryList;
    QLabel *m_pPicture;
};
