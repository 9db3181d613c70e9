#pragma once

#include "device/vut/vut_sequence.h"

// Has a Vut unit carry out its own backup into a file, or its own restore from one: the
// command goes to the unit's backup parameter inside the write confirmation, the link then
// moves the image to or from the file the caller chose, and the unit's state is polled every
// 3 seconds until it reports the end. The caller gets its message with (3, 0) when the unit
// reports success (0 or -99), (3, 255) when it reports failure and when the exchange fails on
// the way (reported, never confirmed). Exclusive mode holds for the whole exchange. The device
// object keeps the sequence and starts it for every backup or restore.
class CBkpRstSeqVut : public CVutSequence {
public:
    explicit CBkpRstSeqVut(CAutomatVut *automat);

    // 0 started; -1 while exclusive mode is on (another exchange runs).
    int Start(platform::WindowHandle caller, platform::MessageId msg, bool backup, bool restore,
              const CStringB &file, const CStringB &fileInv);

protected:
    void OnSeqLoop(platform::WParam, platform::LParam resume) override;
    // Each reply counts only for the job last queued; any other is dropped.
    void OnWriteReply(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CBkpRstSeqVut"; }
    JobLineLevels JobLevels() const override;
    void OnFailure(int code, int nParNr, int nIx) override;

private:
    void SendCommand(const char *method, std::uint8_t code, int nextStep);
    void SendFileJob(const char *method);

    bool m_bBackup = false;
    bool m_bRestore = false;
    CStringB m_sFile;
    CStringB m_sFileInv;
    bool m_bResultGiven = false;
};
