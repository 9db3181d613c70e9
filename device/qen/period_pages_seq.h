#pragma once

#include "device/qen/memory_chunks.h"
#include "device/qen/qen_sequence.h"

#include <array>
#include <cstdint>

class CTagFile;

// Re-reads the three data blocks of a Qen78 device that change while it runs (found through
// their pointers in the memory directory, which are read once), joins them into a device
// image for the image model and posts the device's phase and state to the caller after each
// complete cycle. A cycle that fails starts again at the next tick; while the device is not
// ready or the link has moved to another port, the poll rests and a retry timer looks again
// every 2000 ms. Exclusive mode holds a cycle; the next tick resumes it.
class CPeriodPagesSeq : public CQenSequence {
public:
    static constexpr std::uintptr_t PollTimer = 1;
    static constexpr std::uint16_t Unset = 0xFFFF;

    // Status.
    static constexpr int Idle = 0;
    static constexpr int Running = 1;
    static constexpr int Interrupted = 2;
    static constexpr int Failed = 3;

    explicit CPeriodPagesSeq(CAutomatQenBase *automat, const CStringB &windowName = "CPeriodPagesSeq");

    int Start(platform::WindowHandle caller, platform::MessageId msg, bool online, CTagFile *unloadFile,
              unsigned period);

    int Status() const { return m_nStatus; }
    bool IsPolling() const { return m_nTimer1 != 0; }

protected:
    platform::LResult OnMessage(platform::Message &message) override;
    void OnAbort() override;
    const char *ClassName() const override { return "CPeriodPagesSeq"; }
    // Directory addresses of the pointers to blocks A, B and C.
    virtual std::array<std::uint16_t, 3> Directory() const { return {176, 186, 188}; }
    // Whether a block that came short is refused (the Qen twin takes what came).
    virtual bool ChecksReceived() const { return true; }

    void OnTimer(std::uintptr_t id);
    int OnSeqLoop(int step);
    int OnReqData();
    int OnError(int code);
    int OnAddress(std::uint32_t key);
    int OnChunk(std::uint32_t key);

private:
    void Restart();
    void Ask(std::uint16_t offset, std::uint16_t length, platform::MessageId reply);
    // The three steps of one block: find it, start reading it, read it to its end.
    void FindBlock(int block);
    void ReadBlock(int block);
    int ContinueBlock(int block);
    void PostPhase();

    platform::WindowHandle m_hTarget = platform::WindowHandle::None;
    platform::MessageId m_nTargetMsg = 0;
    std::uint32_t m_nPeriod = 0;
    int m_nCom = 0;
    std::array<std::uint16_t, 3> m_Addresses{Unset, Unset, Unset};
    std::uint16_t m_nOffset = 0;
    std::uint16_t m_nLength = 0;
    std::uint16_t m_nAddress = 0;
    std::uint16_t m_nCumulative = Unset;
    std::uint16_t m_nReceived = 0;
    CMemoryChunks m_Chunks;
    // Bytes of the image once each block is complete.
    std::array<int, 3> m_nKept{};
    int m_nStatus = Idle;
    CStringB m_sData;
};

class CPeriodPagesSeqQen : public CPeriodPagesSeq {
public:
    explicit CPeriodPagesSeqQen(CAutomatQenBase *automat) : CPeriodPagesSeq(automat, "CPeriodPagesSeqQen") {}

protected:
    const char *ClassName() const override { return "CPeriodPagesSeqQen"; }
    std::array<std::uint16_t, 3> Directory() const override { return {48, 58, 60}; }
    bool ChecksReceived() const override { return false; }
};
