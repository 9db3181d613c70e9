/*
 * Renders the decoded block records as page text for one block number. GetPageStr holds m_Lock
 * while it reads m_Blocks, checks the record's present flag and formats its fields with
 * hul::Format. The helpers build the text of the state bytes that blocks 9 and 24 share, of one
 * status descriptor, and of the whole block 3 status table. Most byte fields pass through s8 and
 * print as signed numbers.
 */
#include "device/block_data.h"
#include "link/seq_log.h"

#include <mutex>

namespace {

// Reads the byte as two's complement: 0xFF prints as -1, 0x7F as 127.
int s8(std::uint8_t v) { return static_cast<std::int8_t>(v); }

QByteArray stateText(const CStateBytes &s)
{
    // BlinkingInformation alone is passed unsigned, so 0xFF prints as 255; cByte13 is not printed.
    return hul::Format("InterruptCodeB: %d\r\n InterruptPhaseB: %d\r\n DiagnoseCodeB: %d\r\n", s8(s.InterruptCodeB),
                       s8(s.InterruptPhaseB), s8(s.DiagnoseCodeB))
           + hul::Format("InterruptCodeA: %d\r\n InterruptPhaseA: %d\r\n DiagnoseCodeA: %d\r\n", s8(s.InterruptCodeA),
                         s8(s.InterruptPhaseA), s8(s.DiagnoseCodeA))
           + hul::Format("CounterStatus: %d\r\n Port0: %d\r\n Port6: %d\r\n PortE: %d\r\n BlinkingInformation: %d\r\n "
                         "InterrupuMode: %d\r\n",
                         s8(s.CounterStatus), s8(s.Port0), s8(s.Port6), s8(s.PortE), s.BlinkingInformation,
                         s8(s.InterrupuMode));
}

QByteArray descriptorText(const CStatusDescriptor &d)
{
    return hul::Format("Set:%s \r\nBit4:%s\r\nAssignment:%d\r\nBitmask:%.2X\r\nByte:%.2X\r\n",
                       d.cPresent ? "true" : "false", d.cPolarity ? "true" : "false", d.cRaw, d.cMask, d.cPosition);
}

QByteArray statusTableText(const CBlock03 &t)
{
    QByteArray text;
    // Elements 1 to 32 print each descriptor that is present, the value one tagged ',0' and the
    // indicator ',1'. Elements 33 to 127 have only First, and absent elements add nothing.
    for (int e = 1; e <= 32; ++e) {
        if (t.First[e].cPresent)
            text += hul::Format("%d,0: ", e) + descriptorText(t.First[e]);
        if (t.Second[e].cPresent)
            text += hul::Format("%d,1: ", e) + descriptorText(t.Second[e]);
    }
    for (int e = 33; e <= 127; ++e) {
        if (t.First[e].cPresent)
            text += hul::Format("%d: ", e) + descriptorText(t.First[e]);
    }
    for (int e = 128; e <= 255; ++e) {
        if (!t.Outputs[e].cPresent)
            continue;
        text += hul::Format("%d: ", e);
        // Each descriptor of an output's list is preceded by its index: element 130 with two
        // descriptors gives '130: ,0' and then ',1', each followed by its descriptor lines.
        for (std::size_t k = 0; k < t.Outputs[e].Descriptors.size(); ++k)
            text += hul::Format(",%d\r\n", int(k)) + descriptorText(t.Outputs[e].Descriptors[k]);
    }
    return text;
}

} // namespace

bool CBlockData::GetPageStr(int block, CStringB *out)
{
    if (!out)
        return false;
    std::lock_guard lock(m_Lock);
    const CImageBlocks &b = m_Blocks;
    // Blocks 1, 2 and 4 leave *out untouched when the record is absent. Blocks 3, 9 and 24 clear
    // it first, so their false comes with an empty string. Every other number has no page.
    switch (block) {
    case 1: {
        if (!b.b01.cPresent)
            return false;
        // The name as text: up to its first zero byte.
        const qsizetype end = b.b01.sName.indexOf('\0');
        const QByteArray name = end < 0 ? b.b01.sName : b.b01.sName.left(end);
        *out = "Name: '" + name + "'\r\n" + hul::Format(" Internal key: %d\r\n Tool family: %d\r\n", b.b01.cInternalKey,
                                                        b.b01.cToolFamily);
        return true;
    }
    case 2:
        if (!b.b02.cPresent)
            return false;
        *out = hul::Format("Product year: %d\r\n Product Month: %d\r\n Product day: %d\r\n Product number: %d\r\n",
                           b.b02.cYear, b.b02.cMonth, b.b02.cDay, b.b02.nProductNumber);
        return true;
    case 4: {
        if (!b.b04.cPresent)
            return false;
        const auto &r = b.b04.ReleaseCounter;
        const auto &s = b.b04.ServiceCounterState;
        *out = hul::Format("ReleaseCounter1: %d\r\n ReleaseCounter2: %d\r\n ReleaseCounter3: %d\r\n "
                           "ServiceCounterState1: %d\r\n ServiceCounterState2: %d\r\n ServiceCounterState3: %d\r\n "
                           "ServiceCounterInterrupt: %d\r\n",
                           s8(r[0]), s8(r[1]), s8(r[2]), s8(s[0]), s8(s[1]), s8(s[2]),
                           s8(b.b04.ServiceCounterInterrupt));
        return true;
    }
    case 3:
        out->clear();
        if (!b.b03.cPresent)
            return false;
        *out += statusTableText(b.b03);
        return true;
    case 9:
        out->clear();
        if (!b.b09.cPresent)
            return false;
        *out += stateText(b.b09.State);
        return true;
    case 24:
        out->clear();
        if (!b.b24.cPresent)
            return false;
        *out += stateText(b.b24.State)
                + hul::Format("PerformanceValue: %d\r\n PhaseMMI: %d\r\n ", b.b24.PerformanceValue, b.b24.PhaseMMI);
        return true;
    default:
        return false;
    }
}
