/*
 * Tests CSequence through ReadSequence, a small sequence that reads one parameter through HulRig's
 * broker. Start checks each number against its complement and posts WM_SEQLOOP for step 1. Step 1
 * sends the request and arms a reply timer. OnReqData checks the answer and posts step 2, step 2
 * delays into step 3, and step 3 hands the value to the device. Trace belongs to the fixture, so
 * tests can read steps, aborts and deletions after the sequence has deleted itself. SplitDataTest
 * checks CSequence::SplitData on its own.
 */
#include "device/sequence.h"
#include "link/job_kinds.h"

#include "tests/common/qt_printers.h"
#include "tests/common/wait.h"
#include "tests/device/hul_rig.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using device_testing::HulRig;
using testing_support::FrameDouble;
using testing_support::deliverPosted;
using testing_support::processEventsUntil;
using namespace std::chrono_literals;

// Timer id of the reply time-out; OnMessage compares WM_TIMER's wParam with it, so other timers
// are ignored.
constexpr std::uintptr_t ReplyTimer = 7;

// Reads one parameter the way the device sequences do: a checked start, one step per posted
// WM_SEQLOOP, a request to the broker with a time-out, a pause before the end (a timer, never a
// sleep), and the result handed to the device's normal end.
class ReadSequence : public CSequence {
public:
    // Kept outside the sequence because the sequence deletes itself; deleted counts destructor
    // runs, so 1 means the object is gone exactly once.
    struct Trace {
        std::vector<int> steps;
        int aborts = 0;
        int deleted = 0;
    };

    // With endOnAbort set, OnAbort destroys the window, and the sequence is gone after the first
    // abort; otherwise it survives aborts and goes only with its device.
    ReadSequence(CAutomatHul *automat, Trace &trace, bool endOnAbort = false)
        : CSequence(automat, "ReadSeq", 33)
        , m_trace(trace)
        , m_bEndOnAbort(endOnAbort)
    {
    }
    ~ReadSequence() override { ++m_trace.deleted; }

    // Returns 0 once step 1 is posted and -2 when a check fails. In the failing case EndWithError
    // runs first, and the broken-start test finds the object already deleted on return, so the
    // caller must not touch it after -2.
    int Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv)
    {
        m_hCaller = caller;
        m_nMsg = msg;
        m_bOnline = true;
        // Each value arrives with its bitwise complement, as start() passes 113 with ~113 and 0
        // with ~0; 113 with ~112 fails here.
        if (!IsInverse(nr, nrInv) || !IsInverse(ix, ixInv)) {
            EndWithError("ReadSequence::Start", __LINE__, 268, 0, 0, 0, nr, ix);
            return -2;
        }
        m_nParNr = nr;
        m_nIx = ix;
        // The step is set before its loop message is posted; the message waits for the event loop,
        // so nothing runs inside Start itself.
        SetStep(1);
        PostSeqLoop(0, 1);
        return 0;
    }

    // Copies the step into its complement slot so the pair no longer checks out; the next
    // StepIntact then fails, which the broken-step test uses to force the error path.
    void BreakStep() { m_nStepInv = m_nStep; }

protected:
    platform::LResult OnMessage(platform::Message &message) override
    {
        switch (message.id) {
        case WM_SEQLOOP:
            OnSeqLoop(static_cast<int>(message.lParam));
            return 0;
        case WM_REQDATA:
            OnReqData(static_cast<std::uint32_t>(message.wParam));
            return 0;
        case WM_TIMER:
            // Only the reply timer ends the sequence; it is stopped first so it cannot fire again.
            if (message.wParam == ReplyTimer) {
                StopTimer(TimerSlot::First);
                EndWithError("ReadSequence::OnTimer", __LINE__, 65126, 0, 0, 0, m_nParNr, m_nIx);
            }
            return 0;
        default:
            return 0;
        }
    }

    void OnAbort() override
    {
        ++m_trace.aborts;
        if (m_bEndOnAbort)
            DestroyWindow();
    }

private:
    void OnSeqLoop(int step)
    {
        // A step whose complement does not match stops here before anything reaches the trace; the
        // broken-step test then sees no steps and error 268.
        if (!StepIntact("OnSeqLoop", __LINE__))
            return;
        m_trace.steps.push_back(step);
        switch (step) {
        case 1:
            // Asks the broker for the parameter with this window and WM_REQDATA as the reply
            // target and keeps the job key in m_nAuftrag for OnReqData. A nonzero return is a
            // refusal and ends the sequence before any timer is armed.
            if (m_pErrorHandler->ReqData(RCV_PARA, &m_nAuftrag, m_nParNr, m_nIx, handle(), WM_REQDATA, 0, 0, 1, 0, 240,
                                         1)
                != 0) {
                EndWithError("ReadSequence::OnSeqLoop", __LINE__, 65126, 0, 0, 0, m_nParNr, m_nIx);
                return;
            }
            // 5000 ms before the fixture's divisor: 500 ms with the default 10, 50 ms with the 100
            // some tests set.
            StartTimer(TimerSlot::First, ReplyTimer, 5000ms);
            break;
        case 2:
            SetStep(3);
            // The device wants a pause after a read.
            DelaySeqLoop(1000ms, 0, 3);
            break;
        case 3:
            // Hands the value over with EndDrive; in the first test it reaches the caller as
            // WM_PARAMVALUE with lParam 0x2A, and the device counts one drive reset.
            m_pAutomat->OnSeqFinished(this, m_nMsg, m_hCaller, CAutomatHul::EndDrive, m_nValue, false, 0);
            // The window is gone, the object lives until this handler returns.
            m_nStep = -1;
            break;
        default:
            break;
        }
    }

    void OnReqData(std::uint32_t key)
    {
        // Answers to other jobs are ignored, such as a late answer for a request that has already
        // timed out.
        if (key != m_nAuftrag)
            return;
        // The timer stops before the data is checked, so a bad answer ends the sequence once and
        // the time-out cannot follow.
        StopTimer(TimerSlot::First);
        const int length = m_pErrorHandler->GetData(RCV_PARA, m_cData.data(), m_cDataInv.data(), BufferSize, key, 1, 1);
        // At least two bytes are needed because the value is byte 1, and every byte must match its
        // complement; the answer {0x00, 0x2A} gives 0x2A.
        if (length < 2 || !IsInverse(m_cData.data(), m_cDataInv.data(), static_cast<std::size_t>(length))) {
            EndWithError("ReadSequence::OnReqData", __LINE__, 65126, m_pAutomat->m_nE1, 0, 0, m_nParNr, m_nIx);
            return;
        }
        m_nValue = m_cData[1];
        SetStep(2);
        PostSeqLoop(0, 2);
    }

    // Refers to the fixture's Trace, so the fixture must outlive every sequence it starts.
    Trace &m_trace;
    bool m_bEndOnAbort;
    int m_nParNr = 0;
    int m_nIx = 0;
    std::uint16_t m_nValue = 0;
};

class SequenceTest : public ::testing::Test {
protected:
    // Time-outs of 500 ms: a loaded machine never reaches them before an answer.
    SequenceTest() { SetSequenceTimeDivisor(10); }
    // The divisor is set through a free function rather than the rig, so it is put back for the
    // tests that follow.
    ~SequenceTest() override { SetSequenceTimeDivisor(1); }

    // Created with new and left to delete itself; 113 and 0 come with correct complements, so
    // Start must return 0.
    ReadSequence *start(bool endOnAbort = false)
    {
        auto *seq = new ReadSequence(rig.device.get(), trace, endOnAbort);
        EXPECT_EQ(seq->Start(rig.caller.handle(), WM_PARAMVALUE, 113, ~113, 0, ~0), 0);
        return seq;
    }

    std::uint32_t waitForJob()
    {
        // A RCV_PARA job shows that step 1 has sent its request; the key returned lets a test
        // answer that exact job.
        EXPECT_TRUE(processEventsUntil([&] { return rig.state->lastOfKind(RCV_PARA) != 0; }));
        return rig.state->lastOfKind(RCV_PARA);
    }

    // The first WM_ERROR the parent frame received, or null; error reports go to the parent, not
    // the caller.
    const FrameDouble::Received *error() const
    {
        for (const auto &m : rig.parent.received)
            if (m.id == WM_ERROR)
                return &m;
        return nullptr;
    }

    HulRig rig;
    ReadSequence::Trace trace;
};

TEST_F(SequenceTest, StepsRunByPostedMessagesAndTheSequenceDeletesItself)
{
    ReadSequence *seq = start();
    EXPECT_EQ(seq->WindowName(), QByteArray("ReadSeq"));
    EXPECT_EQ(platform::parentOf(seq->handle()), rig.parent.handle());
    EXPECT_EQ(platform::childIdOf(seq->handle()), 33);
    // Nothing runs before the event loop does.
    EXPECT_TRUE(trace.steps.empty());

    // Answers with two bytes, of which byte 1, 0x2A, becomes the value.
    rig.state->finish(waitForJob(), {0x00, 0x2A});
    ASSERT_TRUE(processEventsUntil([&] { return trace.deleted == 1; }));
    // The result and any error report are posted: they arrive after the sequence is gone.
    ASSERT_TRUE(deliverPosted());
    EXPECT_EQ(trace.steps, (std::vector<int>{1, 2, 3}));
    ASSERT_EQ(rig.caller.received.size(), 1u);
    EXPECT_EQ(rig.caller.received[0].id, WM_PARAMVALUE);
    EXPECT_EQ(rig.caller.received[0].lParam, 0x2A);
    EXPECT_EQ(rig.device->driveResets, 1);
    EXPECT_EQ(error(), nullptr);
}

TEST_F(SequenceTest, SilentDeviceTimesOutWithAnErrorReport)
{
    // 100 shrinks the 5000 ms reply time-out to 50 ms, so the silent device fails quickly.
    SetSequenceTimeDivisor(100);
    start();
    const std::uint32_t key = waitForJob();
    ASSERT_TRUE(processEventsUntil([&] { return trace.deleted == 1; }));
    ASSERT_TRUE(deliverPosted());
    ASSERT_NE(error(), nullptr);
    EXPECT_EQ(error()->wParam, 65126u);
    // The lParam depends on number and index: 113 with index 0 is expected as 113 * 255, and index
    // 4 adds 4 in the broken-start test.
    EXPECT_EQ(error()->lParam, 113 * 255);
    EXPECT_TRUE(rig.frame.logContains("[ReadSequence::OnTimer; Line: "));
    EXPECT_TRUE(rig.caller.received.empty());

    // The late answer finds no one.
    rig.state->finish(key, {0x00, 0x01});
    // An empty pending list shows that the late answer was processed; the caller must still have
    // received nothing.
    ASSERT_TRUE(processEventsUntil([&] { return rig.broker.PendingKeys().empty(); }));
    EXPECT_TRUE(rig.caller.received.empty());
}

TEST_F(SequenceTest, RefusedRequestEndsTheSequence)
{
    // The broker refuses, so step 1 reports 65126 and ends without a timer.
    rig.state->refuse = true;
    start();
    ASSERT_TRUE(processEventsUntil([&] { return trace.deleted == 1; }));
    ASSERT_TRUE(deliverPosted());
    ASSERT_NE(error(), nullptr);
    EXPECT_EQ(error()->wParam, 65126u);
}

TEST_F(SequenceTest, AbortIsHandledOnce)
{
    ReadSequence *seq = start();
    waitForJob();
    // Two posted aborts and one sent; the sent one runs inside sendMessage, and the posted pair
    // must not raise the count later.
    platform::postMessage(seq->handle(), WM_SEQABORT);
    platform::postMessage(seq->handle(), WM_SEQABORT);
    platform::sendMessage(seq->handle(), WM_SEQABORT);
    EXPECT_EQ(trace.aborts, 1);
    // Posted after the two aborts, so they have been handled when it arrives.
    platform::postMessage(rig.caller.handle(), WM_USER);
    ASSERT_TRUE(processEventsUntil([&] { return !rig.caller.received.empty(); }));
    EXPECT_EQ(trace.aborts, 1);
    EXPECT_EQ(trace.deleted, 0);
    // A sequence that stays after an abort goes with its device.
    rig.device.reset();
    EXPECT_EQ(trace.deleted, 1);
}

TEST_F(SequenceTest, SequenceThatEndsOnAbortIsGoneAfterTheFirst)
{
    ReadSequence *seq = start(true);
    waitForJob();
    const platform::WindowHandle window = seq->handle();
    platform::postMessage(window, WM_SEQABORT);
    platform::postMessage(window, WM_SEQABORT);
    ASSERT_TRUE(processEventsUntil([&] { return trace.deleted == 1; }));
    // One more pass delivers the second posted abort to a window that is already gone; OnAbort
    // must not run again.
    QCoreApplication::processEvents();
    EXPECT_EQ(trace.aborts, 1);
    EXPECT_FALSE(platform::isWindow(window));
}

TEST_F(SequenceTest, BrokenStartValueIsRefusedAndReported)
{
    auto *seq = new ReadSequence(rig.device.get(), trace);
    // ~112 is not the complement of 113, so no request is made and the object is deleted before
    // Start returns.
    EXPECT_EQ(seq->Start(rig.caller.handle(), WM_PARAMVALUE, 113, ~112, 4, ~4), -2);
    EXPECT_EQ(trace.deleted, 1);
    ASSERT_TRUE(processEventsUntil([&] { return error() != nullptr; }));
    EXPECT_EQ(error()->wParam, 268u);
    EXPECT_EQ(error()->lParam, 113 * 255 + 4);
    EXPECT_TRUE(rig.state->jobs.empty());
}

TEST_F(SequenceTest, BrokenStepEndsTheSequence)
{
    ReadSequence *seq = start();
    // Breaks the pair before the posted step 1 arrives, so OnSeqLoop stops at StepIntact and no
    // job is sent.
    seq->BreakStep();
    ASSERT_TRUE(processEventsUntil([&] { return trace.deleted == 1; }));
    ASSERT_TRUE(deliverPosted());
    EXPECT_TRUE(trace.steps.empty());
    ASSERT_NE(error(), nullptr);
    EXPECT_EQ(error()->wParam, 268u);
    EXPECT_TRUE(rig.state->jobs.empty());
}

TEST_F(SequenceTest, DeviceGoingMidExchangeTakesTheSequenceAndItsTimers)
{
    SetSequenceTimeDivisor(100);
    start();
    waitForJob();
    // Resetting the device deletes the sequence at once, and its reply timer goes with it.
    rig.device.reset();
    EXPECT_EQ(trace.deleted, 1);
    // The time-out would have fired by now.
    processEventsUntil([] { return false; }, 100ms);
    EXPECT_EQ(error(), nullptr);
}

// result is SplitData's expected return and copied the number of leading bytes expected in each
// buffer; the bytes after them must be 0x00 in data and 0xFF in the complement.
struct Split {
    const char *name;
    QByteArray data;
    QByteArray complement;
    int result;
    int copied;
};

class SplitDataTest : public ::testing::TestWithParam<Split> {};

TEST_P(SplitDataTest, CopiesWhatIsConsistent)
{
    const Split &c = GetParam();
    CSequence::Buffer data, inverse;
    data.fill(0x11);
    inverse.fill(0x22);
    // The buffers start as 0x11 and 0x22 so that bytes SplitData left alone stand out from bytes
    // it wrote.
    EXPECT_EQ(CSequence::SplitData(c.data, c.complement, data, inverse), c.result);
    // Only -1 leaves the buffers untouched; in every other case shown, errors included, the bytes
    // after the copied ones are cleared to 0x00 and 0xFF.
    if (c.result == -1) {
        EXPECT_EQ(data[0], 0x11);
        EXPECT_EQ(inverse[0], 0x22);
        return;
    }
    for (int i = 0; i < CSequence::BufferSize; ++i) {
        const bool copied = i < c.copied;
        EXPECT_EQ(data[i], copied ? static_cast<std::uint8_t>(c.data[i]) : 0x00) << i;
        EXPECT_EQ(inverse[i], copied ? static_cast<std::uint8_t>(c.complement[i]) : 0xFF) << i;
    }
}

// 236 bytes fill the buffer exactly and return 236, while 237 return -3 with nothing copied; an
// empty pair returns 0, zero bytes with 0xFF complements count as valid, and lengths that differ
// return -1.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitDataTest,
    ::testing::Values(Split{"exact", "AB", InvertBytes("AB"), 2, 2}, Split{"lengthsDiffer", "AB", "\xBE", -1, 0},
                      Split{"secondBroken", "AB", QByteArray("\xBE\xBE"), -2, 2}, Split{"empty", "", "", 0, 0},
                      Split{"zeroBytes", QByteArray(3, '\0'), QByteArray(3, '\xFF'), 3, 3},
                      Split{"full", QByteArray(236, 'x'), InvertBytes(QByteArray(236, 'x')), 236, 236},
                      Split{"tooLong", QByteArray(237, 'x'), InvertBytes(QByteArray(237, 'x')), -3, 0}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
