#pragma once

#include "device/qen/qen_sequence.h"

#include <cstdint>

class CTagFile;

// Polls the fast-data page of a Qen78 device at its period for as long as the device keeps
// the sequence: each packet (two 0x00 bytes, then the page) goes to the device's image model
// and to the registered fast-data window. While the device is not ready or the link has moved
// to another port, the poll rests and a retry timer looks again every 2000 ms. A cycle that
// fails (refused, lost, short) ends and the next tick starts a new one.
class CPgSeq : public CQenSequence {
public:
    static constexpr std::uintptr_t PollTimer = 1654;
    static constexpr int MinLength = 14;
    static constexpr int MaxLength = 30;

    explicit CPgSeq(CAutomatQenBase *automat, const CStringB &windowName = "CPgSeq");

    int Start(bool online, CTagFile *unloadFile, int page, int period);

    bool IsBusy() const { return m_bBusy; }
    bool IsPolling() const { return m_nTimer1 != 0; }
    bool IsResting() const { return m_nTimer2 != 0; }

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CPgSeq"; }
    // The Qen78 poll rests at once in exclusive mode and holds a running cycle for 200 ms.
    virtual bool ExclusiveFirst() const { return true; }

    void OnTimer(std::uintptr_t id);
    int OnSeqLoop(std::uint32_t key, int step);
    int OnReqData();
    int OnPageData(std::uint32_t key);

private:
    void Restart();

    static constexpr int StepRequest = 0;
    static constexpr int StepReceived = 1;
    static constexpr int StepHeld = 2;

    std::uint16_t m_nPage = 0;
    std::uint16_t m_nLength = 0;
    std::uint16_t m_nOffset = 0;
    std::int32_t m_nReceived = 0;
    std::uint32_t m_nPeriod = 0;
    bool m_bBusy = false;
    int m_nCom = 0;
};

// The Qen poll of page 80: exclusive mode is looked at only when a cycle would start.
class CPgSeqQen : public CPgSeq {
public:
    explicit CPgSeqQen(CAutomatQenBase *automat) : CPgSeq(automat, "CPgSeqQen") {}

protected:
    const char *ClassName() const override { return "CPgSeqQen"; }
    bool ExclusiveFirst() const override { return false; }
};
