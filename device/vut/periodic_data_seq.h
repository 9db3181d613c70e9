#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>
#include <vector>

class CTagFile;

// Keeps a Vut unit's periodic values current: on its timer it reads the current fuel, the
// phase, the newest error entry and the periodic status word and hands them to the device
// object (status words, kind 4), which tells the caller. It holds off while a trend list is
// being written, and rests while the unit is not ready or the link is not on the port it began
// on. A value that could not be read goes over as no value; a cycle that cannot go on is
// dropped and the next tick starts a new one, so one failure never stops the periodic data.
class CPeriodicDataSeq : public CVutSequence {
public:
    explicit CPeriodicDataSeq(CAutomatVut *automat);

    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile,
              unsigned periodMs);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CPeriodicDataSeq"; }
    // The link lost the cycle's read: the cycle is dropped, the timer goes on.
    void OnAbort() override;

private:
    static constexpr std::uintptr_t PollTimer = 1;
    void OnTick(std::uintptr_t id);
    void Drop(const char *why);
    bool TrendListRunning() const;

    int m_nCom = 0;
    unsigned m_nPeriod = 0;
    bool m_bReady = true;
    std::vector<std::uint16_t> m_Values;
    std::vector<std::uint16_t> m_ValuesInv;
};
