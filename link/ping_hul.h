#pragma once

#include "platform/message_window.h"

#include <array>
#include <atomic>
#include <cstdint>

class CErrorHandler;

// The bus probe: asks once whether a unit answers at a node and, if so, of which family it
// is and in which state. The answer is posted to the target: msg (family byte, status byte),
// or msg (255, 254) after a failure, a reply that could not be fetched or the time-out;
// WM_HULERROR goes to the target as well
// when the ping failed (wParam 255 with lParam 255 for no answer, else wParam 0 with the text
// as an owned QString).
class CPingHul : public platform::MessageWindow {
public:
    static constexpr std::uintptr_t TimerId = 123;

    CPingHul();
    ~CPingHul() override;

    // -1 without broker or target, 1 when this probe has been started before (it answers
    // once), else the broker's answer to the ping request.
    int Start(CErrorHandler *broker, int node, platform::WindowHandle target, platform::MessageId msg);

protected:
    platform::LResult windowProc(platform::Message &message) override;

private:
    int OnLinkPing(std::uint32_t k);
    void OnTimeout();
    void PostError(platform::WParam wParam, platform::LParam lParam, unsigned textId = 0);

    CErrorHandler *m_pErrorHandler = nullptr;
    int m_nNode = 0;
    platform::WindowHandle m_hTarget = platform::WindowHandle::None;
    platform::MessageId m_nMsg = 0;
    std::atomic<std::uint32_t> m_nAuftrag{0};
    bool m_bStarted = false;
    std::array<std::uint8_t, 32> m_Reply{};
    std::array<std::uint8_t, 32> m_ReplyInv{};
};
