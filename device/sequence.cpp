/*
 * Implements the lifetime, timers and checks shared by every sequence. Scope keeps a nesting
 * count, so DestroyWindow only marks an object whose handler is running, and the last Scope to
 * close deletes it. Delays use one fixed window timer that becomes a single WM_SEQLOOP post, while
 * StartTimer manages two slots of caller-chosen timers; all periods pass through Scaled. Steps are
 * stored with their complement, and SplitData checks received bytes the same way.
 */
#include "device/sequence.h"

#include "device/automat_hul.h"
#include "foundation/window_messages.h"

#include <algorithm>
#include <atomic>

namespace {

// Far from the ids the sequences use for their own timers.
constexpr std::uintptr_t DelayTimerId = 0xDE1A;

// Shared by every sequence and never below 1, so Scaled never divides by zero.
std::atomic<int> g_timeDivisor{1};

} // namespace

CSequence::CSequence(CAutomatHul *automat, const CStringB &windowName, int controlId)
    : MessageWindow(automat ? automat->m_pParent : platform::WindowHandle::None, controlId)
    , m_pErrorHandler(automat ? automat->m_pErrorHandler : nullptr)
    , m_pAutomat(automat)
    , m_sWindowName(windowName)
    , m_pOwner(automat)
{
    // A sequence built without a device has no parent window, no error handler and no owner to
    // register with.
    if (m_pOwner)
        m_pOwner->AddSequence(this);
}

CSequence::Scope::Scope(CSequence *seq)
    : m_pSeq(seq)
{
    ++seq->m_nDepth;
}

CSequence::Scope::~Scope()
{
    if (--m_pSeq->m_nDepth == 0 && m_pSeq->m_bDestroyed)
        delete m_pSeq;
}

CSequence::~CSequence()
{
    if (m_pOwner)
        m_pOwner->RemoveSequence(this);
}

void CSequence::DestroyWindow()
{
    if (m_bDestroyed)
        return;
    m_bDestroyed = true;
    StopTimer(TimerSlot::First);
    StopTimer(TimerSlot::Second);
    if (m_bDelaying)
        platform::killWindowTimer(handle(), DelayTimerId);
    m_bDelaying = false;
    if (m_nDepth == 0)
        delete this;
}

platform::LResult CSequence::windowProc(platform::Message &message)
{
    if (m_bDestroyed)
        return 0;
    // Whatever ends the sequence inside a handler, the object goes only after the outermost one.
    const Scope scope(this);

    if (message.id == WM_SEQABORT)
        return OnSeqAbort();
    if (message.id == WM_TIMER && message.wParam == DelayTimerId) {
        // Killed at the first tick so one delay gives one post, and only while a delay is still
        // pending; the parameters are those of the latest DelaySeqLoop.
        platform::killWindowTimer(handle(), DelayTimerId);
        if (m_bDelaying) {
            m_bDelaying = false;
            PostSeqLoop(m_DelayWParam, m_DelayLParam);
        }
        return 0;
    }
    return OnMessage(message);
}

platform::LResult CSequence::OnMessage(platform::Message &)
{
    return 0;
}

int CSequence::Reserved()
{
    return 0;
}

void CSequence::Stop() {}

void CSequence::Cancel()
{
    DestroyWindow();
}

void CSequence::OnAbort() {}

platform::LResult CSequence::OnSeqAbort()
{
    if (m_bAborted)
        return 0;
    // Set first: an abort handler that leads to another abort must not run twice.
    m_bAborted = true;
    OnAbort();
    return 0;
}

int CSequence::SplitData(const CStringB &data, const CStringB &complement, Buffer &dataBuffer,
                         Buffer &complementBuffer)
{
    // -1 comes before the buffers are cleared and -3 after. Example: data byte 0x12 with partner
    // 0xED XORs to 0xFF and passes; 0xEC gives 0xFE and returns -2.
    if (data.size() != complement.size())
        return -1;
    dataBuffer.fill(0x00);
    complementBuffer.fill(0xFF);
    if (data.size() > BufferSize)
        return -3;
    for (qsizetype i = 0; i < data.size(); ++i) {
        dataBuffer[i] = static_cast<std::uint8_t>(data[i]);
        complementBuffer[i] = static_cast<std::uint8_t>(complement[i]);
        if (static_cast<std::uint8_t>(dataBuffer[i] ^ complementBuffer[i]) != 0xFF)
            return -2;
    }
    return static_cast<int>(data.size());
}

void SetSequenceTimeDivisor(int divisor)
{
    g_timeDivisor.store(std::max(1, divisor));
}

std::chrono::milliseconds CSequence::Scaled(std::chrono::milliseconds period)
{
    // Example: 2000 ms with divisor 4 gives 500 ms; 5 ms with divisor 10 gives 0 and is raised to
    // 1 ms.
    return std::max(std::chrono::milliseconds(1), period / g_timeDivisor.load());
}

bool CSequence::PostSeqLoop(platform::WParam wParam, platform::LParam lParam)
{
    return !m_bDestroyed && platform::postMessage(handle(), WM_SEQLOOP, wParam, lParam);
}

bool CSequence::DelaySeqLoop(std::chrono::milliseconds delay, platform::WParam wParam, platform::LParam lParam)
{
    if (m_bDestroyed || !platform::setWindowTimer(handle(), DelayTimerId, Scaled(delay)))
        return false;
    m_bDelaying = true;
    m_DelayWParam = wParam;
    m_DelayLParam = lParam;
    return true;
}

bool CSequence::StartTimer(TimerSlot slot, std::uintptr_t id, std::chrono::milliseconds period)
{
    // Id 0 marks an empty slot, and DelayTimerId belongs to DelaySeqLoop.
    if (m_bDestroyed || id == 0 || id == DelayTimerId)
        return false;
    std::uintptr_t &current = Slot(slot);
    if (current != 0 && current != id)
        platform::killWindowTimer(handle(), current);
    // Emptied before the new timer is set, so a failed set leaves the slot empty.
    current = 0;
    if (!platform::setWindowTimer(handle(), id, Scaled(period)))
        return false;
    current = id;
    return true;
}

void CSequence::StopTimer(TimerSlot slot)
{
    std::uintptr_t &current = Slot(slot);
    if (current != 0)
        platform::killWindowTimer(handle(), current);
    current = 0;
}

void CSequence::SetStep(int step)
{
    m_nStep = step;
    // Step 3 is kept with -4; IsStepIntact fails when either one is overwritten alone.
    m_nStepInv = ~step;
}

bool CSequence::IsStepIntact() const
{
    return IsInverse(m_nStep, m_nStepInv);
}

void CSequence::EndWithError(const char *function, int line, int code, std::uint32_t e1, int e2, int e3, int nParNr,
                             int nIx)
{
    if (m_pAutomat)
        m_pAutomat->OnError(function, line, this, code, e1, e2, e3, static_cast<int>(m_nAuftrag), nParNr, nIx);
    m_bExclusive = false;
    DestroyWindow();
}
