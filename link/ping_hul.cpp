/*
 * Probes one bus node with a single ping request and reports the outcome to a target window
 * through posted messages. Start sends the request through the broker and arms a timer. The reply
 * stops the timer, and the time-out zeroes the stored job number, so whichever comes second is
 * either prevented or stays silent. A reply that matches the stored number is checked for errors,
 * and then its first two bytes are posted as the family and status bytes.
 */
#include "link/ping_hul.h"

#include "link/error_bits.h"
#include "link/error_handler.h"
#include "link/job_kinds.h"

#include "foundation/window_messages.h"

#include "res/string_table.h"

#include <QString>

#include <chrono>
#include <memory>

namespace {
constexpr unsigned TaskLostText = 65127;      // "Error2143: ZilCom: Task has been lost!"
constexpr unsigned WrongPasswordText = 65128; // "Incorrect password."
constexpr platform::WParam Failed = 255;
constexpr platform::LParam TimedOut = 254;
} // namespace

CPingHul::CPingHul() = default;

CPingHul::~CPingHul() = default;

int CPingHul::Start(CErrorHandler *broker, int node, platform::WindowHandle target, platform::MessageId msg)
{
    if (!broker || target == platform::WindowHandle::None)
        return -1;
    if (m_bStarted)
        return 1;
    m_bStarted = true;
    m_pErrorHandler = broker;
    m_nNode = node;
    m_hTarget = target;
    m_nMsg = msg;
    // The timer is armed before the request goes out, so a send that fails or is never answered
    // still ends in the time-out message.
    platform::setWindowTimer(handle(), TimerId, std::chrono::milliseconds(broker->Settings().probeTimeout));

    const std::uint8_t zeros[4] = {};
    const std::uint8_t ones[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    std::uint32_t key = 0;
    // Four zero bytes travel with their complement, four 0xFF bytes. The number the broker writes
    // into key becomes the one the reply must carry.
    const int result = broker->SendData(LINK_PING, zeros, ones, 4, &key, 0, 0, 0, handle(), WM_LINKPING, 1, 0, node, 0);
    m_nAuftrag = key;
    return result;
}

platform::LResult CPingHul::windowProc(platform::Message &message)
{
    if (message.id == WM_LINKPING)
        return OnLinkPing(static_cast<std::uint32_t>(message.wParam));
    if (message.id == WM_TIMER && message.wParam == TimerId) {
        OnTimeout();
        return 0;
    }
    return MessageWindow::windowProc(message);
}

int CPingHul::OnLinkPing(std::uint32_t k)
{
    platform::killWindowTimer(handle(), TimerId);
    // Reading and clearing happen in one step, so a repeated WM_LINKPING for the same number finds
    // 0 and returns quietly.
    const std::uint32_t stored = m_nAuftrag.exchange(0);
    if (k != stored) {
        if (stored == 0) // the time-out has answered already
            return 0;
        // A reply for another number is reported as a lost task. The stored number is already
        // cleared at this point, so a later reply for this job is ignored.
        PostError(0, 0, TaskLostText);
        return 255;
    }

    CComError error;
    // When the broker reports an error for this job, the failure answer goes out first. A missing
    // answer is then posted as the error (255, 255), and any other error is posted with the
    // wrong-password text.
    if (m_pErrorHandler->TestFehler(&error, RCV_INFO, k, ~k, 1)) {
        platform::postMessage(m_hTarget, m_nMsg, Failed, TimedOut);
        if (error.m_nE1 == hul::e1::NoAnswer)
            PostError(Failed, 255);
        else
            PostError(0, 255, WrongPasswordText);
        return 1;
    }
    // The buffers are reset before every fetch, as a value and complement pair, so no bytes from
    // an earlier reply remain in them.
    m_Reply.fill(0x00);
    m_ReplyInv.fill(0xFF);
    const int fetched = m_pErrorHandler->GetData(RCV_PARA, m_Reply.data(), m_ReplyInv.data(),
                                                 static_cast<int>(m_Reply.size()), k, 1, 1);
    // Without both bytes there is no family to tell: the zeros would name one.
    if (fetched < 2) {
        platform::postMessage(m_hTarget, m_nMsg, Failed, TimedOut);
        return 1;
    }
    platform::postMessage(m_hTarget, m_nMsg, m_Reply[0], m_Reply[1]);
    return 0;
}

void CPingHul::OnTimeout()
{
    platform::killWindowTimer(handle(), TimerId);
    m_nAuftrag = 0;
    platform::postMessage(m_hTarget, m_nMsg, Failed, TimedOut);
}

// The text travels with the posted message, so it outlives this probe.
void CPingHul::PostError(platform::WParam wParam, platform::LParam lParam, unsigned textId)
{
    platform::Payload text;
    if (textId != 0)
        text = platform::Payload::owned(std::make_unique<QString>(res::stringText(textId)));
    platform::postMessage(m_hTarget, WM_HULERROR, wParam, lParam, std::move(text));
}
