#pragma once

#include "device/qen/qen_sequence.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

// A poll of data pages of a Qen unit at a period: each cycle reads its pages one after the
// other and hands each on as a packet (two 0x00 bytes, then the page). While the device is not
// ready or the link has moved to another port the poll rests and a retry timer looks again.
// Exclusive mode starts no cycle; a cycle that fails (refused, lost, short) or meets exclusive
// mode is dropped, and the next tick starts a new one at the page where it stopped.
class CPagePollSeq : public CQenSequence {
public:
    // Replies shorter than this are no page.
    static constexpr int MinLength = 14;

    bool IsBusy() const { return m_bBusy; }
    bool IsPolling() const { return m_nTimer1 != 0; }

protected:
    struct Layout {
        std::vector<std::uint16_t> pages;
        int requestLength = 30;
        int maxLength = 30;
        int restMs = RetryPeriodMs;
    };
    CPagePollSeq(CAutomatQenBase *automat, const CStringB &windowName, int controlId, Layout layout);

    // The first cycle at once, then one per period.
    void StartPoll(bool online, int periodMs);
    void SetPages(std::vector<std::uint16_t> pages) { m_Layout.pages = std::move(pages); }

    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;

    // What the poll does with a packet of that page; the packet lives during the call.
    virtual void Deliver(std::uint16_t page, CStringB &packet) = 0;
    virtual std::uintptr_t NextPollTimerId() = 0;
    // Whether every tick looks at exclusive mode first (else only before a cycle starts).
    virtual bool ExclusiveFirst() const { return false; }
    // How long a cycle under way that meets exclusive mode is held before it is dropped; none:
    // a cycle under way does not look.
    virtual std::optional<std::chrono::milliseconds> ExclusiveHold() const { return std::nullopt; }

private:
    void OnTimer(std::uintptr_t id);
    void OnSeqLoop(std::uint32_t key, int step);
    int OnReqData();
    void OnPageData(std::uint32_t key);
    void EndCycle() { m_bBusy = false; }

    static constexpr int StepRequest = 0;
    static constexpr int StepReceived = 1;
    static constexpr int StepHeld = 2;

    Layout m_Layout;
    std::size_t m_nPageIndex = 0;
    std::int32_t m_nReceived = 0;
    int m_nPeriod = 0;
    bool m_bBusy = false;
    int m_nCom = 0;
};
