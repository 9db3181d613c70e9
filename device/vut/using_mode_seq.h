#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>

// Writes the using mode of the current fuel's coupling curve (one byte) to a Vut unit inside
// the write confirmation and reads it back from the unit's read-back parameter; the mode
// written and the byte read back, each with its 16-bit complement, go to the device object's
// status words (kind 3), which answers the caller. A mode outside its limits is refused
// before anything is sent; a failure on the way is reported to the caller as WM_ERROR and
// is never confirmed.
class CUpdateUsingModeSeq : public CVutSequence {
public:
    explicit CUpdateUsingModeSeq(CAutomatVut *automat);

    int Start(platform::WindowHandle caller, platform::MessageId msg, std::uint16_t fuel, std::uint16_t fuelInv,
              std::uint8_t mode, std::uint8_t modeInv);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CUpdateUsingModeSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override { NotifyCaller(code, nParNr, nIx); }

private:
    bool SecondFuel() const { return m_nFuel != 0; }

    std::uint16_t m_nFuel = 0;
    std::uint16_t m_nFuelInv = 0;
    std::uint8_t m_cMode = 0;
    std::uint8_t m_cModeInv = 0;
};
