#pragma once

#include "device/login_seq.h"

class CAutomatVut;

// The login of a Vut device: offline it is at level 3 at once (family 0, status 3 in the
// register), a login record without a user is sent as it is, and the login record is logged.
class CLoginSeqVut : public CLoginSeq {
public:
    explicit CLoginSeqVut(CAutomatVut *automat);

protected:
    const char *ClassName() const override { return "CLoginSeqVut"; }
    std::uint16_t OfflineStateWord() const override { return 0x0003; }
    bool DefaultsToLevelOne() const override { return false; }
    void LogLogin() override { LogLoginRecord(); }
};
