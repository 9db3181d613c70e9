/*
 * Runs a unit backup as messages posted to its own window. Step 0 checks the file name against its
 * complement and requests parameter 113, index 0. The WM_PING answer fetches that value and
 * reposts the current step. Step 1 keeps the value as the burner ID and stops a unit whose ID is
 * not valid. Step 2 keeps the automat number, and step 3 calls OnLastStep, which in the base
 * starts a CBackupPgSeq that answers with WM_ALLPGLNG; step 4 posts the caller's message.
 * m_bFinished stops any further step once a result has gone out, and every end destroys the
 * window; CBackupSeqQen reads two EEPROM bytes before step 3 and writes the file from its own data
 * model.
 */
#include "device/qen/backup_seq.h"

#include "device/param_info.h"
#include "device/qen/automat_qen_base.h"
#include "device/qen/backup_pages_seq.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

namespace {

// Text number reported when the automat name check ends the backup.
constexpr int TextAsnCheck = 467;
// wParam of the WM_ERROR the caller gets in that case.
constexpr platform::WParam CodeOtherDevice = 6;
// Step set by Done. OnAbort stays silent once it is set.
constexpr int FinishedStep = -1;

} // namespace

CBackupSeq::CBackupSeq(CAutomatQenBase *automat)
    : CQenSequence(automat, "BackupSeq", 40)
{
    SetLetters("abc");
}

int CBackupSeq::Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &file,
                      const CStringB &fileInv)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_sFile = file;
    m_sFileInv = fileInv;
    AssignTrace(0);
    SetStep(0);
    PostSeqLoop(0, 0);
    return 0;
}

platform::LResult CBackupSeq::OnMessage(platform::Message &message)
{
    // For WM_PING, wParam is the request key. For WM_ALLPGLNG, it is the memory part's result.
    const auto key = static_cast<std::uint32_t>(message.wParam);
    switch (message.id) {
    case WM_SEQLOOP:
        OnSeqLoop(static_cast<int>(message.lParam));
        return 0;
    case WM_REQDATA:
        return OnReqData();
    case WM_PING:
        return OnPing(key);
    case WM_ALLPGLNG:
        OnMemoryDone(message.wParam);
        return 0;
    default:
        return OnOtherMessage(message);
    }
}

void CBackupSeq::Failed(const char *method, int line, int code, platform::LParam detail)
{
    // The caller always gets WM_ERROR (5, detail) first. With a nonzero code, OnError reports the
    // failure along with the request key. Otherwise only exclusive mode is released.
    m_bFinished = true;
    platform::postMessage(m_hCaller, WM_ERROR, CodeFailure, detail);
    if (code != 0 && m_pAutomat)
        m_pAutomat->OnError(Source(method).constData(), line, this, code, 0, 0, 0, static_cast<int>(m_nAuftrag), 0, 0);
    else if (m_pAutomat)
        m_pAutomat->ReleaseExclusive(this);
    DestroyWindow();
}

void CBackupSeq::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    // Once a result has gone out, late steps are ignored.
    if (!device || m_bFinished)
        return;
    switch (step) {
    case 0:
        if (!StepIntact("OnSeqLoop", __LINE__))
            return;
        if (!IsInverse(m_sFile, m_sFileInv)) {
            Failed("OnSeqLoop", __LINE__, TextInverse, 0);
            return;
        }
        m_nParNr = 113;
        m_nIx = 0;
        // A nonzero return means OnReqData has already failed the backup.
        if (OnReqData() != 0)
            return;
        SetStep(1);
        Append(1);
        return;
    case 1: {
        if (!StepIntact("OnSeqLoop", __LINE__) || !Verify(1, "OnSeqLoop", __LINE__))
            return;
        m_sBurnerID = m_sValue;
        // A nonzero answer ends the backup with WM_ERROR (0, 0) and no failure report.
        if (device->IsBurnerIdValid(0, m_sBurnerID) != 0) {
            Log("OnSeqLoop", __LINE__, "The device has no valid burner ID: no backup.");
            m_bFinished = true;
            platform::postMessage(m_hCaller, WM_ERROR, CodeInvalidBurnerId, 0);
            DestroyWindow();
            return;
        }
        SetStep(2);
        Append(2);
        // The automat number comes from the device object, not from the link, so step 2 is posted
        // at once.
        device->GetAutomatNumber(&m_sValue);
        PostSeqLoop(0, 2);
        return;
    }
    case 2:
        if (!StepIntact("OnSeqLoop", __LINE__) || !Verify(2, "OnSeqLoop", __LINE__))
            return;
        m_sAutomatNumber = m_sValue;
        OnDeviceNumber();
        return;
    case 3:
        if (StepIntact("OnSeqLoop", __LINE__) && Verify(3, "OnSeqLoop", __LINE__))
            OnLastStep();
        return;
    case 4:
        Done();
        return;
    default:
        return;
    }
}

void CBackupSeq::OnDeviceNumber()
{
    SetStep(3);
    Append(3);
    PostSeqLoop(0, 3);
}

void CBackupSeq::OnLastStep()
{
    auto *memory = new CBackupPgSeq(Qen());
    memory->Start(handle(), WM_ALLPGLNG, m_sFile, m_sBurnerID);
}

void CBackupSeq::OnMemoryDone(platform::WParam result)
{
    // Any result other than Saved or SaveFailed counts as a failed memory read. Both failures
    // reach the caller with detail 1.
    switch (result) {
    case CBackupPgSeq::Saved:
        SetStep(4);
        PostSeqLoop(0, 4);
        return;
    case CBackupPgSeq::SaveFailed:
        Log("OnAllPgLng", __LINE__, "******** ERROR: The backup file could not be saved.");
        Failed("OnAllPgLng", __LINE__, 0, 1);
        return;
    default:
        Log("OnAllPgLng", __LINE__, "******** ERROR: The memory of the device could not be read.");
        Failed("OnAllPgLng", __LINE__, 0, 1);
        return;
    }
}

void CBackupSeq::Done()
{
    m_bFinished = true;
    SetStep(FinishedStep);
    platform::postMessage(m_hCaller, m_nMsg, 0, 0);
    DestroyWindow();
}

int CBackupSeq::OnReqData()
{
    // Without an error handler the result is -9. A zero result that leaves the request key at 0
    // still fails the backup and returns -1.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, IntToBcd(m_nParNr),
                                                                  IntToBcd(m_nIx), handle(), WM_PING, 0, 0, 1, 0, 240,
                                                                  1)
                                       : -9;
    if (result != 0 || m_nAuftrag == 0)
        Failed("OnReqData", __LINE__, result != 0 ? TextReqData : 0, 0);
    return result != 0 ? result : (m_nAuftrag == 0 ? -1 : 0);
}

int CBackupSeq::OnPing(std::uint32_t key)
{
    m_nAuftrag = key;
    const ReadBack back = FetchValue(key, m_nParNr, m_nIx);
    if (!back.fetched()) {
        // A burner ID that did not come is a failed backup, not an invalid burner ID.
        Log("OnPing", __LINE__,
            hul::Format("******** ERROR: No value (fetch %d) for parameter %d.", back.count, m_nParNr));
        Failed("OnPing", __LINE__, 0, 1);
        return back.count;
    }
    // The first byte of the fetched value is dropped.
    m_sValue = back.value.mid(1);
    PostSeqLoop(0, m_nStep);
    return back.count;
}

void CBackupSeq::OnAbort()
{
    // An abort after the end, or after a result has gone out, is ignored.
    if (m_nStep == FinishedStep || m_bFinished)
        return;
    Log("OnAbort", __LINE__, "The link lost the backup's request.");
    Failed("OnAbort", __LINE__, 0, 1);
}

void CBackupSeqQen::OnDeviceNumber()
{
    // Read as the device expects it before a backup; the bytes are not used.
    SetStep(3);
    Append(3);
    // Step 3 runs only when WM_EEPROMDATASENT arrives, not at once as in the base.
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_EEPROM, &m_nAuftrag, 9, 2, handle(),
                                                                  WM_EEPROMDATASENT, 0, 0, 1, 9, 2, 1)
                                       : -9;
    if (result != 0 || m_nAuftrag == 0)
        Failed("ReqEEPROMData", __LINE__, result != 0 ? TextReqData : 0, 0);
}

platform::LResult CBackupSeqQen::OnOtherMessage(platform::Message &message)
{
    // Every other message is ignored here, and the fetched EEPROM bytes are not kept.
    if (message.id != WM_EEPROMDATASENT)
        return 0;
    m_nAuftrag = static_cast<std::uint32_t>(message.wParam);
    Fetch(RCV_EEPROM, m_nAuftrag);
    PostSeqLoop(0, 3);
    return 0;
}

void CBackupSeqQen::OnLastStep()
{
    CAutomatQenBase *device = Qen();
    CStringB name;
    // A name result of 1 ends the backup before any file is written. The caller gets WM_ERROR (6,
    // 0), and the name-check text is reported.
    if (device->GetAutomatName(&name) == 1) {
        m_bFinished = true;
        platform::postMessage(m_hCaller, WM_ERROR, CodeOtherDevice, 0);
        device->OnError(Source("OnSeqLoop").constData(), __LINE__, this, TextAsnCheck, 0, 0, 0, 0, 0, 0);
        DestroyWindow();
        return;
    }
    // The Qen data model writes the file. A failure goes through Failed with the function-call
    // text.
    if (!device->BlockData().BackupData(m_sFile, m_sFileInv, m_sAutomatNumber, m_sBurnerID, name, CStringB())) {
        Log("OnSeqLoop", __LINE__, "******** ERROR: The backup file could not be written.");
        Failed("OnSeqLoop", __LINE__, TextFunctionCall, 0);
        return;
    }
    Done();
}
