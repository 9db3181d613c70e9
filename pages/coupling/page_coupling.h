#pragma once

#include "app/page_services.h"
#include "foundation/calling_stack.h"
#include "pages/common/page_frame.h"
#include "pages/coupling/coupling_logic.h"
#include "ui/prop_page.h"

#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>

class CAutomat;
class CAutomatStatus;
class CAutoRepeatButton;
class CButt;
class CEdi;
class CListCtrlCB;
class CParamData;
class CSlider;
class CStat;
class CTrend;
class QCheckBox;
class QComboBox;

// The coupling page of Vut units: the fuel/air curves of the current fuel in a list and on the
// chart, the live positions of the actuators, and what sets a burner's curves up: the using
// mode, the burner start with its program stop, driving the burner from point to point, saving
// points with read-back, calculating points, the VSD and the load limits.
//
// The page moves a live burner's actuators. Every road ends in a state the page shows: a drive
// never jumps (it walks point by point, changed values go out in small parts), a target outside
// the curve and a channel whose limits allow no sound step are refused before anything is
// sent, every write is checked by the value read back, and leaving the page or closing the
// program first takes the load the page commanded away and clears the program stop, telling the
// user when the unit does not confirm. All waits are window timers or device answers.
class CPageCoupling : public CPropPage, public ICouplingPageServices {
    Q_OBJECT

public:
    static constexpr int IDD = 138;
    static constexpr int PageIndex = 2;

    enum ControlId : int {
        IDC_PLUS = 1016,
        IDC_MINUS = 1017,
        IDC_SLIDER = 1018,
        IDC_LIST = 1020,
        IDC_GROUP = 1021,
        IDC_AIR = 1022,
        IDC_FUEL = 1023,
        IDC_VSD = 1024,
        IDC_PHASE = 1025,
        IDC_DRIVE = 1030,
        IDC_SAVE = 1031,
        IDC_CANCEL = 1032,
        IDC_CALCPLUS = 1033,
        IDC_CALCMINUS = 1034,
        IDC_BURNER = 1035,
        IDC_LOAD = 1037,
        IDC_ACTFUEL = 1040,
        IDC_FUELLEG = 1042,
        IDC_STATUS = 1043,
        IDC_CHART = 1188,
        IDC_MAXTEXT = 1248,
        IDC_MINTEXT = 1249,
        IDC_DELETECURVES = 1252,
        IDC_REFRESH = 1266,
        IDC_PROGSTOP = 1281,
        IDC_VSDACT = 1338,
        IDC_STANDARDIZE = 1339,
        IDC_OUTPUT = 1342,
        IDC_LOADMIN = 1346,
        IDC_LOADMAX = 1347,
        IDC_FLAME = 1370,
    };

    // Window timers.
    static constexpr std::uintptr_t TimerPeriodic = 1;
    static constexpr std::uintptr_t TimerStandardize = 3;
    static constexpr std::uintptr_t TimerGuard = 4;
    static constexpr std::uintptr_t TimerFuelChange = 9;

    // The device's answer to a drive when it ends.
    static constexpr platform::MessageId WM_DRIVEEND = 0x7CB;

    // The waits of the page; tests shorten them.
    struct tTimes {
        std::chrono::milliseconds guard{5000};
        std::chrono::milliseconds standardize{1000};
        std::chrono::milliseconds fuelChange{5000};
    };

    explicit CPageCoupling(QWidget *parent = nullptr, platform::WindowHandle parentWindow = platform::WindowHandle::None,
                           IPageFrame &frame = ProgramPageFrame());
    ~CPageCoupling() override;

    void SetTimes(const tTimes &times) { m_Times = times; }

    // ICouplingPageServices
    void ClearFuelLegCombo() override;
    void SetCloseDone() override { m_bClosing = true; }
    bool IsCloseDone() const override;
    int FindChangedRow() override;
    void RestoreRowValues(bool save) override;
    void SaveToRam(platform::MessageId reply) override;

    void OnShowWindow(bool show) override;
    QAbstractItemView *GetMainList() override;

    // What the page shows, for the print sheet and tests.
    CListCtrlCB *List() const { return m_pList; }
    CTrend *Chart() const { return m_pChart; }
    short PageState() const { return m_nStatusCurveSetting; }
    int DrivingState() const { return m_nDriving; }
    bool BurnerOn() const { return m_bBurnerOn; }
    // The curve status read that comes first on showing counts as loading too.
    bool IsLoading() const { return m_bLoading || m_bFocusPending; }
    bool IsWorkDisabled() const { return m_bWorkDisabled; }
    bool InLoadLimitMode() const { return m_bLoadLimitMode; }
    bool IsPeriodicTimerRunning() const { return m_bPeriodicTimer; }
    const coupling::CDrivePath &DrivePath() const { return m_Path; }
    int ColumnAir() const { return m_nColAir; }
    int ColumnFuel() const { return m_nColFuel; }
    int ColumnVSD() const { return m_nColVSD; }
    int PointCount() const { return m_nPointCount; }
    int DrivenRow() const { return m_nDrivenRow; }
    // The live value fields in the order Air, Fuel, VSD, Load, Flame intensity, Phase, Status,
    // Actual fuel.
    QString LiveText(int controlId) const;
    // The using mode shown in the fuel-leg combo.
    QString FuelLegText() const;
    // The unit has a VSD channel (its value is printed then).
    bool HasVsd() const { return StatusValue(15) == 1; }
    // The steps of the running or last drive in parts, one line each.
    const QStringList &PartsTrace() const { return m_asPartsTrace; }

    // The controls' actions, as the buttons run them.
    void OnBnClickedBtnMDrive();
    void OnBnClickedBtnMSave();
    void OnBnClickedBtnMReset();
    void OnBnClickedBtnMbOn();
    void OnBnClickedCbP36();
    void OnBnClickedCbVsda();
    void OnBnClickedBtnVsdn();
    void StartCalc(bool plus);
    // Selects a cell as a click does (column: the list column).
    void SelectCell(int row, int column);
    // Moves the slider to the value and takes it as the user's change.
    void SetSliderValue(double value);

    // A row holds a value in every channel cell (row -1: every row).
    bool IsPointSet(int row, std::vector<int> *values = nullptr, bool empty = false) const;
    bool IsRowDrivable(int row);

protected:
    platform::LResult windowProc(platform::Message &message) override;
    // Which load limit the slider moves follows the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Construction and layout.
    void CreateControls();
    void OnLanguage();

    // Lifecycle.
    void OnShow();
    void OnHide();
    platform::LResult OnFocusStat();
    void InitData();
    void OnTimer(std::uintptr_t id);

    // Keeping the controls consistent.
    void DisableCtrlsAtWork(bool disable, bool update);
    void EnableCalcControls(bool enable);
    void EnableSaveControls(bool enable);
    void EnableSliderControls(bool enable);
    void EnableDriveControls(bool enable);
    void EnableBurnerOnControls(bool enable);
    void EnableProgramStop(bool enable, int kind);
    void EnableLoadLimitControls(bool enable);
    void ShowBusy(const QString &text);
    void HideBusy();

    // Curve status and page states.
    short ConvertCurvStatus(int request);
    void SetControlsStatus(int request);
    bool AdjustStatus();
    void OnPeriodicTick();
    platform::LResult OnPeriodStat();
    platform::LResult OnAdjustStatus();
    platform::LResult OnStatChanged(platform::Message &message);
    platform::LResult OnStatChanged5(platform::Message &message);
    platform::LResult OnUpdateUsingMode();
    platform::LResult OnFocusChanged();
    void ShowLiveValues();
    void ShowLiveValue(CEdi *field, int statusIndex, int reference, bool skipNoValue);
    void SetPhaseColorText(int phase);
    void ShowStatusText();
    void SaveUsingMode();

    // List and chart.
    bool LoadCurveData(platform::MessageId reply);
    platform::LResult OnCurveData(platform::WParam load, platform::LParam last);
    void SetColByStatus();
    void InsertColumnsToList();
    void InsertCouplingItem();
    // The row's stored value of a channel: 0xFFFF none, 0xFFFE broken, 0xFFFD out of range.
    std::uint16_t GetCouplPointValue(int channel, int row);
    void SetTrend();
    void SetTrendByProfile(int curvesPerColumn);
    void SetCurveNewVal();
    void PlaceCursor(double x);
    QString FormatChannelValue(int column, double value) const;
    int ChannelOfColumn(int column) const;
    int ColumnOfChannel(int channel) const;
    // The caption of a channel's column, its curve and its legend.
    static QString ChannelCaption(int channel);
    // The chart's legend: for each channel column its caption beside a box in the curve's colour.
    void ShowLegends();
    double CellNumber(int row, int column, bool *ok = nullptr) const;
    QString PointName(int point);

    // Editing, saving, calculating.
    void OnSliderMoved();
    void SetMaskOnClick(bool enable);
    // Saves the changed point; drivenInParts: its values have just been driven in parts for
    // this save, which the user has confirmed.
    void SaveChangedPoint(bool drivenInParts);
    int SaveToRamRow(platform::MessageId reply);
    platform::LResult OnPointSet(platform::Message &message);
    platform::LResult OnPointRead(platform::WParam point);
    platform::LResult OnCancelDone();
    // The changed row's change is gone: its cells lose their marks.
    void ForgetChangedRow();
    void CopyRowP0ToP1(int from, int to);
    bool CheckItemValue(int row, int column, int value);
    void FinishPointRead();
    bool ChangeCurveStatus(platform::MessageId reply, int status);
    bool StartCalcOf(int row, bool plus, bool allSet);

    // Driving.
    bool DriveToPoint(int target);
    // The point the burner stands at, as the unit reports its load; -1 without a device.
    int BurnerPoint();
    // The burner may be driven now: started from this page, in phase 60, no drive running, and
    // the list shows the curve of the fuel the unit runs.
    bool MayDrive();
    // Every point of the walk from one point to another may be driven to.
    bool IsWayDrivable(int from, int to);
    bool StartDriving(int point);
    void MarkSetPointsUndriven();
    void SetDriveOnClick();
    void SetNextPoint();
    void PaintRow(int row, int colorRef);
    platform::LResult OnPointSetRam(platform::Message &message);
    platform::LResult OnDriveProgress(platform::WParam load, platform::LParam code);
    platform::LResult OnDriveEnd(platform::LParam code);
    platform::LResult OnReadDrivenPoint();
    platform::LResult OnDrivingInParts(platform::Message &message);
    platform::LResult OnCouplButton(platform::WParam action);
    platform::LResult OnCouplError();
    int PartsStepFailed(int step, const QString &text);
    // A channel would jump to its target in one part: nothing moves.
    int PartsRefused(int step, int channel);
    bool PartsLimitsUsable(QString &refused);
    void EndDrive(const QString &text);

    // Burner, program stop, VSD, fuel leg, load limits.
    bool SetProgramStop(platform::MessageId reply, int value);
    platform::LResult OnP947B5(platform::Message &message);
    platform::LResult OnPhase(platform::Message &message);
    platform::LResult OnP0Enabled();
    platform::LResult OnP1Enabled();
    platform::LResult OnVsdActivation(platform::Message &message);
    platform::LResult OnVsdActivated();
    platform::LResult OnStandardizeStarted(platform::Message &message);
    platform::LResult OnP641R(platform::Message &message);
    void ActivateVsd();
    bool IsVsdNotStandardized(int usingMode);
    void FillCmbBetrArt();
    void SelectFuelLeg();
    platform::LResult OnActFuelChng();
    platform::LResult OnCouplDone();
    void SynchronizeMinMaxLoad();
    void UpdateMinMax(bool start);
    platform::LResult OnMinMaxSet(platform::Message &message);
    void UpdateBurnerCaption();
    int ParamNumber(int reference, int fixed);

    // Leaving, closing, device errors.
    platform::LResult OnCloseUpdates(platform::WParam loadStop, platform::LParam action);
    platform::LResult OnCloseWrite(platform::Message &message);
    platform::LResult OnCouplCheckState();
    platform::LResult OnError(platform::WParam code, platform::LParam key);
    void OnGuardTimeout();
    // Ends the page's drive and drive in parts at once. replace: the unit's running drive is
    // replaced by the way off the curve once the leave's writes are through.
    void StopDriving(bool replace, const QString &why);
    void ReplaceDriveAfterLeave();
    // Ends the leave that could not be completed; unconfirmed: the unit did not confirm.
    void GiveUpLeave(bool unconfirmed);
    // The program closes: the page's timers and periodic reads end.
    void StopForProgramClose();

    // Device access.
    std::shared_ptr<CAutomat> Automat() const;
    CAutomatStatus *Status() const;
    std::uint16_t StatusValue(int index) const;
    int UsingMode() const;
    int CurrentFuel() const;
    int Phase() const;
    int CurveStatus() const;
    bool IsOnline() const;
    bool IsLocked();
    bool WriteByte(platform::MessageId reply, int number, std::uint8_t value);
    bool WriteWord(platform::MessageId reply, int number, std::uint16_t value);
    // The value read back after a write equals what was written.
    static bool WrittenAsSent(const platform::Message &message, const QByteArray &sent);
    // A read's value decoded by the parameter's type; false when none came.
    bool TakeValue(const platform::Message &message, int number, std::int32_t &value);
    void VerifyTrace(const char *expected, bool show);
    int Log(bool show, unsigned style, int level, const char *method, int line, const QString &text);
    int Ask(const char *method, int line, const QString &text);

    IPageFrame &m_frame;
    tTimes m_Times;

    // Controls.
    CListCtrlCB *m_pList = nullptr;
    CAutoRepeatButton *m_pPlus = nullptr;
    CAutoRepeatButton *m_pMinus = nullptr;
    CSlider *m_pSlider = nullptr;
    CStat *m_pMaxText = nullptr;
    CStat *m_pMinText = nullptr;
    CButt *m_pDrive = nullptr;
    CButt *m_pSave = nullptr;
    CButt *m_pCancel = nullptr;
    CButt *m_pCalcPlus = nullptr;
    CButt *m_pCalcMinus = nullptr;
    CButt *m_pBurner = nullptr;
    CButt *m_pStandardize = nullptr;
    CButt *m_pDeleteCurves = nullptr;
    CButt *m_pRefresh = nullptr;
    QCheckBox *m_pProgramStop = nullptr;
    QCheckBox *m_pVsdActivation = nullptr;
    QComboBox *m_pFuelLeg = nullptr;
    CTrend *m_pChart = nullptr;
    CEdi *m_pAir = nullptr;
    CEdi *m_pFuel = nullptr;
    CEdi *m_pVsd = nullptr;
    CEdi *m_pLoad = nullptr;
    CEdi *m_pFlame = nullptr;
    CEdi *m_pPhase = nullptr;
    CEdi *m_pStatusText = nullptr;
    CEdi *m_pActFuel = nullptr;
    CEdi *m_pOutput = nullptr;
    CEdi *m_pLoadMin = nullptr;
    CEdi *m_pLoadMax = nullptr;
    std::array<CStat *, 3> m_apLegend{};
    std::array<CEdi *, 3> m_apLegendBox{};

    // State.
    short m_nStatusCurveSetting = coupling::StatePresetNoMode;
    bool m_bBurnerOn = false;
    int m_nColAir = -1;
    int m_nColFuel = -1;
    int m_nColVSD = -1;
    int m_nChannelColumns = 0;
    int m_nPointCount = 0;
    bool m_bStages = false;
    bool m_bFirstRefresh = true;
    bool m_bPeriodicBusy = false;
    bool m_bLoading = false;
    bool m_bFocusPending = false;
    bool m_bClosing = false;
    // The program's close has reached the page; showing it again ends that.
    bool m_bProgramClosing = false;
    // The user has been told that a leave was not confirmed.
    bool m_bLeaveWarned = false;
    // A load or program stop was commanded since the last time both were taken back.
    bool m_bLoadCommanded = false;
    // A drive the leave has ended still runs in the unit until the leave's writes are through.
    bool m_bReplaceDrive = false;
    bool m_bWorkDisabled = false;
    int m_nDriving = 0;
    int m_nDrivenRow = -1;
    int m_nEditRow = -1;
    int m_nEditColumn = -1;
    double m_dSliderMin = 0;
    double m_dSliderMax = 0;
    int m_nSliderType = -1;
    int m_nLastUsingMode = coupling::NoUsingMode;
    int m_nLastVsd = coupling::NoUsingMode;
    int m_nLastPhase = 0xFFFF;
    short m_nLastState = -1;
    // The fuel whose curve the list holds: every point the page writes names it.
    std::uint16_t m_nCurveFuel = 0;
    int m_nProgramStop = 0;
    // The value a write's read-back must show (VSD activation, load limits).
    int m_nWriteExpected = 0;
    bool m_bLoadLimitMode = false;
    bool m_bLimitMax = false;
    int m_nDIPStep = -1;
    int m_nDIPStepInv = 0;
    int m_nP521_0 = -1;
    int m_nP521_1 = -1;
    int m_nP522 = -1;
    int m_nP523 = -1;
    coupling::CDrivePath m_Path;
    CCallingStack m_Trace;
    bool m_bPeriodicTimer = false;
    bool m_bGuardTimer = false;
    bool m_bStandardizeUnavailable = false;
    bool m_bInParts = false;
    // The restore of a change that a fuel change dropped waits for the part still on its way.
    bool m_bRestoreAfterPart = false;
    bool m_bReload = false;
    bool m_bReloadAsked = false;
    bool m_bCalcPending = false;
    bool m_bSavePendingAuto = false;
    bool m_bKeepBusy = false;
    bool m_bUsingModeSave = false;
    bool m_bLastCheck = false;
    bool m_bNewPhase = false;
    int m_nCloseAction = 0;
    int m_nMinMaxStep = 0;
    std::uint16_t m_nStatusAtDrive = 0;
    // The stored texts of the changed row.
    std::array<QString, 3> m_asStored;
    // Drive in parts.
    std::array<coupling::tPartsChannel, 3> m_aParts{};
    int m_nPartsRow = -1;
    int m_nPartsAction = 0;
    bool m_bPartsFromDrive = false;
    bool m_bPartsWritePending = false;
    // Cancel runs again after the values were driven back in parts.
    bool m_bCancelAfterParts = false;
    QStringList m_asPartsTrace;
    // Controls disabled while device work runs, and whether each was enabled.
    std::array<bool, 10> m_abWasEnabled{};
    // Rows added to the changed-parameters dialog of the running save, and the channels it changes.
    int m_nSaveRows = 0;
    std::array<bool, 3> m_abSaveChanged{};
};
