#pragma once

#include "app/page_services.h"
#include "pages/common/page_frame.h"
#include "ui/insert_list_item.h"
#include "ui/prop_page.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CAutoRepeatButton;
class CButt;
class CEdi;
class CListCtrlCB;
class CParamData;
class CPingHul;
class CSlider;
class CStat;
class CTreeCtrlIn;
class CTrend;
class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTreeWidgetItem;

// The trending page: up to nine parameters of the unit picked from its parameter tree, shown
// as curves over time on the trend chart while a trend runs, recorded to a record file with
// the unit's unload file beside it, kept as trending profiles, and a record file loaded again
// for display offline. It owns the triggering page, which records a time window around an
// event of the same data stream. UI thread only.
class CPageTrending : public CPropPage, public CInsertListItem, public ITrendingPageServices {
    Q_OBJECT

public:
    static constexpr int IDD = 135;
    static constexpr int PageIndex = 4;

    // Control ids.
    static constexpr int IDC_SLIDER_X = 1000;
    static constexpr int IDC_SLIDER_Y = 1001;
    static constexpr int IDC_TREE = 1054;
    static constexpr int IDC_LIST = 1055;
    static constexpr int IDC_PROFILE_LOAD = 1057;
    static constexpr int IDC_PROFILE_SAVE = 1058;
    static constexpr int IDC_RECORD_GROUP = 1061;
    static constexpr int IDC_FROM_LABEL = 1066;
    static constexpr int IDC_TO_LABEL = 1067;
    static constexpr int IDC_DESCRIPTION = 1069;
    static constexpr int IDC_RECORD_LOAD = 1071;
    static constexpr int IDC_DEFINITION = 1072;
    static constexpr int IDC_TRIGGER_GROUP = 1073;
    static constexpr int IDC_FROM = 1121;
    static constexpr int IDC_TO = 1122;
    static constexpr int IDC_CHART = 1188;
    static constexpr int IDC_START = 1191;
    static constexpr int IDC_DESCRIPTION_LABEL = 1267;
    static constexpr int IDC_X_PLUS = 1310;
    static constexpr int IDC_X_MINUS = 1312;
    static constexpr int IDC_Y_PLUS = 1314;
    static constexpr int IDC_Y_MINUS = 1315;
    static constexpr int IDC_CURSOR_LEFT = 1316;
    static constexpr int IDC_CURSOR_RIGHT = 1317;
    static constexpr int IDC_PROFILE_GROUP = 1320;
    static constexpr int IDC_RESET = 1329;
    static constexpr int IDC_RECORD_NAME = 1342;
    static constexpr int IDC_PROFILE_NAME = 1343;
    static constexpr int IDC_ADD = 1344;
    static constexpr int IDC_REMOVE = 1345;
    static constexpr int IDC_REMOVE_ALL = 1346;
    static constexpr int IDC_CURSOR_GROUP = 1349;
    static constexpr int IDC_CURSOR = 1350;
    static constexpr int IDC_FOLLOW = 1351;
    static constexpr int IDC_RECORD_TO_FILE = 1354;
    static constexpr int IDC_TRIGGER_ON = 1355;

    // List columns.
    static constexpr int ColSymbol = 0;
    static constexpr int ColName = 1;
    static constexpr int ColValue = 2;
    static constexpr int ColRatio = 3;
    static constexpr int ColColor = 4;
    static constexpr int ColPlain = 5;
    static constexpr int ColumnCount = 6;

    static constexpr int MaxRows = 9;
    static constexpr int CurveCount = 11;
    // Display kinds of the description table: on/off values and step values.
    static constexpr int KindStep = 1;
    static constexpr int KindOnOff = 4;
    static constexpr double NoValue = -500000.0;
    static constexpr std::uintptr_t TimerRecord = 1;
    // The ping window's id below the page.
    static constexpr int PingId = 6;

    struct tTriggerPoint {
        QString label;
        double time = 0;
    };

    // The triggering page as this page drives it: its window for the start and stop messages,
    // its key list, and the state of its run that a trend start and stop look at.
    class ITrendTrigger : public ITriggeringServices {
    public:
        virtual platform::WindowHandle Window() const = 0;
        // "&Definition": shows the page.
        virtual void ShowDefinition() = 0;
        // Its key list: the trend's keys go in first.
        virtual void ClearKeys() = 0;
        virtual void AddKey(std::uint32_t key) = 0;
        virtual int RowCount() const = 0;
        // Adds the keys of its rows to the key list; 1 while at most 16 keys result.
        virtual int CheckOutOfRange() = 0;
        // A stop left events whose unload it runs itself.
        virtual bool IsUnloadPending() const = 0;
        virtual void ClearUnloadPending() = 0;
        // Its unload file goes to the path when its unload ends; an empty path: nothing is copied.
        virtual void SetTrendCopyPath(const QString &unloadPath) = 0;
        virtual int EventCount() const = 0;
        // Closes its record with the end time (seconds since 1970), keeping the samples of an
        // open window only; nothing when it is closed already.
        virtual void FinishRecord(double end) = 0;
    };
    using TriggerFactory = std::function<std::unique_ptr<ITrendTrigger>(CPageTrending &page)>;
    // Where the page gets its triggering page; tests give their own (null: none). Without a
    // factory the page makes the program's triggering page.
    static void SetTriggerFactory(TriggerFactory factory);
    static std::unique_ptr<ITrendTrigger> MakeTriggeringPage(CPageTrending &page);

    explicit CPageTrending(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                           IPageFrame &frame = ProgramPageFrame());
    ~CPageTrending() override;

    // Page hooks.
    tTreeItemData *GetParamInfo(int row, QAbstractItemView *list) override;
    QAbstractItemView *GetMainList() override;
    QAbstractItemView *GetRecordList() override;
    QString GetRecordPath() override;
    QString GetProfilePath() override;
    int GetNameColumnOwn() override { return ColName; }
    int GetNameColumn() override { return ColName; }
    QString ReadInfoText(const QString &path, bool headerOnly) override;

    // Parameters from the tree.
    void InsertItem(QTreeWidgetItem *item, tTreeItemData *record) override;
    void InsertItems(int number, int index) override;
    int GetCountItemsForLimit(int pending) override;

    // The frame's services.
    bool IsTrendRunning() const override;
    void StopTrend(bool keepChecks, bool discard) override;
    void ClearParamLists() override;
    bool IsRecordToFile() const override;
    bool IsTriggerOn() const override;
    QString RecordFilePath() const override;
    void FinishRecordFile(const QDateTime &end) override;
    ITriggeringServices *Triggering() override { return m_pTrigger.get(); }

    // The triggering page adds its events' markers.
    void AddTriggerPoint(const QString &label, double time);
    const std::vector<tTriggerPoint> &TriggerPoints() const { return m_triggerPoints; }

    // Enable rules of the controls.
    void UpdateControls();

    // Commands.
    void OnBnClickedButtonAdd();
    void OnBnClickedButtonRemove();
    void OnBnClickedButtonRemoveAll();
    void OnStartStop();
    void OnBnClickedButtonProfileSave();
    void OnBnClickedButtonProfileLoad();
    void OnBnClickedButtonRecordfileLoad();
    void OnListClick(int row, int column);
    void OnXPlus();
    void OnXMinus();
    void OnYPlus();
    void OnYMinus();
    void OnReset();
    void OnCursorCheck();
    void OnCursorMove(int pixels);
    void OnFollow();
    void OnXSlider(double position);
    void OnYSlider(double position);
    void OnRecordToFile();

    // Chart view.
    void InitChart();
    void ApplyListToChart();
    void SetupChartForData(double start);
    void ClearCurves();
    void SetCurveNewValForPar(int number, int index, double time, double value, double limitedValue, bool gap,
                              bool raw);
    void ScrollX(double end);
    void ScrollY(double min);
    void ApplyRatioToCurve(int row);
    void UpdateTimeGrid(double min, double max);

    // Loads a profile file as "&Load" does after its file choice.
    void LoadProfile(const QString &path);
    // Saves the profile to its path; false when nothing was written.
    bool SaveProfile();
    // Loads a record and its unload file as "Loa&d" does after its file choice.
    void LoadRecord(const QString &recordPath, const QString &unloadPath);
    // Reads the record's head; false when it names no parameter.
    bool TrendRecordfileLoad(const QString &path);
    // Draws the record's data once every named parameter has its row.
    void LoadRecordBody();
    // With an empty tree at a language change: the tree of the new device, the record's
    // parameters chosen again.
    void RebuildTree();

    // Where the page's file choices come from: the "Files to load " chooser unless a test sets
    // one. Answers the chosen path and unload path; empty when cancelled.
    struct tFileChoice {
        QString path;
        QString unloadPath;
    };
    using FileChooser = std::function<tFileChoice(CPageTrending &page, int mode, const QString &path)>;
    static void SetFileChooser(FileChooser chooser);
    // The packet time; the system clock unless a test sets one (seconds since 1970).
    using Clock = std::function<double()>;
    static void SetClock(Clock clock);
    static double Now();

    // For the print sheet, the frame and tests.
    CTrend *Chart() const { return m_pChart; }
    CListCtrlCB *List() const { return m_pList; }
    CTreeCtrlIn *Tree() const { return m_pTree; }
    QPushButton *StartButton() const { return m_pStart; }
    QCheckBox *RecordToFileBox() const { return m_pRecordToFile; }
    QCheckBox *TriggerOnBox() const { return m_pTriggerOn; }
    QCheckBox *FollowBox() const { return m_pFollow; }
    QCheckBox *CursorBox() const { return m_pCursor; }
    CEdi *RecordNameEdit() const { return m_pRecordName; }
    CEdi *ProfileNameEdit() const { return m_pProfileName; }
    QPlainTextEdit *DescriptionEdit() const { return m_pDescription; }
    QLineEdit *FromEdit() const { return m_pFrom; }
    QLineEdit *ToEdit() const { return m_pTo; }
    CSlider *XSlider() const { return m_pXSlider; }
    CSlider *YSlider() const { return m_pYSlider; }
    QWidget *Control(int id) const;
    const std::vector<std::uint32_t> &StreamKeys() const { return m_keys; }
    double XStart() const { return m_xStart; }
    double XEnd() const { return m_xEnd; }
    double YMin() const { return m_yMin; }
    double YMax() const { return m_yMax; }
    bool IsUnloadRunning() const { return m_unloadRunning; }
    bool IsStartPending() const { return m_startPending; }
    // The bus probe of a start or stop is under way.
    bool IsProbing() const { return m_pPing != nullptr; }
    int FileIndex() const { return m_fileIndex; }
    ITrendTrigger *Trigger() const { return m_pTrigger.get(); }
    const QStringList &NameTexts() const { return m_nameTexts; }

    void OnShowWindow(bool show) override;

protected:
    platform::LResult windowProc(platform::Message &message) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void CreateControls();
    void ConnectControls();
    void OnInitDialog();

    // Frame and device.
    bool IsOnline() const;
    std::uint8_t Family() const;
    int Log(bool show, unsigned style, int level, const char *method, int line, const QString &text) const;
    void Beep() const;

    platform::LResult OnUpdateState();
    platform::LResult OnLanguageChange(platform::WParam wParam, platform::LParam mode);
    platform::LResult OnFocusStat();
    platform::LResult OnPageProgress(platform::WParam textId, platform::LParam number);
    platform::LResult OnParamValue(platform::Message &message);
    platform::LResult OnTrendSelect(platform::WParam row);

    // The list.
    void SetupListColumns();
    void SetListColumnTitles();
    void SetListColumnWidths();
    void SetColumnRoles();
    void RemoveAllRows();
    double RowRatio(int row) const;
    int RowKind(int row) const;
    QString FormatPlainValue(const tTreeItemData &record, int value) const;

    // The chart.
    void AddCurvePoint(int row, double y, bool gap);
    void SetXSliderRange();
    void ResetYSlider();
    void EnableChartControls();
    void OnCursorEvent();
    void OnChartDrawn(QPainter *painter, int left, int top, int right, int bottom);
    void SetAxisRange(int axis, double min, double max);

    // The run.
    void OnPingHul(int family, int status);
    void StartRun();
    // The stop proper; closeRecord: the record gets its end and the unload beside it starts.
    void StopRun(bool closeRecord);
    bool StartParamData();
    void StopParamStream(int *result);
    bool CheckFields();
    platform::LResult OnParamData(platform::Message &message);
    // WM_PARAMVALUEINFO: progress, or the unload's end (lParam 1) with its result.
    void OnParamUnload(platform::WParam result, platform::LParam finished);
    // WM_ERROR: the device gave the unload up.
    void OnUnloadError();
    // Every end of the page's unload, written or not, frees the page and what it held.
    void EndUnload(bool written);
    void OnRecordTimer();
    bool RotateRecordFile();
    bool AskOverwrite(const QString &path) const;
    void SetStartCaption();
    void StartUnload(const QString &unloadPath);
    int RecordPeriodMs() const;

    // The record files of a run.
    QString RecordFile();
    static void RemoveIfExists(const QString &path);

    IPageFrame &m_frame;
    std::unique_ptr<ITrendTrigger> m_pTrigger;
    CPingHul *m_pPing = nullptr;

    CTrend *m_pChart = nullptr;
    CSlider *m_pXSlider = nullptr;
    CSlider *m_pYSlider = nullptr;
    CTreeCtrlIn *m_pTree = nullptr;
    CListCtrlCB *m_pList = nullptr;
    CButt *m_pAdd = nullptr;
    CButt *m_pRemove = nullptr;
    CButt *m_pRemoveAll = nullptr;
    CAutoRepeatButton *m_pXPlus = nullptr;
    CAutoRepeatButton *m_pXMinus = nullptr;
    CAutoRepeatButton *m_pYPlus = nullptr;
    CAutoRepeatButton *m_pYMinus = nullptr;
    CButt *m_pReset = nullptr;
    QGroupBox *m_pCursorGroup = nullptr;
    QCheckBox *m_pCursor = nullptr;
    CButt *m_pCursorLeft = nullptr;
    CButt *m_pCursorRight = nullptr;
    QCheckBox *m_pFollow = nullptr;
    QGroupBox *m_pProfileGroup = nullptr;
    CEdi *m_pProfileName = nullptr;
    CButt *m_pProfileLoad = nullptr;
    CButt *m_pProfileSave = nullptr;
    CStat *m_pDescriptionLabel = nullptr;
    QPlainTextEdit *m_pDescription = nullptr;
    QGroupBox *m_pRecordGroup = nullptr;
    QCheckBox *m_pRecordToFile = nullptr;
    CEdi *m_pRecordName = nullptr;
    CButt *m_pRecordLoad = nullptr;
    CStat *m_pFromLabel = nullptr;
    CStat *m_pToLabel = nullptr;
    QLineEdit *m_pFrom = nullptr;
    QLineEdit *m_pTo = nullptr;
    QGroupBox *m_pTriggerGroup = nullptr;
    CButt *m_pDefinition = nullptr;
    QCheckBox *m_pTriggerOn = nullptr;
    // The push-like Start/Stop toggle.
    QPushButton *m_pStart = nullptr;

    std::vector<std::uint32_t> m_keys;
    QStringList m_ratioColorTexts;
    QStringList m_nameTexts;
    QString m_recordPath;
    // The start and end texts of the record being loaded.
    QString m_recordStart;
    QString m_recordEnd;
    std::vector<tTriggerPoint> m_triggerPoints;
    bool m_timerSet = false;

    double m_xStart = 0;
    double m_xEnd = 0;
    double m_sliderStep = 1.0;
    int m_sliderKind = -1;
    double m_xSpan = 30.0;
    double m_yMin = 0;
    double m_yMax = 100;
    double m_ySliderMin = -500;
    double m_ySliderMax = 500;
    int m_yLimitLow = -500;
    int m_yLimitHigh = 500;
    double m_lastPointTime = 0;
    std::array<double, CurveCount> m_prevValue;
    std::array<int, CurveCount> m_curveKind{};

    bool m_visible = false;
    bool m_running = false;
    bool m_startPending = false;
    bool m_unloadRunning = false;
    // The running unload holds the frame's backup-running flag, the "&Login" command and the tabs.
    bool m_unloadHoldsFrame = false;
    QString m_unloadPath;
    bool m_chartReady = false;
    bool m_rotateDue = false;
    // The record flag of the run: "&Record to file" when it started.
    bool m_recording = false;
    int m_fileIndex = 1;
    QString m_rotateBase;
    // The run's record file (the file being written); empty without one.
    QString m_runRecordPath;
    bool m_initialised = false;
};
