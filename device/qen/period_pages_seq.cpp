/*
 * Reads the three blocks as a chain of steps posted to the sequence's own window. Step 3·b finds
 * block b's address, 3·b+1 asks for its first chunk, and 3·b+2 asks for the remaining chunks and
 * closes the block, so steps 0 to 8 cover blocks 0 to 2. Each request goes out through Ask and
 * OnReqData, and its reply returns as WM_EEPROMADDR or WM_EEPROMDATASENT, whose handler posts the
 * step again. The timer only starts or resumes cycles; m_nStatus tells it which.
 */
#include "device/qen/period_pages_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

// Step after the last block (3 blocks × 3 steps): the cycle is complete and the next tick starts
// again at step 0.
constexpr int StepDone = 9;
// Step set by OnError. OnSeqLoop ignores it, and the Failed status set with it makes the next tick
// start at step 0.
constexpr int StepReset = 99;

} // namespace

CPeriodPagesSeq::CPeriodPagesSeq(CAutomatQenBase *automat, const CStringB &windowName)
    : CQenSequence(automat, windowName, 33)
{
}

// Every Start forgets the cached block addresses, so the first cycle reads the directory again.
// The first tick runs at once; the period timer is started only if none runs and the sequence
// survived that tick.
int CPeriodPagesSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool online,
                           CTagFile *unloadFile, unsigned period)
{
    m_hTarget = caller;
    m_nTargetMsg = msg;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    m_nPeriod = period;
    m_bAborted = false;
    m_Addresses.fill(Unset);
    m_nCumulative = Unset;
    if (online && m_pErrorHandler)
        m_nCom = m_pErrorHandler->GetComNumber();
    SetStep(StepDone);
    m_nStatus = Idle;
    StopTimer(TimerSlot::Second);
    OnTimer(PollTimer);
    if (!IsDestroyed() && m_nTimer1 == 0)
        StartTimer(TimerSlot::First, PollTimer, std::chrono::milliseconds(m_nPeriod));
    return 0;
}

void CPeriodPagesSeq::Restart()
{
    Start(m_hTarget, m_nTargetMsg, m_bOnline, m_pUnloadFile, m_nPeriod);
}

platform::LResult CPeriodPagesSeq::OnMessage(platform::Message &message)
{
    switch (message.id) {
    case WM_TIMER:
        OnTimer(message.wParam);
        return 0;
    case WM_SEQLOOP:
        return OnSeqLoop(static_cast<int>(message.lParam));
    case WM_REQDATA:
        return OnReqData();
    case WM_EEPROMADDR:
        return OnAddress(static_cast<std::uint32_t>(message.wParam));
    case WM_EEPROMDATASENT:
        return OnChunk(static_cast<std::uint32_t>(message.wParam));
    default:
        return 0;
    }
}

// Chooses by status and step. An interrupted cycle resumes at its step, a done or failed one
// starts at step 0, and a running one is left to its replies.
void CPeriodPagesSeq::OnTimer(std::uintptr_t id)
{
    CAutomatQenBase *device = Qen();
    if (!device || device->IsExclusive())
        return;
    if (PollStops("OnTimer", id))
        return;
    int port = 0;
    if (OnItsPort(m_nCom, port)) {
        // A second timer still set when the poll is back on its port leads to a full Restart
        // rather than a resumed cycle.
        if (m_nTimer2 != 0) {
            // The restart's own tick starts the new cycle.
            Restart();
            return;
        }
        if (m_nStatus == Interrupted)
            PostSeqLoop(0, m_nStep);
        else if (m_nStep == StepDone || m_nStatus == Failed)
            PostSeqLoop(0, 0);
        return;
    }
    // Off its port the poll rests, and the next cycle begins at step 0.
    RestPoll("OnTimer", __LINE__, m_nCom, port);
    SetStep(0);
}

// Returns -3 off the port, -2 in exclusive mode, otherwise 0 or the result of the block step.
int CPeriodPagesSeq::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    if (!device || device->IsCloseRequest())
        return 0;
    int port = 0;
    if (!OnItsPort(m_nCom, port)) {
        // The poll rests until the device is back rather than ending for good.
        RestPoll("OnSeqLoop", __LINE__, m_nCom, port);
        SetStep(StepDone);
        m_nStatus = Failed;
        return -3;
    }
    if (device->IsExclusive()) {
        m_nStatus = Interrupted;
        // The next tick resumes at the step kept: a cycle that has not begun begins there.
        if (m_nStep >= StepDone)
            SetStep(0);
        return -2;
    }
    // Steps 9 and 99 do nothing here.
    if (step < 0 || step >= StepDone)
        return 0;
    // E.g. step 5 is block 1, third step, so ContinueBlock(1) runs.
    const int block = step / 3;
    switch (step % 3) {
    case 0:
        FindBlock(block);
        return 0;
    case 1:
        ReadBlock(block);
        return 0;
    default:
        return ContinueBlock(block);
    }
}

// The request goes out from OnReqData on a posted message, after the current handler returns; its
// reply comes back as the given message.
void CPeriodPagesSeq::Ask(std::uint16_t offset, std::uint16_t length, platform::MessageId reply)
{
    m_nOffset = offset;
    m_nLength = length;
    m_nMsg = reply;
    platform::postMessage(handle(), WM_REQDATA, 0, 0);
}

void CPeriodPagesSeq::FindBlock(int block)
{
    // Only the first block starts the image anew; the later blocks are appended to it.
    if (block == 0) {
        m_sData.clear();
        m_nCumulative = Unset;
        m_nStatus = Running;
    }
    // The step is advanced before the request, so the reply's PostSeqLoop lands on ReadBlock.
    SetStep(3 * block + 1);
    if (m_Addresses[block] == Unset) {
        Ask(Directory()[block], 2, WM_EEPROMADDR);
        return;
    }
    m_nAddress = m_Addresses[block];
    PostSeqLoop(0, m_nStep);
}

void CPeriodPagesSeq::ReadBlock(int block)
{
    // The address found is cached for later cycles until Start or OnError clears the cache.
    m_Addresses[block] = m_nAddress;
    m_nReceived = 0;
    m_nCumulative = Unset;
    SetStep(3 * block + 2);
    // The first chunk is read at the block's start; its reply brings the block's length byte.
    Ask(m_nAddress, CMemoryChunks::ChunkSize, WM_EEPROMDATASENT);
}

int CPeriodPagesSeq::ContinueBlock(int block)
{
    if (m_nCumulative == Unset) {
        // The blocks before this one are kept whole in front of it; its second byte is its
        // length - 1.
        const int kept = block > 0 ? m_nKept[block - 1] : 0;
        if (m_sData.size() < kept + 2)
            return OnError(-9);
        // E.g. with 40 bytes kept and a second byte of 31, m_nCumulative is 72: a 32-byte block
        // behind the 40.
        m_nCumulative = static_cast<std::uint16_t>(kept + static_cast<std::uint8_t>(m_sData[kept + 1]) + 1);
        // The first chunk is the one read already.
        if (!m_Chunks.Begin(m_nAddress, m_nCumulative))
            return OnError(-7);
    }
    // Each further chunk is one more request; its reply posts this step again, until Next finds
    // none left.
    if (m_Chunks.Next()) {
        Ask(m_Chunks.Address(), m_Chunks.Length(), WM_EEPROMDATASENT);
        return 0;
    }
    const int nextStep = 3 * block + 3;
    if (ChecksReceived() && m_nReceived < m_nCumulative) {
        Log("OnSeqLoop", __LINE__,
            hul::Format("Less bytes (%d b) read then expected (%d b)", m_nReceived, m_nCumulative));
        SetStep(nextStep);
        OnError(nextStep);
        PostSeqLoop(0, m_nStep);
        if (block == 2)
            PostPhase();
        return 0;
    }
    // Drops anything read past the block's end, so the next block begins right behind it.
    m_sData.truncate(m_nCumulative);
    m_nKept[block] = m_nCumulative;
    m_nCumulative = Unset;
    SetStep(nextStep);
    if (block < 2) {
        PostSeqLoop(0, nextStep);
        return 0;
    }
    // The image gets a 4-byte header with its total length in bytes 2 and 3, low byte first. E.g.
    // 300 bytes of data give 304, stored as 0x30 and 0x01.
    const int length = static_cast<int>(m_sData.size()) + 4;
    CStringB image(4, '\0');
    image[2] = static_cast<char>(length & 0xFF);
    image[3] = static_cast<char>((length >> 8) & 0xFF);
    image += m_sData;
    CAutomatQenBase *device = Qen();
    if (!device->BlockData().SetRawData(image))
        return OnError(-8);
    device->InitializeCurveTypes();
    m_nStatus = Idle;
    PostPhase();
    return 0;
}

void CPeriodPagesSeq::PostPhase()
{
    int phase = 0;
    int state = 0;
    // Nothing is posted if the device gives no phase and state. The phase is sign-extended into
    // wParam.
    if (Qen() && Qen()->GetPhaseAndState(phase, state))
        platform::postMessage(m_hTarget, m_nTargetMsg, static_cast<platform::WParam>(static_cast<std::intptr_t>(phase)),
                              state);
}

int CPeriodPagesSeq::OnReqData()
{
    // Without a link handler it returns -9 and leaves the status as it is.
    if (!m_pErrorHandler)
        return -9;
    const int result = m_pErrorHandler->ReqData(RCV_EEPROM, &m_nAuftrag, m_nOffset, m_nLength, handle(), m_nMsg, 0, 0,
                                                1, m_nOffset, m_nLength, 1);
    if (result != 0) {
        // The cycle starts again at the next tick.
        m_nStatus = Failed;
        Report("OnReqData", __LINE__, TextReqData);
    }
    return result;
}

// Resets the cycle whatever the code. The addresses are looked up from the directory again, and
// the next tick starts at step 0. Returns the code it was given.
int CPeriodPagesSeq::OnError(int code)
{
    Log("OnError", __LINE__, hul::Format("OnError %d. Resetting sequence.", code));
    SetStep(StepReset);
    m_Addresses.fill(Unset);
    m_nCumulative = Unset;
    m_nStatus = Failed;
    return code;
}

int CPeriodPagesSeq::OnAddress(std::uint32_t key)
{
    // The reply is fetched before the key check, so a stale reply is read out as well and then
    // ignored.
    const int n = Fetch(RCV_EEPROM, key);
    if (key != m_nAuftrag)
        return 0; // the answer to a cycle given up since

    if (n != 2) {
        // A pointer that did not come would send the cycle to a wrong address.
        Log("OnEEPROMAddr", __LINE__, hul::Format("No block pointer (fetch %d); the next tick starts again.", n));
        m_nStatus = Failed;
        return n;
    }
    // Low byte first: bytes 0x34 and 0x12 give address 0x1234.
    m_nAddress = static_cast<std::uint16_t>(m_cData[0] | m_cData[1] << 8);
    PostSeqLoop(0, m_nStep);
    return n;
}

int CPeriodPagesSeq::OnChunk(std::uint32_t key)
{
    const int n = Fetch(RCV_EEPROM, key);
    if (key != m_nAuftrag)
        return 0; // the answer to a cycle given up since

    // The step stays where it is; the Failed status makes the next tick start over at step 0.
    if (n <= 0) {
        Log("OnEEPROMDataSent", __LINE__, hul::Format("No block data (fetch %d); the next tick starts again.", n));
        m_nStatus = Failed;
        return n;
    }
    m_sData += Received(n);
    m_nReceived = static_cast<std::uint16_t>(m_nReceived + n);
    PostSeqLoop(0, m_nStep);
    return n;
}

// A lost request keeps the cached addresses; the next tick starts over at step 0.
void CPeriodPagesSeq::OnAbort()
{
    Log("OnAbort", __LINE__, "Block request lost; the next tick starts again.");
    m_nStatus = Failed;
    m_bAborted = false;
}
