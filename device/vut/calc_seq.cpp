/*
 * Has the unit calculate a curve point and reports whether the fuel state changed meanwhile. Start
 * checks the caller's three pairs and picks the step string for the direction. The loop reads the
 * confirmation and the fuel state, writes the point and the direction, and closes the series. It
 * then gives up exclusive mode while a 1 s timer polls the calculation. When the calculation ends,
 * it retakes exclusive mode, rereads the state and writes the curve status. Every read answer goes
 * through OnRead back into the loop, and Deliver hands the outcome back through OnValueReady.
 */
#include "device/vut/calc_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

constexpr int RefCalculation = 44;
constexpr std::chrono::milliseconds PollPeriod{1000};
// The calculation's progress reads 0 when done and below 0 when it failed.
constexpr int CalculationFailed = 255;
constexpr std::uint8_t DirectionPlus = 2;
constexpr std::uint8_t DirectionMinus = 1;
// Written to the curve status of the fuel when the state stayed unchanged.
constexpr std::uint8_t StatusCalculated = 2;

enum : int {
    ReadConfirm = 0,
    ReadState = 1,
    WritePoint = 2,
    WriteDirection = 3,
    Confirm = 4,
    StartPolling = 5,
    Polling = 6,
    ReadConfirmAgain = 7,
    StateAfter = 8,
    CurveStatus1 = 9,
    CurveStatus2 = 10,
    WriteStatus = 11,
    WriteStatus2 = 12,
    ConfirmAgain = 13,
    Delivered = 99,
};

} // namespace

CCalcSeq::CCalcSeq(CAutomatVut *automat)
    : CVutSequence(automat, "CalcSeq", 24)
{
}

// Results: -1 for a broken expected-state pair, -2 for a direction that equals its complement, and
// -3 for a broken point pair. Each is also reported through Fail.
int CCalcSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int point, int pointInv, bool plus,
                    bool plusInv, std::uint16_t expected, std::uint16_t expectedInv)
{
    const Scope scope(this);
    m_hCaller = caller;
    m_nMsg = msg;
    if (!IsInverse(expected, expectedInv)) {
        Fail("Start", __LINE__, TextInverse, 945, 0);
        return -1;
    }
    if (plus == plusInv) {
        Log("Start", __LINE__,
            hul::Format("******** ERROR: CalcDirection failed invers check, bPlus=%d, bPlusInv=%d", plus, plusInv));
        Fail("Start", __LINE__, TextInverse, 1000, 0);
        return -2;
    }
    if (!IsInverse(point, pointInv)) {
        Log("Start", __LINE__,
            hul::Format("******** ERROR: CalcDirection failed invers check, nPoint=%d, nPointInv=%d", point, pointInv));
        Fail("Start", __LINE__, TextInverse, 1001, 0);
        return -3;
    }
    m_nPoint = point;
    m_bPlus = plus;
    m_nExpected = expected;
    StartSteps(plus ? "axbcd" : "axbCd");
    return 0;
}

// Every read is tagged WM_PING so its answer reaches OnRead, which stores the byte and the word
// and resumes the loop.
void CCalcSeq::Read(int reference, int index, int nextStep, int letter, std::uint8_t bKey)
{
    Request(Ref(reference), index, WM_PING);
    Pending();
    Issued(ReqData("ReqData", bKey, 1), nextStep, letter);
}

void CCalcSeq::Write(int reference, int index, std::uint8_t value, int nextStep)
{
    Request(Ref(reference), index, WM_DATASENT);
    Pending();
    Issued(SendByte("SendData", value), nextStep, 0);
}

void CCalcSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case ReadConfirm:
        OpenSeries(method, WM_PING, 1, ReadState);
        return;
    case ReadState:
        m_cConfirm = m_cRead;
        Read(CAutomatVut::RefCurrentFuel, 0, WritePoint, 2);
        return;
    case WritePoint:
        // The unit must still be in the state the caller calculated for: compared whole.
        if (m_nReadWord != m_nExpected) {
            Log(method, __LINE__,
                hul::Format("******** ERROR: State %d where %d was expected", m_nReadWord, m_nExpected));
            Abandon(method, __LINE__, 524, Ref(CAutomatVut::RefCurrentFuel), 0);
            return;
        }
        if (!Verify(2, method, __LINE__))
            return;
        Request(Ref(RefCalculation), 1, WM_DATASENT);
        Pending();
        // Only the point's low byte travels. Example: point 5 goes as 0x05 with 0xFA.
        Issued(SendData(method, CStringB(1, static_cast<char>(m_nPoint & 0xFF)),
                        CStringB(1, static_cast<char>(~m_nPoint & 0xFF)), 0),
               WriteDirection, 3);
        return;
    case WriteDirection:
        if (!Verify(3, method, __LINE__))
            return;
        Append(4);
        Write(RefCalculation, 0, m_bPlus ? DirectionPlus : DirectionMinus, Confirm);
        return;
    case Confirm:
        if (Verify(4, method, __LINE__))
            CloseSeries(method, WM_DATASENT, StartPolling, 5);
        return;
    case StartPolling:
        // The unit calculates on its own; other exchanges may use the link meanwhile.
        ReleaseExclusive();
        if (!Verify(5, method, __LINE__))
            return;
        // Primes the progress as still working until the first poll answer arrives.
        m_cRead = 1;
        SetStep(Polling);
        StartTimer(TimerSlot::First, PollTimer, PollPeriod);
        return;
    case Polling: {
        // The byte is read signed. Example: 0x05 keeps waiting, 0xFF delivers 255, and 0 goes on
        // to reread the state.
        const auto progress = static_cast<std::int8_t>(m_cRead);
        if (progress > 0)
            return;
        StopTimer(TimerSlot::First);
        if (progress < 0) {
            Deliver(CalculationFailed);
            return;
        }
        TakeExclusive();
        Read(CAutomatVut::RefConfirmation, 0, ReadConfirmAgain, 0, 1);
        return;
    }
    case ReadConfirmAgain:
        m_cConfirm = m_cRead;
        Read(CAutomatVut::RefCurrentFuel, 0, StateAfter);
        return;
    case StateAfter:
        m_nStateAfter = m_nReadWord;
        // An unchanged state skips reading the two curve statuses.
        if (m_nStateAfter == m_nExpected) {
            SetStep(WriteStatus);
            PostSeqLoop(0, 0);
            return;
        }
        m_bChanged = true;
        Read(CAutomatVut::RefCurveStatus, 0, CurveStatus1);
        return;
    case CurveStatus1:
        m_cCurveStatus[0] = m_cRead;
        Read(CAutomatVut::RefCurveStatus, 1, CurveStatus2);
        return;
    case CurveStatus2:
        m_cCurveStatus[1] = m_cRead;
        SetStep(WriteStatus);
        PostSeqLoop(0, 0);
        return;
    case WriteStatus:
        if (m_bChanged) {
            // Each earlier status is written back as 0 or 1. Example: a status of 2 that was read
            // is written back as 1.
            Write(CAutomatVut::RefCurveStatus, 0, m_cCurveStatus[0] != 0 ? 1 : 0, WriteStatus2);
            return;
        }
        // The state names the fuel whose curve status is written: only a fuel is an index.
        if (m_nStateAfter > 1) {
            Abandon(method, __LINE__, 524, Ref(CAutomatVut::RefCurveStatus), m_nStateAfter);
            return;
        }
        Write(CAutomatVut::RefCurveStatus, m_nStateAfter, StatusCalculated, ConfirmAgain);
        return;
    case WriteStatus2:
        Write(CAutomatVut::RefCurveStatus, 1, m_cCurveStatus[1] != 0 ? 1 : 0, ConfirmAgain);
        return;
    case ConfirmAgain:
        CloseSeries(method, WM_DATASENT, Delivered, 0);
        return;
    case Delivered:
        ReleaseExclusive();
        // 1 tells the caller the state changed and the statuses were rewritten; 0 tells it that
        // only its fuel's status was set.
        Deliver(m_bChanged ? 1 : 0);
        return;
    default:
        return;
    }
}

void CCalcSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_PING) {
        OnRead(key);
        return;
    }
    // Each tick polls the calculation, one read at a time: a tick that comes while the last
    // poll is still out waits for the next.
    if (id == WM_TIMER && key == PollTimer && m_nStep == Polling && !ReplyAwaited()) {
        Request(Ref(RefCalculation), 0, WM_PING);
        Pending();
        Issued(ReqData("OnTimer", 0, 0), Polling, 0);
    }
}

void CCalcSeq::OnRead(std::uint32_t key)
{
    if (!TakeReply("OnData", key))
        return;
    if (Fetch(RCV_PARA, key) < 2) {
        Abandon("OnData", __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return;
    }
    m_cRead = m_cData[1];
    // The word is little-endian from bytes 1 and 2. Example: 0x34 and 0x12 give 0x1234.
    m_nReadWord = static_cast<std::uint16_t>(m_cData[1] | m_cData[2] << 8);
    Log("OnData", __LINE__,
        hul::Format("OnData, m_nParNrLoop=%d, m_nIxLoop=%d, Value=%d", m_nParNr, m_nParIx, m_cRead));
    PostSeqLoop(0, 0);
}

void CCalcSeq::Deliver(int outcome)
{
    // The outcome is the index of an answer without value: (0, outcome).
    Vut()->OnValueReady(this, m_nMsg, 0, {}, {}, m_hCaller, Ref(CAutomatVut::RefConfirmation), outcome);
}
