/*
 * Drives the unit to a curve point and watches it get there. Start checks the point against the
 * device's last coupling point and its complement, then Begin records the drive and starts the
 * steps: OnSeqLoop opens a series, writes the point's load with its inverted bytes, confirms and
 * closes it. At Written the sequence polls the load once a second. While m_bPolling is false,
 * OnAnswer takes each reply as a write confirmation; after that, as a load reading, which OnLoad
 * compares with the target. m_bRunning spans the writes; a drive asked for then waits in m_Next
 * and starts when they are done.
 */
#include "device/vut/drive_seq.h"

#include "device/vut/automat_vut.h"
#include "foundation/byte_strings.h"
#include "foundation/window_messages.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

#include <chrono>

namespace {

using std::chrono::milliseconds;

// Passed to Ref for the parameter written in the WriteTarget step.
constexpr int RefTargetLoad = 27;
constexpr milliseconds PollPeriod{1000};
// The load must move within this time, or the drive is stuck.
constexpr milliseconds Watchdog{60000};
// The two negative points Start accepts besides 0 and up: WrittenValue turns them into LoadOff and
// 0, TargetLoad into 0 for both.
constexpr int PointOff = -1;
constexpr int PointZero = -2;
constexpr std::uint16_t LoadOff = 0x7FFF;
// Report code, and lParam of the end message, when the watchdog ends a drive.
constexpr int Stuck = 380;

// Steps of OnSeqLoop; each series or write call names the step that follows it.
enum : int { ReadConfirm = 0, WriteTarget = 1, Confirm = 2, Written = 3 };

} // namespace

CDriveSeq::CDriveSeq(CAutomatVut *automat)
    : CVutSequence(automat, "DriveSeq", 26)
{
}

// Off writes LoadOff and zero writes 0; a stage curve writes point + 10001, any other curve (point
// + 1) * 1000. Point 3 writes 10004 on a stage curve and 4000 otherwise.
std::uint16_t CDriveSeq::WrittenValue(int point, bool stageCurve)
{
    if (point == PointOff)
        return LoadOff;
    if (point == PointZero)
        return 0;
    return static_cast<std::uint16_t>(stageCurve ? point + 10001 : (point + 1) * 1000);
}

// Both negative points wait for load 0, so off writes 0x7FFF but counts as reached at 0; every
// other point waits for the value it writes.
std::uint16_t CDriveSeq::TargetLoad(int point, bool stageCurve)
{
    return point < 0 ? 0 : WrittenValue(point, stageCurve);
}

int CDriveSeq::Start(platform::WindowHandle caller, platform::MessageId endMsg, int point, int pointInv,
                     platform::MessageId progressMsg, bool stageCurve)
{
    const Scope scope(this);
    // Where the unit would drive is decided before anything goes to it.
    const int last = m_pAutomat ? m_pAutomat->GetLastCouplingPoint() : -1;
    // Accepted are 0 to the last coupling point, plus -1 and -2. With last = 10, points 11 and -3
    // are refused; without a device last is -1 and only the two negative points pass.
    if ((point < 0 && point != PointOff && point != PointZero) || point > last) {
        Log("Start", __LINE__, hul::Format("******** ERROR: Point %d is not a point of the curve (0 to %d)", point, last));
        return -1;
    }
    // A point whose complement does not match is logged and reported, and nothing goes to the
    // unit.
    if (!IsInverse(point, pointInv)) {
        Log("Start", __LINE__,
            hul::Format("******** ERROR: Point failed invers check, Point=%d, PointInv=%d", point, pointInv));
        Report("Start", __LINE__, TextInverse, point, pointInv);
        return -1;
    }
    const Drive drive{caller, endMsg, progressMsg, point, stageCurve};
    // The writes under way finish first; the new drive follows them.
    if (m_bRunning) {
        Log("Start", __LINE__, "The drive before is still writing: this one follows it.");
        m_Next = drive;
        return 0;
    }
    Begin(drive);
    return 0;
}

// Takes over the drive's caller, messages and point, so every later reply, progress and end
// message belongs to this drive.
void CDriveSeq::Begin(const Drive &drive)
{
    // A drive that polls is replaced at once.
    StopTimer(TimerSlot::First);
    StopTimer(TimerSlot::Second);
    // With m_bPolling false, OnAnswer takes the next replies as write confirmations, not load
    // readings.
    m_bPolling = false;
    m_bWatchdogFired = false;
    m_hCaller = drive.caller;
    m_nMsg = drive.endMsg;
    m_nProgress = drive.progressMsg;
    m_nPoint = drive.point;
    m_bStage = drive.stageCurve;
    // The target is fixed here; OnLoad compares each reading with it.
    m_nTarget = TargetLoad(drive.point, drive.stageCurve);
    m_bRunning = true;
    StartSteps("ab");
}

void CDriveSeq::OnSeqLoop(platform::WParam, platform::LParam)
{
    const char *method = "OnSeqLoop";
    if (!StepRuns(method, __LINE__))
        return;
    switch (m_nStep) {
    case ReadConfirm:
        OpenSeries(method, WM_PING, 0, WriteTarget);
        return;
    case WriteTarget: {
        if (!Verify(1, method, __LINE__))
            return;
        // The load goes as two bytes with their inverted copy; Issued gets the send's result and
        // Confirm as the next step.
        Request(Ref(RefTargetLoad), 0, WM_DATASENT);
        const CStringB value = Int16ToBytes(WrittenValue(m_nPoint, m_bStage));
        Pending();
        Issued(SendData(method, value, InvertBytes(value), 0), Confirm, 2);
        return;
    }
    case Confirm:
        // Closing the series leads to Written.
        if (Verify(2, method, __LINE__))
            CloseSeries(method, WM_DATASENT, Written, 0);
        return;
    case Written:
        // The unit drives on its own; the polls need no exclusive mode.
        ReleaseExclusive();
        // The writes are over: a new Start now begins at once instead of waiting.
        m_bRunning = false;
        // A waiting drive takes over instead of polling; Begin replaces caller and messages, so
        // polling and the end message belong to it.
        if (m_Next) {
            const Drive next = *m_Next;
            m_Next.reset();
            Begin(next);
            return;
        }
        m_bPolling = true;
        // 0xFFFF makes the first reading count as a change, so the watchdog does not start on it.
        m_nLastLoad = 0xFFFF;
        Request(Ref(CAutomatVut::RefLoadPosition), 0, WM_PING);
        // Readings come from the ticks: each tick runs Poll when no reply is awaited.
        StartTimer(TimerSlot::First, PollTimer, PollPeriod);
        return;
    default:
        return;
    }
}

// Sends one load read. Pending changes the step; a read that goes out (ReqData returns 0) puts it
// back, so the next tick still finds Written.
void CDriveSeq::Poll()
{
    Request(Ref(CAutomatVut::RefLoadPosition), 0, WM_PING);
    const int pending = m_nStep;
    Pending();
    if (ReqData("OnTimer", 0, 0) == 0)
        SetStep(pending);
}

void CDriveSeq::OnAnswer(platform::MessageId id, std::uint32_t key)
{
    if (id == WM_TIMER) {
        // One poll at a time: a tick while the last one is still out waits for the next.
        if (key == PollTimer && m_bPolling && m_nStep == Written && !ReplyAwaited())
            Poll();
        else if (key == WatchdogTimer) {
            // The watchdog fires once; the drive ends at the next load reading, in OnLoad.
            StopTimer(TimerSlot::Second);
            m_bWatchdogFired = true;
        }
        return;
    }
    if (id != WM_PING || !TakeReply("OnReqData", key))
        return;
    const int n = Fetch(RCV_PARA, key);
    // A reply under 2 bytes abandons the drive.
    if (n < 2) {
        Abandon("OnReqData", __LINE__, TextLinkError, m_nParNr, m_nParIx);
        return;
    }
    Log("OnReqData", __LINE__, "Received.");
    if (!m_bPolling) {
        // The confirmation byte of the drive's writes.
        m_cConfirm = m_cData[1];
        // The loop goes on to the step the write chain set.
        PostSeqLoop(0, 0);
        return;
    }
    SetStep(Written);
    // Two bytes give a one-byte load; more give low byte then high: 0x10, 0x27 is 0x2710, that is
    // 10000.
    OnLoad(n == 2 ? m_cData[1] : static_cast<std::uint16_t>(m_cData[1] | m_cData[2] << 8));
}

void CDriveSeq::OnLoad(std::uint16_t load)
{
    // Target reached or watchdog fired: the last reading goes out as final progress either way.
    if (load == m_nTarget || m_bWatchdogFired) {
        if (CAutomatVut *device = Vut())
            device->OnDriveToPoint(m_hCaller, m_nProgress, load, true);
        if (m_bWatchdogFired) {
            Log("OnReqData", __LINE__, "******** ERROR: The load has not moved for a minute.");
            Report("OnReqData", __LINE__, Stuck, Ref(CAutomatVut::RefLoadPosition), 0);
            Arrive(Stuck);
            return;
        }
        Arrive(0);
        return;
    }
    // A stage curve has no points between: it reports no progress.
    CAutomatVut *device = Vut();
    if (!m_bStage && device)
        device->OnDriveToPoint(m_hCaller, m_nProgress, load, false);
    // Any change stops the watchdog; an unchanged reading starts it only when m_nTimer2 is 0.
    // Readings 2000, 2000 start it; 60 s more of 2000 fire it; a 2100 before that stops it.
    if (load != m_nLastLoad) {
        m_nLastLoad = load;
        StopTimer(TimerSlot::Second);
    } else if (m_nTimer2 == 0) {
        StartTimer(TimerSlot::Second, WatchdogTimer, Watchdog);
    }
}

void CDriveSeq::Arrive(platform::LParam outcome)
{
    // Both timers stop and the flags clear, so later ticks find nothing to poll.
    StopTimer(TimerSlot::First);
    StopTimer(TimerSlot::Second);
    m_bPolling = false;
    m_bRunning = false;
    // The window stays for the next drive.
    m_pAutomat->OnSeqFinished(nullptr, m_nMsg, m_hCaller, CAutomatHul::EndDrive, static_cast<std::uint16_t>(outcome),
                              true, 0);
}

void CDriveSeq::OnFailure(int code, int, int)
{
    // Clearing both flags lets a new Start begin at once and makes later poll ticks do nothing.
    m_bRunning = false;
    m_bPolling = false;
    // The caller's end message carries the error code in lParam.
    platform::postMessage(m_hCaller, m_nMsg, 0, code);
    // A drive waiting behind this one does not start either: its caller hears that too.
    if (m_Next)
        platform::postMessage(m_Next->caller, m_Next->endMsg, 0, code);
    m_Next.reset();
}
