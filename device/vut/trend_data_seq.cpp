#include "device/vut/trend_data_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

// The level of the list's own trace lines.
constexpr int TraceLevel = 105;

using std::chrono::milliseconds;

// The unit keeps a confirmation open about this long; a longer list renews it once.
constexpr milliseconds KeepOpen{7000};
// And it takes the next entry only after this pause.
constexpr milliseconds EntryPause{800};
constexpr std::uint16_t EndNumber = 0xFFFF;
constexpr std::uint8_t EndIndex = 255;
constexpr int TrendPageLength = 236;

} // namespace

CTrendDataSeq::CTrendDataSeq(CAutomatVut *automat)
    : CVutSequence(automat, "CTrendDataSeq", 28)
{
}

int CTrendDataSeq::Start(platform::WindowHandle caller, platform::MessageId msg, const std::vector<std::uint32_t> &keys)
{
    m_hCaller = caller;
    m_nMsg = msg;
    m_Numbers.clear();
    m_Indexes.clear();
    for (const std::uint32_t key : keys) {
        int number = 0;
        int index = 0;
        m_pAutomat->SplitParamKey(key, number, index);
        m_Numbers.push_back(static_cast<std::uint16_t>(number));
        m_Indexes.push_back(static_cast<std::uint8_t>(index));
        Trace(hul::Format("Array WriteParIx P=%d, I=%d", number, index), TraceLevel);
    }
    m_Numbers.push_back(EndNumber);
    m_Indexes.push_back(EndIndex);
    m_bReady = false;
    m_bEnd = false;
    m_bReconfirm = false;
    m_nEntry = 0;
    if (m_nTimer1 == 0)
        StartTimer(TimerSlot::First, KeepTimer, KeepOpen);
    // The periodic reads hold off while the list goes in.
    SetTrendList(true);
    m_Stage = ReadKey;
    PostSeqLoop(0, ReadKey);
    return 0;
}

CVutSequence::JobLineLevels CTrendDataSeq::JobLevels() const
{
    return {.before = TraceLevel, .after = TraceLevel, .inverse = 0};
}

void CTrendDataSeq::SetTrendList(bool on)
{
    if (m_pErrorHandler)
        m_pErrorHandler->SetTrendList(on);
}

int CTrendDataSeq::ReadParamData()
{
    if (!m_bReady)
        return -1;
    m_bReady = false;
    m_Stage = PageRead;
    const int result = m_pErrorHandler ? m_pErrorHandler->ReqData(RCV_PAGE_NODE, &m_nAuftrag,
                                                                  CAutomatVut::PageTrend, 1, handle(), WM_DATAREADY, 0,
                                                                  0, 1, 0, TrendPageLength, 1)
                                       : -9;
    if (result != 0) {
        m_bReady = true;
        m_Stage = Idle;
    }
    return result;
}

void CTrendDataSeq::OnSeqLoop(platform::WParam, platform::LParam stage)
{
    Run(static_cast<Stage>(stage));
}

void CTrendDataSeq::Run(Stage stage)
{
    const char *method = "OnSeqLoop";
    Trace(hul::Format("OnSeqLoop entered with Step=%d", stage), TraceLevel);
    if (stage == NumberEntry) {
        if (m_bEnd && m_nEntry < m_Numbers.size() && m_Numbers[m_nEntry] != EndNumber) {
            // Ended early: the end mark goes where the next entry would have.
            m_Numbers.resize(m_nEntry + 1);
            m_Indexes.resize(m_nEntry + 1);
            m_Numbers[m_nEntry] = EndNumber;
            m_Indexes[m_nEntry] = EndIndex;
        }
        // The confirmation is renewed first where the unit would have closed it, and the
        // list ends with its confirmation.
        stage = m_bReconfirm ? Reconfirm : m_nEntry >= m_Numbers.size() ? Confirm : NumberEntry;
    }
    m_Stage = stage;
    switch (stage) {
    case ReadKey:
        ReadConfirmation(method, WM_DATAREADY);
        return;
    case NumberEntry: {
        Request(Ref(CAutomatVut::RefTrendNumbers), static_cast<int>(m_nEntry), WM_DATASENT);
        const CStringB number = Int16ToBytes(m_Numbers[m_nEntry]);
        SendData(method, number, InvertBytes(number), 0);
        return;
    }
    case IndexEntry:
        Request(Ref(CAutomatVut::RefTrendIndexes), static_cast<int>(m_nEntry), WM_DATASENT);
        SendByte(method, m_Indexes[m_nEntry]);
        return;
    case Confirm:
    case Reconfirm:
        m_bReconfirm = false;
        SendConfirmation(method, WM_DATASENT);
        return;
    default:
        return;
    }
}

void CTrendDataSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    switch (id) {
    case WM_DATAREADY:
        if (m_Stage == PageRead) {
            m_nAuftrag = key;
            const int n = Fetch(RCV_PAGE_NODE, key);
            m_bReady = true;
            m_Stage = Idle;
            Vut()->DecodeParamData(Received(n));
            return;
        }
        // The confirmation byte: the list goes on (OnData runs the next entry).
        if (m_Stage == ReadKey)
            OnData(key);
        return;
    case WM_TIMER:
        if (key != KeepTimer)
            return;
        StopTimer(TimerSlot::First);
        if (m_pAutomat->IsCloseRequest()) {
            Log("OnTimer", __LINE__, "m_pAutomat->IsCloseRequest()=1");
            Report("OnTimer", __LINE__, 0);
            return;
        }
        // The list is still going in: the confirmation is renewed before its next entry.
        if (!m_bReady && m_Stage != PageRead)
            m_bReconfirm = true;
        return;
    default:
        return;
    }
}

void CTrendDataSeq::OnWriteReply(std::uint32_t key)
{
    m_nAuftrag = key;
    if (JobFailed(key)) {
        Abandon("OnDataSent", __LINE__, TextSendData, m_nParNr, m_nParIx);
        return;
    }
    switch (m_Stage) {
    case NumberEntry:
        PostSeqLoop(0, IndexEntry);
        return;
    case IndexEntry:
        ++m_nEntry;
        // The unit takes the next entry only after its pause.
        DelaySeqLoop(EntryPause, 0, NumberEntry);
        return;
    case Reconfirm:
        // A new confirmation byte before the list goes on.
        PostSeqLoop(0, ReadKey);
        return;
    case Confirm:
        Finish();
        return;
    default:
        return;
    }
}

void CTrendDataSeq::Finish()
{
    StopTimer(TimerSlot::First);
    m_Stage = Idle;
    m_bReady = true;
    SetTrendList(false);
    // One more periodic password: the list took the line for a while.
    if (m_pErrorHandler)
        m_pErrorHandler->SetPwdCounter(1);
}

void CTrendDataSeq::Cancel()
{
    if (m_Stage != Idle && m_Stage != PageRead)
        SetTrendList(false);
    CVutSequence::Cancel();
}

void CTrendDataSeq::OnFailure(int, int, int)
{
    // The periodic reads must not wait for a list that will not come.
    SetTrendList(false);
}
