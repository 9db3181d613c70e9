/*
 * Drives the Qen all-pages read as a chain of steps. Each step sets the next step and sends one
 * request, and the reply comes back into OnSeqLoop at that step. SetBlockLength turns a length
 * reply into m_nBlockLength according to the step the reply arrives in. The pointers at 26, 22 and
 * 66 lead to the image, the min/max table and page 14, and block 15 follows page 14.
 */
#include "device/qen/all_pages_seq_qen.h"

#include "device/qen/automat_qen_base.h"
#include "foundation/window_messages.h"
#include "link/seq_log.h"

int CAllPgSeqQen::OnSeqLoop(int step)
{
    CAutomatQenBase *device = Qen();
    switch (step) {
    case 0:
        Progress(TextFastData, 0);
        m_nPage = 80;
        PageRead(1);
        return 0;
    case 1:
        TakeFastData("<FastData80>", 2);
        return 0;
    case 2:
        Progress(TextPages, 0);
        SetStep(3);
        PointerRead(26);
        return 0;
    case 3:
        // The image's length word lies two bytes past the pointer; the 4-byte read is answered in
        // step 4, which takes bytes 2 and 3.
        m_nBlockAddress = static_cast<std::uint16_t>(m_nBlockAddress + 2);
        SetStep(4);
        LengthRead(m_nBlockAddress, 4);
        return 0;
    case 4:
    case 8:
    case 12:
    case 15:
        SetStep(step + 1);
        return PartRead();
    case 5:
        return TakeImage(6);
    case 6:
        Progress(TextMinMax, 0);
        SetStep(7);
        PointerRead(22);
        return 0;
    case 7:
    case 11:
        SetStep(step + 1);
        LengthRead(m_nBlockAddress, 2);
        return 0;
    case 9:
        return TakeMinMaxTable(10);
    case 10:
        Progress(TextBlock, 14);
        SetStep(11);
        PointerRead(66);
        return 0;
    case 13:
        if (!ContinuePart())
            return 0;
        Tag("<PageNumber14>", m_sData);
        // An incomplete page is only logged and the read goes on; only a complete page that the
        // model fails to decode ends the sequence.
        if (PageComplete("OnSeqLoop") && !device->BlockData().AddParamInfo(&m_sMinMaxTable,
                                                     reinterpret_cast<const std::uint8_t *>(m_sData.constData()),
                                                     static_cast<int>(m_sData.size())))
            return Abandon("OnSeqLoop", __LINE__, TextLoadFailed, -8);
        Next(14);
        return 0;
    case 14:
        Progress(TextBlock, 15);
        // Block 15 starts one byte past the end of page 14's block: address 0x0400 with length
        // 0x30 gives 0x0431.
        m_nBlockAddress = static_cast<std::uint16_t>(m_nBlockAddress + m_nBlockLength + 1);
        SetStep(15);
        LengthRead(m_nBlockAddress, 2);
        return 0;
    case 16:
        return TakeBlock15(17);
    case 17:
        // The device number stands at a fixed address.
        SetStep(18);
        LengthRead(7, 2);
        return 0;
    case 18:
        SetStep(19);
        return ReadParameter(113, WM_PARAMDATA);
    case 19:
        if (IsUnload()) {
            FinishUnload();
            return 0;
        }
        device->OnSeqDone(this, WM_ALLPGLNG, m_nMode == ModeStartupQen ? 0xFFFF : 0xFFFC, m_nAuftrag, m_nPage - 1,
                          0x0102, false);
        return 0;
    default:
        return 0;
    }
}

// Step 4 takes bytes 2-3 little-endian (d[2]=0x10, d[3]=0x02 gives 528); steps 6-9 take
// d[0]+d[1]+2 (10 and 20 give 32); steps 10-17 take d[1] alone; step 18 stores the device number
// instead, so 0x12 and 0x34 give 0x1234.
void CAllPgSeqQen::SetBlockLength(int s, const std::uint8_t *d)
{
    if (s >= 4 && s <= 5)
        m_nBlockLength = static_cast<std::uint16_t>(d[3] * 256 + d[2]);
    else if (s >= 6 && s <= 9)
        m_nBlockLength = static_cast<std::uint16_t>(d[0] + d[1] + 2);
    else if (s >= 10 && s <= 17)
        m_nBlockLength = d[1];
    else if (s == 18 && m_pAutomat)
        m_pAutomat->m_sAutomatNumber = hul::Format("0x%.2X%.2X", d[0], d[1]);
}
