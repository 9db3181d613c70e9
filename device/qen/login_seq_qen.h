#pragma once

#include "device/login_seq.h"

// The login of a Qen device: offline state word 0x0103, and a log line of the login record.
class CLoginSeqQen : public CLoginSeq {
public:
    using CLoginSeq::CLoginSeq;

protected:
    const char *ClassName() const override { return "CLoginSeqQen"; }
    std::uint16_t OfflineStateWord() const override { return 0x0103; }
    void LogLogin() override { LogLoginRecord(); }
};
