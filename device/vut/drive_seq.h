#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>
#include <optional>

// Drives the burner to a point of the current fuel's curve: writes the load of the point into
// the unit's target load inside the write confirmation, then reads the current load once a
// second, each reading going to the caller as progress, until the load is at the target. The
// caller gets its end message (0, 0) then; when the load has not moved for a minute the
// watchdog ends the drive, reported, and the caller gets its end message with lParam 380. A
// point outside the curve (negative but for -1 "off" and -2, or beyond the last point) is
// refused before anything is sent. Every other road ends in a report and an end message with
// the error code, never with the drive left running. The device object keeps the sequence
// and starts it for every drive: a new drive replaces one that polls at once, and one asked for
// while a drive is still writing follows as soon as those writes are done.
class CDriveSeq : public CVutSequence {
public:
    explicit CDriveSeq(CAutomatVut *automat);

    // 0 started (or waiting for the drive still writing); -1 for a point outside the curve or
    // one that fails its complement check (reported).
    int Start(platform::WindowHandle caller, platform::MessageId endMsg, int point, int pointInv,
              platform::MessageId progressMsg, bool stageCurve);

    // The load written for a point, and the load the drive waits for.
    static std::uint16_t WrittenValue(int point, bool stageCurve);
    static std::uint16_t TargetLoad(int point, bool stageCurve);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CDriveSeq"; }
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    static constexpr std::uintptr_t PollTimer = 701;
    static constexpr std::uintptr_t WatchdogTimer = 702;
    struct Drive {
        platform::WindowHandle caller = platform::WindowHandle::None;
        platform::MessageId endMsg = 0;
        platform::MessageId progressMsg = 0;
        int point = 0;
        bool stageCurve = false;
    };
    void Begin(const Drive &drive);
    void Poll();
    void OnLoad(std::uint16_t load);
    void Arrive(platform::LParam outcome);

    platform::MessageId m_nProgress = 0;
    int m_nPoint = 0;
    bool m_bStage = false;
    // A drive asked for while the one before was still writing.
    std::optional<Drive> m_Next;
    std::uint16_t m_nTarget = 0;
    std::uint16_t m_nLastLoad = 0;
    // From the start of a drive to the end of its writes.
    bool m_bRunning = false;
    bool m_bPolling = false;
    bool m_bWatchdogFired = false;
};
