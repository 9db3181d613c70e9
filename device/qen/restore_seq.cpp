/*
 * Restores a Qen78 backup file into the device as a step machine driven by OnSeqLoop. Each step
 * queues one request; the answer handlers store what came back and post the loop again for the
 * next step. In order: the file is read and checked, the burner ID is compared, and each block's
 * device address and length are read and matched against the file. Then page 90 is written, and
 * the blocks are written in chunks between the opening and closing key stages. The restore status
 * is checked before and after the blocks, and two info pages are read before success. m_nStep
 * holds the position.
 */
#include "device/qen/restore_seq.h"

#include "device/param_info.h"
#include "device/qen/automat_qen_base.h"
#include "foundation/ansi_text.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <algorithm>
#include <chrono>

using namespace std::chrono_literals;

namespace {

// Marks a loop message posted by Wait, so steps 10 and 14 read the status only on their second
// pass.
constexpr platform::LParam Resume = 1;
constexpr int RestoreStatus = 46;
constexpr int BurnerId = 113;
constexpr int Page90 = 90;
constexpr int ChunkSize = 30;
constexpr int LongRequestTimeout = 15000;
constexpr int InfoPage20 = 204;
constexpr int InfoPage21 = 206;
constexpr int StepInfoPage20 = 17;
constexpr int StepInfoPage21 = 21;
constexpr int StepEnd = 25;

} // namespace

CRestoreSeq::CRestoreSeq(CAutomatQenBase *automat)
    : CKeyedWriteSeq(automat, "RestoreSeq", 41)
{
    m_nFailureNotice = CodeFailure;
    SetLetters("abcdefghijklmnoprstvu");
}

int CRestoreSeq::Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &file,
                       const CStringB &fileInv)
{
    m_sFile = file;
    m_sFileInv = fileInv;
    m_bRefused = false;
    m_nBlock = -1;
    Begin(caller, msg);
    return 0;
}

// Moves on only when Taken accepts the answer for the current loop parameter.
void CRestoreSeq::OnDataSent(std::uint32_t key)
{
    if (Taken(key, m_nLoopNr, m_nLoopIx))
        PostSeqLoop(0, 0);
}

void CRestoreSeq::OnPasswordSent(std::uint32_t key)
{
    m_nAuftrag = key;
    PostSeqLoop(0, 0);
}

// The value read is kept in m_sValue, where steps 2, 11 and 15 inspect it. The loop is posted only
// when TakeValue yields a value.
void CRestoreSeq::OnPing(std::uint32_t key)
{
    const CStringB missing = hul::Format("******** ERROR: No value for parameter %d.", m_nLoopNr);
    if (const auto value = TakeValue(key, m_nLoopNr, m_nLoopIx, missing)) {
        m_sValue = *value;
        PostSeqLoop(0, 0);
    }
}

void CRestoreSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    switch (id) {
    case WM_DATAREADY:
        OnDataSent(key);
        return;
    case WM_EEPROMADDR:
        OnAddress(key);
        return;
    case WM_EEPROMLEN:
        OnBlockHead(key);
        return;
    case WM_EEPROMDATASENT:
        OnChunkWritten(key);
        return;
    case WM_CONFIGFLAGS:
        OnInfoPage(key);
        return;
    default:
        return;
    }
}

void CRestoreSeq::OnSeqLoop(platform::LParam resume)
{
    CAutomatQenBase *device = Qen();
    const char *method = "OnSeqLoop";
    // Steps up to 16 are checked with StepIntact first; the info-page steps and the end are not.
    if (m_nStep <= 16 && !StepIntact(method, __LINE__))
        return;
    // Moves to the next step number, records the letter and posts the loop, so the next case runs
    // on a fresh message.
    const auto advance = [this](int letter) {
        SetStep(m_nStep + 1);
        Append(letter);
        PostSeqLoop(0, 0);
    };
    switch (m_nStep) {
    case 0: {
        TakeExclusive();
        if (!IsInverse(m_sFile, m_sFileInv)) {
            FailWrite(method, __LINE__, TextInverse);
            return;
        }
        if (qen_backup::ReadQen78(ConvertToWide(m_sFile), m_Values) != qen_backup::Check::Valid) {
            Refuse(CodeCorrupted, "the file is unreadable or its signature does not match.");
            return;
        }
        advance(1);
        return;
    }
    case 1:
        ReadParameter(BurnerId, 2);
        return;
    case 2:
        if (!Verify(2, method, __LINE__))
            return;
        if (m_sValue.isEmpty()) {
            Refuse(CodeOtherBurner, "the device has no burner ID.");
            return;
        }
        // A device without a valid burner ID of its own takes the backup of any burner.
        if (m_sValue != m_Values.BurnerID && device->IsBurnerIdValid(0, m_sValue) == 0) {
            Refuse(CodeOtherBurner, "the backup belongs to another burner.");
            return;
        }
        advance(3);
        return;
    case 3:
        if (!Verify(3, method, __LINE__))
            return;
        // Block reads and writes from here on run under the longer request timeout.
        if (m_pErrorHandler)
            m_pErrorHandler->SetRequestTimeout(LongRequestTimeout);
        m_nBlock = -1;
        advance(4);
        return;
    case 4: {
        if (!Verify(4, method, __LINE__))
            return;
        // m_nBlock starts at -1, so the first pass asks for block 0. OnAddress and OnBlockHead
        // post the loop back to this step until block 9 has been asked for; at that point the step
        // is already set to 5.
        ++m_nBlock;
        const auto &block = qen_backup::Qen78Blocks[static_cast<std::size_t>(m_nBlock)];
        if (ReadMemory(block.directory, 2, WM_EEPROMADDR) == 0 && m_nBlock == 9) {
            SetStep(5);
            Append(5);
        }
        return;
    }
    case 5:
        if (!Verify(5, method, __LINE__))
            return;
        // All device lengths are known here, so every block is compared and each mismatch is
        // logged before refusing.
        if (!BlocksFit()) {
            Refuse(CodeOtherLayout, "the blocks of the file do not have the device's lengths.");
            return;
        }
        advance(6);
        return;
    case 6:
        ReadParameter(RestoreStatus, 7);
        return;
    case 7:
        if (Verify(7, method, __LINE__))
            advance(8);
        return;
    case 8:
        KeyStage(Key::Opening, 8, 9, method);
        return;
    case 9: {
        if (!Verify(11, method, __LINE__))
            return;
        m_nLoopNr = Page90;
        m_nLoopIx = 1;
        const CStringB &page = m_Values.BackupRestore90;
        const int n = SplitData(page, InvertBytes(page), m_cData, m_cDataInv);
        // A negative count from SplitData means the page and its inverse did not match.
        if (n < 0) {
            FailWrite("OnPageWrite", __LINE__, TextInverse);
            return;
        }
        const int result = m_pErrorHandler ? m_pErrorHandler->SendData(TRM_PAGE_NODE, m_cData.data(), m_cDataInv.data(),
                                                                       n, &m_nAuftrag, 0, Page90, 1, handle(),
                                                                       WM_DATAREADY, 1, 0, 1, 0)
                                           : -9;
        if (Queued("OnPageWrite", __LINE__, result, TextSendData) == 0) {
            SetStep(10);
            Append(12);
        }
        return;
    }
    // Steps 10 and 14 each run twice. The first pass waits 200 ms and returns with Resume; the
    // second reads the restore status and moves to step 11 or 15.
    case 10:
    case 14:
        // The device takes its time before it shows its restore status.
        if (resume != Resume)
            Wait(200ms, Resume);
        else
            ReadParameter(RestoreStatus, m_nStep == 10 ? 13 : 19);
        return;
    case 11:
        if (!Verify(13, method, __LINE__))
            return;
        // A device that is not ready is reported, but the sequence goes on with m_bRefused set. It
        // skips the block writes yet still runs the closing key stage and the final status read,
        // then finishes at step 16.
        if (!StatusIs(Qen()->RestoreStatus().ready)) {
            Log(method, __LINE__,
                "******** ERROR: The device is not ready for the restore: page 90 is written, no block is.");
            platform::postMessage(m_hCaller, WM_ERROR, CodeNotReady, 0);
            m_bRefused = true;
        }
        m_nBlock = -1;
        advance(14);
        return;
    case 12:
        // advance moves the step to 13, the closing key stage, without writing a block.
        if (m_bRefused) {
            advance(15);
            return;
        }
        WriteNextBlock();
        return;
    case 13:
        KeyStage(Key::Closing, 15, 14, method);
        return;
    case 15:
        if (!Verify(19, method, __LINE__))
            return;
        if (!m_bRefused && !StatusIs(Qen()->RestoreStatus().done)) {
            Log(method, __LINE__, "******** ERROR: The device did not finish the restore.");
            platform::postMessage(m_hCaller, WM_ERROR, CodeNotReady, 0);
            Finish();
            return;
        }
        advance(20);
        return;
    case 16:
        if (!Verify(20, method, __LINE__))
            return;
        platform::postMessage(m_hCaller, WM_PARAMINFOPAGE, 0, 0);
        if (m_bRefused) {
            // No block was written; the caller has its error already.
            Finish();
            return;
        }
        // The step becomes StepInfoPage20 only when the password request is queued.
        if (SendPassword("OnPasswd", WM_PARAMUPDATE) == 0) {
            Append(21);
            SetStep(StepInfoPage20);
        }
        return;
    case StepInfoPage20:
    case StepInfoPage21:
        m_nInfoPage = m_nStep == StepInfoPage20 ? InfoPage20 : InfoPage21;
        m_InfoPage.Begin(static_cast<std::uint16_t>(m_nInfoPage));
        ReadMemory(m_InfoPage.Address(), m_InfoPage.Length(), WM_CONFIGFLAGS);
        return;
    case StepEnd:
        Succeed();
        return;
    default:
        return;
    }
}

// Asks for index 0 of nParNr with WM_PING as the reply. m_sValue is cleared first, so a missing
// answer cannot leave an earlier value for StatusIs. The step advances only when the request is
// queued.
void CRestoreSeq::ReadParameter(int nParNr, int letter)
{
    m_nLoopNr = nParNr;
    m_nLoopIx = 0;
    m_sValue.clear();
    const int result = RequestValue("ReadParameter", WM_PING);
    Log("ReadParameter", __LINE__, hul::Format("After ReqData, nRet=%d", result));
    if (result == 0) {
        SetStep(m_nStep + 1);
        Append(letter);
    }
}

int CRestoreSeq::ReadMemory(std::uint16_t address, std::uint16_t length, platform::MessageId reply)
{
    const int result = RequestMemory(address, length, reply);
    Log("ReqEEPROMData", __LINE__, hul::Format("After ReqData, nRet=%d", result));
    return Queued("ReqEEPROMData", __LINE__, result, TextReqData);
}

void CRestoreSeq::OnAddress(std::uint32_t key)
{
    if (!FetchHead(key, "OnEEPROMAddr"))
        return;
    // The address comes little-endian from the first two bytes; for example, 0x34 then 0x12 give
    // 0x1234. The block's data is stored as starting two bytes past it, after the head.
    const auto address = static_cast<std::uint16_t>(m_cData[0] | m_cData[1] << 8);
    Log("OnEEPROMAddr", __LINE__, hul::Format("OnEEPROMAddr Addr=0x%x", address));
    m_BlockAddress[static_cast<std::size_t>(m_nBlock)] = static_cast<std::uint16_t>(address + 2);
    // The head of the device's own block tells its length.
    ReadMemory(address, 2, WM_EEPROMLEN);
}

void CRestoreSeq::OnBlockHead(std::uint32_t key)
{
    if (!FetchHead(key, "OnEEPROMLen"))
        return;
    const auto k = static_cast<std::size_t>(m_nBlock);
    // The device's length for the block is derived from the second head byte by that block's
    // Length rule.
    m_DeviceLength[k] = qen_backup::Qen78Blocks[k].Length(m_cData[1]);
    PostSeqLoop(0, 0);
}

// Compares the first byte of the last value read; an empty value never matches.
bool CRestoreSeq::StatusIs(std::uint8_t status) const
{
    return !m_sValue.isEmpty() && static_cast<std::uint8_t>(m_sValue[0]) == status;
}

bool CRestoreSeq::BlocksFit()
{
    bool fit = true;
    for (std::size_t k = 0; k < m_DeviceLength.size(); ++k) {
        if (m_Values.Blocks[k].size() == m_DeviceLength[k])
            continue;
        Log("OnSeqLoop", __LINE__,
            hul::Format("******** ERROR: Block %d has %d bytes in the file, %d in the device",
                        qen_backup::Qen78Blocks[k].number, static_cast<int>(m_Values.Blocks[k].size()),
                        m_DeviceLength[k]));
        fit = false;
    }
    return fit;
}

void CRestoreSeq::WriteNextBlock()
{
    ++m_nBlock;
    const auto k = static_cast<std::size_t>(m_nBlock);
    // Writing starts at offset 2 of the file block, past its head, at the device address that is
    // already two past the head.
    m_nOffset = 2;
    m_nLength = static_cast<int>(m_Values.Blocks[k].size());
    m_nChunkAddress = m_BlockAddress[k];
    // Block 9 is the last, so the step is moved to 13 before its write; the loop posted after its
    // last chunk then runs the closing key stage.
    if (m_nBlock == 9) {
        SetStep(13);
        Append(15);
    }
    WriteChunk();
}

// Sends the next piece of the current block. A block shorter than 30 bytes goes in one piece of
// length minus 2 from offset 2, and the offset is set to 0 to mark it done. For a length of 70,
// the pieces are 30 bytes at offset 2, 30 at 32 and 8 at 62; the offset then reaches 92, which is
// past the length.
void CRestoreSeq::WriteChunk()
{
    const CStringB &value = m_Values.Blocks[static_cast<std::size_t>(m_nBlock)];
    CStringB chunk;
    if (m_nLength < ChunkSize) {
        chunk = value.mid(m_nOffset, std::max(0, m_nLength - 2));
        m_nOffset = 0;
    } else {
        chunk = value.mid(m_nOffset, m_nOffset + ChunkSize < m_nLength ? ChunkSize : m_nLength - m_nOffset);
        m_nOffset += ChunkSize;
    }
    if (chunk.isEmpty()) {
        // The block has nothing beyond its head.
        PostSeqLoop(0, 0);
        return;
    }
    const int n = SplitData(chunk, InvertBytes(chunk), m_cData, m_cDataInv);
    const int result = SendMemory(m_nChunkAddress, n);
    Log("OnEEPROMData", __LINE__,
        hul::Format("#%x. EEPROMData at 0x%x Size=%d, nRet=%d", m_nBlock, m_nChunkAddress, n, result));
    Queued("OnEEPROMData", __LINE__, result, TextSendData);
}

void CRestoreSeq::OnChunkWritten(std::uint32_t key)
{
    m_nAuftrag = key;
    Log("OnEEPROMDataSent", __LINE__, hul::Format("OnEEPROMDataSent nANr=%d", static_cast<int>(key)));
    // A failed chunk job fails the whole restore.
    if (JobFailed(key)) {
        FailWrite("OnEEPROMDataSent", __LINE__, TextSendData);
        return;
    }
    // Offset 0 marks a short block as finished, and an offset at or past the length marks its last
    // chunk. Otherwise the next chunk goes 30 bytes further on in device memory.
    if (m_nOffset != 0 && m_nOffset < m_nLength) {
        m_nChunkAddress = static_cast<std::uint16_t>(m_nChunkAddress + ChunkSize);
        WriteChunk();
        return;
    }
    PostSeqLoop(0, 0);
}

// Reads an info page in as many memory requests as TakeInfoPage asks for. When InfoPage20 is
// complete the step moves to StepInfoPage21, and after that to StepEnd.
void CRestoreSeq::OnInfoPage(std::uint32_t key)
{
    switch (TakeInfoPage(key, m_InfoPage, {})) {
    case PageRead::Failed:
        return;
    case PageRead::More:
        ReadMemory(m_InfoPage.Address(), m_InfoPage.Length(), WM_CONFIGFLAGS);
        return;
    case PageRead::Complete:
        break;
    }
    platform::postMessage(m_hCaller, WM_PARAMINFOPAGE, 1, 0);
    SetStep(m_nInfoPage == InfoPage20 ? StepInfoPage21 : StepEnd);
    PostSeqLoop(0, 0);
}
