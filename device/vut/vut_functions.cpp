// The device functions of a Vut unit (lock, unlock, delete the curves) and the exchange that
// releases its parameter access.
#include "device/vut/automat_vut.h"

#include "device/vut/function_seq.h"
#include "device/vut/unlock_seq_vut.h"
#include "foundation/window_messages.h"
#include "platform/message_window.h"

#include <utility>

namespace {

constexpr int TextInverse = 268;
// Unlock exchange steps.
enum : int { UnlockBegin = 10, UnlockConfirm = 20, UnlockPassword = 30, UnlockEnd = 33 };

} // namespace

// Offline, the message is posted back at once and true is returned. Online, each function is a
// reference parameter, an index and two bytes, sent with bitwise complements as an inverse pair.
// Lock and unlock write the same parameter and index and differ only in the bytes (1 and 2 versus
// 7 and 8). True means the function sequence started with 0.
bool CAutomatVut::StartFunction(Window window, MessageId msg)
{
    if (!m_bModeOnline) {
        platform::postMessage(window, msg, 0, 0);
        return true;
    }
    if (IsCloseRequest() || !IsDeviceConnected())
        return false;
    int reference = 0;
    int index = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;
    switch (msg) {
    case WM_LOCK: reference = RefLock; index = 1; first = 1; second = 2; break;
    case WM_UNLOCK: reference = RefLock; index = 1; first = 7; second = 8; break;
    case WM_DELCURVE: reference = RefDeleteCurve; index = 0; first = 1; second = 2; break;
    default: return false;
    }
    const int number = GetParaNrRef(reference);
    return (new CFunctionSeq(this))->Start(window, msg, number, ~number, index, ~index, first, second) == 0;
}

// Each call names its step with an inverse pair, and the unlock flags must be inverse too;
// otherwise the result is -2 or -3. Begin creates the exchange, or forwards to a running one.
// Confirm and Password need a running exchange and give -1 without one. End clears the exchange
// and releases exclusive mode even when no exchange runs, and it always returns 0.
int CAutomatVut::Unlock(bool unlock, bool unlockInv, int type, int typeInv, Window window, MessageId msg)
{
    if (IsCloseRequest())
        return -1;
    if (!IsInverse(type, typeInv)) {
        OnError("CAutomatVut::Unlock", __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return -2;
    }
    if (unlockInv != !unlock) {
        OnError("CAutomatVut::Unlock", __LINE__, nullptr, TextInverse, 0, 0, 0, 0, 0, 0);
        return -3;
    }
    if (!IsDeviceConnected())
        return -1;
    auto *running = static_cast<CUnLockSeqVut *>(m_pUnLockSeq);
    switch (type) {
    case UnlockBegin: {
        if (running)
            return running->NextStep(type, typeInv, false);
        auto *seq = new CUnLockSeqVut(this);
        m_pUnLockSeq = seq;
        // Exclusive mode belongs to the exchange from its first step on.
        HoldExclusive(seq);
        // Exclusive mode is already held when Start runs, so the first request of the exchange
        // goes out under it.
        const int result = seq->Start(window, msg, unlock, unlockInv);
        if (result != 0) {
            // An exchange that did not start holds nothing: exclusive mode ends with it.
            if (CSequence *failed = std::exchange(m_pUnLockSeq, nullptr))
                EndSequence(failed);
            ReleaseExclusive(seq);
        }
        return result;
    }
    case UnlockConfirm:
        return running ? running->NextStep(type, typeInv, false) : -1;
    case UnlockPassword:
        return running ? running->NextStep(type, typeInv, true) : -1;
    case UnlockEnd:
        // The member is cleared before the exchange ends, so calls after this find no running
        // exchange.
        if (CSequence *seq = std::exchange(m_pUnLockSeq, nullptr)) {
            ReleaseExclusive(seq);
            EndSequence(seq);
        } else {
            ReleaseExclusive(nullptr);
        }
        return 0;
    default:
        return -1;
    }
}
