/*
 * Reads a Vut unit's static, periodic and focus curve state as lists of steps driven by the
 * sequence loop. Each step's read either goes to the unit, whose answer arrives in OnAnswer, or
 * comes from the unload file or a made-up value through Give. Both paths post the loop, whose next
 * pass stores the value through Take and issues the following read through Next. The three kinds
 * differ in their read lists, in how they decode reply bytes and file text, and in which values
 * they keep. When Next has no more reads, the collected values and complements go to the device
 * object tagged with the sequence's kind.
 */
#include "device/vut/curve_status_seq.h"

#include "device/tag_file.h"
#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

namespace {

// References of the curve state the reads take (R(n) of the unit's table).
enum : int {
    RefBurnerId = 5,
    RefConfiguration = 6,
    RefNewestError = 10,
    RefVersion = 45,
    RefStatic51 = 51,
    RefStatic52 = 52,
    RefStatic53 = 53,
    RefFocus56 = 56,
    RefFocus58 = 58,
    RefFocus59 = 59,
    RefFocus60 = 60,
    RefFocus61 = 61,
    RefFocus62 = 62,
    RefModeReadBack0 = 47,
    RefModeReadBack1 = 48,
};
// Units below this state value have no R(53); below the other the focus reads fixed numbers.
constexpr std::uint16_t VersionWithStatic53 = 0x290;
constexpr std::uint16_t StateWithFocusTable = 0x300;
// A parameter number used as it stands, without Ref.
constexpr int PeriodicStatusWord = 954;
// The code posted with WM_ERROR when a static reply has a length no value accepts.
constexpr int UnexpectedLength = 211;

} // namespace

CCouplStatusSeq::CCouplStatusSeq(CAutomatVut *automat, const CStringB &windowName, int controlId, std::uint8_t kind)
    : CVutSequence(automat, windowName, controlId)
    , m_cKind(kind)
{
}

int CCouplStatusSeq::Begin(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile)
{
    // Always returns 0.
    m_hCaller = caller;
    m_nMsg = msg;
    m_bOnline = online;
    m_pUnloadFile = unloadFile;
    StartSteps();
    return 0;
}

CCouplStatusSeq::Value CCouplStatusSeq::Made(std::uint16_t value, std::uint16_t second, int bytes)
{
    Value made;
    made.value = value;
    // Complements are bitwise, so Made(0x01FF, 0, 4) carries 0xFE00 and 0xFFFF.
    made.valueInv = static_cast<std::uint16_t>(~value);
    made.second = second;
    made.secondInv = static_cast<std::uint16_t>(~second);
    made.bytes = bytes;
    made.received = true;
    return made;
}

void CCouplStatusSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    // m_cFuel starts as 0xFF with complement 0x00, a complementary pair, until a fuel value is
    // taken.
    if (!StepIntact("OnSeqLoop", __LINE__) || !FuelIntact())
        return;
    const int step = m_nStep;
    // Step 0 has nothing to take; step n takes the value of read n - 1.
    if (step > 0)
        Take(step - 1, m_Last);
    // Cleared before the next read, so one read's value never carries into the next step.
    m_Last = NoValue();
    // The step is advanced before the read is issued, so the loop posted by its answer runs step +
    // 1. Example: the static list reads steps 0 to 11, and the pass at step 12 takes read 11, gets
    // false from Next(12) and hands the values over.
    SetStep(step + 1);
    if (!Next(step))
        Vut()->GetParamsFromArray(this, m_hCaller, m_nMsg, m_cKind, m_Values, m_ValuesInv, false);
}

void CCouplStatusSeq::Read(int number, int index)
{
    // The request is issued in both modes, but only online is the data asked of the unit; its
    // answer then arrives in OnAnswer.
    Request(number, index, WM_PING);
    if (m_bOnline) {
        ReqData("ReqData", 0, 0);
        return;
    }
    CStringB text;
    // Offline, number 6 index 0 is looked up as the tag <ParameterNumber6Index0>. No file, or no
    // such tag, gives no value.
    const bool found = m_pUnloadFile && m_pUnloadFile->GetValue(
                                            hul::Format("<ParameterNumber%dIndex%d>", number, index), text);
    Give(found ? FromText(text) : NoValue());
}

void CCouplStatusSeq::Give(const Value &value)
{
    m_Last = value;
    // Posting keeps a made or file value on the same path as an answer from the unit.
    PostSeqLoop(0, 0);
}

void CCouplStatusSeq::Add(std::uint16_t value, std::uint16_t valueInv)
{
    // Both vectors grow together, so entry i of one pairs with entry i of the other.
    m_Values.push_back(value);
    m_ValuesInv.push_back(valueInv);
}

void CCouplStatusSeq::TakeFuel(const Value &value)
{
    // Only the low byte is kept, together with the complement's low byte.
    m_cFuel = static_cast<std::uint8_t>(value.value & 0xFF);
    m_cFuelInv = static_cast<std::uint8_t>(value.valueInv & 0xFF);
}

bool CCouplStatusSeq::FuelIntact()
{
    if (IsInverse(m_cFuel, m_cFuelInv))
        return true;
    Abandon("OnSeqLoop", __LINE__, TextInverse, m_nParNr, m_nParIx);
    return false;
}

void CCouplStatusSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    // Answers of any other kind are ignored and do not move the step on.
    if (id != WM_PING)
        return;
    m_nAuftrag = key;
    const int n = Fetch(RCV_PARA, key);
    m_Last = FromReply(n);
    // A reply that yields no value is logged, but the sequence still goes on, carrying the
    // no-value marker.
    if (!m_Last.received)
        Log("OnData", __LINE__, hul::Format("No value of %d[%d] (%d bytes)", m_nParNr, m_nParIx, n));
    PostSeqLoop(0, 0);
}

CCouplStatusSeq::Value CCouplStatusSeq::FromReply(int n) const
{
    // Lengths count the bytes after the echoed index at byte 0, so a 3-byte reply gives only its
    // first word.
    if (n != 2 && n != 3 && n != 5)
        return NoValue();
    Value v;
    v.received = true;
    v.bytes = n;
    // Little-endian: the bytes 0x34 then 0x12 give 0x1234.
    v.value = Word(&m_cData[1]);
    v.valueInv = Word(&m_cDataInv[1]);
    if (n == 5) {
        v.second = Word(&m_cData[3]);
        v.secondInv = Word(&m_cDataInv[3]);
    }
    return v;
}

CCouplStatusSeq::Value CCouplStatusSeq::FromText(const CStringB &text) const
{
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return NoValue();
    const std::uint16_t value = n == 1 ? std::uint8_t(text[0]) : Word(text, 0);
    // Example: the three bytes 01 02 03 give value 0x0201 and second 0x0003. With fewer than three
    // bytes the second stays 0xFFFF.
    const std::uint16_t second = n == 3 ? std::uint8_t(text[2]) : n >= 4 ? Word(text, 2) : 0xFFFF;
    return Made(value, second, n);
}

// ---------------------------------------------------------------------------------------------

CCouplStatusStatSeq::CCouplStatusStatSeq(CAutomatVut *automat)
    : CCouplStatusSeq(automat, "CouplStatusStatSeq", 18, 0)
{
}

int CCouplStatusStatSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool online,
                               CTagFile *unloadFile)
{
    return Begin(caller, msg, online, unloadFile);
}

bool CCouplStatusStatSeq::Next(int step)
{
    switch (step) {
    case 0: Read(Ref(RefConfiguration)); return true;
    case 1: Read(Ref(CAutomatVut::RefCurrentFuel)); return true;
    case 2: case 3: case 4: Read(Ref(CAutomatVut::RefActiveOutputs), step - 2); return true;
    case 5: Read(Ref(RefNewestError)); return true;
    case 6: Read(Ref(RefVersion)); return true;
    case 7: Read(Ref(RefStatic51)); return true;
    case 8: Read(Ref(RefStatic52), 2); return true;
    // m_nVersion is already known here, since Take(6) ran in the pass before Next(7).
    case 9: case 10:
        // An older unit has no such values: they stand as the unit would give them.
        if (m_nVersion >= VersionWithStatic53)
            Read(Ref(RefStatic53), step - 9);
        else
            Give(Made(0x01FF, 0, 4));
        return true;
    case 11: Read(Ref(RefBurnerId)); return true;
    default: return false;
    }
}

void CCouplStatusStatSeq::Take(int step, const Value &value)
{
    // Every value is added. For steps 9 to 11, a value of four or five bytes also adds its second
    // word.
    Add(value);
    if (step == 6)
        m_nVersion = value.value;
    // These come with a second value where the unit has one.
    if (step >= 9 && value.bytes > 3)
        Add(value.second, value.secondInv);
}

CCouplStatusStatSeq::Value CCouplStatusStatSeq::FromReply(int n) const
{
    Value v = CCouplStatusSeq::FromReply(n);
    if (v.received)
        return v;
    // A missing R(53) value is marked as five bytes, so Take still adds two no-value words, as a
    // full reply would.
    if (m_nParNr == Ref(RefStatic53)) {
        v.bytes = 5;
        return v;
    }
    // A reply of a length no curve-state value has: the frame is told, no value goes on.
    m_pAutomat->m_nE1 = m_pAutomat->m_nE2 = m_pAutomat->m_nE3 = 0;
    platform::postMessage(m_pAutomat->m_pMainFrame, WM_ERROR, UnexpectedLength,
                          m_pAutomat->GetParamKey(m_nParNr, m_nParIx));
    return v;
}

// ---------------------------------------------------------------------------------------------

CCouplStatusPerSeq::CCouplStatusPerSeq(CAutomatVut *automat)
    : CCouplStatusSeq(automat, "CouplStatusPerSeq", 19, 1)
{
}

int CCouplStatusPerSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool levelZero, bool online,
                              CTagFile *unloadFile)
{
    m_bLevelZero = levelZero;
    return Begin(caller, msg, online, unloadFile);
}

bool CCouplStatusPerSeq::Next(int step)
{
    switch (step) {
    case 0: Read(Ref(CAutomatVut::RefCurrentFuel)); return true;
    case 1:
        // A user without access level has no curve status.
        if (m_bLevelZero)
            Give(Made(0, 0xFFFF, 2));
        else
            Read(Ref(CAutomatVut::RefCurveStatus), SecondFuel() ? 1 : 0);
        return true;
    case 2: case 3: Read(Ref(CAutomatVut::RefCurveWords), step - 2); return true;
    case 4: Read(Ref(CAutomatVut::RefCurveWord6)); return true;
    case 5: Read(Ref(CAutomatVut::RefLoadPosition)); return true;
    case 6: Read(Ref(CAutomatVut::RefPhase)); return true;
    // Read by its raw number, not through Ref.
    case 7: Read(PeriodicStatusWord); return true;
    default: return false;
    }
}

void CCouplStatusPerSeq::Take(int step, const Value &value)
{
    // The fuel only chooses the curve status index and is not in the handed-over list.
    if (step == 0)
        TakeFuel(value);
    else
        Add(value);
}

CCouplStatusPerSeq::Value CCouplStatusPerSeq::FromReply(int n) const
{
    // Any reply of two or more bytes counts, and only its first word is used.
    if (n < 2)
        return NoValue();
    Value v;
    v.received = true;
    v.bytes = n;
    v.value = Word(&m_cData[1]);
    v.valueInv = Word(&m_cDataInv[1]);
    return v;
}

CCouplStatusPerSeq::Value CCouplStatusPerSeq::FromText(const CStringB &text) const
{
    const int n = static_cast<int>(text.size());
    if (n == 0)
        return NoValue();
    // Only a text of exactly two bytes is read as a word; any other length takes the first byte
    // alone.
    return Made(n == 2 ? Word(text, 0) : std::uint8_t(text[0]), 0xFFFF, n);
}

// ---------------------------------------------------------------------------------------------

CCouplStatusFocusSeq::CCouplStatusFocusSeq(CAutomatVut *automat)
    : CCouplStatusSeq(automat, "CouplStatusFocusSeq", 20, 2)
{
}

int CCouplStatusFocusSeq::Start(platform::WindowHandle caller, platform::MessageId msg, bool online,
                                CTagFile *unloadFile, unsigned focus)
{
    m_nFocus = focus;
    return Begin(caller, msg, online, unloadFile);
}

bool CCouplStatusFocusSeq::Next(int step)
{
    const bool second = SecondFuel();
    // Uses the status word stored at step 9. The steps before it see the earlier value, and none
    // of them uses it.
    const bool table = m_nStatus21 >= StateWithFocusTable;
    switch (step) {
    case 0: Read(Ref(CAutomatVut::RefCurrentFuel)); return true;
    case 1: Read(Ref(RefModeReadBack0)); return true;
    case 2: Read(Ref(RefModeReadBack1)); return true;
    case 3:
        // Focus 3 ends the list after the two read-backs, so three values are handed over.
        if (m_nFocus == 3)
            return false;
        Read(Ref(CAutomatVut::RefOpModeFuel0));
        return true;
    case 4: Read(Ref(CAutomatVut::RefOpModeFuel1)); return true;
    case 5: Read(Ref(CAutomatVut::RefCurveStatus), second ? 1 : 0); return true;
    case 6: case 7: case 8: Read(Ref(CAutomatVut::RefActiveOutputs), step - 6); return true;
    case 9:
        // Read from the device's status store, not from the unit.
        m_nStatus21 = Vut()->Status().GetValue(CAutomatStatus::StaticWord21);
        if (m_nStatus21 >= StateWithFocusTable)
            Read(Ref(second ? RefFocus61 : RefFocus59));
        else
            Read(second ? 565 : 545);
        return true;
    // Without the table, the focus reads use fixed parameter numbers, chosen by fuel in the same
    // places the table would be.
    case 10: Read(table ? Ref(second ? RefFocus62 : RefFocus60) : second ? 566 : 546); return true;
    case 11: case 12: Read(table ? Ref(RefFocus58) : 642, step - 11); return true;
    case 13: Read(table ? Ref(RefFocus56) : 542); return true;
    case 14: Read(Ref(CAutomatVut::RefLoadPosition)); return true;
    default: return false;
    }
}

void CCouplStatusFocusSeq::Take(int step, const Value &value)
{
    // Unlike the periodic read, the fuel value is also kept in the list.
    Add(value);
    if (step == 0)
        TakeFuel(value);
}

CCouplStatusFocusSeq::Value CCouplStatusFocusSeq::FromText(const CStringB &text) const
{
    const int n = static_cast<int>(text.size());
    // Only one, two or four bytes count, and four bytes still give just the first word.
    if (n != 1 && n != 2 && n != 4)
        return NoValue();
    return Made(n == 1 ? std::uint8_t(text[0]) : Word(text, 0), 0xFFFF, n);
}
