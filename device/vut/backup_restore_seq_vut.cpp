/*
 * Runs a unit backup or restore as a stepped exchange driven by OnSeqLoop, with answers arriving
 * in OnWriteReply and OnAnswer. Start takes exclusive mode and picks the step string for the
 * direction. The loop checks the request and raises the link timeout, reads the confirmation, then
 * writes command bytes 0x01 and 0x02 to the backup parameter. After two pauses it closes the
 * series and hands the file to the link. Polling then reads the unit's state until it stops
 * reporting work. OnFailure restores the timeout and answers the caller once if no result went
 * out.
 */
#include "device/vut/backup_restore_seq_vut.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>
#include <cstring>

namespace {

// The level of the exchange's own trace lines.
constexpr int TraceLevel = 107;

using std::chrono::milliseconds;

// Reference passed through Ref for both the commands and the state poll; index 0 means backup and
// 1 means restore.
constexpr int RefBackupRestore = 20;
// While the unit works the broker waits longer for an answer; it sets itself back.
constexpr int WorkingTimeout = 60000;
constexpr milliseconds BeforeConfirmationRead{1000};
constexpr milliseconds CommandPause{500};
constexpr milliseconds PollPeriod{3000};
constexpr std::uint16_t Succeeded = 0;
constexpr std::uint16_t Failed = 255;
// The unit's own word for a restore that it has finished.
constexpr std::int8_t RestoreFinished = -99;
// wParam that marks a loop pass coming back from a delay; Confirm and FileJob each take two
// passes, one to wait and one to act.
constexpr platform::LParam AfterPause = 1;

// Polled is set once a poll read is out, so OnAnswer can tell a poll answer from the confirmation
// answer.
enum : int { Begin = 0, ReadConfirm = 1, Command1 = 2, Command2 = 3, Confirm = 4, FileJob = 5, Poll = 6,
             Polled = 100 };

} // namespace

CBkpRstSeqVut::CBkpRstSeqVut(CAutomatVut *automat)
    : CVutSequence(automat, "BkpRstSeq", 21)
{
}

// Returns -1 without an automat or while exclusive mode is on. Otherwise it stores the request,
// clears m_bResultGiven so a reused sequence can answer again, and starts the steps.
int CBkpRstSeqVut::Start(platform::WindowHandle caller, platform::MessageId msg, bool backup, bool restore,
                         const CStringB &file, const CStringB &fileInv)
{
    if (!m_pAutomat || m_pAutomat->IsExclusive())
        return -1;
    m_hCaller = caller;
    m_nMsg = msg;
    m_bBackup = backup;
    m_bRestore = restore;
    m_sFile = file;
    m_sFileInv = fileInv;
    m_bResultGiven = false;
    TakeExclusive();
    StartSteps(backup ? "aBbCcd" : "aRbScd");
    Trace(" ", TraceLevel);
    return 0;
}

CVutSequence::JobLineLevels CBkpRstSeqVut::JobLevels() const
{
    return {.before = 0, .after = TraceLevel, .inverse = TraceLevel};
}

// The last argument of Issued is 3 when the next step is Command2 and 5 otherwise, as the steps'
// Verify calls expect.
void CBkpRstSeqVut::SendCommand(const char *method, std::uint8_t code, int nextStep)
{
    Request(Ref(RefBackupRestore), m_bBackup ? 0 : 1, WM_DATASENT);
    Pending();
    Issued(SendByte(method, code), nextStep, nextStep == Command2 ? 3 : 5);
}

void CBkpRstSeqVut::SendFileJob(const char *method)
{
    // The link moves the image to or from the file; it takes the name with its complement.
    Request(0, 0, WM_DATASENT);
    Pending();
    // Issued reports whether the job went out; the trace is written only then.
    if (Issued(SendData(method, m_sFile, m_sFileInv, 0, false, m_bBackup ? RCV_BACKUP : TRM_RESTORE), Poll, 0))
        Trace(hul::Format("OnSeqLoop: SendData ok. File is %s", m_sFile.constData()), TraceLevel);
}

void CBkpRstSeqVut::OnSeqLoop(platform::WParam wParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    const bool afterPause = wParam == AfterPause;
    Trace(hul::Format("OnSeqLoop entered with Step=%d", m_nStep), TraceLevel);
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case Begin:
        // Exactly one of backup and restore, and a file name that agrees with its complement.
        if (m_bBackup == m_bRestore || m_sFile.size() != m_sFileInv.size()
            || !IsInverse(m_sFile, m_sFileInv)) {
            Abandon(method, __LINE__, TextInverse);
            return;
        }
        if (m_pErrorHandler) {
            m_pErrorHandler->SetRequestTimeout(WorkingTimeout);
            // The timeout is raised before any job, as the unit works longer while it backs up or
            // restores.
            m_pErrorHandler->SendPassword(false);
        }
        SetStep(ReadConfirm);
        // One second passes before the confirmation byte is read.
        DelaySeqLoop(BeforeConfirmationRead, 0, 0);
        return;
    case ReadConfirm:
        Request(Ref(CAutomatVut::RefConfirmation), 0, WM_DATAREADY);
        Pending();
        Issued(ReqData(method, 1, 1), Command1, 1);
        return;
    case Command1:
        if (!Verify(1, method, __LINE__))
            return;
        Append(2);
        SendCommand(method, 0x01, Command2);
        return;
    case Command2:
        if (!Verify(3, method, __LINE__))
            return;
        Append(4);
        SendCommand(method, 0x02, Confirm);
        return;
    // The first pass waits 500 ms; the pass after the pause verifies and closes the series.
    case Confirm:
        if (!afterPause) {
            DelaySeqLoop(CommandPause, AfterPause, 0);
            return;
        }
        if (Verify(5, method, __LINE__))
            CloseSeries(method, WM_DATASENT, FileJob, 6);
        return;
    case FileJob:
        if (!afterPause) {
            DelaySeqLoop(CommandPause, AfterPause, 0);
            return;
        }
        if (Verify(6, method, __LINE__))
            SendFileJob(method);
        return;
    case Poll:
        // Runs before each poll read, so the long timeout ends once polling starts.
        if (m_pErrorHandler)
            m_pErrorHandler->ResetRequestTimeout();
        Trace("OnSeqLoop: Timeout set to normal", TraceLevel);
        Request(Ref(RefBackupRestore), m_bBackup ? 0 : 1, WM_DATAREADY);
        Pending();
        Issued(ReqData(method, 0, 0), Polled, 0);
        return;
    default:
        return;
    }
}

void CBkpRstSeqVut::OnWriteReply(std::uint32_t key)
{
    if (TakeReply("OnDataSent", key))
        OnDataSent(key);
}

void CBkpRstSeqVut::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id != WM_DATAREADY || !TakeReply("OnDataReady", key))
        return;
    m_nAuftrag = key;
    // Fewer than two bytes abandon the exchange with a link error.
    if (Fetch(RCV_PARA, key) < 2) {
        Abandon("OnDataReady", __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return;
    }
    const auto state = static_cast<std::int8_t>(m_cData[1]);
    Trace(hul::Format("OnDataReady: Count=%d, Data=%d, m_nParNrLoop=%d, m_nIxLoop=%d", 2, state, m_nParNr, m_nParIx),
          TraceLevel);
    // Before polling, the answer is the confirmation read: its byte is kept for the commands and
    // the loop goes on.
    if (m_nStep != Polled) {
        m_cConfirm = m_cData[1];
        PostSeqLoop(0, 0);
        return;
    }
    if (!StepIntact("OnDataReady", __LINE__))
        return;
    Trace(hul::Format("OnDataReady: END_LOOP, Ret=%d", state), TraceLevel);
    // Example: state 5 polls again in 3 s, 0 or -99 report Succeeded, and -3 reports Failed.
    if (state > 0) {
        // The unit is still working.
        SetStep(Poll);
        DelaySeqLoop(PollPeriod, 0, 0);
        return;
    }
    ReleaseExclusive();
    m_bResultGiven = true;
    // The window stays for the next backup or restore.
    m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndBackupRestore,
                              state == 0 || state == RestoreFinished ? Succeeded : Failed, true, 0);
}

// Posts (3, Failed) only if no result has gone out yet, so a finished exchange is never answered
// twice.
void CBkpRstSeqVut::OnFailure(int, int, int)
{
    if (m_pErrorHandler)
        m_pErrorHandler->ResetRequestTimeout();
    if (!m_bResultGiven)
        platform::postMessage(m_hCaller, m_nMsg, 3, Failed);
}
