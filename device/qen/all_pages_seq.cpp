/*
 * Reads a Qen device's image as a step machine driven by window messages. Each step sends one
 * request through the error handler and returns. The reply (address, length, data, ping or
 * parameter) stores what came and posts WM_SEQLOOP at the current step. The steps read a fast-data
 * page, then the image, a min/max table, block 15 and five parameter-info pages, each by pointer,
 * length and chunked part reads. Two parameters follow, and the run ends by writing the unload
 * file or by reporting to the device. m_nStep, m_nBlockAddress, m_nBlockLength and m_sData are the
 * state the requests and replies share; every failure goes through Abandon.
 */
#include "device/qen/all_pages_seq.h"

#include "device/qen/automat_qen_base.h"
#include "device/qen/info_page_read.h"
#include "device/tag_file.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The step that asks for the fast-data page once exclusive mode has settled.
constexpr int StepFastData = 100;

} // namespace

CAllPgSeq::CAllPgSeq(CAutomatQenBase *automat, int controlId, const CStringB &windowName)
    : CQenSequence(automat, windowName, controlId)
{
}

// Restarts from step 0 by posting the loop, so the caller never waits on the read. The tag file is
// not owned here.
int CAllPgSeq::Start(bool online, CTagFile *tagFile, int mode, platform::WindowHandle caller)
{
    m_bOnline = online;
    m_pUnloadFile = tagFile;
    m_nMode = mode;
    m_hCaller = caller;
    m_bAborted = false;
    SetStep(0);
    PostSeqLoop(0, 0);
    return 0;
}

int CAllPgSeq::StartUnload(std::unique_ptr<CTagFile> file, platform::WindowHandle caller)
{
    // Owning the file keeps the pointer Start stores valid for the whole run.
    m_pOwnFile = std::move(file);
    return Start(true, m_pOwnFile.get(), ModeUnload, caller);
}

bool CAllPgSeq::SetsTags() const
{
    return m_nMode == ModeUnload || m_nMode == ModeStartup;
}

platform::LResult CAllPgSeq::OnMessage(platform::Message &message)
{
    // For the reply messages wParam carries the request key that Fetch needs.
    const auto key = static_cast<std::uint32_t>(message.wParam);
    switch (message.id) {
    case WM_SEQLOOP:
        // A missing or closing device ends the sequence with -3 before any step runs.
        if (!Qen() || Qen()->IsCloseRequest()) {
            DestroyWindow();
            return -3;
        }
        if (!StepIntact("OnSeqLoop", __LINE__))
            return -1;
        return OnSeqLoop(static_cast<int>(message.lParam));
    case WM_REQDATA:
        return OnReqData();
    case WM_EEPROMADDR:
        return OnEEPROMAddr(key);
    case WM_EEPROMLEN:
        return OnEEPROMLen(key);
    case WM_EEPROMDATASENT:
        return OnEEPROMDataSent(key);
    case WM_PING:
        return OnPing(key);
    case WM_PARAMDATA:
        return OnParamData(key);
    default:
        return 0;
    }
}

void CAllPgSeq::Next(int step)
{
    SetStep(step);
    PostSeqLoop(0, step);
}

void CAllPgSeq::Progress(int textId, int number)
{
    if (platform::isWindow(m_hCaller))
        platform::sendMessage(m_hCaller, WM_PAGEPROGRESS, static_cast<platform::WParam>(textId), number);
}

void CAllPgSeq::Tag(const CStringB &tag, const CStringB &value)
{
    if (SetsTags() && m_pUnloadFile)
        m_pUnloadFile->SetValue(tag, value);
}

int CAllPgSeq::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    switch (step) {
    case 0:
        Progress(TextFastData, 0);
        // With exclusive mode, the fast-data read waits 10 ms at StepFastData; otherwise the code
        // falls straight into that step.
        if (HoldsExclusive()) {
            // The polls of the device pause while the image is read for the file.
            device->HoldExclusive(this);
            SetStep(StepFastData);
            DelaySeqLoop(10ms, 0, StepFastData);
            return 0;
        }
        [[fallthrough]];
    case StepFastData:
        // m_nPage is the page that OnReqPage asks for. Step 37 reports one less than it.
        m_nPage = 84;
        PageRead(1);
        return 0;
    case 1:
        TakeFastData("<FastData84>", 2);
        return 0;
    case 2:
    case 3:
        Next(step + 1);
        return 0;
    case 4:
        Progress(TextPages, 0);
        SetStep(5);
        PointerRead(154);
        return 0;
    case 5:
        // Step 4's pointer read left an address; the length read takes 4 bytes starting 2 past it.
        // The step is 6 when the reply comes, so SetBlockLength uses bytes 2 and 3. Bytes 0x10 and
        // 0x02 give 0x0210, which is 528.
        m_nBlockAddress = static_cast<std::uint16_t>(m_nBlockAddress + 2);
        SetStep(6);
        LengthRead(m_nBlockAddress, 4);
        return 0;
    case 6:
    case 10:
    case 17:
        // The part read goes out after the step is raised. The data replies return at that next
        // step, where ContinuePart fetches the remaining chunks before the Take method runs.
        SetStep(step + 1);
        return PartRead();
    case 7:
        return TakeImage(8);
    case 8:
        Progress(TextMinMax, 0);
        SetStep(9);
        PointerRead(150);
        return 0;
    case 9:
        SetStep(10);
        // The reply arrives at step 10, so the length is byte 0 plus byte 1 plus 2. Bytes 3 and 5
        // give 10.
        LengthRead(m_nBlockAddress, 2);
        return 0;
    case 11:
        return TakeMinMaxTable(12);
    case 16:
        Progress(TextBlock, 15);
        // Block 15 starts right after the min/max table. Address 0x0300 with length 10 gives
        // 0x030B. The reply comes at step 17, so the length is byte 1 as it stands.
        m_nBlockAddress = static_cast<std::uint16_t>(m_nBlockAddress + m_nBlockLength + 1);
        SetStep(17);
        LengthRead(m_nBlockAddress, 2);
        return 0;
    case 18:
        return TakeBlock15(19);
    case 35:
        SetStep(36);
        return ReadParameter(107, WM_PING);
    case 36:
        SetStep(37);
        return ReadParameter(113, WM_PARAMDATA);
    case 37:
        device->InitializeCurveTypes();
        if (IsUnload()) {
            FinishUnload();
            return 0;
        }
        device->OnSeqDone(this, WM_ALLPGLNG, m_nMode == ModeStartup ? 0xFFFF : 0xFFFC, m_nAuftrag, m_nPage - 1,
                          0x0402, false);
        return 0;
    default:
        break;
    }
    // Steps 12 to 15 are the four sub-steps of page 14; the length reply comes at step 14, giving
    // byte 1 times 14 plus 2.
    if (step >= 12 && step <= 15)
        return ReadParamInfoPage(14, 194, step - 12);
    if (step >= 19 && step <= 34) {
        static constexpr std::uint16_t directory[] = {202, 204, 206, 208};
        // Steps 19 to 34 read pages 19 to 22, four steps each. At step 26, (26-19)/4 is 1, so the
        // step is page 20 at directory 204, sub-step 3.
        const int page = (step - 19) / 4;
        return ReadParamInfoPage(19 + page, directory[page], (step - 19) % 4);
    }
    return 0;
}

void CAllPgSeq::TakeFastData(const char *tag, int nextStep)
{
    // The stored fast data is the received page behind two zero bytes; TakeImage passes that same
    // string to AddPacketParams.
    m_sFastData = CStringB(2, '\0') + m_sData;
    Tag(tag, m_sFastData);
    Next(nextStep);
}

int CAllPgSeq::TakeImage(int nextStep)
{
    if (!ContinuePart())
        return 0;
    Tag("<PageNumber1to11>", m_sData);
    CAutomatQenBase *device = Qen();
    // An image the data model refuses ends the sequence with -8.
    if (!device->BlockData().SetRawData(m_sData))
        return Abandon("OnSeqLoop", __LINE__, TextLoadFailed, -8);
    device->BlockData().AddPacketParams(m_sFastData);
    Next(nextStep);
    return 0;
}

int CAllPgSeq::TakeMinMaxTable(int nextStep)
{
    if (!ContinuePart())
        return 0;
    m_sMinMaxTable = m_sData;
    Tag("<MinMaxTable>", m_sData);
    Next(nextStep);
    return 0;
}

int CAllPgSeq::TakeBlock15(int nextStep)
{
    if (!ContinuePart())
        return 0;
    Log("OnSeqLoop", __LINE__, "Block 15 data='" + m_sData + "'");
    Next(nextStep);
    return 0;
}

// A short page is only logged; the caller still tags it and moves on.
bool CAllPgSeq::PageComplete(const char *method)
{
    if (m_nReceived == m_nBlockLength)
        return true;
    Log(method, __LINE__, hul::Format("Less bytes (%d b) read then expected (%d b)", m_nReceived, m_nBlockLength));
    return false;
}

int CAllPgSeq::ReadParamInfoPage(int page, std::uint16_t directory, int subStep)
{
    // Each sub-step raises m_nStep by one before its request, so its reply returns at the next
    // sub-step.
    switch (subStep) {
    case 0:
        Progress(TextBlock, page);
        SetStep(m_nStep + 1);
        PointerRead(directory);
        return 0;
    case 1:
        SetStep(m_nStep + 1);
        LengthRead(m_nBlockAddress, 2);
        return 0;
    case 2:
        SetStep(m_nStep + 1);
        return PartRead();
    default:
        break;
    }
    if (!ContinuePart())
        return 0;
    Tag(hul::Format("<PageNumber%d>", page), m_sData);
    LogPage("ReadParamInfoPage", m_sData);
    // Unload runs only tag the page. Otherwise a complete page that the data model refuses ends
    // the run; a short page is skipped.
    if (PageComplete("ReadParamInfoPage") && !IsUnload()
               && !Qen()->BlockData().AddParamInfo78(reinterpret_cast<const std::uint8_t *>(m_sData.constData()),
                                                     static_cast<int>(m_sData.size()), false))
        return Abandon("ReadParamInfoPage", __LINE__, TextLoadFailed, -8);
    Next(m_nStep + 1);
    return 0;
}

void CAllPgSeq::LogPage(const char *method, const CStringB &page)
{
    for (const CStringB &line : InfoPageRecordLines(page))
        Log(method, __LINE__, line);
}

void CAllPgSeq::PointerRead(std::uint16_t directory)
{
    // A pointer is always 2 bytes; OnEEPROMAddr reads it low byte first.
    m_nOffset = directory;
    m_nLength = 2;
    m_nMsg = WM_EEPROMADDR;
    platform::postMessage(handle(), WM_REQDATA, 0, 0);
}

void CAllPgSeq::LengthRead(std::uint16_t address, std::uint16_t length)
{
    m_nOffset = address;
    m_nLength = length;
    m_nMsg = WM_EEPROMLEN;
    platform::postMessage(handle(), WM_REQDATA, 0, 0);
}

int CAllPgSeq::PartRead()
{
    m_sData.clear();
    m_nReceived = 0;
    m_nAuftrag = 0;
    // Begin fails when the part does not fit in memory; otherwise its first chunk is requested.
    if (!m_Chunks.Begin(m_nBlockAddress, m_nBlockLength)) {
        Log("PartRead", __LINE__,
            hul::Format("******** ERROR: A part of %d bytes at 0x%x reaches beyond the memory.", m_nBlockLength,
                        m_nBlockAddress));
        return Abandon("PartRead", __LINE__, TextLoadFailed, -8);
    }
    m_nOffset = m_Chunks.Address();
    m_nLength = m_Chunks.Length();
    m_nMsg = WM_EEPROMDATASENT;
    platform::postMessage(handle(), WM_REQDATA, 0, 0);
    return 0;
}

// Runs the request at once instead of posting it. It reads one chunk from offset 0 of page
// m_nPage.
void CAllPgSeq::PageRead(int nextStep)
{
    m_nOffset = 0;
    m_nLength = CMemoryChunks::ChunkSize;
    m_nReceived = 0;
    m_nMsg = WM_EEPROMDATASENT;
    m_sData.clear();
    SetStep(nextStep);
    OnReqPage();
}

bool CAllPgSeq::ContinuePart()
{
    // True once no chunk is left. Otherwise the next chunk is requested and false is returned: the
    // caller stops, and the data reply calls it again at the same step.
    if (!m_Chunks.Next())
        return true;
    m_nOffset = m_Chunks.Address();
    m_nLength = m_Chunks.Length();
    platform::postMessage(handle(), WM_REQDATA, 0, 0);
    return false;
}

int CAllPgSeq::ReadParameter(int number, platform::MessageId reply)
{
    // The parameter number goes out as BCD; without an error handler the result is -9, which
    // abandons the run.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, IntToBcd(number),
                                                                  IntToBcd(0), handle(), reply, 0, 0, 1, 0, 240, 1)
                                       : -9;
    if (result != 0)
        return Abandon("OnSeqLoop", __LINE__, TextReqData, result);
    return 0;
}

int CAllPgSeq::OnReqData()
{
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_EEPROM, &m_nAuftrag, m_nOffset, m_nLength,
                                                                  handle(), m_nMsg, 0, 0, 1, m_nOffset, m_nLength, 1)
                                       : -9;
    if (result != 0)
        return Abandon("OnReqData", __LINE__, TextReqData, result);
    return 0;
}

int CAllPgSeq::OnReqPage()
{
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag, m_nPage, 1, handle(),
                                                                  m_nMsg, 0, 0, 1, m_nOffset, m_nLength, 1)
                                       : -9;
    if (result != 0)
        return Abandon("OnReqPage", __LINE__, TextReqData, result);
    return 0;
}

int CAllPgSeq::FetchMemory(std::uint32_t key, const char *method, int least)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_EEPROM, key);
    // A negative count or one below least abandons the run. The -3 returned is negative, so
    // callers simply pass it on.
    if (n < 0 || n < least)
        return Abandon(method, __LINE__, TextLinkError, -3);
    return n;
}

int CAllPgSeq::OnEEPROMAddr(std::uint32_t key)
{
    const int n = FetchMemory(key, "OnEEPROMAddr");
    if (n < 0)
        return n;
    // The low byte comes first: bytes 0x34 and 0x12 give 0x1234.
    m_nBlockAddress = static_cast<std::uint16_t>(m_cData[0] | m_cData[1] << 8);
    Log("OnEEPROMAddr", __LINE__, hul::Format("OnEEPROMAddr Addr=0x%x", m_nBlockAddress));
    PostSeqLoop(0, m_nStep);
    return 0;
}

int CAllPgSeq::OnEEPROMLen(std::uint32_t key)
{
    const int n = FetchMemory(key, "OnEEPROMLen");
    if (n < 0)
        return n;
    SetBlockLength(m_nStep, m_cData.data());
    PostSeqLoop(0, m_nStep);
    return 0;
}

// The length format depends on the step at which the reply arrives; steps outside these ranges
// leave the length as it was.
void CAllPgSeq::SetBlockLength(int s, const std::uint8_t *d)
{
    if (s >= 6 && s <= 7)
        m_nBlockLength = static_cast<std::uint16_t>(d[3] * 256 + d[2]);
    else if (s >= 8 && s <= 11)
        m_nBlockLength = static_cast<std::uint16_t>(d[0] + d[1] + 2);
    else if ((s >= 12 && s <= 14) || (s >= 18 && s <= 35))
        m_nBlockLength = static_cast<std::uint16_t>(d[1] * 14 + 2);
    else if (s >= 15 && s <= 17)
        m_nBlockLength = d[1];
}

int CAllPgSeq::OnEEPROMDataSent(std::uint32_t key)
{
    const int n = FetchMemory(key, "OnEEPROMDataSent");
    if (n < 0)
        return n;
    m_sData += Received(n);
    m_nReceived = static_cast<std::uint16_t>(m_nReceived + n);
    PostSeqLoop(0, m_nStep);
    return 0;
}

int CAllPgSeq::OnPing(std::uint32_t key)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_PARA, key);
    // Only a 3-byte reply sets the number: bytes 1 and 7 print as "0x0107". The loop goes on
    // whatever came.
    if (n == 3 && m_pAutomat)
        m_pAutomat->m_sAutomatNumber = hul::Format("0x%.2d%.2d", m_cData[1], m_cData[2]);
    PostSeqLoop(0, m_nStep);
    return n;
}

int CAllPgSeq::OnParamData(std::uint32_t key)
{
    m_nAuftrag = key;
    const int n = Fetch(RCV_PARA, key);
    if (n > 0 && m_pAutomat)
        m_pAutomat->m_sBurnerID = Received(n).mid(1);
    PostSeqLoop(0, m_nStep);
    return n;
}

void CAllPgSeq::FinishUnload()
{
    CAutomatQenBase *device = Qen();
    Tag("<BurnerID>", device->m_sBurnerID);
    // A failed save still releases exclusive mode and ends the window, but reports an aborted
    // unload and skips BackupParams.
    if (m_pUnloadFile && !m_pUnloadFile->Save()) {
        if (HoldsExclusive())
            device->ReleaseExclusive(this);
        device->AbortUnload(Source("OnSeqLoop").constData(),
                            "The unload file could not be written: " + m_pUnloadFile->LastError().toLocal8Bit());
        DestroyWindow();
        return;
    }
    device->BackupParams();
    if (HoldsExclusive())
        device->ReleaseExclusive(this);
    DestroyWindow();
}

int CAllPgSeq::Abandon(const char *method, int line, int code, int result)
{
    // An unload is reported as aborted, with the step it reached, before Fail ends the run. The
    // result is returned so that the handlers can pass it on.
    if (CAutomatQenBase *device = Qen()) {
        if (IsUnload())
            device->AbortUnload(Source(method).constData(), hul::Format("Reading the image failed at step %d.", m_nStep));
    }
    // The error end also ends exclusive mode.
    Fail(method, line, code);
    return result;
}

void CAllPgSeq::OnAbort()
{
    Abandon("OnAbort", __LINE__, TextTaskLost, 0);
}
