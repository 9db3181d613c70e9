#pragma once

#include "device/qen/qen_sequence.h"

// The backup of a Qen78 unit into a ".bkp" file: checks the file name against its complement,
// reads the unit's burner ID and refuses a unit without a valid one, then lets the memory
// part (CBackupPgSeq) read the unit and write the file. The caller gets its message (0, 0)
// once the file is saved, WM_ERROR (0, 0) for a unit without a valid burner ID and
// WM_ERROR (5, 0) or (5, 1) for a failure; a file that could not be written is a failure.
class CBackupSeq : public CQenSequence {
public:
    explicit CBackupSeq(CAutomatQenBase *automat);

    // Always 0: the checks run at the first step.
    int Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &file, const CStringB &fileInv);

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CBackupSeq"; }

    void OnSeqLoop(int step);
    int OnReqData();
    int OnPing(std::uint32_t key);
    void OnMemoryDone(platform::WParam result);
    // The steps after the burner ID.
    virtual void OnDeviceNumber();
    virtual void OnLastStep();
    virtual platform::LResult OnOtherMessage(platform::Message &) { return 0; }

    void FailCheck(const char *method, int line, int code) override { Failed(method, line, code, 0); }
    // A failure the caller hears of as WM_ERROR (5, detail), reported with code unless 0.
    void Failed(const char *method, int line, int code, platform::LParam detail);
    void Done();

    static constexpr platform::WParam CodeInvalidBurnerId = 0;
    static constexpr platform::WParam CodeFailure = 5;

    int m_nParNr = 113;
    int m_nIx = 0;
    CStringB m_sValue;
    CStringB m_sFile;
    CStringB m_sFileInv;
    CStringB m_sAutomatNumber;
    CStringB m_sBurnerID;
    bool m_bFinished = false;
};

// The Qen twin: the Qen data model writes the file from the image it holds.
class CBackupSeqQen : public CBackupSeq {
public:
    using CBackupSeq::CBackupSeq;

protected:
    const char *ClassName() const override { return "CBackupSeqQen"; }
    void OnDeviceNumber() override;
    void OnLastStep() override;
    platform::LResult OnOtherMessage(platform::Message &message) override;
};
