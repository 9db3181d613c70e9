/*
 * Fits the parameter write to program-module actions. It lengthens the link's request time-out
 * before the keys are sent. On the password answer it tells the caller at once whether it failed,
 * then waits a second before the read-back.
 */
#include "device/qen/pm_action_seq.h"

#include "foundation/window_messages.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"
#include "link/seq_log.h"

namespace {

// The module is slow to answer while it works.
constexpr int ActionRequestTimeout = 15000;
constexpr std::chrono::milliseconds AfterPassword{1000};

} // namespace

CPMSeq::CPMSeq(CAutomatQenBase *automat)
    : CWParamSeq(automat, "PMActionSeq", 40)
{
}

int CPMSeq::Start(platform::WindowHandle caller, platform::MessageId msg, int nr, int nrInv, int ix, int ixInv,
                  const CStringB &value, const CStringB &valueInv)
{
    return CWParamSeq::Start(caller, msg, nr, nrInv, ix, ixInv, value, valueInv, 0, ~0, false, false);
}

void CPMSeq::BeforeKeys()
{
    if (m_pErrorHandler)
        m_pErrorHandler->SetRequestTimeout(ActionRequestTimeout);
}

void CPMSeq::OnPasswordAnswer(std::uint32_t key)
{
    // Without an error handler the answer counts as passed, and the caller gets 0.
    const bool failed = m_pErrorHandler && m_pErrorHandler->TestFehler(nullptr, RCV_INFO, key, ~key, 1);
    // The message is sent, not posted, so the caller has handled it before the wait starts.
    if (platform::isWindow(m_hCaller))
        platform::sendMessage(m_hCaller, WM_PWD, failed ? 1 : 0, 0);
    Log("OnReadBack", __LINE__,
        hul::Format("Step %d: OnReadBack ParNrLoop=%d nPar=%d Login=%d", m_nStep, m_nLoopNr, static_cast<int>(key),
                    failed ? 1 : 0));
    // The read-back follows either way, after the module's pause.
    Wait(AfterPassword, 0);
}
