#pragma once

#include "device/sequence.h"
#include "device/string_b.h"

#include <cstdint>

class CAutomatQenBase;

// What the sequences of the Qen families share: the device they report to, the fetch of a
// finished job into the two buffers, and the report of an exchange whose job the link has
// lost (WM_SEQABORT), which ends the sequence instead of leaving it waiting for ever.
class CQenSequence : public CSequence {
public:
    CQenSequence(CAutomatQenBase *automat, const CStringB &windowName, int controlId);
    // The device forgets the sequence.
    ~CQenSequence() override;

protected:
    // The device, or null once the device has gone.
    CAutomatQenBase *Qen() const;

    // Clears the buffers (data 0x00, complements 0xFF) and fetches the job's bytes: their
    // number, 0 while the program closes, negative when the job failed.
    int Fetch(int kind, std::uint32_t key);
    // The fetched bytes as a string (n of them, none for a failed fetch).
    CStringB Received(int n) const;
    CStringB ReceivedInv(int n) const;
    // A parameter value read as it goes to a page: the echoed index first, then the value in
    // the program's order. count is what the fetch gave; no value came unless it is 1 to 255.
    struct ReadBack {
        int count = 0;
        CStringB value;
        CStringB valueInv;
        bool fetched() const { return count >= 1 && count <= 255; }
    };
    ReadBack FetchValue(std::uint32_t key, int nParNr, int nIx);

    // Log lines and reports name their source as class and method ("CLoginSeq::OnPwd").
    virtual const char *ClassName() const = 0;
    CStringB Source(const char *method) const;
    void Log(const char *method, int line, const CStringB &text);
    // Reports through the device's error end (WM_ERROR to its parent) without ending.
    void Report(const char *method, int line, int code, int nParNr = 0, int nIx = 0);
    // Reports and ends the sequence.
    void Fail(const char *method, int line, int code, int nParNr = 0, int nIx = 0);

    void OnAbort() override;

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

    // Text ids of the reports.
    static constexpr int TextInverse = 268;
    static constexpr int TextReqData = 65126;
    static constexpr int TextTaskLost = 65127;
    static constexpr int TextLinkError = 65129;
    static constexpr int TextSendData = 65130;
    static constexpr int TextLoadFailed = 209;
};
