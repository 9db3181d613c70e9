#pragma once

#include "device/qen/qen_sequence.h"

#include <cstdint>

// Keeps the program-module dialog up to date: at its period reads pages 86 and 88 of a Qen78
// unit and sends each (two 0x00 bytes, then the page bytes; valid during the call) with
// WM_PMPAGE and the page number to the dialog. While the device is not ready or the link has
// moved to another port the poll rests and looks again every 3000 ms; while exclusive mode is
// on no cycle starts. A cycle that fails (refused, lost, short) ends and the next tick starts
// a new one.
class CPMPgSeq : public CQenSequence {
public:
    static constexpr int MinLength = 14;
    static constexpr int MaxLength = 58;
    static constexpr int RequestLength = 56;

    explicit CPMPgSeq(CAutomatQenBase *automat);

    int Start(bool online, platform::WindowHandle caller, int periodMs);
    // Ends the poll; a request under way is left to the link.
    void Stop() override;

    bool IsPolling() const { return m_nTimer1 != 0; }
    bool IsResting() const { return m_nTimer2 != 0; }

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CPMPgSeq"; }

    void OnTimer(std::uintptr_t id);
    void OnSeqLoop(int step);
    int OnReqData();
    void OnPageData(std::uint32_t key);

    static constexpr int RestMs = 3000;
    static constexpr int StepRequest = 0;
    static constexpr int StepReceived = 1;

    std::uint16_t m_Pages[2] = {86, 88};
    int m_nPageIndex = 0;
    std::int32_t m_nReceived = 0;
    int m_nPeriod = 0;
    bool m_bBusy = false;
    int m_nCom = 0;
};
