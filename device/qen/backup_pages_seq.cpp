/*
 * Reads the memory part of a Qen78 backup as a chain of steps built on the all-pages read, then
 * writes the backup file. Start stores the caller, the file and the burner ID, then posts step 0.
 * Step 0 takes exclusive mode and, after 10 ms, runs the page step, which reads page 90. Steps 2
 * to 41 read the ten directory blocks in four sub-steps each, and step 47 saves the file. Notify
 * records that the caller has been told. If no result was ever sent, the destructor releases
 * exclusive mode and reports ReadFailed.
 */
#include "device/qen/backup_pages_seq.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/ansi_text.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// Step layout: the page step reads page 90, step 1 stores it, each memory block takes four steps
// from step 2 on, and the file is saved at step 47.
constexpr int StepPage = 100;
constexpr int FirstBlockStep = 2;
constexpr int StepsPerBlock = 4;
constexpr int LastStep = 47;

} // namespace

CBackupPgSeq::CBackupPgSeq(CAutomatQenBase *automat)
    : CAllPgSeq(automat, 40, "BackupPgSeq")
{
}

CBackupPgSeq::~CBackupPgSeq()
{
    // Whatever ended it, the backup learns it and exclusive mode ends.
    if (!m_bNotified) {
        if (CAutomatQenBase *device = Qen())
            device->ReleaseExclusive(this);
        Notify(ReadFailed);
    }
}

int CBackupPgSeq::Start(platform::WindowHandle caller, platform::MessageId notify, const CStringB &file,
                        const CStringB &burnerId)
{
    m_hCaller = caller;
    m_nNotify = notify;
    m_sFile = file;
    m_Values = {};
    m_Values.BurnerID = burnerId;
    m_bOnline = true;
    m_nMode = ModeReload;
    SetStep(0);
    PostSeqLoop(0, 0);
    return 0;
}

void CBackupPgSeq::Notify(Result result)
{
    m_bNotified = true;
    if (platform::isWindow(m_hCaller))
        platform::postMessage(m_hCaller, m_nNotify, static_cast<platform::WParam>(result), 0);
}

int CBackupPgSeq::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    if (!platform::isWindow(m_hCaller)) {
        // The backup it works for has gone: nobody takes the file.
        Log("OnSeqLoop", __LINE__, "The backup has ended: the memory read stops.");
        device->ReleaseExclusive(this);
        // Marked as notified so that the destructor posts nothing to a caller that is gone.
        m_bNotified = true;
        DestroyWindow();
        return 0;
    }
    if (step == 0) {
        device->HoldExclusive(this);
        SetStep(StepPage);
        DelaySeqLoop(10ms, 0, StepPage);
        return 0;
    }
    if (step == StepPage) {
        m_nPage = 90;
        PageRead(1);
        return 0;
    }
    if (step == 1) {
        m_Values.BackupRestore90 = m_sData;
        Next(FirstBlockStep);
        return 0;
    }
    // Ten blocks starting at step 2. For example, step 13 is block (13 - 2) / 4 = 2 at sub-step
    // (13 - 2) % 4 = 3, the sub-step that stores the block.
    if (step >= FirstBlockStep && step < FirstBlockStep + StepsPerBlock * 10) {
        const int k = (step - FirstBlockStep) / StepsPerBlock;
        const qen_backup::MemoryBlock &block = qen_backup::Qen78Blocks[static_cast<std::size_t>(k)];
        return ReadParamInfoPage(k, block.directory, (step - FirstBlockStep) % StepsPerBlock);
    }
    // Steps 42 to 46 only move on, so the save runs when step 47 is reached.
    if (step < LastStep) {
        Next(step + 1);
        return 0;
    }
    if (step == LastStep)
        Save();
    return 0;
}

int CBackupPgSeq::ReadParamInfoPage(int block, std::uint16_t directory, int subStep)
{
    // The pointer, the head and the first chunk are read as the all-pages read does.
    if (subStep < 3)
        return CAllPgSeq::ReadParamInfoPage(block, directory, subStep);
    if (!ContinuePart())
        return 0;
    if (!PageComplete("ReadParamInfoPage"))
        return Abandon("ReadParamInfoPage", __LINE__, TextLinkError, -3);
    m_Values.Blocks[static_cast<std::size_t>(block)] = m_sData;
    Next(m_nStep + 1);
    return 0;
}

int CBackupPgSeq::OnEEPROMLen(std::uint32_t key)
{
    if (FetchMemory(key, "OnEEPROMLen", 2) < 0)
        return -3;
    const int k = (m_nStep - FirstBlockStep) / StepsPerBlock;
    // The block's length is taken from the second fetched byte through the current block's Length.
    // The block index is derived from the step, as in OnSeqLoop.
    m_nBlockLength = static_cast<std::uint16_t>(qen_backup::Qen78Blocks[static_cast<std::size_t>(k)].Length(m_cData[1]));
    PostSeqLoop(0, m_nStep);
    return 0;
}

void CBackupPgSeq::Save()
{
    CAutomatQenBase *device = Qen();
    // Exclusive mode ends before the file is written, whatever the write returns.
    device->ReleaseExclusive(this);
    device->GetAutomatName(&m_Values.AutomatName);
    QString error;
    if (!qen_backup::WriteQen78(ConvertToWide(m_sFile), m_Values, &error)) {
        Log("OnSeqLoop", __LINE__, "******** ERROR: The backup file could not be written: " + error.toLocal8Bit());
        Notify(SaveFailed);
    } else {
        Notify(Saved);
    }
    DestroyWindow();
}
