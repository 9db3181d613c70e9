#pragma once

#include "device/qen/qen_sequence.h"

#include <cstdint>

class CTagFile;

// Logs the user in at a Qen78 device: sends the password of the device's login record and,
// when the device takes it, reads the state word into the main frame's device-state register.
// The caller gets its message with wParam 4 and lParam 0xAAAA (password refused) or the
// number of state bytes read. A link that fails on the way is reported (WM_ERROR to the
// device's parent) instead of being taken for a refused password.
class CLoginSeq : public CQenSequence {
public:
    explicit CLoginSeq(CAutomatQenBase *automat);

    // 0 when the password job is queued or the offline answer given, else the broker's result.
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    const char *ClassName() const override { return "CLoginSeq"; }
    // Family 4, status 3.
    virtual std::uint16_t OfflineStateWord() const { return 0x0403; }
    virtual void LogLogin() {}

    int OnPwd(std::uint32_t key);
    int OnPing(std::uint32_t key);
    int OnLoginFailed();

private:
    int SendPassword(int logoutVariant, platform::MessageId reply);
    int Finish(std::uint16_t value, std::uint16_t stateWord);
};

// The login of a Qen device: offline state word 0x0103, and a log line of the login record
// (lengths and levels only).
class CLoginSeqQen : public CLoginSeq {
public:
    using CLoginSeq::CLoginSeq;

protected:
    const char *ClassName() const override { return "CLoginSeqQen"; }
    std::uint16_t OfflineStateWord() const override { return 0x0103; }
    void LogLogin() override;
};
