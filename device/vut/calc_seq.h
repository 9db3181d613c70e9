#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>

// Has a Vut unit calculate its curve for one point in one direction. Inside one confirmation
// it checks that the unit's state (the current fuel) is the one the caller expects, writes the
// point and the direction; then it polls the calculation once a second; once done it reads the
// state again and, inside a second confirmation, writes the curve status of the fuel
// concerned. The caller gets its message with lParam 255 when the unit reports the calculation
// failed, else 1 when the state changed during it and 0 when not. A failure on the way is
// reported and the caller gets WM_ERROR; nothing unconfirmed is kept by the unit.
class CCalcSeq : public CVutSequence {
public:
    explicit CCalcSeq(CAutomatVut *automat);

    // 0 started; -1 expected state, -2 direction, -3 point failing its complement (reported).
    int Start(platform::WindowHandle caller, platform::MessageId msg, int point, int pointInv, bool plus,
              bool plusInv, std::uint16_t expected, std::uint16_t expectedInv);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CCalcSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override { NotifyCaller(code, nParNr, nIx); }

private:
    static constexpr std::uintptr_t PollTimer = 1;
    void Read(int reference, int index, int nextStep, int letter = 0, std::uint8_t bKey = 0);
    void OnRead(std::uint32_t key);
    void Write(int reference, int index, std::uint8_t value, int nextStep);
    void Deliver(int outcome);

    int m_nPoint = 0;
    bool m_bPlus = false;
    std::uint16_t m_nExpected = 0;
    // The last read: its first value byte and the unsigned word of its first two.
    std::uint8_t m_cRead = 0;
    std::uint16_t m_nReadWord = 0;
    std::uint16_t m_nStateAfter = 0;
    std::uint8_t m_cCurveStatus[2] = {0, 0};
    bool m_bChanged = false;
    int m_nOutcome = 0;
};
