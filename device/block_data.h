#pragma once

#include "device/automat_records.h"
#include "device/image_blocks.h"
#include "device/param_records.h"
#include "device/param_tree.h"
#include "device/parameters.h"
#include "device/string_b.h"
#include "platform/message.h"
#include "platform/sync.h"

#include <QStringList>

#include <cstdint>
#include <vector>

// The data image of a Qen78, Qen or Qad device and everything derived from it: the decoded
// blocks, the parameter map, the last fast-data and status packets.
//
// Image format: two bytes not read, the total length (low byte first, the header included),
// then the blocks. Every length, offset and count read from an image is checked against the
// bytes that are there: an image that is short or damaged anywhere is refused whole and
// leaves the previous image, blocks and map as they were.
//
// One lock guards the map, the packets and the decoded blocks: the Qad family decodes on its
// serial reader thread while the user interface reads.
class CBlockData {
public:
    CBlockData();
    ~CBlockData();
    CBlockData(const CBlockData &) = delete;
    CBlockData &operator=(const CBlockData &) = delete;

    // Takes the image when its length word matches its length and it decodes; the first image
    // taken becomes the reference image.
    bool SetRawData(const std::uint8_t *bytes, int length);
    bool SetRawData(const CStringB &image);
    // Decodes the current image into blocks and rebuilds the fixed parameters.
    bool GenerateBlocks();
    void ClearRawData();
    void GetRawData(CStringB *reference, CStringB *image) const;
    const CStringB &RawData() const { return m_sImage; }

    // A copy of the device object's login record (its access level decides what the status
    // lines and the tree show) and its online state; the owner window gets the tree's log lines.
    void SetAppConfig(const tLogin &login, bool online, platform::WindowHandle owner);
    void SetDeviceType(std::uint8_t family);
    void SetNotifyWnd(platform::WindowHandle window) { m_hNotify = window; }
    platform::WindowHandle GetNotifyWnd() const { return m_hNotify; }

    bool AddPacketParams(const CStringB &packet);
    bool AddPacketStatusParams(const CStringB &packet);

    bool GetParam(int nParNr, CParamInfoValue *out, int nIx);
    bool GetParamData(const std::vector<std::uint16_t> &numbers, std::vector<CParamData> &out);
    // The map itself; the caller may change entries only on the thread that decodes.
    bool GetParamMap(CParamMap **out);
    bool GetParamStatus(QStringList &lines);
    bool GetParamTree(CParamTreeArray &list);
    long GetCalcValue(long value, char unit);
    // The program byte of the fast-data packet (unchanged when the packet is too short) and the
    // phase word (unchanged without block 9 or 24).
    bool GetPeriodicData(int *value, int *phase);

    // Decoders of the device's parameter-information pages into the map.
    bool AddParamInfo78(const std::uint8_t *page, int length, bool replace);
    bool AddParamInfo(const CStringB *limits, const std::uint8_t *page, int length);

    bool GetErrorHistoryInfos(tErrorHistory *out);
    bool GetPageStr(int block, CStringB *out);

    // Writes the backup file of a Qen device (the file name is checked against its complement).
    bool BackupData(const CStringB &file, const CStringB &fileComplement, const CStringB &eeprom,
                    const CStringB &burnerId, const CStringB &name, const CStringB &rom);
    // Takes the slow data (image) and fast data (packet) of an unload file; false when the file
    // cannot be read or its image is refused.
    bool ReadFromFile(const CStringB &file);

    // The check byte of a Qad frame.
    static std::uint8_t FrameChecksum(const std::uint8_t *bytes, int length);

    // Read access for the parameter builders; callers hold the lock (or run on the one
    // thread that decodes).
    const CImageBlocks &Blocks() const { return m_Blocks; }
    const CStringB &FastDataPacket() const { return m_sFastData; }
    const CStringB &StatusPacket() const { return m_sStatusPacket; }
    const CStringB &SlowData() const { return m_sSlowData; }
    platform::CriticalSection &Lock() const { return m_Lock; }
    CParameters &Parameters() { return m_Params; }

    // Sends one log line to the notify window ("File:" and the source in front).
    void Log(const char *source, const QByteArray &text) const;

private:
    CStringB m_sImage;
    CStringB m_sReference;
    mutable platform::CriticalSection m_Lock;
    platform::WindowHandle m_hNotify = platform::WindowHandle::None;
    CParameters m_Params;
    platform::WindowHandle m_hOwner = platform::WindowHandle::None;
    CStringB m_sSlowData;
    CStringB m_sFastData;
    CStringB m_sStatusPacket;
    CImageBlocks m_Blocks;
};
