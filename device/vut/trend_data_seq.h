#pragma once

#include "device/vut/vut_sequence.h"

#include <cstdint>
#include <vector>

// Serves a Vut unit's trend recording. It writes the trend list into the unit (for each
// parameter its number and its index into two tables, entry after entry, closed by the number
// 0xFFFF and the index 255) inside the write confirmation, renewing the confirmation once when
// the list takes longer than the unit keeps it open; while it writes, the broker's trend-list
// flag holds the periodic reads off. Then, on request, it reads the unit's trend page and hands
// it to the device object (DecodeParamData). It lives as long as the device object keeps it and
// is started again for every new list; a failure is reported, clears the trend-list flag and
// ends it, so the device object makes a new one for the next list.
class CTrendDataSeq : public CVutSequence {
public:
    explicit CTrendDataSeq(CAutomatVut *automat);

    // Writes the list of parameter keys (number x 255 + index). 0.
    int Start(platform::WindowHandle caller, platform::MessageId msg, const std::vector<std::uint32_t> &keys);
    // Nothing is being written or read.
    bool IsReady() const { return m_bReady; }
    // The list being written ends early: the end mark follows the entry in progress.
    void EndList() { m_bEnd = true; }
    // Reads the trend page; the broker's result, -1 while the sequence is not ready.
    int ReadParamData();

protected:
    void OnSeqLoop(platform::WParam, platform::LParam) override;
    void OnWriteReply(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    const char *ClassName() const override { return "CTrendDataSeq"; }
    JobLineLevels JobLevels() const override;
    void OnFailure(int code, int nParNr, int nIx) override;
    // Ended from outside (the device object goes): a list being written lets the periodic
    // reads go again.
    void Cancel() override;

private:
    // What the sequence does, each stage waiting for the answer to its own job. The read
    // reply runs the steps with stage 0: the next entry.
    enum Stage { NumberEntry = 0, ReadKey, IndexEntry, Confirm, Reconfirm, PageRead, Idle };
    static constexpr std::uintptr_t KeepTimer = 1;
    void Run(Stage stage);
    void Finish();
    void SetTrendList(bool on);

    std::vector<std::uint16_t> m_Numbers;
    std::vector<std::uint8_t> m_Indexes;
    std::size_t m_nEntry = 0;
    Stage m_Stage = Idle;
    bool m_bReady = true;
    bool m_bEnd = false;
    bool m_bReconfirm = false;
};
