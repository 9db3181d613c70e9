#pragma once

#include "device/vut/page_chunks.h"
#include "device/vut/vut_sequence.h"

// Reads one page of a Vut unit, whose length the page directory gives, in chunks of at most
// 236 bytes, with a progress message (WM_ALLPGLNG: page, chunks so far; 0xFFFF after the
// last) after each, and hands the page to the caller, or for the error history (page 13)
// the record decoded from it. A chunk that cannot be read fails the page: the failure is
// reported and the caller gets its message without a page (wParam 0, lParam 0), never a
// page with holes.
class CPgSeqVut : public CVutSequence {
public:
    // The page read (control id 13) or the error-history read (12).
    CPgSeqVut(CAutomatVut *automat, bool errorHistory);

    // 0 when started; -1 when the page is not in the unit's page directory (reported).
    int Start(platform::WindowHandle caller, platform::MessageId msg, int page);
    // The error history from its newest entry on.
    int StartErrorHistory(platform::WindowHandle caller, platform::MessageId msg, int newest);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override { NextChunk(); }
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CPgSeqVut"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    int Begin(platform::WindowHandle caller, platform::MessageId msg, int page);
    void NextChunk();
    void Deliver();

    bool m_bHistory;
    int m_nNewest = 0;
    int m_nPage = 0;
    CPageChunks m_Chunks;
    CStringB m_sPage;
};
