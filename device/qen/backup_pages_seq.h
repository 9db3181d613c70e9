#pragma once

#include "device/qen/all_pages_seq.h"
#include "device/qen_backup_file.h"

// The memory part of a Qen78 backup: page 90 and the ten memory blocks of the directory, read
// with the handlers of the all-pages read; at the end the backup file is written whole (an
// existing file keeps its other items). It holds exclusive mode while it reads.
//
// Its caller, the backup sequence, gets the notify message with wParam 0 once the file is
// saved, 1 when the memory could not be read, 2 when the file could not be written; every
// end of this sequence sends one of them.
class CBackupPgSeq : public CAllPgSeq {
public:
    enum Result { Saved = 0, ReadFailed = 1, SaveFailed = 2 };

    explicit CBackupPgSeq(CAutomatQenBase *automat);
    ~CBackupPgSeq() override;

    // Always 0: the first step is posted.
    int Start(platform::WindowHandle caller, platform::MessageId notify, const CStringB &file, const CStringB &burnerId);

protected:
    const char *ClassName() const override { return "CBackupPgSeq"; }
    int OnSeqLoop(int step) override;
    int OnEEPROMLen(std::uint32_t key) override;
    int ReadParamInfoPage(int block, std::uint16_t directory, int subStep) override;
    bool SetsTags() const override { return false; }
    bool IsUnload() const override { return false; }
    bool HoldsExclusive() const override { return false; }

    void Save();
    void Notify(Result result);

    platform::MessageId m_nNotify = 0;
    CStringB m_sFile;
    qen_backup::Qen78Values m_Values;
    bool m_bNotified = false;
};
