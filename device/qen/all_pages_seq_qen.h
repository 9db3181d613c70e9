#pragma once

#include "device/qen/all_pages_seq.h"

// The all-pages read of a Qen device: the fast-data page 80, the raw image, the min/max
// table, page 14 (decoded with the table), block 15, the device number from its fixed
// address and the burner ID. Modes 0 start-up and 2 reload, which set no items, and 1
// unload; the end of a load carries the state word 0x0102.
class CAllPgSeqQen : public CAllPgSeq {
public:
    enum ModeQen { ModeStartupQen = 0 };

    using CAllPgSeq::CAllPgSeq;

protected:
    const char *ClassName() const override { return "CAllPgSeqQen"; }
    int OnSeqLoop(int step) override;
    void SetBlockLength(int step, const std::uint8_t *bytes) override;
    bool SetsTags() const override { return m_nMode == ModeUnload; }
    bool HoldsExclusive() const override { return false; }
};
