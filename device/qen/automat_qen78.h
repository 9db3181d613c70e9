#pragma once

#include "device/device_export.h"
#include "device/qen/automat_qen_base.h"

// The device object of the Qen7..8 family.
class DEVICE_EXPORT CAutomatQen78 : public CAutomatQenBase {
public:
    CAutomatQen78();
    ~CAutomatQen78() override;

    using CAutomatQenBase::SetParamValue;
    bool SetParamValue(Window window, MessageId msg, const std::vector<CParamData> &values) override;
    int GetBurnerID(CStringB *burnerId) override;
    int StartParamCheck(Window window, MessageId msg, unsigned arg) override;
    bool StartPMAction(Window window, MessageId msg, CParamData &action) override;
    bool StartPmUpdate(Window window, std::int32_t periodMs) override;
    void StopPmUpdate() override;
    int GetParamPageInfoList(std::vector<std::uint16_t> &list) override;
    std::uint8_t GetTabMask() override;

    void BackupParams() override;
    void InitializeCurveTypes() override;
    // The status packet into the model; the phase and state come from the fast-data packet.
    void AddPacketStatusParams(CStringB *packet);

    // The range check of this family's sequences: an unset value (the type's marker) always
    // passes. v, min and max are written back.
    using CAutomatQenBase::IsOutOfRange;
    bool IsOutOfRange(int nParNr, int nIx, const CStringB &value, std::int32_t &v, std::int32_t &min,
                      std::int32_t &max);
    bool GetPhaseAndState(int &phase, int &state) override;

protected:
    // The list write to the device; false for an empty list.
    bool StartListWrite(Window window, MessageId msg, const std::vector<CParamData> &values);

    const char *ClassName() const override { return "CAutomatQen78"; }
    CLoginSeq *NewLoginSeq() override;
    CRParamSeq *NewReadSeq() override;
    CPeriodTTSeq *NewTrendSeq() override;
    CPgSeq *NewPageSeq() override;
    CPeriodPagesSeq *NewPeriodPagesSeq() override;
    CAllPgSeq *NewAllPagesSeq(int controlId) override;
    int FastDataPage() const override { return 84; }
    int LoadMode(bool withWindow) const override { return withWindow ? 3 : 2; }
    int LookupIndex(int nIx) const override { return nIx; }
    bool IndexMatches(const CStringB &value, int nIx) const override;
    bool PeriodicBlocksPresent() override;
    int GetAllPagesOffline(Window window) override;
    void UnloadFromModel(CTagFile &file) override;
    const char *UnloadEndTag() const override { return unload_tag::EndOfUnloadFile; }
    int FamilyId() const override { return 4; }
    CWParamSeq *NewWriteSeq(int controlId) override;
    CUnLockSeq *NewUnlockSeq() override;
    CSequence *StartBackup(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) override;
    bool StartRestore(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) override;
    bool PassesWarmFlag() const override { return true; }
};
