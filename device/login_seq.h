#pragma once

#include "device/sequence.h"

#include <cstdint>

class CAutomatHul;
class CTagFile;

// Logs the user in at a bus device: sends the password of the device's login record and, when
// the device takes it, reads the state word into the main frame's device-state register. The
// caller gets its message with wParam 4 and lParam 0xAAAA (password refused) or the number of
// state bytes read. A link that fails on the way is reported (WM_ERROR to the device's parent)
// instead of being taken for a refused password, and a state word that cannot be read is no
// login. As it stands, the login of a Qen78 device; the other families adapt it.
class CLoginSeq : public CSequence {
public:
    explicit CLoginSeq(CAutomatHul *automat, int controlId = 32);

    // 0 when the password job is queued or the offline answer given, else the broker's result.
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    const char *ClassName() const override { return "CLoginSeq"; }
    // What the register gets offline: family 4, status 3.
    virtual std::uint16_t OfflineStateWord() const { return 0x0403; }
    // A login record without a user logs in at level 1.
    virtual bool DefaultsToLevelOne() const { return true; }
    virtual void LogLogin() {}
    // The login record's line: lengths and levels only.
    void LogLoginRecord();

    // The link lost the login's job: reported, never left waiting.
    void OnAbort() override;

    int OnPwd(std::uint32_t key);
    int OnPing(std::uint32_t key);
    int OnLoginFailed();

private:
    int SendPassword(int logoutVariant, platform::MessageId reply);
    int Finish(std::uint16_t value, std::uint16_t stateWord);
};
