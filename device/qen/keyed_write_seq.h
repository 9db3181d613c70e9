#pragma once

#include "device/qen/qen_sequence.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <optional>

class CInfoPageRead;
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
class CKeyedWriteSeq : public CQenSequence {
public:
    using CQenSequence::CQenSequence;
    // Ended from outside: write access is closed first where it is open.
    void Cancel() override;

protected:
    // The parameter that takes the keys, and the one that takes the lock codes.
    static constexpr int KeyParameter = 83;
    static constexpr int LockParameter = 51;

    // Every message passes here first; the runs of the steps and the answers to the exchange's
    // jobs go on to the handlers below, each by its message.
    platform::LResult OnMessage(platform::Message &message) final;
    // A run of the steps; only while the device is there.
    virtual void OnSeqLoop(platform::LParam resume) = 0;
    // WM_DATASENT: a value or key byte went out.
    virtual void OnDataSent(std::uint32_t key) = 0;
    // WM_PARAMUPDATE: the password job has answered.
    virtual void OnPasswordSent(std::uint32_t) {}
    // WM_PING: a value read.
    virtual void OnPing(std::uint32_t) {}
    // The answers of the exchange's own kinds.
    virtual void OnAnswer(platform::MessageId, std::uint32_t) {}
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

    // Reads length bytes of the unit's memory at that address, the answer coming as reply; the
    // broker's result.
    int RequestMemory(std::uint16_t address, std::uint16_t length, platform::MessageId reply);
    // Writes the first n bytes of the two buffers into memory at that address; the answer comes
    // as WM_EEPROMDATASENT. The broker's result.
    int SendMemory(std::uint16_t address, int n);

    // A value read by a step, without its echoed index. None, after the line missing and the
    // failure, when the job brought none: that is never an answer of the unit.
    std::optional<CStringB> TakeValue(std::uint32_t key, int nParNr, int nIx, const CStringB &missing);
    // False, after the line why (where given) and failing with 65130, when the device did not
    // take the job the key names.
    bool Taken(std::uint32_t key, int nParNr = 0, int nIx = 0, const CStringB &why = {});

    // The answers of a parameter write. Each takes the job key and leaves its line in the log,
    // after the tag of the element written where an exchange writes several.
    virtual CStringB ElementTag() const { return {}; }
    // False, after the line why and the failure, when the device did not take the write.
    bool TakeWrite(std::uint32_t key);
    void TakePasswordAnswer(std::uint32_t key);
    void TakeReadBack(std::uint32_t key);
    // The value read back after a write, or the parameter's invalid value where none came (a
    // page never shows a plausible value it did not get). A device that does not hold what was
    // written (both as the pages have them) is reported, which ends exclusive mode as well.
    // Without written nothing is compared: the read-back is the device's answer to the write.
    struct Proof {
        bool held = false;
        CStringB value;
        CStringB valueInv;
    };
    Proof ProveWritten(const char *method, std::uint32_t key, int nParNr, int nIx, const CStringB *written);

    // Fetches the answer to a memory read of a pointer or a block head into the buffer: false,
    // after failing with 65129, when fewer than its two bytes came.
    bool FetchHead(std::uint32_t key, const char *method);
    // Takes the answer to a read of an information page that the exchange has changed. Once
    // the page is complete its records are logged (each after prefix) and it goes into the
    // image model; a page that cannot be read or taken fails the exchange (with the element
    // given), as the page the device now holds is unknown.
    enum class PageRead { Failed, More, Complete };
    PageRead TakeInfoPage(std::uint32_t key, CInfoPageRead &read, const CStringB &prefix, int nParNr = 0,
                          int nIx = 0);

    // False, after failing with 65308, when the value does not fit the parameter's descriptor
    // (none: an unknown parameter) in length or range.
    bool ValueFits(const char *method, int nParNr, int nIx, const CParamInfo *info, const CStringB &value);
    // 0 when the request is queued; otherwise the exchange has failed with code, or has ended
    // because the program closes.
    int Queued(const char *method, int line, int result, int code);

    // Runs first when the exchange fails: where the caller hears of every failure, it gets
    // WM_ERROR (failure notice, 0).
    virtual void OnFailure();
    // Ends before anything is written: logs why and gives the caller WM_ERROR (code, 0).
    void Refuse(platform::WParam code, const char *why);
    // Reports the failure through the device's error end (which also ends exclusive mode),
    // closes write access when it is open, and ends.
    void FailWrite(const char *method, int line, int code, int nParNr = 0, int nIx = 0);
    // Starts at step 0, with the keys from their first byte.
    void Begin(platform::WindowHandle caller, platform::MessageId msg);
    // The normal end: exclusive mode released where held, the window destroyed.
    void Finish();
    // The end after the last step: the caller gets its message (0, 0).
    void Succeed();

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
    // The code the caller gets with WM_ERROR when the exchange fails on the way; 0: none.
    platform::WParam m_nFailureNotice = 0;

private:
    void Dispatch(platform::Message &message);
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
