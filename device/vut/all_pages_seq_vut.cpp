/*
 * Reads a unit's pages chunk by chunk in three stages: the directory length word, then the
 * directory (page 1), then each page the directory lists, up to m_nLastPage. Each loop turn sends
 * one request through RequestChunk, and OnAnswer takes the answer with TakeChunk and posts the
 * next turn, so requests and answers alternate. Pages go into the device's m_tPageData and the
 * directory into m_PageDir. An unload run starts at FirstUnloadPage and ends through
 * OnUnloadPagesDone; any other run reports progress and completion to the caller through
 * OnSeqFinished.
 */
#include "device/vut/all_pages_seq_vut.h"

#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>

namespace {

constexpr platform::WParam AllPagesDone = 0xFFFE;
// The directory length is the second word of the directory.
constexpr int DirectoryLengthOffset = 2;
constexpr int WordSize = 2;

} // namespace

CAllPgSeqVut::CAllPgSeqVut(CAutomatVut *automat, bool unload)
    : CVutSequence(automat, "AllPgSeq", unload ? 16 : 11)
    , m_bUnload(unload)
{
}

int CAllPgSeqVut::Start(platform::WindowHandle caller, int lastPage)
{
    m_hCaller = caller;
    m_nMsg = WM_ALLPGLNG;
    m_nLastPage = lastPage;
    if (CAutomatVut *device = Vut()) {
        // The start-up read keeps pages 0 to 8; an unload adds the others behind them.
        if (device->m_tPageData.size() > std::size_t(FirstUnloadPage))
            device->m_tPageData.resize(std::size_t(FirstUnloadPage));
    }
    PostSeqLoop(0, 0);
    return 0;
}

void CAllPgSeqVut::OnSeqLoop(platform::WParam, platform::LParam)
{
    // Checked on every loop turn: the close is reported with code 0 and the sequence ends.
    if (m_pAutomat->IsCloseRequest()) {
        Report("OnSeqLoop", __LINE__, 0);
        End();
        return;
    }
    switch (m_Stage) {
    case Stage::DirectoryLength:
        m_nPage = CAutomatVut::PageDirectory;
        // Asks for the two bytes at offset 2 of the directory page.
        RequestChunk(m_nPage, {DirectoryLengthOffset, WordSize, 0, true});
        return;
    case Stage::Directory:
    case Stage::Pages:
        NextChunk();
        return;
    }
}

void CAllPgSeqVut::NextChunk()
{
    // Once the current page's chunks are done the next page starts; when there is none, the run
    // completes.
    if (m_Chunks.Done() && !NextPage()) {
        Complete();
        return;
    }
    if (m_Chunks.Length() == 0) {
        // An empty page takes no request and gives no progress.
        PostSeqLoop(0, 0);
        return;
    }
    RequestChunk(m_nPage, m_Chunks.Next());
}

bool CAllPgSeqVut::NextPage()
{
    std::vector<std::uint16_t> &directory = Vut()->m_PageDir;
    if (m_Stage == Stage::Directory) {
        m_Stage = Stage::Pages;
        // After the increment below, an unload starts at FirstUnloadPage and any other run at the
        // page after the directory, which is already held.
        m_nPage = m_bUnload ? FirstUnloadPage - 1 : CAutomatVut::PageDirectory;
    }
    ++m_nPage;
    // Stops at the end of the directory or past m_nLastPage, whichever comes first.
    if (m_nPage >= static_cast<int>(directory.size()) || m_nPage > m_nLastPage)
        return false;
    // A page's length is its directory entry.
    m_Chunks = CPageChunks(directory[std::size_t(m_nPage)]);
    m_sPage.clear();
    std::vector<CStringB> &pages = Vut()->m_tPageData;
    if (pages.size() <= std::size_t(m_nPage))
        pages.resize(std::size_t(m_nPage) + 1);
    pages[std::size_t(m_nPage)].clear();
    return true;
}

void CAllPgSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    CStringB bytes;
    if (id != WM_PAGEDATA || TakeChunk(key, m_nPage, bytes) != Chunk::Taken)
        return;
    CAutomatVut *device = Vut();
    if (m_Stage == Stage::DirectoryLength) {
        // Low byte first: 0x10 0x00 gives 16 bytes, that is 8 directory words.
        const int length = std::uint8_t(bytes[0]) | std::uint8_t(bytes[1]) << 8;
        // At least the words of page 0 and of the directory itself.
        if (length < 2 * WordSize) {
            Log("OnPageData", __LINE__, hul::Format("******** ERROR: Page directory of %d bytes", length));
            Abandon("OnPageData", __LINE__, TextSendData, m_nPage, 1);
            return;
        }
        m_Stage = Stage::Directory;
        m_Chunks = CPageChunks(length);
        m_sPage.clear();
        PostSeqLoop(0, 0);
        return;
    }
    m_sPage += bytes;
    if (m_Stage == Stage::Directory) {
        if (!m_Chunks.Done()) {
            PostSeqLoop(0, 0);
            return;
        }
        std::vector<std::uint16_t> &directory = device->m_PageDir;
        // An odd last byte is dropped by the division.
        directory.assign(std::size_t(m_sPage.size() / WordSize), 0);
        for (qsizetype i = 0; i + 1 < m_sPage.size(); i += WordSize)
            directory[std::size_t(i / WordSize)] =
                static_cast<std::uint16_t>(std::uint8_t(m_sPage[i]) | std::uint8_t(m_sPage[i + 1]) << 8);
        directory[0] = static_cast<std::uint16_t>(2 * directory[0]);
        // The directory is page 1 itself: kept as read, not read a second time.
        std::vector<CStringB> &pages = device->m_tPageData;
        if (pages.size() <= std::size_t(CAutomatVut::PageDirectory))
            pages.resize(std::size_t(CAutomatVut::PageDirectory) + 1);
        pages[std::size_t(CAutomatVut::PageDirectory)] = m_sPage;
        // Only a run that is not an unload reports the directory, with the page in the high byte
        // and chunk count 0.
        if (!m_bUnload)
            m_pAutomat->OnSeqFinished(this, WM_ALLPGLNG, m_hCaller, CAutomatHul::EndAllPages, 0, true,
                                      static_cast<std::uint16_t>(CAutomatVut::PageDirectory * 256));
        PostSeqLoop(0, 0);
        return;
    }
    if (m_Chunk.last)
        device->m_tPageData[std::size_t(m_nPage)] = m_sPage;
    m_pAutomat->OnSeqFinished(this, WM_ALLPGLNG, m_hCaller, CAutomatHul::EndAllPages, 0, true,
                              static_cast<std::uint16_t>(m_nPage * 256 + m_Chunk.count));
    PostSeqLoop(0, 0);
}

void CAllPgSeqVut::Complete()
{
    CAutomatVut *device = Vut();
    if (m_bUnload) {
        device->OnUnloadPagesDone(true);
        End();
        return;
    }
    // m_nPage was incremented past the last page, so m_nPage - 1 is the last one tried; this path
    // does not call End.
    m_pAutomat->OnSeqFinished(this, WM_ALLPGLNG, m_hCaller, CAutomatHul::EndAllPages, AllPagesDone, false,
                              static_cast<std::uint16_t>(m_nPage - 1));
}

void CAllPgSeqVut::OnFailure(int, int, int)
{
    CAutomatVut *device = Vut();
    if (!device)
        return;
    // An unload reports failure to the device; any other run posts WM_ERROR to the caller.
    if (m_bUnload)
        device->OnUnloadPagesDone(false);
    else
        platform::postMessage(m_hCaller, WM_ERROR, 5, 1);
}
