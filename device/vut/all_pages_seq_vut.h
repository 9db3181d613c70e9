#pragma once

#include "device/vut/page_chunks.h"
#include "device/vut/vut_sequence.h"

// Reads a Vut unit's pages into the device object's page store: first the page directory
// (page 1, a word per page giving its length; kept as page 1), then each further page in
// chunks, with a progress
// message (WM_ALLPGLNG, 0, page x 256 + full chunks so far) after each chunk. The start-up
// read takes pages 1 to 8, the pages that describe the unit, and ends with WM_ALLPGLNG
// (0xFFFE, last page read); the unload read takes the pages after them up to the last one the
// directory lists and hands over to the device object's unload. A page that cannot be read
// fails the read: the failure is reported and the caller told (WM_ERROR (5, 1)), an unload
// is told that its pages are incomplete; no page is ever stored with holes.
class CAllPgSeqVut : public CVutSequence {
public:
    // The start-up read (control id 11) or the unload read (16).
    CAllPgSeqVut(CAutomatVut *automat, bool unload);

    int Start(platform::WindowHandle caller, int lastPage);

    // The first page an unload reads: the first after the ones the start-up read holds.
    static constexpr int FirstUnloadPage = 9;

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CAllPgSeqVut"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    enum class Stage { DirectoryLength, Directory, Pages };
    // Asks for the next chunk of the current page, or moves on to the next page.
    void NextChunk();
    bool NextPage();
    void Complete();

    bool m_bUnload;
    int m_nLastPage = 0;
    Stage m_Stage = Stage::DirectoryLength;
    int m_nPage = 0;
    CPageChunks m_Chunks;
    CStringB m_sPage;
};
