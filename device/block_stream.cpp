// The assembly of a Qad unit's image stream: the unit sends its image over and over, two bytes
// per frame, and nothing marks where an image begins but its own first bytes.
#include "device/block_data.h"

#include "device/tag_file.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <algorithm>
#include <memory>

namespace {

constexpr char Source[] = "CBlockData::AddStreamBytes";

int wordAt(const CStringB &text, int at)
{
    return static_cast<std::uint8_t>(text[at]) | static_cast<std::uint8_t>(text[at + 1]) << 8;
}

// Carriage return, line feed, the length word, then the id of block 1.
bool isImageStart(const CStringB &text, int at)
{
    return at >= 0 && at + 4 < text.size() && text[at] == 13 && text[at + 1] == 10 && text[at + 4] == 1;
}

// While unsynchronised the text is cut back only in steps of this size, so that a long run of
// garbage does not move the text at every frame.
constexpr int TrimStep = 4096;
// The longest image a length word can announce, with the start that must follow it.
constexpr int LongestImage = 0xFFFF + 6;

} // namespace

void CBlockData::PostToNotify(platform::MessageId id, platform::WParam wParam, platform::LParam lParam) const
{
    const platform::WindowHandle notify = m_hNotify;
    if (notify != platform::WindowHandle::None)
        platform::postMessage(notify, id, wParam, lParam);
}

void CBlockData::SetCurrentFrame(const CStringB &frame)
{
    m_sCurrentFrame = frame;
}

bool CBlockData::AddStreamBytes(std::uint8_t a, std::uint8_t b)
{
    m_sImage.append(static_cast<char>(a));
    m_sImage.append(static_cast<char>(b));
    if (!m_bStreamSynchronised)
        TrimUnsynchronised();
    const int length = static_cast<int>(m_sImage.size());
    if (length < 6)
        return false;

    int p = length - 6;
    if (!isImageStart(m_sImage, p)) {
        p = length - 5;
        if (!isImageStart(m_sImage, p)) {
            // No start where the length word said, nor any later: the image never completes.
            if (m_bStreamSynchronised && length > wordAt(m_sImage, 2) + LongestImage)
                ClearRawData();
            return false;
        }
    }

    PostToNotify(WM_SYNCHQEN, SynchImageStart, 0);
    if (!m_bStreamSynchronised) {
        m_bStreamSynchronised = Synchronise(p);
        if (!m_bStreamSynchronised)
            return false;
    }
    const int declared = wordAt(m_sImage, 2);
    if (declared == p)
        return CompleteImage(p);
    if (declared < p)
        ClearRawData();
    return false;
}

bool CBlockData::Synchronise(int &position)
{
    m_Candidates.push_back({position, wordAt(m_sImage, position + 2)});
    const auto found = std::find_if(m_Candidates.begin(), m_Candidates.end(), [&](const CBlockSynchStruct &c) {
        return c.nPosition < position && c.nPosition + c.nLength == position;
    });
    if (found == m_Candidates.end()) {
        if (m_Candidates.size() > MaxStartCandidates)
            m_Candidates.erase(m_Candidates.begin());
        return false;
    }
    const CBlockSynchStruct start = *found;
    m_sImage.remove(0, start.nPosition);
    position -= start.nPosition;
    m_Candidates.assign(1, {0, start.nLength});
    return true;
}

void CBlockData::TrimUnsynchronised()
{
    const int length = static_cast<int>(m_sImage.size());
    // The next start tested lies at length - 6 or later; a candidate whose length word reaches
    // short of it can never match.
    std::erase_if(m_Candidates, [&](const CBlockSynchStruct &c) { return c.nPosition + c.nLength < length - 6; });

    int keep = std::max(0, length - 6);
    if (!m_Candidates.empty())
        keep = std::min(keep, m_Candidates.front().nPosition);
    if (keep < TrimStep)
        return;
    m_sImage.remove(0, keep);
    for (CBlockSynchStruct &c : m_Candidates)
        c.nPosition -= keep;
}

bool CBlockData::CompleteImage(int end)
{
    PostToNotify(WM_SYNCHQEN, SynchImageComplete, 0);
    const CStringB next = m_sImage.mid(end);
    m_sImage.truncate(end);
    if (!GenerateBlocks()) {
        // Refused as damaged: the blocks stay as they were, the next image is taken as usual.
        m_sImage = next;
        return false;
    }
    m_sSlowData = m_sImage;
    m_sImage = next;
    // The frame that completes a data set carries its fast data.
    AddPacketParams(m_sCurrentFrame);

    bool withState;
    {
        std::lock_guard lock(m_Lock);
        withState = m_Blocks.b09.cPresent || m_Blocks.b24.cPresent;
    }
    if (withState) {
        int value = 0;
        int phase = 0;
        GetPeriodicData(&value, &phase);
        PostToNotify(WM_PERIODICDATA, static_cast<platform::WParam>(value), phase);
    }
    StepUnload();

    const platform::WindowHandle notify = m_hNotify;
    if (notify != platform::WindowHandle::None) {
        platform::sendMessage(notify, WM_BLOCKTEXT, BlockTextSlow, 0,
                              platform::Payload::owned(std::make_unique<CStringB>(m_sSlowData)));
        platform::sendMessage(notify, WM_BLOCKTEXT, BlockTextFast, 0,
                              platform::Payload::owned(std::make_unique<CStringB>(m_sCurrentFrame)));
    }
    return true;
}

bool CBlockData::RequestUnload(const CStringB &file, platform::WindowHandle window, platform::MessageId message)
{
    std::lock_guard lock(m_Lock);
    if (m_Unload.nState != UnloadIdle)
        return false;
    m_Unload = {window, message, UnloadRequested, file};
    return true;
}

void CBlockData::StepUnload()
{
    tUnloadRequest request;
    {
        std::lock_guard lock(m_Lock);
        if (m_Unload.nState == UnloadRequested) {
            m_Unload.nState = UnloadFirstImage;
            if (m_Unload.hWnd != platform::WindowHandle::None)
                platform::postMessage(m_Unload.hWnd, m_Unload.nMsg, 0, 0);
            return;
        }
        if (m_Unload.nState != UnloadFirstImage)
            return;
        request = std::exchange(m_Unload, {});
    }

    CTagFile file;
    const bool written = file.Load(ConvertToWide(request.sFile))
        && file.SetValue("<SlowData>", m_sSlowData) && file.SetValue("<FastData>", m_sCurrentFrame) && file.Save();
    if (!written)
        Log(Source, "\tUnload file " + request.sFile + " not written: " + file.LastError().toLocal8Bit());
    if (request.hWnd != platform::WindowHandle::None)
        platform::postMessage(request.hWnd, request.nMsg, written ? 0 : UnloadFailed, 1);
}
