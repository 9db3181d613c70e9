#pragma once

#include "device/qen/page_poll_seq.h"

// Keeps the program-module dialog up to date: at its period reads pages 86 and 88 of a Qen78
// unit and sends each (valid during the call) with WM_PMPAGE and the page number to the
// dialog. It rests on a retry timer of 3000 ms; a cycle that meets exclusive mode is dropped.
class CPMPgSeq : public CPagePollSeq {
public:
    static constexpr int MaxLength = 58;
    static constexpr int RequestLength = 56;

    explicit CPMPgSeq(CAutomatQenBase *automat);

    int Start(bool online, platform::WindowHandle caller, int periodMs);
    // Ends the poll; a request under way is left to the link.
    void Stop() override;

protected:
    const char *ClassName() const override { return "CPMPgSeq"; }
    void Deliver(std::uint16_t page, CStringB &packet) override;
    std::uintptr_t NextPollTimerId() override;
    std::optional<std::chrono::milliseconds> ExclusiveHold() const override { return std::chrono::milliseconds(0); }
};
