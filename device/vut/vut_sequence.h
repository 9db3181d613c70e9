#pragma once

#include "device/sequence.h"
#include "device/string_b.h"
#include "device/vut/page_chunks.h"

#include <cstdint>

class CAutomatVut;
class CParamInfo;

// The frame of the Vut sequences: the device they report to, the request in progress, the
// read and write jobs (numbers and indexes travel binary), the generic replies that keep the
// confirmation byte, the check of a value before it is sent, and the write confirmation that
// brackets every series of writes to a unit: the confirmation parameter is read first, and
// the series ends by writing back what it read, advanced by the offset the unit and the
// program share. A series that fails on the way is never confirmed, so the unit drops it.
//
// A step that issues a job first puts the step to -1 (a reply that comes while nothing is
// pending then fails the step check) and takes its next step and letter only once the broker
// has queued the job.
class CVutSequence : public CSequence {
public:
    CVutSequence(CAutomatVut *automat, const CStringB &windowName, int controlId);
    ~CVutSequence() override;

protected:
    // Every message passes here; once the device has gone nothing runs any more. WM_SEQLOOP
    // runs the steps, the generic read reply (m_nReadReply) and WM_DATASENT go to their
    // handlers, anything else to OnAnswer.
    platform::LResult OnMessage(platform::Message &message) final;
    virtual void OnSeqLoop(platform::WParam, platform::LParam) {}
    virtual void OnWriteReply(std::uint32_t key) { OnDataSent(key); }
    virtual void OnAnswer(platform::MessageId, std::uint32_t) {}
    platform::MessageId m_nReadReply = 0;

    // The device, or null once the device has gone.
    CAutomatVut *Vut() const;
    // The parameter number of a reference of the unit's table (0 once the device has gone).
    int Ref(int reference) const;

    // The request in progress.
    void Request(int nParNr, int nIx, platform::MessageId reply);
    // A read (job kind 14) of the request. 0 when queued; otherwise the exchange has failed
    // (65126) or ended because the program closes, and the broker's result.
    int ReqData(const char *method, std::uint8_t bKey, int nPrio, int refusedCode = TextReqData);
    // A write of the request: a parameter value (job kind 1), or the new password of an access
    // level (job kind 18; the link sends its hash). 0 when queued; otherwise the exchange has
    // failed (268 for a value whose complement does not match, 65130) or ended. A secret value
    // (a release code, a confirmation byte) goes masked into the link's trace.
    int SendData(const char *method, const CStringB &value, const CStringB &valueInv, std::uint8_t bKey,
                 bool ram = false, int kind = 1, bool secret = false);
    // A chunk of a page (job kind 16), the answer coming as WM_PAGEDATA. False when the
    // exchange has failed (65126) or ended.
    bool RequestChunk(int page, const CPageChunks::Chunk &chunk);
    // The answer to the chunk in progress, appended to into. A reply to another job is ignored;
    // one that does not bring every byte asked for fails the exchange (65129): a page never
    // gets holes.
    enum class Chunk { Ignored, Failed, Taken };
    Chunk TakeChunk(std::uint32_t key, int page, CStringB &into);
    CPageChunks::Chunk m_Chunk;

    // Whether key answers the job last queued, whose reply has not come yet; taking it leaves
    // nothing awaited. A late reply of an earlier job (a poll given up, a drive replaced) is
    // logged and dropped: it never counts as the answer of the step that waits now.
    bool TakeReply(const char *method, std::uint32_t key);
    bool ReplyAwaited() const { return m_nAwaited != 0; }

    // One byte of a code or value, with its complement.
    int SendByte(const char *method, std::uint8_t byte, std::uint8_t bKey = 0, bool secret = false);

    // The write confirmation: its first half reads the confirmation parameter (the read reply
    // keeps its first value byte), its second half writes the advanced byte back.
    int ReadConfirmation(const char *method, platform::MessageId reply, int nPrio = 0);
    int SendConfirmation(const char *method, platform::MessageId reply);
    std::uint8_t m_cConfirm = 0;
    // The first step of a series of writes: exclusive mode, then the confirmation read; the
    // next step and the first letter follow once it went out.
    void OpenSeries(const char *method, platform::MessageId reply, int nPrio = 0, int nextStep = 1);
    // The step after the last write: the confirmation write, then that step and letter.
    void CloseSeries(const char *method, platform::MessageId reply, int nextStep, int letter);


    // The generic read reply: fetches the bytes, keeps data byte 1 as the confirmation byte
    // and posts the next run of the steps. What the fetch gave; a failed read fails the
    // exchange.
    int OnData(std::uint32_t key);
    // The generic write reply: a write the unit did not take fails the exchange, else the
    // steps run on.
    void OnDataSent(std::uint32_t key);

    // The step machine: the step about to issue its job waits for nothing (step -1); once the
    // job went out, the next step and its letter follow.
    void Pending();
    bool Issued(int result, int nextStep, int letter);
    // A run of the steps that came while nothing was pending: reported, the exchange ends.
    void StepPending(const char *method, int line);
    // A run of the steps may go on: a job's step is not pending and the step is intact (else
    // the exchange has ended with 268).
    bool StepRuns(const char *method, int line);

    // False, after failing with 65308, when the value does not fit its descriptor in length or
    // lies outside its limits (an unknown parameter fits nothing).
    bool ValueFits(const char *method, int nParNr, int nIx, const CStringB &value);

    // A trace line without prefix straight to the main frame's log, at the level the frame
    // takes from it (written only when the log is opened up that far).
    void Trace(const CStringB &text, int level) const;
    // The levels of the lines of ReqData and SendData: before the write, after the job was
    // queued, and of a value refused by its complement check. 0 logs a line through the device
    // with its prefix; an exchange that traces at a level of its own sends some there.
    struct JobLineLevels {
        int before = 0;
        int after = 0;
        int inverse = 0;
    };
    virtual JobLineLevels JobLevels() const { return {}; }
    void JobLine(const char *method, int line, int level, const CStringB &text);

    // The start of the steps: the stages' letters (none where the exchange keeps no trace), an
    // empty trace, step 0 and its run posted.
    void StartSteps(const QByteArray &letters = {});

    // The normal end without a result of its own: exclusive mode let go, the sequence ends.
    void End();
    // The exchange fails: the caller hears of it where it waits for an answer (OnFailure), the
    // failure is reported through the device's error end (which ends exclusive mode as well)
    // and the sequence ends.
    void Abandon(const char *method, int line, int code, int nParNr = 0, int nIx = 0);
    void FailCheck(const char *method, int line, int code) override { Abandon(method, line, code); }
    virtual void OnFailure(int /*code*/, int /*nParNr*/, int /*nIx*/) {}
    // The caller gets the failure as the device's parent does: WM_ERROR (code, parameter key).
    void NotifyCaller(int code, int nParNr, int nIx);
    // The link lost the request: the exchange fails.
    void OnAbort() override;

    int m_nParNr = 0;
    int m_nParIx = 0;
    platform::MessageId m_nReply = 0;

private:
    // 0 when the job is queued; otherwise the exchange has failed with code (the broker's
    // result), or has ended because the program closes (-1).
    int Queued(const char *method, int line, int result, int code);
    // Lets the link start the next confirmation read when this exchange holds the current one.
    void ReleaseKey();
    // A confirmation read (bKey 1) went out and no confirmation write (bKey 1) since: the link
    // holds further confirmation reads back meanwhile.
    bool m_bKeyHeld = false;
    // The key of the job last queued until its reply is taken; 0 when none is awaited.
    std::uint32_t m_nAwaited = 0;
};
