/*
 * Builds the Vut device object around its status store, which also serves as the coupling data.
 * The store's writing query answers true while the object is exclusive or the error handler holds
 * a trend list. Identity getters answer from the unload file when offline. When a long-lived
 * sequence ends, its pointer is cleared. Exclusivity is released for backup/restore and unlock,
 * and held-back broken-pair reports are flushed.
 */
#include "device/vut/automat_vut.h"

#include "device/sequence.h"
#include "link/error_handler.h"
#include "link/seq_log.h"

#include <utility>

namespace {

constexpr std::uint32_t BurnerIdNotSet = 2147483647;
constexpr std::uint32_t BurnerIdLargest = 99999999;

} // namespace

CAutomatVut::CAutomatVut()
    : m_pStatus(std::make_unique<CAutomatStatus>())
{
    m_Ident.cAutomatType = FamilyCode;
    m_pCouplData = m_pStatus.get();
    m_pStatus->SetWritingQuery([this] { return IsWritingExchangeRunning(); });
    DefineStatus();
}

CAutomatVut::~CAutomatVut()
{
    // No timer tick reaches the object once it is gone.
    platform::stopThreadTimer(std::exchange(m_nReadTimer, 0));
    platform::stopThreadTimer(std::exchange(m_nRetryTimer, 0));
    // The sequences still running end with the bus device base.
    m_pPerDataSeq = nullptr;
    m_pTrendDataSeq = nullptr;
    m_pUnLockSeq = nullptr;
    m_pBkpRstSeq = nullptr;
    m_pDriveSeq = nullptr;
    m_pCouplData = nullptr;
}

void CAutomatVut::EndSequence(CSequence *seq)
{
    if (seq)
        seq->Cancel();
}

void CAutomatVut::LogLine(const char *method, int line, const CStringB &text)
{
    Log(CStringB("CAutomatVut::") + method, line, 0, text);
}

CStringB CAutomatVut::UnloadItem(const CStringB &tag) const
{
    CStringB value;
    m_UnloadFile.GetValue(tag, value);
    return value;
}

bool CAutomatVut::IsWritingExchangeRunning()
{
    return IsExclusive() || (m_pErrorHandler && m_pErrorHandler->IsTrendList());
}

bool CAutomatVut::Reserved2(std::int32_t)
{
    return false;
}

int CAutomatVut::GetAutomatName(CStringB *name)
{
    if (name)
        *name = m_Ident.sAutomatName;
    return 0;
}

int CAutomatVut::GetAutomatNumber(CStringB *number)
{
    if (!number)
        return 0;
    if (!m_bModeOnline) {
        *number = UnloadItem(unload_tag::AutomatNumber);
        return 0;
    }
    *number = hul::Format("0x%.4X", static_cast<unsigned>(m_Ident.nAutomatNumber));
    return 0;
}

int CAutomatVut::GetBurnerID(CStringB *burnerId)
{
    if (!burnerId)
        return 0;
    if (!m_bModeOnline) {
        *burnerId = UnloadItem(unload_tag::BurnerID);
        return 0;
    }
    // An ID that is not set or lies above 99999999 gives fixed text instead of the number.
    if (IsBurnerIdValid(m_Ident.nBurnerID, CStringB()) != 0)
        *burnerId = "burnErId";
    else
        *burnerId = hul::Format("%d", static_cast<int>(m_Ident.nBurnerID));
    return 0;
}

int CAutomatVut::IsBurnerIdValid(std::uint32_t burnerId, const CStringB &)
{
    // For example, 100000000 gives 2 and 12345678 gives 0.
    if (burnerId == BurnerIdNotSet)
        return 1;
    return burnerId > BurnerIdLargest ? 2 : 0;
}

void CAutomatVut::SaveCurrentPhase(std::uint16_t phase)
{
    // The complement is computed here, so the pair always matches and the write is accepted.
    m_pStatus->SetValue(CAutomatStatus::Phase, phase, static_cast<std::uint16_t>(~phase));
}

void CAutomatVut::SequenceEnded(CSequence *seq)
{
    // Each pointer is compared on its own; no comparison stops the others.
    if (seq == m_pPerDataSeq)
        m_pPerDataSeq = nullptr;
    if (seq == m_pTrendDataSeq)
        InitTrendDataSeqPtr();
    if (seq == m_pBkpRstSeq)
        InitBkpRstSeqPtr();
    if (seq == m_pUnLockSeq)
        InitUnLockSeqPtr();
    if (seq == m_pDriveSeq)
        m_pDriveSeq = nullptr;
}

void CAutomatVut::InitPerDataSeqPtr()
{
    m_pPerDataSeq = nullptr;
}

void CAutomatVut::InitTrendDataSeqPtr()
{
    m_pTrendDataSeq = nullptr;
    m_pStatus->ReportDeferred();
}

void CAutomatVut::InitBkpRstSeqPtr()
{
    ReleaseExclusive(std::exchange(m_pBkpRstSeq, nullptr));
    // Exclusivity is released first, so the flush can go out unless a trend list still counts as
    // writing.
    m_pStatus->ReportDeferred();
}

void CAutomatVut::InitUnLockSeqPtr()
{
    ReleaseExclusive(std::exchange(m_pUnLockSeq, nullptr));
    m_pStatus->ReportDeferred();
}

void CAutomatVut::InitDriveSeqPtr()
{
    // Unlike the other sequences, the drive sequence's window is destroyed here, not only
    // forgotten.
    if (CSequence *drive = std::exchange(m_pDriveSeq, nullptr))
        drive->DestroyWindow();
}
