#pragma once

#include "device/qen/traced_seq.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>

class CParamInfo;

// What the exchanges that write into a Qen unit share: the step trace with its stage letters,
// the opening and closing keys of write access (one byte per telegram to the key parameter),
// the value write, the password job, the read of a value back, and the ends.
//
// Write access, opened by the first byte of the opening key (or of a lock code), is closed by
// the closing key before the exchange ends: after a failure, which is reported first, and when
// the device ends the exchange from outside. A closing key the unit does not take goes out
// whole again for about half a minute; one that never gets through is reported. Exclusive
// mode, where the exchange holds it, ends with the exchange whatever the outcome. Keys, codes
// and passwords never reach the log.
class CKeyedWriteSeq : public CTracedSeq {
public:
    using CTracedSeq::CTracedSeq;
    // Ended from outside: write access is closed first where it is open.
    void Cancel() override;

protected:
    // The parameter that takes the keys, and the one that takes the lock codes.
    static constexpr int KeyParameter = 83;
    static constexpr int LockParameter = 51;
    static constexpr int TextOutOfRange = 65308;

    // Every message passes here first; what the exchange itself handles goes to OnWrite.
    platform::LResult OnMessage(platform::Message &message) final;
    virtual platform::LResult OnWrite(platform::Message &message) = 0;
    // The link lost the request: reported, and write access closed when open.
    void OnAbort() override;

    // A failed step or trace check fails the write.
    void FailCheck(const char *method, int line, int code) override { FailWrite(method, line, code); }

    // One byte of a key: runs sub-step k of the stage whose letters follow lettersBefore
    // letters; after the third byte the step becomes nextStep. Without send the letters are
    // recorded and the next run is posted at once (the warm writes, which need no key).
    // False when the exchange has failed.
    enum class Key { Opening, Closing };
    bool KeyStage(Key key, int lettersBefore, int nextStep, const char *method, bool send = true);

    // Writes value to the loop number and index (job kind 1), the answer coming as reply.
    // 0 when queued; otherwise the exchange has failed (268 or 65130).
    int SendValue(const char *method, const CStringB &value, const CStringB &valueInv, std::uint8_t bKey,
                  platform::MessageId reply);
    // The same for a parameter value as the pages give it: it goes out in the unit's order.
    int SendParamValue(const char *method, const CStringB &value, const CStringB &valueInv,
                       platform::MessageId reply);
    // Sends the login password of the device's login record again (job kind 5).
    int SendPassword(const char *method, platform::MessageId reply);
    // Reads the value of the loop number and index (job kind 14). 0 when queued.
    int RequestValue(const char *method, platform::MessageId reply, std::uint8_t bKey = 0, int nPriority = 0);

    // A value read back as it goes to a page: the echoed index first, then the value in the
    // program's order. Not fetched when the job brought no value.
    struct ReadBack {
        bool fetched = false;
        CStringB value;
        CStringB valueInv;
    };
    ReadBack FetchValue(std::uint32_t key, int nParNr, int nIx);
    // False, with the log line, when the device does not hold what was written (both as the
    // pages have them).
    bool HoldsWritten(const char *method, const ReadBack &back, const CStringB &written);

    // False, after failing with 65308, when the value does not fit the parameter's descriptor
    // (none: an unknown parameter) in length or range.
    bool ValueFits(const char *method, int nParNr, int nIx, const CParamInfo *info, const CStringB &value);
    // 0 when the request is queued; otherwise the exchange has failed with code, or has ended
    // because the program closes.
    int Queued(const char *method, int line, int result, int code);
    // True when the job of that key ended in error.
    bool JobFailed(std::uint32_t key);

    // Runs first when the exchange fails: where the caller hears of every failure, it gets
    // WM_ERROR (failure notice, 0).
    virtual void OnFailure();
    // Ends before anything is written: logs why and gives the caller WM_ERROR (code, 0).
    void Refuse(platform::WParam code, const char *why);
    // Reports the failure through the device's error end (which also ends exclusive mode),
    // closes write access when it is open, and ends.
    void FailWrite(const char *method, int line, int code, int nParNr = 0, int nIx = 0);
    // The normal end: exclusive mode released where held, the window destroyed.
    void Finish();
    void TakeExclusive();
    void ReleaseExclusive();

    // A wait of the exchange: WM_SEQLOOP (0, resume) after the delay.
    void Wait(std::chrono::milliseconds delay, platform::LParam resume) { DelaySeqLoop(delay, 0, resume); }

    // Whether the bytes of a write to this parameter are secret (keys, codes, passwords).
    virtual bool IsSecret(int nParNr) const;

    int m_nLoopNr = 0;
    int m_nLoopIx = 0;
    int m_nKeyStep = 1;
    int m_nKeyStepInv = ~1;
    // The first opening-key (or code) byte went out and the closing key is not complete.
    bool m_bAccessOpen = false;
    bool m_bExclusive = false;
    // The code the caller gets with WM_ERROR when the exchange fails on the way; 0: none.
    platform::WParam m_nFailureNotice = 0;

private:
    // Byte position (from 0) of the key to the key parameter, as SendValue; the exchange fails
    // when the device has no key of the unit's length.
    int SendKeyByte(const char *method, Key key, int position);
    void StartClosing();
    void SendNextClosingByte();
    void OnClosingByteSent(std::uint32_t key);
    // The whole key again after a wait; given up, and reported, after about half a minute.
    void RetryClosing();

    // While the link is down or the unit refuses it, the closing key is tried again at this
    // period, for about half a minute: the frame reconnects meanwhile.
    static constexpr int ClosingRetryMs = 500;
    static constexpr int ClosingRetries = 60;
    static constexpr platform::LParam ClosingRetryRun = 0xC105;

    bool m_bLastClosingByte = false;
    bool m_bClosingAfterFailure = false;
    int m_nClosingByte = 0;
    int m_nClosingRetries = 0;
};
