#pragma once

#include "device/automat.h"
#include "device/device_export.h"
#include "device/parameters.h"
#include "platform/message_window.h"

#include <chrono>
#include <cstdint>
#include <vector>

// The device object of a Qad unit. The unit is only listened to: every datum comes from the
// serial link and its data model behind the exported Qad functions, which this class turns the
// device operations into. A login is checked against the two configured passwords; a 150 ms
// timer turns the streamed data into the packets of the trend and trigger subscriptions.
// UI thread only.
class DEVICE_EXPORT CAutomatQad : public CAutomat {
public:
    static constexpr std::chrono::milliseconds DataPeriod{150};
    static constexpr std::uint16_t NameParameter = 101;
    // The answer to a refused login (lParam of the login window's message).
    static constexpr platform::LParam LoginRefused = 0xAAAA;

    CAutomatQad();
    ~CAutomatQad() override;

    using CAutomat::Init;
    void Init(Window parent, Window mainFrame, bool online, const CStringB &unloadFile) override;
    void DefineStatus() override;
    // Online, replies gets (msg, 1) as soon as the unit's frames come and (msg, 0) when none came
    // within a second, the link then ended; 0 when the link was opened, else -1 at once.
    int Identify(int port, Window window, Window mainFrame, bool offline, const CStringB &file, Window replies,
                 MessageId msg) override;
    int Login(Window window, MessageId msg) override;
    bool GetParamTree(Window window) override;
    bool GetParamInfo(int nParNr, CParamInfo *info, int nIx) override;
    bool GetParamValue(Window window, MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv) override;
    bool StartBkpRst(Window window, MessageId msg, bool backup, bool restore, const CStringB &file,
                     const CStringB &fileInv, const CStringB &text) override;
    int GetAutomatName(CStringB *name) override;
    int GetAutomatNumber(CStringB *number) override;
    int GetBurnerID(CStringB *burnerId) override;
    int StartParamData(Window window, MessageId msg, bool trend, const std::vector<std::uint32_t> &keys,
                       int elapse) override;
    int StopParamData(Window window, MessageId msg, bool trend) override;
    void UnloadData(const CStringB &file, Window window, int msg) override;
    bool IsLocked(std::uint8_t level) override;
    int GetErrorHistory(Window window, MessageId msg) override;
    int GetParamPageInfoList(std::vector<std::uint16_t> &list) override;
    std::uint8_t GetTabMask() override;
    bool GetHWInfoParams(std::vector<std::uint16_t> &list) override;
    void FastData(Window window, MessageId msg) override;
    std::int32_t GetCalcValue(std::int32_t value, std::uint8_t unit) override;
    virtual void PostInitSeq();

    // Cuts the element of index ix out of the raw value (a text stays whole); false for a type
    // without a size.
    static bool DecodeParamValue(CParamData *data, int ix, std::uint8_t type);
    // A copy of the parameter map; see _GetParamMap.
    bool GetParamMap(CParamMap *copy);

    // The configured passwords of levels 2 and 3 and of level 4, as typed. Until they are set
    // no login above level 0 passes.
    void SetLoginPasswords(const CStringB &level23, const CStringB &level4);
    // Tests run the data timer faster.
    void SetDataPeriod(std::chrono::milliseconds period) { m_DataPeriod = period; }
    bool IsDataTimerRunning() const { return m_nDataTimer != 0; }

private:
    // One subscription's parameters, split from its keys.
    struct tRequestParams {
        std::vector<std::uint16_t> Numbers;
        std::vector<std::uint16_t> Indexes;
        std::vector<std::uint8_t> Types;
    };

    void OnDataTimer();
    std::vector<CParamData> CollectValues(const tRequestParams &params) const;
    tRequestParams &ParamsOf(bool trend) { return trend ? m_TrendParams : m_TriggerParams; }
    bool PasswordMatches(const CStringB &configured) const;
    void ReportError(unsigned textId, platform::LParam lParam);

    tRequestParams m_TrendParams;
    tRequestParams m_TriggerParams;
    platform::ThreadTimerId m_nDataTimer = 0;
    // The live link this object made (qad::LiveLinkNumber), 0 for none: the only one it ends.
    std::uint64_t m_nLinkNumber = 0;
    std::chrono::milliseconds m_DataPeriod = DataPeriod;
    CStringB m_sPassword23;
    CStringB m_sPassword4;
};
