#pragma once

#include "device/qen/keyed_write_seq.h"

struct tLogin;

// Releases (unlock mode) or sets (lock mode) the parameter lock of a Qen78 unit: three code
// bytes to the lock parameter (index 0 to unlock, 1 to lock), the closing key, the password,
// a read of page 80 and a report of the lock-state byte to the caller. In unlock mode it
// waits for the caller after the first code byte: the device object drives it on with the
// unlock types 20 (the other two bytes) and 30 (straight to the closing key).
//
// Reports go through the device's sequence end: (0, 20) after the first byte, (lock-state
// byte, 33) at the end. A failure clears the device's pointer to it.
class CUnLockSeq : public CKeyedWriteSeq {
public:
    explicit CUnLockSeq(CAutomatQenBase *automat);

    // The result of the first NextStep.
    int Start(tLogin *login, platform::WindowHandle caller, platform::MessageId msg, bool unlock, bool unlockInv);
    // Goes on with the step of that type; forced, from whatever step it is at. 0, or -1 after a
    // failed check.
    int NextStep(int type, int typeInv, bool forced);

protected:
    const char *ClassName() const override { return "CUnLockSeq"; }

    // Where the Qen twin differs.
    virtual bool HoldsExclusiveMode() const { return true; }
    virtual bool WaitsBeforeClosing() const { return true; }
    // The password after the closing key: the Qen78 unit lets the broker send it.
    virtual void SendPasswordAgain();

    // The step to run comes as the run's lParam.
    void OnSeqLoop(platform::LParam resume) override;
    void OnDataSent(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    void SendCode(int position, int nextStep);
    void ReadLockPage();
    void ReportLockState();
    void Fail(const char *method, int line, int code);
    // The inverse flag is the logical negation of the unlock flag.
    bool Flags() const { return m_bUnlock != m_bUnlockInv; }
    virtual bool SendsPasswordBeforeClosing() const { return false; }

    tLogin *m_pLogin = nullptr;
    bool m_bUnlock = false;
    bool m_bUnlockInv = true;
    CStringB m_sPage;
    bool m_bWaited = false;
};

// The Qen twin: no exclusive mode of its own (the device object holds it), no wait before the
// closing key, and the password is sent by the sequence itself.
class CUnLockSeqQen : public CUnLockSeq {
public:
    using CUnLockSeq::CUnLockSeq;

protected:
    const char *ClassName() const override { return "CUnLockSeqQen"; }
    bool HoldsExclusiveMode() const override { return false; }
    bool WaitsBeforeClosing() const override { return false; }
    bool SendsPasswordBeforeClosing() const override { return true; }
    void SendPasswordAgain() override;
};
