#pragma once

#include "device/device_export.h"
#include "device/string_b.h"
#include "foundation/calling_stack.h"
#include "platform/message_window.h"

#include <QByteArray>

#include <array>
#include <chrono>
#include <cstdint>

class CAutomatHul;
class CErrorHandler;
class CTagFile;

// Sequence timers run this many times faster; tests set it, the program never does. A plain
// function so that the whole program's tests reach it through the shared library while the
// sequence classes stay hidden.
DEVICE_EXPORT void SetSequenceTimeDivisor(int divisor);

// The base of every device exchange: one operation of a device object runs as a hidden child
// window of the device's parent window that drives itself through its steps with posted
// messages (WM_SEQLOOP, the broker's replies, its own timers) and talks to the request broker.
// Nothing in it ever blocks the user-interface thread: where an exchange must wait, a timer of
// the sequence waits.
//
// A sequence ends by destroying its window (DestroyWindow, or the device's end operations);
// the object then deletes itself as soon as no handler of it is running any more. The device
// never deletes a sequence; when the device itself goes, the sequences it started end with it.
//
// What the sequences of every family share is here: the fetch of a finished job, log lines and
// error reports named by class and method, the step number and the step trace with their
// checks, exclusive mode held for the exchange, and the discipline of the polls.
class CSequence : public platform::MessageWindow {
public:
    static constexpr int BufferSize = 236;

    // Text ids of the reports.
    static constexpr int TextLoadFailed = 209;
    static constexpr int TextInverse = 268;
    static constexpr int TextReqData = 65126;
    static constexpr int TextTaskLost = 65127;
    static constexpr int TextLinkError = 65129;
    static constexpr int TextSendData = 65130;
    static constexpr int TextFunctionCall = 65203;
    static constexpr int TextOutOfRange = 65308;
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

    static std::chrono::milliseconds Scaled(std::chrono::milliseconds period);

protected:
    // While one lives, a sequence that ends is deleted only once the scope is left: a Start
    // that ends its own sequence can still return. Every message handler runs in one.
    class Scope {
    public:
        explicit Scope(CSequence *seq);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        CSequence *m_pSeq;
    };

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

    // Clears the buffers (data 0x00, complements 0xFF) and fetches the job's bytes: their
    // number, 0 while the program closes, negative when the job failed.
    int Fetch(int kind, std::uint32_t key);
    // The fetched bytes as a string (n of them, none for a failed fetch).
    CStringB Received(int n) const;
    CStringB ReceivedInv(int n) const;
    // True when the job of that key ended in error.
    bool JobFailed(std::uint32_t key);

    // Log lines and reports name their source as class and method ("CLoginSeq::OnPwd").
    virtual const char *ClassName() const;
    CStringB Source(const char *method) const;
    void Log(const char *method, int line, const CStringB &text);
    // Reports through the device's error end (WM_ERROR to its parent) without ending.
    void Report(const char *method, int line, int code, int nParNr = 0, int nIx = 0);
    // Reports and ends the sequence.
    void Fail(const char *method, int line, int code, int nParNr = 0, int nIx = 0);

    // The step trace: each stage of an exchange leaves its letter (kept with its complement)
    // and first verifies that the trace holds exactly the letters of the stages before it, so
    // that a stage run out of order ends the exchange. The letters of the stages in order; the
    // trace expected before a stage is its first letters.
    void SetLetters(const QByteArray &letters) { m_Letters = letters; }
    const QByteArray &Letters() const { return m_Letters; }
    // False, after failing with 65203, unless the trace holds exactly the first count letters.
    bool Verify(int count, const char *method, int line);
    // False, after failing with 268, when the step and its complement disagree.
    bool StepIntact(const char *method, int line);
    // Appends the letter of that position (1 is the first).
    void Append(int position);
    // The trace becomes the first count letters (none: empty).
    void AssignTrace(int count);
    const QByteArray &Trace() const { return m_Trace.Text(); }
    // How the exchange ends when a check fails (code 268 or 65203): it fails.
    virtual void FailCheck(const char *method, int line, int code);

    // Exclusive mode held for this exchange (the device keeps it on while any holder does).
    void TakeExclusive();
    void ReleaseExclusive();
    bool HoldsExclusive() const { return m_bExclusive; }

    // The polls. A poll rests on the retry timer while the device is not ready or the link
    // has moved to another port, and looks again at this period.
    static constexpr std::uintptr_t RetryTimer = 2;
    static constexpr int RetryPeriodMs = 2000;
    // True when the poll must not go on (the device stops, the program closes): the timer of
    // this tick is then killed.
    bool PollStops(const char *method, std::uintptr_t id);
    // True when the device is ready and (offline, or) the link is on the port the poll
    // started on; the link's port now.
    bool OnItsPort(int startedOn, int &port);
    // Logs why, reports it while a port is open, and rests the poll.
    void RestPoll(const char *method, int line, int startedOn, int port, int retryMs = RetryPeriodMs);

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
    CCallingStack m_Trace;
    QByteArray m_Letters;
    bool m_bExclusive = false;
    // The device that tracks this sequence; cleared when the device goes first.
    CAutomatHul *m_pOwner = nullptr;
    int m_nDepth = 0;
    bool m_bDestroyed = false;
    bool m_bDelaying = false;
    platform::WParam m_DelayWParam = 0;
    platform::LParam m_DelayLParam = 0;
};
