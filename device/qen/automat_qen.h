/*
 * Declares the Qen1..6 device's overrides of the shared device base. The inline ones fix the
 * family's constants: fast-data page 80, family ID 1, no unload end tag and no warm flag passed
 * on.
 */
#pragma once

#include "device/device_export.h"
#include "device/qen/automat_qen_base.h"

// The device object of the Qen1..6 family. Its image model counts the copies of an indexed
// parameter from 0, so lookups ask for the index one below the element's.
class DEVICE_EXPORT CAutomatQen : public CAutomatQenBase {
public:
    CAutomatQen();
    ~CAutomatQen() override;

    int GetBurnerID(CStringB *burnerId) override;
    int GetParamPageInfoList(std::vector<std::uint16_t> &list) override;
    std::uint8_t GetTabMask() override;

    void BackupParams() override;
    bool GetPhaseAndState(int &phase, int &state) override;

protected:
    const char *ClassName() const override { return "CAutomatQen"; }
    CLoginSeq *NewLoginSeq() override;
    CRParamSeq *NewReadSeq() override;
    CPeriodTTSeq *NewTrendSeq() override;
    CPgSeq *NewPageSeq() override;
    CPeriodPagesSeq *NewPeriodPagesSeq() override;
    CAllPgSeq *NewAllPagesSeq(int controlId) override;
    int FastDataPage() const override { return 80; }
    // With a window the all-pages read runs in mode 0, the Qen start-up mode; without one it runs
    // in mode 2, reload.
    int LoadMode(bool withWindow) const override { return withWindow ? 0 : 2; }
    // Element index 3 looks up copy 2; an index of 0 or below gives -1.
    int LookupIndex(int nIx) const override { return nIx >= 1 ? nIx - 1 : -1; }
    bool AnswersEmpty(int nParNr, int nIx) override;
    bool IndexMatches(const CStringB &value, int nIx) const override;
    bool PeriodicBlocksPresent() override;
    int GetAllPagesOffline(Window window) override;
    void UnloadFromModel(CTagFile &file) override;
    const char *UnloadEndTag() const override { return nullptr; }
    int FamilyId() const override { return 1; }
    CWParamSeq *NewWriteSeq(int controlId) override;
    CUnLockSeq *NewUnlockSeq() override;
    CSequence *StartBackup(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) override;
    bool StartRestore(Window window, MessageId msg, const CStringB &file, const CStringB &fileInv) override;
    bool PassesWarmFlag() const override { return false; }
};
