#pragma once

#include "device/qen/info_page_read.h"
#include "device/qen/keyed_write_seq.h"
#include "device/qen_backup_file.h"

#include <array>

// Writes a Qen78 backup file back into a Qen78 unit: the file's signature checked; the unit's
// burner ID read (a unit of another burner is refused); the memory directory read, and with
// it the length of each of the unit's blocks (a file whose blocks do not have the unit's
// lengths is refused before anything is written); the opening key and the restore status;
// page 90 and the ten blocks (their two-byte heads stay); the closing key and the status
// again; the password; the two parameter-information pages read again. The caller gets its
// message (0, 0) at the end, WM_ERROR with the backup page's codes otherwise: 3 a changed
// file, 1 another burner, 2 blocks of other lengths, 8 the unit not in the restore status,
// 7 a failure on the way (write access is closed again first).
class CRestoreSeq : public CKeyedWriteSeq {
public:
    explicit CRestoreSeq(CAutomatQenBase *automat);

    // Always 0: the checks run at the first step.
    int Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &file, const CStringB &fileInv);

protected:
    const char *ClassName() const override { return "CRestoreSeq"; }

    void OnSeqLoop(platform::LParam resume) override;
    void OnDataSent(std::uint32_t key) override;
    void OnPasswordSent(std::uint32_t key) override;
    void OnPing(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    // Requests; each appends the letter of its step once queued and moves to the next step.
    void ReadParameter(int nParNr, int letter);
    int ReadMemory(std::uint16_t address, std::uint16_t length, platform::MessageId reply);
    void OnAddress(std::uint32_t key);
    void OnBlockHead(std::uint32_t key);
    bool BlocksFit();
    // Whether the first byte of the restore status read last is that one.
    bool StatusIs(std::uint8_t status) const;
    void WriteNextBlock();
    void WriteChunk();
    void OnChunkWritten(std::uint32_t key);
    void OnInfoPage(std::uint32_t key);

    static constexpr platform::WParam CodeOtherBurner = 1;
    static constexpr platform::WParam CodeOtherLayout = 2;
    static constexpr platform::WParam CodeCorrupted = 3;
    static constexpr platform::WParam CodeFailure = 7;
    static constexpr platform::WParam CodeNotReady = 8;

    CStringB m_sFile;
    CStringB m_sFileInv;
    qen_backup::Qen78Values m_Values;
    CStringB m_sValue;
    std::array<std::uint16_t, 10> m_BlockAddress{};
    std::array<int, 10> m_DeviceLength{};
    int m_nBlock = -1;
    bool m_bRefused = false;
    // The block being written: chunk offset in its value, its length, the chunk's address.
    int m_nOffset = 0;
    int m_nLength = 0;
    std::uint16_t m_nChunkAddress = 0;
    CInfoPageRead m_InfoPage;
    int m_nInfoPage = 0;
};
