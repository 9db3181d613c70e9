#pragma once

#include "device/qen/write_param_seq.h"

// One program-module action of a Qen78 unit (backup, OEM backup or restore of the module): a
// write of parameter 60 with the guards of a parameter write, a longer request time-out and
// long pauses for the module around the password job. The caller learns with WM_PWD whether
// the password job failed (wParam 1), then gets the value read back with its message: the
// action's result code. The pauses run on timers.
class CPMSeq : public CWParamSeq {
public:
    explicit CPMSeq(CAutomatQenBase *automat);

    // Always 0: the checks run at the first stage.
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv,
              const CStringB &value, const CStringB &valueInv);

protected:
    const char *ClassName() const override { return "CPMSeq"; }
    bool RereadsInfoPages() const override { return false; }
    // Parameter 60 reads the action's result code, not the command written.
    bool ComparesReadBack() const override { return false; }
    std::chrono::milliseconds PasswordWait() const override { return std::chrono::milliseconds(5000); }
    std::chrono::milliseconds ReadBackWait() const override { return std::chrono::milliseconds(1000); }
    void BeforeKeys() override;
    void OnPasswordAnswer(std::uint32_t key) override;
};
