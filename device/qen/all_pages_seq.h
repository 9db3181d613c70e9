#pragma once

#include "device/qen/memory_chunks.h"
#include "device/qen/qen_sequence.h"

#include <cstdint>
#include <memory>

class CTagFile;

// Reads the whole image of a Qen78 device once: the fast-data page, the raw image of pages 1
// to 11, the min/max table, the parameter-information pages and the device's number and
// burner ID, into the device's image model. Modes: 3 start-up (the parts are also set as
// items of the given tag file, which is not saved; the end is WM_ALLPGLNG 0xFFFF to the
// device's parent), 2 reload (no items; the end carries 0xFFFC), 1 unload (every part is
// written into the unload file, which is saved at the end, and the reads of the single
// values follow; exclusive mode is held meanwhile).
//
// Any request that fails ends the sequence with a report: WM_ERROR to the device's parent,
// exclusive mode ended, and in unload mode WM_ERROR (5, 1) to the caller as well.
//
// The backup of a device reuses the handlers and overrides the virtual operations.
class CAllPgSeq : public CQenSequence {
public:
    enum Mode { ModeUnload = 1, ModeReload = 2, ModeStartup = 3 };

    CAllPgSeq(CAutomatQenBase *automat, int controlId, const CStringB &windowName = "AllPgSeq");

    // Always 0: the first step is posted.
    int Start(bool online, CTagFile *tagFile, int mode, platform::WindowHandle caller);
    // The unload mode into a file the sequence keeps until it ends.
    int StartUnload(std::unique_ptr<CTagFile> file, platform::WindowHandle caller);

protected:
    // Texts of the progress: reading page 1-11, the min/max table, block %d, the fast-data block.
    static constexpr int TextPages = 525;
    static constexpr int TextMinMax = 526;
    static constexpr int TextBlock = 527;
    static constexpr int TextFastData = 528;

    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CAllPgSeq"; }

    virtual int OnSeqLoop(int step);
    // The length reply: sets the block length from the bytes read, by the current step.
    virtual int OnEEPROMLen(std::uint32_t key);
    virtual void SetBlockLength(int step, const std::uint8_t *bytes);
    virtual int ReadParamInfoPage(int page, std::uint16_t directory, int subStep);
    // The modes in which the parts read are set as items of the tag file.
    virtual bool SetsTags() const;
    virtual bool IsUnload() const { return m_nMode == ModeUnload; }
    // Whether the read holds the main frame's exclusive mode (the Qen78 unload does).
    virtual bool HoldsExclusive() const { return IsUnload(); }

    int OnEEPROMAddr(std::uint32_t key);
    int OnEEPROMDataSent(std::uint32_t key);
    int OnPing(std::uint32_t key);
    int OnParamData(std::uint32_t key);
    int OnReqData();
    int OnReqPage();

    // Fetches the answer to a memory read: the number of its bytes, or -3 once the read has
    // been given up because fewer than least bytes came (a failed fetch always).
    int FetchMemory(std::uint32_t key, const char *method, int least = 0);

    // Requests; each sets what the reply handler needs.
    void PointerRead(std::uint16_t directory);
    void LengthRead(std::uint16_t address, std::uint16_t length);
    // The part at the block address and length in chunks; 0, or the result of the report
    // that ends the sequence for a part beyond the unit's memory.
    int PartRead();
    void PageRead(int page);
    // True once the part is complete; otherwise the next chunk has been asked for.
    bool ContinuePart();
    int ReadParameter(int number, platform::MessageId reply);

    void Next(int step);
    void Progress(int textId, int number);
    void Tag(const CStringB &tag, const CStringB &value);
    void LogPage(const char *method, const CStringB &page);
    // The parts both families read alike; each goes on with nextStep once complete.
    void TakeFastData(const char *tag, int nextStep);
    int TakeImage(int nextStep);
    int TakeMinMaxTable(int nextStep);
    int TakeBlock15(int nextStep);
    // False, with the log line, when fewer bytes came than the page announced.
    bool PageComplete(const char *method);
    // Ends the load, the unload or the backup with a report.
    int Abandon(const char *method, int line, int code, int result);
    // The unload is complete: burner ID, save, the single values.
    void FinishUnload();

    std::uint16_t m_nPage = 84;
    std::uint16_t m_nOffset = 0;
    std::uint16_t m_nLength = 0;
    std::uint16_t m_nBlockLength = 0;
    std::uint16_t m_nBlockAddress = 0;
    std::uint16_t m_nReceived = 0;
    CMemoryChunks m_Chunks;
    int m_nMode = ModeStartup;
    std::unique_ptr<CTagFile> m_pOwnFile;
    CStringB m_sMinMaxTable;
    CStringB m_sData;
    CStringB m_sFastData;
};
