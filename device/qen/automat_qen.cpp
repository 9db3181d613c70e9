/*
 * Gives the Qen1..6 device its family behaviour on the shared base. Factory methods choose the Qen
 * sequence classes, and the queries read the image model's blocks under its lock. The backup
 * queues the history reads before the tree reads. The offline load takes its values back from the
 * unload file's tags and posts the loaded notice last.
 */
#include "device/qen/automat_qen.h"

#include "device/qen/all_pages_seq_qen.h"
#include "device/qen/login_seq_qen.h"
#include "device/qen/page_seq.h"
#include "device/qen/period_pages_seq.h"
#include "device/qen/period_tt_seq.h"
#include "device/qen/read_param_seq.h"
#include "device/tag_file.h"
#include "foundation/window_messages.h"

#include <mutex>

CAutomatQen::CAutomatQen()
    : CAutomatQenBase(block_family::Qen)
{
}

CAutomatQen::~CAutomatQen() = default;

CLoginSeq *CAutomatQen::NewLoginSeq() { return new CLoginSeqQen(this); }
CRParamSeq *CAutomatQen::NewReadSeq() { return new CRParamSeqQen(this); }
CPeriodTTSeq *CAutomatQen::NewTrendSeq() { return new CPeriodTTSeqQen(this); }
CPgSeq *CAutomatQen::NewPageSeq() { return new CPgSeqQen(this); }
CPeriodPagesSeq *CAutomatQen::NewPeriodPagesSeq() { return new CPeriodPagesSeqQen(this); }
CAllPgSeq *CAutomatQen::NewAllPagesSeq(int controlId) { return new CAllPgSeqQen(this, controlId); }

bool CAutomatQen::IndexMatches(const CStringB &value, int nIx) const
{
    // An empty value counts as byte 0, so it matches index 0 only; otherwise the first byte, read
    // unsigned, must equal the index.
    const int first = value.isEmpty() ? 0 : static_cast<std::uint8_t>(value[0]);
    return first == nIx;
}

bool CAutomatQen::AnswersEmpty(int nParNr, int nIx)
{
    int c10 = 0;
    int c18 = 0;
    {
        std::lock_guard lock(m_BlockData.Lock());
        const CImageBlocks &b = m_BlockData.Blocks();
        c10 = b.b10.cPresent ? b.b10.cCount : 0;
        c18 = b.b18.cPresent ? b.b18.cCount : 0;
    }
    // History entries beyond the ones the device has written, and parameters it never sends.
    const auto beyond = [nParNr, nIx](int count) {
        // With count 5, parameters 701 to 706 are empty at index 0 and 707 to 759 at any index. An
        // absent block counts 0, so 702 to 759 are then empty whatever the other block holds.
        return (nParNr > 700 && nParNr <= 701 + count && nIx == 0) || (nParNr > 701 + count && nParNr < 760);
    };
    return beyond(c10) || beyond(c18) || nParNr == 51 || nParNr == 104 || nParNr == 124;
}

bool CAutomatQen::PeriodicBlocksPresent()
{
    std::lock_guard lock(m_BlockData.Lock());
    const CImageBlocks &b = m_BlockData.Blocks();
    // Block 11 is needed plus one complete pair, either b09 with b10 or b18 with b24.
    return b.b11.cPresent && ((b.b09.cPresent && b.b10.cPresent) || (b.b18.cPresent && b.b24.cPresent));
}

bool CAutomatQen::GetPhaseAndState(int &phase, int &state)
{
    std::lock_guard lock(m_BlockData.Lock());
    const CImageBlocks &b = m_BlockData.Blocks();
    const CStringB &packet = m_BlockData.FastDataPacket();
    // The phase byte lies two past block 11's fast-data position, so position 10 needs a packet of
    // at least 13 bytes.
    const int at = b.b11.cFastDataPos + 2;
    if (at >= packet.size())
        return false;
    phase = static_cast<std::int8_t>(packet[at]);
    if (b.b09.cPresent && b.b10.cPresent)
        state = b.b09.State.BlinkingInformation * 100 + static_cast<std::int8_t>(b.b10.cWritePos);
    else
        state = b.b24.State.BlinkingInformation * 100 + b.b18.cWritePos;
    return true;
}

int CAutomatQen::GetBurnerID(CStringB *burnerId)
{
    if (burnerId)
        *burnerId = m_sBurnerID;
    return 0;
}

int CAutomatQen::GetParamPageInfoList(std::vector<std::uint16_t> &list)
{
    const int level = m_Login.nUsr;
    list = {10000};
    if (level >= 4)
        list.insert(list.end(), {81, 82, 105, 107});
    list.insert(list.end(), {101, 102, 103, 113, 164, 166});
    if (level >= 4)
        list.insert(list.end(), {11000, 981, 982});
    return 0;
}

std::uint8_t CAutomatQen::GetTabMask()
{
    return 0x3B;
}

void CAutomatQen::BackupParams()
{
    m_PendingReads.clear();
    if (m_BlockData.GetParam(701, nullptr, 0)) {
        AddPendingRead(701, 1);
        AddPendingRead(701, 2);
    }
    if (m_BlockData.GetParam(761, nullptr, 0) && m_BlockData.GetParam(762, nullptr, 0)) {
        // Indices run from 0 to the history count. A count of 4 queues 761 and 762 for indices 0
        // to 4, which is ten reads; b10's count is used before b18's.
        int entries = 0;
        {
            std::lock_guard lock(m_BlockData.Lock());
            const CImageBlocks &b = m_BlockData.Blocks();
            if (b.b10.cPresent)
                entries = b.b10.cCount + 1;
            else if (b.b18.cPresent)
                entries = b.b18.cCount + 1;
        }
        for (int ix = 0; ix < entries; ++ix) {
            AddPendingRead(761, ix);
            AddPendingRead(762, ix);
        }
    }
    // The tree reads join the queue after the history reads, and only then do the reads start.
    AddTreeReads(true);
    StartUnloadReads();
}

int CAutomatQen::GetAllPagesOffline(Window window)
{
    CStringB value;
    if (m_UnloadFile.GetValue("<AutomatNumber>", value))
        m_sAutomatNumber = value;
    if (m_UnloadFile.GetValue("<BurnerID>", value))
        m_sBurnerID = value;
    // A missing number or burner ID keeps the current value; only an image that fails to load
    // stops the offline load.
    if (!LoadUnloadImage())
        return -8;
    CStringB minMax;
    m_UnloadFile.GetValue("<MinMaxTable>", minMax);
    CStringB page14;
    // Page 14 is decoded with the min/max table, which stays empty when the file lacks it.
    if (m_UnloadFile.GetValue("<PageNumber14>", page14))
        m_BlockData.AddParamInfo(&minMax, reinterpret_cast<const std::uint8_t *>(page14.constData()),
                                 static_cast<int>(page14.size()));
    CStringB fastData;
    if (m_UnloadFile.GetValue("<FastData80>", fastData))
        m_BlockData.AddPacketParams(fastData);
    PostOfflineLoaded(window);
    return 0;
}

void CAutomatQen::UnloadFromModel(CTagFile &file)
{
    file.SetValue("<BurnerID>", m_sBurnerID);
    file.SetValue("<FastData80>", m_BlockData.FastDataPacket());
    file.SetValue("<PageNumber1to11>", PatchedReference({4, 9, 10}));
}
