#pragma once

#include "device/qen/keyed_write_seq.h"

// Writes the values of a Qen backup file (read and checked by the device object) back into a
// Qen unit: the unit's burner ID and device number checked against the file's, the addresses
// of the burner ID and of block 7 read together with the lengths the unit keeps there (a file
// whose values do not have those lengths is refused before anything is written), the opening
// key, the burner ID and the block-7 text written, the closing key, the password. The caller
// gets its message (0, 0) at the end, WM_ERROR (1, 0) for another burner, (2, 0) for another
// device number or other lengths, (7, 0) for a failure on the way (write access is closed
// again first).
class CRestoreSeqQen : public CKeyedWriteSeq {
public:
    explicit CRestoreSeqQen(CAutomatQenBase *automat);

    // Always 0: the checks run at the first step.
    int Start(platform::WindowHandle caller, platform::MessageId msg, const CStringB &block7, const CStringB &block7Inv,
              const CStringB &burnerId, const CStringB &deviceNumber, const CStringB &romVersion);

protected:
    const char *ClassName() const override { return "CRestoreSeqQen"; }

    void OnSeqLoop(platform::LParam resume) override;
    void OnDataSent(std::uint32_t key) override;
    void OnPasswordSent(std::uint32_t key) override;
    void OnPing(std::uint32_t key) override;
    void OnAnswer(platform::MessageId id, std::uint32_t key) override;
    void OnMemory(std::uint32_t key);
    int ReadMemory(std::uint16_t address, std::uint16_t length);
    void WriteMemory(std::uint16_t address, const CStringB &value, int letter);

    // Where the unit keeps what the restore writes: a pointer at each directory entry.
    static constexpr std::uint16_t BurnerIdDirectory = 28;
    static constexpr std::uint16_t Block7Directory = 54;

    CStringB m_sBlock7;
    CStringB m_sBlock7Inv;
    CStringB m_sBurnerId;
    CStringB m_sDeviceNumber;
    CStringB m_sValue;
    // What the memory reads bring: the pointer, then the head at the place it points to.
    enum class Read { None, BurnerIdPointer, BurnerIdHead, Block7Pointer, Block7Head } m_Read = Read::None;
    std::uint16_t m_nBurnerIdAddress = 0;
    std::uint16_t m_nBlock7Address = 0;
    int m_nBurnerIdLength = -1;
    int m_nBlock7Length = -1;
};
