#pragma once

#include "device/string_b.h"
#include "platform/message_window.h"

#include <array>
#include <chrono>
#include <cstdint>

class CAutomatHul;
class CErrorHandler;
class CTagFile;

// The base of every device exchange: one operation of a device object runs as a hidden child
// window of the device's parent window that drives itself through its steps with posted
// messages (WM_SEQLOOP, the broker's replies, its own timers) and talks to the request broker.
// Nothing in it ever blocks the user-interface thread: where an exchange must wait, a timer of
// the sequence waits.
//
// A sequence ends by destroying its window (DestroyWindow, or the device's end operations);
// the object then deletes itself as soon as no handler of it is running any more. The device
// never deletes a sequence; when the device itself goes, the sequences it started end with it.
class CSequence : public platform::MessageWindow {
public:
    static constexpr int BufferSize = 236;
    using Buffer = std::array<std::uint8_t, BufferSize>;
    enum class TimerSlot { First, Second };

    // A child of the device's parent window, with the window name and control id of its kind.
    CSequence(CAutomatHul *automat, const CStringB &windowName, int controlId);
    ~CSequence() override;

    // Ends the window: from now on it takes no message and no timer tick, and the object is
    // deleted once the handler that called this (if any) has returned. Safe to call twice.
    void DestroyWindow();
    bool IsDestroyed() const { return m_bDestroyed; }
    const CStringB &WindowName() const { return m_sWindowName; }

    virtual int Reserved();
    virtual void Stop();
    // Ends the sequence on behalf of its device (a stop, or a new start of its kind): at once,
    // unless the sequence must first leave the unit as it found it.
    virtual void Cancel();
    // The link was lost; runs at most once per sequence.
    virtual void OnAbort();

    // Copies a received value and its complement into the two buffers (cleared to 0x00 and 0xFF
    // first). The length; -1 when the lengths differ (buffers untouched), -2 at the first byte
    // that is not the complement of its partner (bytes up to it are copied), -3 when the value
    // does not fit the buffers (buffers cleared).
    static int SplitData(const CStringB &data, const CStringB &complement, Buffer &dataBuffer,
                         Buffer &complementBuffer);

    platform::LResult OnSeqAbort();

    // Sequence timers run this many times faster; tests set it, the program never does.
    static void SetTimeDivisor(int divisor);
    static std::chrono::milliseconds Scaled(std::chrono::milliseconds period);

protected:
    // Every message but WM_SEQABORT, which the base handles.
    virtual platform::LResult OnMessage(platform::Message &message);

    bool PostSeqLoop(platform::WParam wParam, platform::LParam lParam);
    // Waits without blocking: after the delay the sequence gets WM_SEQLOOP (wParam, lParam).
    bool DelaySeqLoop(std::chrono::milliseconds delay, platform::WParam wParam, platform::LParam lParam);

    // A window timer of the sequence, kept in its slot until stopped (msg::Timer, wParam id).
    bool StartTimer(TimerSlot slot, std::uintptr_t id, std::chrono::milliseconds period);
    void StopTimer(TimerSlot slot);

    void SetStep(int step);
    bool IsStepIntact() const;

    // Reports the error through the device (WM_ERROR to its parent) and ends the sequence.
    void EndWithError(const char *function, int line, int code, std::uint32_t e1, int e2, int e3, int nParNr,
                      int nIx);
    // False, after ending the sequence with error 268, when the step and its complement differ.
    bool CheckStep(const char *function, int line);

    Buffer m_cData{};
    Buffer m_cDataInv{};
    CErrorHandler *m_pErrorHandler = nullptr;
    // Job key of the request in progress, written by the broker; 0 when none.
    std::uint32_t m_nAuftrag = 0;
    platform::WindowHandle m_hCaller = platform::WindowHandle::None;
    platform::MessageId m_nMsg = 0;
    int m_nStep = 0;
    int m_nStepInv = ~0;
    bool m_bOnline = false;
    CTagFile *m_pUnloadFile = nullptr;
    bool m_bAborted = false;
    std::uintptr_t m_nTimer1 = 0;
    std::uintptr_t m_nTimer2 = 0;
    CAutomatHul *m_pAutomat = nullptr;

private:
    friend class CAutomatHul;
    platform::LResult windowProc(platform::Message &message) final;
    std::uintptr_t &Slot(TimerSlot slot) { return slot == TimerSlot::First ? m_nTimer1 : m_nTimer2; }

    CStringB m_sWindowName;
    // The device that tracks this sequence; cleared when the device goes first.
    CAutomatHul *m_pOwner = nullptr;
    int m_nDepth = 0;
    bool m_bDestroyed = false;
    bool m_bDelaying = false;
    platform::WParam m_DelayWParam = 0;
    platform::LParam m_DelayLParam = 0;
};
