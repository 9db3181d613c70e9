#pragma once

#include "device/automat_records.h"
#include "device/device_export.h"
#include "device/param_data.h"
#include "device/param_info.h"
#include "device/param_records.h"
#include "device/string_b.h"
#include "device/tag_file.h"
#include "platform/message.h"

#include <QStringList>

#include <cstdint>
#include <vector>

class CErrorHandler;
class CAutomatStatus;

// The abstract base of every device object. The main frame, the login dialog and the pages reach
// a device only through these virtual operations; a family overrides what it supports and every
// other operation keeps the harmless base answer, so any operation may be called on any family.
// The order of the virtual operations is part of the exported interface: keep it.
//
// Asynchronous operations take the caller's window and the message to answer with; a name
// ending in Inv is the bitwise complement of the argument before it, for the callee to check.
// A family that overrides one form of Init or SetParamValue brings the other into scope with a
// using-declaration. UI thread only.
class DEVICE_EXPORT CAutomat {
public:
    using Window = platform::WindowHandle;
    using MessageId = platform::MessageId;

    CAutomat();
    CAutomat(const CAutomat &) = delete;
    CAutomat &operator=(const CAutomat &) = delete;
    virtual ~CAutomat();

    virtual void Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile, CErrorHandler *link);
    virtual void Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile);
    virtual void DefineStatus();
    // Opens the unit; online, whether its data comes is answered later to replies with msg.
    virtual int Identify(int port, Window window, Window mainFrame, bool offline, const CStringB &file,
                         Window replies, MessageId msg);
    virtual int Login(Window window, MessageId msg);
    virtual int Reserved1(std::int32_t a, std::int32_t b, std::int32_t c);
    virtual bool Reserved2(std::int32_t a);
    virtual int GetAllPages(Window window);
    virtual int GetPage(Window window, MessageId msg, int page);
    virtual int Reserved3(std::int32_t a);
    virtual void GetCouplPointName(int point, CStringB &name);
    virtual void GetCouplPointNameForFuel(int point, int fuel, CStringB &name);
    virtual std::uint16_t GetCouplPointAir(int point, std::uint16_t &inverse);
    virtual std::uint16_t GetCouplPointFuel(int point, std::uint16_t &inverse);
    virtual std::uint16_t GetCouplPointVSD(int point, std::uint16_t &inverse);
    virtual int GetCouplCntPoints();
    virtual int GetCouplCntPointsForFuel(int fuel);
    virtual int GetCouplPointXSc(int point);
    virtual bool GetCouplReadOnly(int point);
    virtual bool GetCouplNoDrive(int point);
    virtual CStringB GetCurvStatusText(int status);
    virtual int InitCouplingPoints();
    virtual void SetCouplParamInfo();
    virtual int GetCouplPoint(Window window, MessageId msg, int curve, int point, bool a, bool b);
    virtual void OnGetCouplPoint(Window window, Window caller, MessageId msg, int point, std::uint16_t v1,
                                 std::uint16_t v2, std::uint16_t v3, std::uint16_t v4, std::uint16_t v5,
                                 std::uint16_t v6, bool a, bool b);
    virtual void GetCouplCurves(Window window, MessageId msg, int curve);
    virtual int GetLastCouplingPoint();
    virtual int SetCouplPoint(Window window, MessageId msg, int curve, int point, std::uint16_t v1, std::uint16_t v2,
                              std::uint16_t v3, std::uint16_t v4, std::uint16_t v5, std::uint16_t v6, bool a,
                              std::uint16_t w);
    virtual int ReadCouplPoint(short point, std::int32_t &a, std::int32_t &b, std::int32_t &c);
    virtual int Calculate(Window window, MessageId msg, int a, int b, bool c, bool d, std::uint16_t e,
                          std::uint16_t f);
    virtual int GetCouplColumn(int column);
    virtual int ChangeCurveStatus(Window window, MessageId msg, std::uint8_t a, std::uint8_t b, int c);
    virtual void EnableAllCouplPoints();
    virtual int DriveToPoint(Window window, MessageId msg, int a, int b, std::int32_t c);
    virtual int UpdateUsingMode(Window window, MessageId msg, std::uint8_t mode, std::uint8_t modeInv);
    virtual int GetLoadFromPoint(float point);
    virtual float GetPointFromLoad(int load);
    virtual void OnDriveToPoint(Window window, MessageId msg, std::uint16_t a, bool b);
    virtual bool GetParamTree(Window window);
    virtual bool GetParamInfo(int nParNr, CParamInfo *info, int nIx);
    virtual bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv);
    virtual bool SetParamValue(Window window, MessageId msg, const std::vector<CParamData> &values);
    virtual bool SetParamValue(Window window, MessageId msg, const CStringB &value, const CStringB &valueInv, int nParNr,
                               int nParNrInv, int nIx, int nIxInv, int warm, int warmInv);
    virtual bool SupportsMultiplyParametersUpdate();
    virtual bool StartFunction(Window window, MessageId msg);
    virtual int GetCouplStatusStat(Window window, MessageId msg);
    virtual int GetCouplStatusPer(Window window, MessageId msg);
    virtual int GetCouplStatusFocus(Window window, MessageId msg, unsigned focus);
    virtual bool StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                             const CStringB &fileInv, const CStringB &text);
    virtual bool StartPMAction(Window window, MessageId msg, CParamData &action);
    virtual bool StartPmUpdate(Window window, std::int32_t periodMs);
    virtual void StopPmUpdate();
    virtual int GetAutomatName(CStringB *name) = 0;
    virtual int GetAutomatNumber(CStringB *number) = 0;
    virtual int GetBurnerID(CStringB *burnerId) = 0;
    virtual bool GetParamTypeResUnit(short nParNr, std::uint8_t &type, std::uint8_t &resolution, std::uint8_t &unit);
    virtual int StartParamData(Window window, MessageId msg, bool trend, const std::vector<std::uint32_t> &keys,
                               int elapse);
    virtual int StopParamData(Window window, MessageId msg, bool trend);
    virtual void UnloadData(const CStringB &file, Window window, int arg);
    virtual CStringB GetPhaseName(int phase);
    virtual int GetParamKey(int nParNr, int nIx);
    virtual void SplitParamKey(unsigned key, int &nParNr, int &nIx);
    virtual int StartPeriodicData(Window window, MessageId msg, unsigned period);
    virtual bool IsLocked(std::uint8_t state);
    virtual int Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg);
    virtual int GetErrorHistory(Window window, MessageId msg);
    virtual int StartParamCheck(Window window, MessageId msg, unsigned arg);
    virtual int GetParamPageInfoList(std::vector<std::uint16_t> &list);
    virtual std::uint16_t GetNoErrorCode();
    virtual std::uint8_t GetTabMask();
    virtual int SavePassword(Window window, MessageId msg, std::uint16_t level, std::uint16_t levelInv,
                             const CStringB &password, const CStringB &passwordInv);
    virtual bool GetHWInfoParams(std::vector<std::uint16_t> &list);
    virtual void FastData(Window window, MessageId msg);
    virtual std::uint16_t GetParaNrRef(int reference);
    virtual bool IsCouplCurvStatStep();
    virtual bool IsCouplCurvStatGP(std::uint16_t phase);
    virtual bool IsStatStepGleitend();
    virtual bool IsChangeAllowed(int point);
    virtual bool IsDriveAllowed(int point);
    virtual bool IsOutOfRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                              std::int32_t &max, bool acceptInvalid);
    virtual float GetCurrentPoint();
    virtual int IsBurnerIdValid(std::uint32_t burnerId, const CStringB &text);
    virtual bool RefreshCurrentPhase(Window window, MessageId msg);
    virtual void SaveCurrentPhase(std::uint16_t phase);
    virtual std::int32_t GetCalcValue(std::int32_t value, std::uint8_t unit);

    // Raw bytes (low byte first) of a value of a parameter data type, and back. Bytes the string
    // lacks for its type's width count as 0.
    static CStringB EncodeValue(std::int32_t value, std::uint8_t type);
    static std::int32_t DecodeValue(const CStringB &raw, std::uint8_t type);
    static int GetTypeSize(std::uint8_t type, std::uint8_t length);
    // The value that stands for "not set" in a type; false when the type or edit code has none.
    static bool GetInvalidVal(std::uint8_t type, std::uint8_t edit, std::int32_t &value);
    static unsigned RoundTimeValue(unsigned value);
    // The passwords of the access levels 2, 3 and 4: their values are never shown, logged or recorded.
    static bool IsPasswordParameter(int nParNr);
    // What stands for a password's value.
    static constexpr char PasswordText[] = "***";

    // The main frame's services. Without a frame to ask, the program counts as closing.
    bool IsCloseRequest();
    bool IsExclusive();
    void SetExclusive(bool on);
    // "[function, Line: n, Task ID: n] text" to the frame's log at level 4.
    void Log(const CStringB &function, int line, int taskId, const CStringB &text);

    Window m_pParent = Window::None;
    Window m_pMainFrame = Window::None;
    bool m_bModeOnline = false;
    CTagFile m_UnloadFile;
    CTagFile *m_pUnloadFile = nullptr;
    // Set by the main frame when it retires the object; periodic sequences end at their next tick.
    bool m_bStop = false;
    tLogin m_Login;
    std::uint32_t m_nE1 = 0;
    std::uint32_t m_nE2 = 0;
    std::uint32_t m_nE3 = 0;
    tAutomatIdent m_Ident;
    tParamDataRequest m_TrendRequest;
    tParamDataRequest m_TriggerRequest;
    std::vector<CParamTree> m_ParamTree;
    // Status description lines (tab-separated).
    QStringList m_StatusLines;
    Window m_pFastDataWnd = Window::None;
    MessageId m_nFastDataMsg = 0;
    CStringB m_sSlowData;
    CStringB m_sFastData;
    CStringB m_sBurnerID;
    CStringB m_sAutomatNumber;
    // The status store of a Vut device, owned by it; null in the other families.
    CAutomatStatus *m_pCouplData = nullptr;

protected:
    // Sends to the main frame; answers `failed` when there is no frame to ask.
    platform::LResult SendToFrame(MessageId id, platform::WParam wParam, platform::LParam lParam,
                                  platform::LResult failed) const;
};

// target = all of a, then every element of b not yet in target, in order.
DEVICE_EXPORT void MergeDWordArray(std::vector<std::uint32_t> &target, const std::vector<std::uint32_t> &a,
                                   const std::vector<std::uint32_t> &b);
