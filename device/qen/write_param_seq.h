#pragma once

#include "device/param_info.h"
#include "device/qen/info_page_read.h"
#include "device/qen/keyed_write_seq.h"

#include <chrono>

// Writes one parameter value into a Qen78 unit and proves it: checks every argument against
// its complement, the value's length and range; opening key, value, closing key; the password
// again; the parameter-information page that governs the parameter read again (pages 20 and
// 21); the value read back, compared with what was written and handed to the device, which
// answers the caller. A value the device does not hold after the write is reported as a
// failed write; the caller still gets what the device holds.
//
// In password mode it changes the password of one access level: no length or range check and
// no read-back (passwords cannot be read at the user's level); the password job in effect is
// replaced when the user changes the password of the level he is logged in with.
//
// With the warm flag (parameters the device takes without keys) the key letters are recorded
// without bus traffic and there are no waits.
class CWParamSeq : public CKeyedWriteSeq {
public:
    // Child id 39 for a parameter write, 45 for a password change.
    CWParamSeq(CAutomatQenBase *automat, int controlId);

    // Always 0: the checks run at the first stage.
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv,
              const CStringB &value, const CStringB &valueInv, int warm, int warmInv, bool passwordMode,
              bool changeOwnPassword);

protected:
    CWParamSeq(CAutomatQenBase *automat, const CStringB &windowName, int controlId);

    const char *ClassName() const override { return "CWParamSeq"; }

    // Where the Qen twin and the program-module action differ.
    virtual bool HoldsExclusiveMode() const { return true; }
    virtual bool RereadsInfoPages() const { return true; }
    // Whether the value read back must be the one written.
    virtual bool ComparesReadBack() const { return true; }
    // The device ends the exchange when it answers the caller.
    virtual bool EndsWithAnswer() const { return false; }
    virtual std::chrono::milliseconds SettleWait() const { return std::chrono::milliseconds(10); }
    virtual std::chrono::milliseconds PasswordWait() const;
    virtual std::chrono::milliseconds ReadBackWait() const;
    virtual void BeforeKeys() {}
    // The password job has answered; runs the stage after it (at once or after a wait).
    virtual void OnPasswordAnswer(std::uint32_t key);

    void OnSeqLoop(platform::LParam resume) override;
    void OnDataSent(std::uint32_t key) override;
    void OnPasswordSent(std::uint32_t key) override;
    void OnPing(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    bool CheckArguments();
    void RunPasswordStage();
    void RunReadBackStage();
    void ReadInfoPage();
    void OnInfoPageData(std::uint32_t key);
    void ChangeOwnPassword();
    // The answer to the caller: the device posts the value.
    void Answer(const CStringB &value, const CStringB &valueInv, std::uint32_t key);

    int m_nParNr = 0;
    int m_nParNrInv = 0;
    int m_nIx = 0;
    int m_nIxInv = 0;
    CStringB m_sValue;
    CStringB m_sValueInv;
    int m_nWarm = 0;
    int m_nWarmInv = ~0;
    bool m_bPasswordMode = false;
    bool m_bChangeOwnPassword = false;
    CParamInfo m_Info;
    CInfoPageRead m_InfoPage;
    int m_nInfoPageAddress = 0;
};

// The Qen twin: no warm flag, no exclusive mode, no waits, no page read again; the device's
// answer to the caller ends it.
class CWParamSeqQen : public CWParamSeq {
public:
    using CWParamSeq::CWParamSeq;

protected:
    const char *ClassName() const override { return "CWParamSeqQen"; }
    bool HoldsExclusiveMode() const override { return false; }
    bool RereadsInfoPages() const override { return false; }
    bool EndsWithAnswer() const override { return true; }
    std::chrono::milliseconds SettleWait() const override { return std::chrono::milliseconds(0); }
    std::chrono::milliseconds PasswordWait() const override { return std::chrono::milliseconds(0); }
    std::chrono::milliseconds ReadBackWait() const override { return std::chrono::milliseconds(0); }
};
