#pragma once

#include "device/vut/vut_sequence.h"

// Releases the parameters of a Vut unit: inside the write confirmation, three one-byte release
// codes to the unit's lock parameter, the login password, the confirmation, and a read of the
// access state, which the caller gets with its message (wParam the state word, lParam 33).
// The confirmed way (path flag set) stops after the first code and tells the caller (0, 20);
// the caller then goes on with NextStep (20) after the user has confirmed, or skips the other
// codes with NextStep (30, forced). The direct way runs through. A failure on the way is
// reported and the caller gets (0, 33): the unit is not released. The codes are the unit's
// secrets and never reach the log.
class CUnLockSeqVut : public CVutSequence {
public:
    explicit CUnLockSeqVut(CAutomatVut *automat);

    int Start(platform::WindowHandle caller, platform::MessageId msg, bool path, bool pathInv);
    // 0 when the step runs; -1 (reported, the exchange ends) when not forced and the sequence
    // does not stand at that step.
    int NextStep(int step, int stepInv, bool forced);

protected:
    void OnSeqLoop(platform::WParam afterPause, platform::LParam step) override;
    void OnWriteReply(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CUnLockSeqVut"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    bool PathIntact(const char *method, int line);
    int SendCode(const char *method, int which);

    bool m_bPath = false;
    bool m_bPathInv = true;
    std::uint16_t m_nAccessState = 0;
    bool m_bEnded = false;
};
