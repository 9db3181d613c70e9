/*
 * Writes and reads back the using mode as a numbered step machine. Step 0 checks complements and
 * limits before it opens the write confirmation. Step 1 writes the mode byte with its complement,
 * step 2 closes the confirmation, and step 3 releases the exclusive hold and requests the
 * read-back. OnAnswer turns the read-back into status words. Each step checks its trace count with
 * Verify before it acts, so a run out of order stops there.
 */
#include "device/vut/using_mode_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/window_messages.h"
#include "link/job_kinds.h"

#include <vector>

namespace {

// References of the using mode and of its read-back, for each fuel.
constexpr int ReadBackFuel0 = 47;
// These numbers go through Ref like the mode's own references, one for each fuel.
constexpr int ReadBackFuel1 = 48;

} // namespace

CUpdateUsingModeSeq::CUpdateUsingModeSeq(CAutomatVut *automat)
    : CVutSequence(automat, "UpdateUsingModeSeq", 27)
{
    m_nReadReply = WM_PAGEDATA;
}

int CUpdateUsingModeSeq::Start(platform::WindowHandle caller, platform::MessageId msg, std::uint16_t fuel,
                               std::uint16_t fuelInv, std::uint8_t mode, std::uint8_t modeInv)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_nFuel = fuel;
    m_nFuelInv = fuelInv;
    m_cMode = mode;
    m_cModeInv = modeInv;
    StartSteps(fuel != 0 ? "aBcd" : "abcd");
    return 0;
}

void CUpdateUsingModeSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    // Any fuel other than 0 picks the second fuel's reference, both for the write and for the
    // read-back.
    const int modeNr = Ref(SecondFuel() ? CAutomatVut::RefOpModeFuel1 : CAutomatVut::RefOpModeFuel0);
    switch (m_nStep) {
    case 0:
        // Checked before anything goes out, so a damaged mode or fuel is never written.
        if (!IsInverse(m_nFuel, m_nFuelInv) || !IsInverse(m_cMode, m_cModeInv)) {
            Abandon(method, __LINE__, TextInverse, modeNr, 0);
            return;
        }
        // Nothing goes to the unit for a mode it does not take.
        if (!ValueFits(method, modeNr, 0, CStringB(1, static_cast<char>(m_cMode))))
            return;
        OpenSeries(method, WM_PAGEDATA);
        return;
    case 1:
        if (!Verify(1, method, __LINE__))
            return;
        Request(modeNr, 0, WM_DATASENT);
        Pending();
        Issued(SendData(method, CStringB(1, static_cast<char>(m_cMode)), CStringB(1, static_cast<char>(m_cModeInv)), 0),
               2, 2);
        return;
    case 2:
        if (Verify(2, method, __LINE__))
            CloseSeries(method, WM_DATASENT, 3, 3);
        return;
    case 3:
        // Released before Verify, so the exclusive hold is given up even when the check fails.
        ReleaseExclusive();
        if (!Verify(3, method, __LINE__))
            return;
        Request(Ref(SecondFuel() ? ReadBackFuel1 : ReadBackFuel0), 0, WM_PARAMUPDATE);
        Pending();
        Issued(ReqData(method, 0, 0, TextSendData), 4, 4);
        return;
    default:
        return;
    }
}

void CUpdateUsingModeSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    const char *method = "OnReadBack";
    // Only the read-back reply, arriving at trace 4, is taken; anything else is ignored.
    if (id != WM_PARAMUPDATE || !Verify(4, method, __LINE__))
        return;
    m_nAuftrag = key;
    // Fewer than 2 bytes leaves no byte 1 to read back, which counts as a link error.
    if (Fetch(RCV_PARA, key) < 2) {
        Abandon(method, __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return;
    }
    // The mode as the unit keeps it (a signed byte) and the byte it reports, each with the
    // 16-bit complement the status words are kept with.
    const auto mode = static_cast<std::uint16_t>(static_cast<std::int8_t>(m_cMode));
    const std::vector<std::uint16_t> values{mode, m_cData[1]};
    const std::vector<std::uint16_t> valuesInv{static_cast<std::uint16_t>(~mode),
                                               static_cast<std::uint16_t>(0xFF00 | m_cDataInv[1])};
    Vut()->GetParamsFromArray(this, m_hCaller, m_nMsg, 3, values, valuesInv, false);
}
