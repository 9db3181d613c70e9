#pragma once

#include "app/page_services.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "ui/insert_list_item.h"
#include "ui/prop_page.h"

#include <chrono>
#include <memory>
#include <vector>

class CAutomat;
class CButt;
class CAutoRepeatButton;
class CListCtrlCB;
class CSlider;
class CStat;
class CTreeCtrlIn;
class IParamPageFrame;
struct tChangedParam;

// The change-parameter page: the user picks parameters from the device's parameter tree into
// the list, sees their actual values with range and unit, changes the requested values with the
// slider, "+" and "-", the value dialogs and "&Reset", and saves them: after a confirmation each
// value is written on its own and verified by the value the device sends back, its cell turning
// green when the two agree and red when not. On a Qen78 device a large change of a Warm
// parameter goes out as a ramp of intermediate values. Parameters that the device wants set
// before it is used (first-init parameters) are listed at start-up and cannot be removed
// until they are written.
//
// The page reaches the device through the main frame only (IParamPageFrame) and hears of every
// result by window message. UI thread only.
class CPageChangeParameter : public CPropPage, public CInsertListItem, public IChangeParameterPageServices {
    Q_OBJECT

public:
    static constexpr int IDD = 4594;
    // Its tab in the page host.
    static constexpr int PageIndex = 1;

    // Control ids.
    static constexpr int IDC_SLIDER = 1000;
    static constexpr int IDC_TREE = 1003;
    static constexpr int IDC_LIST = 1004;
    static constexpr int IDC_PLUS = 1010;
    static constexpr int IDC_MINUS = 1011;
    static constexpr int IDC_RESET = 1012;
    static constexpr int IDC_PARAMETER_LABEL = 1013;
    static constexpr int IDC_SAVE = 1014;
    static constexpr int IDC_DETAIL_LABEL = 1015;
    static constexpr int IDC_REFRESH = 1098;
    static constexpr int IDC_MAX_TEXT = 1248;
    static constexpr int IDC_MIN_TEXT = 1249;
    static constexpr int IDC_ADD = 1344;
    static constexpr int IDC_DEL = 1345;
    static constexpr int IDC_REMALL = 1346;

    // List columns.
    static constexpr int ColumnName = 0;
    static constexpr int ColumnActual = 1;
    static constexpr int ColumnRequested = 2;

    // Cell states of the requested values.
    enum CellState : int { Changed = 1, ChangedBefore = 2, Saving = 3, Written = 4, Failed = 5 };

    // Timers: a write waits for a backup to end; the answer of a write; the pause before the
    // write of a Warm value.
    static constexpr std::uintptr_t TimerRetry = 2;
    static constexpr std::uintptr_t TimerWrite = 22;
    static constexpr std::uintptr_t TimerWarm = 23;

    // The periods of the retry and of the write's answer; tests shorten them.
    struct tTimes {
        std::chrono::milliseconds retry{1000};
        std::chrono::milliseconds write{10000};
    };

    // frame: the main frame's services; none: the program's main frame.
    explicit CPageChangeParameter(QWidget *parent = nullptr,
                                  platform::WindowHandle parentWindow = platform::WindowHandle::None,
                                  IParamPageFrame *frame = nullptr);
    ~CPageChangeParameter() override;

    void SetTimes(const tTimes &times) { m_times = times; }

    // Page hooks.
    tTreeItemData *GetParamInfo(int row, QAbstractItemView *list) override;
    QAbstractItemView *GetMainList() override;
    int GetColumnValue(int column, tTreeItemData *record) override;

    // Parameters from the tree.
    void InsertItem(QTreeWidgetItem *item, tTreeItemData *record) override;
    void InsertItems(int number, int index) override;
    // The list has no limit.
    int GetCountItemsForLimit(int) override { return 0; }

    // What the main frame asks of the page.
    int FindChangedRow() override;
    int PendingWrites() const override { return m_nPendingCount; }
    bool WriteNextParam() override;
    void MarkParamFailed(int nParNr, int nIx) override;
    void ResetPendingWrites() override;
    void EnableControls(bool enable) override;

    // Activation: the list is read again (a Vut device's operation mode first).
    void OnShowWindow(bool show) override;

    // The buttons.
    void OnBnClickedBtAdd();
    void OnBnClickedBtDel();
    void OnBnClickedBtRemall();
    void OnBnClickedCbtnRefresh();
    void OnBnClickedCbtnSave();
    void OnBnClickedPlus();
    void OnBnClickedMinus();
    void OnBnClickedCbtnReset();

    // Selecting and editing (move 0 keeps the list's row, 1 the row above, 2 the row below, -1
    // none).
    void SelectRow(int move);
    // -1 no selected row; 0 the slider is to step; 1 a dialog took the press.
    int SliderPlusMinus(int direction);
    void UpdateCellFromSlider();
    void SetCellValue(int row, int column, int value);

    // The read-back agrees with the requested value and its complement is intact.
    bool CheckParamValue(int row, const CParamInfo &info, const CParamData &data);
    // Counts one answer of the save.
    void StopParamChange();

    // The parameters that are password fields; their values are never shown or logged.

    // For the print view and tests.
    CTreeCtrlIn *Tree() const { return m_pTree; }
    CListCtrlCB *List() const { return m_pList; }
    CSlider *Slider() const { return m_pSlider; }
    bool IsReading() const { return m_bReading; }
    bool IsReady() const { return m_bReady; }
    const std::vector<CParamData> &PendingList() const { return m_aPending; }
    // The first-init parameters still to be written; null without a list.
    const std::vector<CParamInfo> *FirstInitList() const { return m_pFirstInit.get(); }

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The edit kinds of a selected parameter.
    enum class EditKind { Numeric, Long, LoadStage, Text, UsingMode };

    void CreateControls();
    void OnInitDialog();
    void InitList();
    void SetColumnWidths();

    IParamPageFrame *Frame();
    std::shared_ptr<CAutomat> Automat();
    int Family();
    int AutomatCode();
    bool IsDeviceReady();
    int Log(bool show, unsigned style, int level, const char *method, int line, const QString &text);

    platform::LResult OnLanguageChange(platform::WParam wParam, platform::LParam mode);
    platform::LResult OnParamValue(platform::Message &message);
    platform::LResult OnParamUpdate(platform::Message &message);
    platform::LResult OnError(platform::WParam code, platform::LParam key);
    platform::LResult OnAllPagesRead();
    platform::LResult OnFirstInit(platform::Message &message);
    platform::LResult OnFocusStat();
    platform::LResult OnUpdateState();
    platform::LResult OnParamInfoPage(platform::WParam wParam);
    void OnTimer(std::uintptr_t id);

    // Reading the listed values one after another.
    void ContinueReading();
    void Refresh();
    QString ValueText(const tTreeItemData &record, int value, const QByteArray &raw) const;
    void ShowRow(int row, const tTreeItemData &record);

    // The save.
    bool RangeRefused();
    void AddChangedRow(int row, std::vector<tChangedParam> &rows);
    void InsertWarmRamp();
    bool SendFirstPending(bool warm);
    void WriteNotHandedOver();
    void UpdateCachedCopies(int nParNr, const CParamInfo &info, const CParamData &data);
    void RemoveFirstInit(int nParNr, int nIx);
    bool HasChangedCell();
    void ResetSavingCells();

    // Enable rules of single controls.
    void EnableRemove(bool enable);
    void EnableRemoveAll(bool enable);
    void EnableSliderGroup(bool enable);
    void EnableSave();
    bool RemoveAllCondition();
    bool HasFirstInit() const { return m_pFirstInit && !m_pFirstInit->empty(); }
    bool IsFirstInit(int nParNr, int nIx) const;

    EditKind KindOf(const tTreeItemData &record);
    void ApplySliderRange();
    void SetSliderFromCell();
    int EditText(tTreeItemData &record);
    int EditLong(int row, tTreeItemData &record);
    int EditChoice(int row, tTreeItemData &record, bool usingMode);
    // The cell has been changed by a dialog.
    void TakeDialogValue(int row);

    IParamPageFrame *m_pFrameOverride;
    tTimes m_times;

    CStat *m_pParameterLabel = nullptr;
    CStat *m_pDetailLabel = nullptr;
    CTreeCtrlIn *m_pTree = nullptr;
    CListCtrlCB *m_pList = nullptr;
    CSlider *m_pSlider = nullptr;
    CAutoRepeatButton *m_pPlus = nullptr;
    CAutoRepeatButton *m_pMinus = nullptr;
    CButt *m_pReset = nullptr;
    CButt *m_pSave = nullptr;
    CButt *m_pRefresh = nullptr;
    CButt *m_pAdd = nullptr;
    CButt *m_pDel = nullptr;
    CButt *m_pRemAll = nullptr;
    CStat *m_pMaxText = nullptr;
    CStat *m_pMinText = nullptr;

    double m_dSliderMax = 0;
    double m_dSliderMin = 0;
    double m_dSliderStep = 0;
    int m_nSliderType = -1;
    bool m_bReading = false;
    bool m_bUsingMode = false;
    bool m_bReady = true;
    bool m_bSkipRefresh = false;
    // What the selected row allows.
    bool m_bEditable = false;
    bool m_bResettable = false;
    bool m_bDialogKind = false;
    bool m_bRemovable = true;
    int m_nWarmPause = 0;
    std::vector<CParamData> m_aPending;
    // The value whose answer the page waits for.
    CParamData m_InFlight;
    bool m_bInFlight = false;
    std::unique_ptr<std::vector<CParamInfo>> m_pFirstInit;
    // The device object whose parameter tree the tree shows.
    std::weak_ptr<CAutomat> m_TreeAutomat;
    bool m_bTreeFilled = false;
};
