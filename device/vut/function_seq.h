#pragma once

#include "device/vut/vut_sequence.h"

// Makes a Vut unit carry out one of its functions (lock, unlock, delete the curves): two
// one-byte codes, a second apart, to the function parameter, inside the write confirmation.
// When the unit has taken the confirmation the device object resets the operating mode and
// answers the caller with the function message (ResetOpMode). A failure on the way is reported
// and the caller gets the function message without a value (0, 0); nothing is confirmed then.
class CFunctionSeq : public CVutSequence {
public:
    explicit CFunctionSeq(CAutomatVut *automat);

    // 0 when started; -1 when parameter or index fail their complement check (reported).
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nParNr, int nParNrInv, int nIx, int nIxInv,
              std::uint8_t code1, std::uint8_t code2);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam resume) override;
    void OnWriteReply(std::uint32_t key) override;
    const char *ClassName() const override { return "CFunctionSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:

    int m_nFunctionNr = 0;
    int m_nFunctionIx = 0;
    std::uint8_t m_cCode1 = 0;
    std::uint8_t m_cCode2 = 0;
    bool m_bDone = false;
};
