#pragma once

#include "device/qen/page_poll_seq.h"

class CTagFile;

// Polls the fast-data page of a Qen78 device (page 84) at its period for as long as the device
// keeps the sequence: each packet goes to the device's image model and to the registered
// fast-data window. It rests on a retry timer of 2000 ms; in exclusive mode every tick does
// nothing, and a cycle under way is held for 200 ms and dropped.
class CPgSeq : public CPagePollSeq {
public:
    static constexpr std::uintptr_t PollTimer = 1654;
    static constexpr int MaxLength = 30;

    explicit CPgSeq(CAutomatQenBase *automat, const CStringB &windowName = "CPgSeq");

    int Start(bool online, CTagFile *unloadFile, int page, int period);

protected:
    const char *ClassName() const override { return "CPgSeq"; }
    void Deliver(std::uint16_t page, CStringB &packet) override;
    std::uintptr_t NextPollTimerId() override { return PollTimer; }
    bool ExclusiveFirst() const override { return true; }
    std::optional<std::chrono::milliseconds> ExclusiveHold() const override { return std::chrono::milliseconds(200); }
};

// The Qen poll of page 80: exclusive mode is looked at only when a cycle would start.
class CPgSeqQen : public CPgSeq {
public:
    explicit CPgSeqQen(CAutomatQenBase *automat) : CPgSeq(automat, "CPgSeqQen") {}

protected:
    const char *ClassName() const override { return "CPgSeqQen"; }
    bool ExclusiveFirst() const override { return false; }
    std::optional<std::chrono::milliseconds> ExclusiveHold() const override { return std::nullopt; }
};
