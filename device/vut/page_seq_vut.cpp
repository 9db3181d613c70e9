/*
 * Reads a page chunk by chunk and hands it on. Start and StartErrorHistory go through Begin, which
 * checks the page against the device's page directory, sizes m_Chunks from it and posts the loop.
 * Each loop pass requests the next chunk. OnAnswer passes each taken chunk's progress on and loops
 * until the last chunk. Deliver then gives the caller the page or, for the history, the decoded
 * record.
 */
#include "device/vut/page_seq_vut.h"

#include "device/param_records.h"
#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <memory>

CPgSeqVut::CPgSeqVut(CAutomatVut *automat, bool errorHistory)
    : CVutSequence(automat, "PgSeq", errorHistory ? 12 : 13)
    , m_bHistory(errorHistory)
{
}

int CPgSeqVut::Start(platform::WindowHandle caller, platform::MessageId msg, int page)
{
    return Begin(caller, msg, page);
}

int CPgSeqVut::StartErrorHistory(platform::WindowHandle caller, platform::MessageId msg, int newest)
{
    // Stored before Begin; only Deliver uses it, for the history decode.
    m_nNewest = newest;
    return Begin(caller, msg, CAutomatVut::PageErrorHistory);
}

int CPgSeqVut::Begin(platform::WindowHandle caller, platform::MessageId msg, int page)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    m_nPage = page;
    CAutomatVut *device = Vut();
    // The page must index m_PageDir: with 14 entries, pages 0 to 13 are read and anything else
    // fails before a request.
    if (!device || page < 0 || std::size_t(page) >= device->m_PageDir.size()) {
        Log("Start", __LINE__, hul::Format("******** ERROR: Page %d is not in the page directory", page));
        Fail("Start", __LINE__, TextReqData, page, 1);
        return -1;
    }
    m_Chunks = CPageChunks(device->m_PageDir[std::size_t(page)]);
    PostSeqLoop(0, 0);
    return 0;
}


void CPgSeqVut::NextChunk()
{
    // An empty page ends as if an empty chunk had come: with its final progress.
    if (m_Chunks.Length() == 0) {
        Vut()->OnSeqDone1(this, m_hCaller, WM_ALLPGLNG, static_cast<platform::WParam>(m_nPage), 0xFFFF, true);
        Deliver();
        return;
    }
    RequestChunk(m_nPage, m_Chunks.Next());
}

void CPgSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    // Other messages, and replies TakeChunk does not take, are ignored.
    if (id != WM_PAGEDATA || TakeChunk(key, m_nPage, m_sPage) != Chunk::Taken)
        return;
    if (!m_Chunk.last) {
        Vut()->OnSeqDone1(this, m_hCaller, WM_ALLPGLNG, static_cast<platform::WParam>(m_nPage), m_Chunk.count, true);
        PostSeqLoop(0, 0);
        return;
    }
    Vut()->OnSeqDone1(this, m_hCaller, WM_ALLPGLNG, static_cast<platform::WParam>(m_nPage), 0xFFFF, true);
    Deliver();
}

void CPgSeqVut::Deliver()
{
    CAutomatVut *device = Vut();
    if (!m_bHistory) {
        device->OnPageDone(this, m_hCaller, m_nMsg, m_sPage);
        return;
    }
    auto history = std::make_unique<tErrorHistory>();
    // An incomplete record is still delivered; the gap is only logged.
    if (!device->GetErrorInfoAndMinIndex(m_nNewest, m_sPage, *history))
        Log("Deliver", __LINE__, "The error history is incomplete: a field has no descriptor.");
    device->OnErrorHistoryDone(this, m_hCaller, m_nMsg, std::move(history));
}

void CPgSeqVut::OnFailure(int, int, int)
{
    // The caller gets its message with 0, 0 and no sequence.
    if (CAutomatVut *device = Vut())
        device->OnSeqDone1(nullptr, m_hCaller, m_nMsg, 0, 0, false);
}
