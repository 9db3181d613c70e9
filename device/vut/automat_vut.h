#pragma once

#include "device/automat_hul.h"
#include "device/device_export.h"
#include "device/device_state.h"
#include "device/param_info.h"
#include "device/param_records.h"
#include "device/vut/automat_status.h"
#include "device/vut/coupling_point.h"
#include "platform/message_window.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class CSequence;
class CTrendDataSeq;

// The device object of the Vut family. It keeps the unit's raw pages, the parameter
// descriptors built from them, the status store with the coupling-curve state, the points of
// the current curve and the lists of periodically read parameters; every exchange with the
// unit runs in a Vut sequence that the object creates, starts and takes the result back from.
// Offline it answers from the loaded unload file. UI thread only.
class DEVICE_EXPORT CAutomatVut : public CAutomatHul {
public:
    // The family code of a Vut device object (the device-state register's family byte is 0).
    static constexpr std::uint8_t FamilyCode = device_state::AutomatCode(device_state::FamilyVut);
    // The code of an error-history entry that holds no error.
    static constexpr std::uint16_t NoErrorCode = 51400;
    // Every page tab but the program module's.
    static constexpr std::uint8_t TabMask = 63;
    // Pages the object decodes itself.
    enum : int {
        PageDirectory = 1,
        PageDescriptors = 5,
        PageInformation = 6,
        PageGroups = 7,
        PARANRDEFPAGE = 8,
        PageTrend = 10,
        PageErrorHistory = 13,
    };
    // Entries of the reference-number table (page 8) that the object and its sequences use.
    enum : int {
        RefConfirmation = 1,
        RefErrorHistory = 11,
        RefLock = 21,
        RefTrendNumbers = 22,
        RefTrendIndexes = 23,
        RefPhase = 25,
        RefCurrentFuel = 26,
        RefLoadPosition = 29,
        RefDeleteCurve = 30,
        RefCurveStatus = 31,
        RefOpModeFuel0 = 32,
        RefOpModeFuel1 = 33,
        RefActiveOutputs = 34,
        RefCurveFuel0 = 35, // fuel, air and VSD of fuel 0: 35, 36, 37
        RefCurveFuel1 = 38, // fuel, air and VSD of fuel 1: 38, 39, 40
        RefCurveWords = 41,
        RefCurveWord6 = 42,
        RefHardwareInfo = 50,
    };

    CAutomatVut();
    ~CAutomatVut() override;

    // Login, pages and values (offline from the loaded unload file).
    int Login(Window window, MessageId msg) override;
    int GetAllPages(Window window) override;
    // 0 started (online) or done (offline); -1 closing; -8 not ready; -9 a page the unit does not list.
    int GetPage(Window window, MessageId msg, int page) override;
    bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv) override;
    bool RefreshCurrentPhase(Window window, MessageId msg) override;

    // Writes, passwords, device functions and the parameter-access unlock.
    using CAutomat::SetParamValue;
    bool SetParamValue(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv, int nParNr,
                       int nParNrInv, int nIx, int nIxInv, int warm, int warmInv) override;
    // 0 started; -1 closing, -2 level complement, -3 length, -4 no password this user may set
    // for that level, -5 not ready or refused.
    int SavePassword(Window window, MessageId msg, std::uint16_t level, std::uint16_t levelInv,
                     const CStringB &password, const CStringB &passwordInv) override;
    int ResetOpMode(Window window, MessageId msg) override;
    bool StartFunction(Window window, MessageId msg) override;
    // The parameter-access release in its steps (10 begin, 20 confirm, 30 password, 33 end).
    int Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg) override;
    bool IsLocked(std::uint8_t state) override;

    // Periodic data and the trend clients.
    int StartPeriodicData(Window window, MessageId msg, unsigned period) override;
    int StartParamData(Window window, MessageId msg, bool trend, const std::vector<std::uint32_t> &keys,
                       int elapse) override;
    // 0; -11 when the read timer could not be stopped (it is kept).
    int StopParamData(Window window, MessageId msg, bool trend) override;
    // Writes the merged trend list to the unit: Start's result; 0 queued behind a list still
    // being written, or not ready; -10 no keys; -7 more than 19.
    int SendParamData(Window window, MessageId msg);
    // The read tick: the unit's trend page, or empty packets when it cannot be read now.
    void ReadParamData();

    // Error history: -8 not ready, -9 no history page, -1 offline without one.
    int GetErrorHistory(Window window, MessageId msg) override;

    // Curve operations.
    // Reads a point of the current curve: Start's result; 1 no output active (nothing read);
    // -1 closing or not ready.
    int GetCouplPoint(Window window, MessageId msg, int point, int pointInv, bool readOnly, bool noDrive) override;
    void GetCouplCurves(Window window, MessageId msg, int curve) override;
    int SetCouplPoint(Window window, MessageId msg, int point, int further, std::uint16_t fuel, std::uint16_t fuelInv,
                      std::uint16_t air, std::uint16_t airInv, std::uint16_t vsd, std::uint16_t vsdInv, bool ram,
                      std::uint16_t curve) override;
    // The curve status reads: -1 not ready (or offline without an unload file); else Start's.
    int GetCouplStatusStat(Window window, MessageId msg) override;
    int GetCouplStatusPer(Window window, MessageId msg) override;
    int GetCouplStatusFocus(Window window, MessageId msg, unsigned focus) override;
    int ChangeCurveStatus(Window window, MessageId msg, std::uint8_t status, std::uint8_t statusInv, int fuel) override;
    int UpdateUsingMode(Window window, MessageId msg, std::uint8_t mode, std::uint8_t modeInv) override;
    // The read of a point hands it over here; the caller hears its load and whether it is the
    // last point (lParam 0xFFFF). A point outside the list is answered as the end (0, 0xFFFF).
    void OnGetCouplPoint(Window seqWindow, Window caller, MessageId msg, int point, std::uint16_t fuel,
                         std::uint16_t fuelInv, std::uint16_t air, std::uint16_t airInv, std::uint16_t vsd,
                         std::uint16_t vsdInv, bool readOnly, bool noDrive) override;
    // Has the unit calculate its curve for a point: -1 closing or not ready; else Start's.
    int Calculate(Window window, MessageId msg, int point, int pointInv, bool plus, bool plusInv,
                  std::uint16_t state, std::uint16_t stateInv) override;
    // Drives the burner to a point; the caller hears each load (progressMsg) and the end (msg).
    // 0 started; -1 offline, closing, not ready or refused.
    int DriveToPoint(Window window, MessageId msg, int point, int pointInv, std::int32_t progressMsg) override;
    void OnDriveToPoint(Window window, MessageId msg, std::uint16_t value, bool done) override;

    // Backup, restore and unload.
    // The unit backs itself up into, or restores itself from, the file: true started (or,
    // offline, answered (0, 0); or a restore the user or the burner ID stopped); false refused.
    bool StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                     const CStringB &fileInv, const CStringB &burnerIdFile) override;
    void UnloadData(const CStringB &file, Window window, int msg) override;

    // Descriptors, tree, reference numbers and page lists.
    void DefineStatus() override;
    bool Reserved2(std::int32_t a) override;
    bool GetParamTree(Window window) override;
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override;
    bool GetParamTypeResUnit(short nParNr, std::uint8_t &type, std::uint8_t &resolution, std::uint8_t &unit) override;
    std::uint16_t GetParaNrRef(int reference) override;
    int GetParamPageInfoList(std::vector<std::uint16_t> &list) override;
    bool GetHWInfoParams(std::vector<std::uint16_t> &list) override;
    std::uint16_t GetNoErrorCode() override { return NoErrorCode; }
    std::uint8_t GetTabMask() override { return TabMask; }
    bool SupportsMultiplyParametersUpdate() override { return false; }
    bool IsChangeAllowed(int) override { return false; }
    bool IsDriveAllowed(int) override { return false; }

    // Builds the descriptor map from pages 5 and 7; false when the pages cannot be read.
    bool GenerateParamInfo();
    // Builds the tree of the descriptors the user may see into list (emptied first).
    bool GenerateParamTree(const std::map<int, CParamInfo> &infos, std::vector<CParamTree> &list);

    // Identity and phase.
    int GetAutomatName(CStringB *name) override;
    int GetAutomatNumber(CStringB *number) override;
    int GetBurnerID(CStringB *burnerId) override;
    int IsBurnerIdValid(std::uint32_t burnerId, const CStringB &text) override;
    void SaveCurrentPhase(std::uint16_t phase) override;

    // Error history and phase names.
    CStringB GetPhaseName(int phase) override;
    static std::uint8_t GetFixWidth(int nParNr);
    // Decodes the ring of page 13 from the newest entry back to the oldest one that holds an
    // error; false when a descriptor is missing (what was decoded so far stays).
    bool GetErrorInfoAndMinIndex(int newest, const CStringB &page, tErrorHistory &history);
    bool GetErrorInfos(std::uint16_t oldest, std::uint16_t newest, std::uint16_t size, const CStringB &page,
                       tErrorHistory &history);
    // One value of a type from source at position (advanced past it); false for a type that has
    // no fixed size or a value that runs past the end of source.
    static bool DecodeRAWValue(const CStringB &source, std::uint16_t &position, std::uint8_t length, CStringB &out,
                               std::uint8_t type);

    // The coupling-point model of the current fuel's curve.
    void GetCouplPointName(int point, CStringB &name) override;
    void GetCouplPointNameForFuel(int point, int fuel, CStringB &name) override;
    std::uint16_t GetCouplPointAir(int point, std::uint16_t &inverse) override;
    std::uint16_t GetCouplPointFuel(int point, std::uint16_t &inverse) override;
    std::uint16_t GetCouplPointVSD(int point, std::uint16_t &inverse) override;
    int GetCouplCntPoints() override;
    int GetCouplCntPointsForFuel(int fuel) override;
    int GetCouplPointXSc(int point) override;
    bool GetCouplReadOnly(int point) override;
    bool GetCouplNoDrive(int point) override;
    CStringB GetCurvStatusText(int status) override;
    int InitCouplingPoints() override;
    void SetCouplParamInfo() override;
    int GetLastCouplingPoint() override;
    int ReadCouplPoint(short point, std::int32_t &fuel, std::int32_t &air, std::int32_t &vsd) override;
    int GetCouplColumn(int nParNr) override;
    void EnableAllCouplPoints() override;
    int GetLoadFromPoint(float point) override;
    float GetPointFromLoad(int load) override;
    bool IsCouplCurvStatStep() override;
    bool IsCouplCurvStatGP(std::uint16_t phase) override;
    bool IsStatStepGleitend() override { return false; }
    float GetCurrentPoint() override;
    bool Is2Fuels();
    void DeleteCouplPoins();
    void AddP(std::unique_ptr<tCouplingPoint> point);
    const std::vector<std::unique_ptr<tCouplingPoint>> &CouplPoints() const { return m_CouplPoints; }

    // Results of the sequences. A sequence passes itself; unless it is to be kept, the object
    // ends it once the result is on its way.
    //
    // A value read (or read back): value and valueInv as the unit sent them, the echoed index
    // first. 0 delivered; -1 empty, -2 index differs, -3 complement broken: the caller then
    // gets its message with wParam 0 and lParam the index.
    int OnValueReady(CSequence *seq, MessageId msg, std::uint32_t key, const CStringB &value,
                     const CStringB &valueInv, Window caller, int nParNr, int nIx);
    // Posts (wParam, lParam) to the caller: progress (keep true) or a plain result.
    int OnSeqDone1(CSequence *seq, Window caller, MessageId msg, platform::WParam wParam, platform::LParam lParam,
                   bool keep);
    // A page that has been read: posted to the caller as an owned CStringB, lParam 0.
    int OnPageDone(CSequence *seq, Window caller, MessageId msg, CStringB page);
    // An error history decoded from page 13: posted as an owned tErrorHistory, lParam 4.
    int OnErrorHistoryDone(CSequence *seq, Window caller, MessageId msg, std::unique_ptr<tErrorHistory> history);
    // Status words of a curve status read (kinds 0 static, 1 periodic, 2 focus, 3 using mode,
    // 4 periodic data) into the status store, then the caller's message. 0; -1 no words; -2
    // fewer words than the kind needs (the words before stay stored, the error is reported).
    int GetParamsFromArray(CSequence *seq, Window caller, MessageId msg, std::uint8_t kind,
                           const std::vector<std::uint16_t> &values, const std::vector<std::uint16_t> &valuesInv,
                           bool keep);

    // Unload: the pages have been read (success false: a page could not be read). Writes the
    // unload file and tells the unload caller (its message with (0, 1), or WM_ERROR (5, 1)).
    void OnUnloadPagesDone(bool success);
    // The last page an unload reads: one per directory word but the directory; -1 without a
    // directory of at least two entries.
    int LastUnloadPage() const;
    static CStringB ParameterTag(int nParNr, int nIx);
    static CStringB PageTag(int page);

    // Trend data: the merged keys of both clients (the trend client's first), and the unit's
    // trend page turned into one WM_PARAMDATA packet per active client (lParam 1 when the page
    // could not be read: the packet's values are empty).
    void RebuildTrendList();
    const std::vector<std::uint32_t> &TrendList() const { return m_TrendList; }
    void DecodeParamData(const CStringB &page);

    // The long-lived sequences tell the object that they end.
    void InitPerDataSeqPtr();
    void InitTrendDataSeqPtr();
    void InitBkpRstSeqPtr();
    void InitUnLockSeqPtr() override;
    void InitDriveSeqPtr() override;
    // Any sequence of the object that ends: a long-lived one is forgotten.
    void SequenceEnded(CSequence *seq) override;

    CAutomatStatus &Status() { return *m_pStatus; }
    // The raw pages, indexed by page number; element 0 stays empty.
    std::vector<CStringB> m_tPageData;
    // Element n is the length in bytes of page n (page 1 is the directory itself).
    std::vector<std::uint16_t> m_PageDir;
    const std::map<int, CParamInfo> &ParamInfos() const { return m_ParamInfos; }

protected:
    void LogLine(const char *method, int line, const CStringB &text);
    // A trace line to the main frame's log.
    void LogToFrame(const CStringB &text);
    // Ends a sequence of this device through its cancel path.
    static void EndSequence(CSequence *seq);

    // The value of an item of the loaded unload file; empty when it has none.
    CStringB UnloadItem(const CStringB &tag) const;
    // Whether an exchange that changes the unit runs; the status store holds back the report
    // that closes the program meanwhile.
    bool IsWritingExchangeRunning();

    std::unique_ptr<CAutomatStatus> m_pStatus;
    CSequence *m_pPerDataSeq = nullptr;
    CSequence *m_pUnLockSeq = nullptr;
    CSequence *m_pBkpRstSeq = nullptr;
    CSequence *m_pDriveSeq = nullptr;
    CSequence *m_pTrendDataSeq = nullptr;
    std::vector<std::unique_ptr<tCouplingPoint>> m_CouplPoints;
    std::map<int, CParamInfo> m_ParamInfos;
    std::vector<std::uint32_t> m_TrendList;
    // The current fuel of the last static status read or periodic data, with its complement:
    // a change is told to the main frame.
    std::uint16_t m_nFuel = 0xFFFF;
    std::uint16_t m_nFuelInv = 0;
    // An unload is reading or writing; a second one is refused meanwhile.
    bool m_bUnloading = false;
    // The next point a curve read asks for.
    int m_nCurvePoint = 0;
    // The trend clients' read timer, and the retry of a list that found the unit busy.
    platform::ThreadTimerId m_nReadTimer = 0;
    platform::ThreadTimerId m_nRetryTimer = 0;
    Window m_hRetryWindow = Window::None;
    MessageId m_nRetryMsg = 0;
    std::vector<std::uint32_t> m_RetryList;
    // The trend list the unit was last given whole; empty while it holds none or a cut one.
    std::vector<std::uint32_t> m_WrittenList;
    int m_nRetryTicks = 0;

private:
    bool MayStartCurveRead(const char *method);
    CTrendDataSeq *TrendDataSeq();
    void OnRetryTick();
    void StopRetry();
    void FailUnload(const CStringB &why);
    bool WriteUnloadValues(CTagFile &file, int lastPage);
    const tCouplingPoint *Point(int point) const;
    int CurveShape(int fuel);
    bool StoreWords(const char *kind, const std::vector<std::pair<int, int>> &map, std::size_t required,
                    const std::vector<std::uint16_t> &values, const std::vector<std::uint16_t> &valuesInv);
};
