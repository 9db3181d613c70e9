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

#include <atomic>
#include <cstddef>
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
    // Also drops the stream's synchronisation and its header candidates.
    void ClearRawData();
    void GetRawData(CStringB *reference, CStringB *image) const;
    const CStringB &RawData() const { return m_sImage; }

    // A copy of the device object's login record (its access level decides what the status
    // lines and the tree show) and its online state; the owner window gets the tree's log lines.
    void SetAppConfig(const tLogin &login, bool online, platform::WindowHandle owner);
    void SetDeviceType(std::uint8_t family);
    // The Qad reader thread reads it while the user interface may set it.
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
    const CStringB &SlowData() const { return m_sSlowData; }
    platform::CriticalSection &Lock() const { return m_Lock; }
    CParameters &Parameters() { return m_Params; }

    // Sends one log line to the notify window ("File:" and the source in front).
    void Log(const char *source, const QByteArray &text) const;

    // The Qad stream (block_stream.cpp), on the Qad reader thread: the unit sends its image
    // over and over, two bytes per frame; an image starts with CR, LF, its length word and
    // block id 1, and is complete when the next one starts where its length word says.
    // WM_SYNCHQEN codes and WM_BLOCKTEXT kinds sent to the notify window:
    static constexpr platform::WParam SynchImageStart = 10;
    static constexpr platform::WParam SynchImageComplete = 11;
    static constexpr platform::WParam BlockTextSlow = 1;
    static constexpr platform::WParam BlockTextFast = 2;
    // wParam of the unload's last message when the file could not be written.
    static constexpr platform::WParam UnloadFailed = 1;
    // Image starts remembered while looking for the first complete image.
    static constexpr std::size_t MaxStartCandidates = 256;

    // The frame that carries the next pair; a frame that completes an image is its data set's
    // fast-data packet.
    void SetCurrentFrame(const CStringB &frame);
    // Appends the payload pair of one frame; true when it completed a data set: the image
    // decoded and the current frame taken as its fast-data packet.
    bool AddStreamBytes(std::uint8_t a, std::uint8_t b);
    // Records an image start at position; true when an earlier start's length word reaches
    // exactly to it: the text then begins at that earlier start and position moves with it.
    bool Synchronise(int &position);
    bool IsStreamSynchronised() const { return m_bStreamSynchronised; }
    std::size_t StartCandidates() const { return m_Candidates.size(); }
    // From the user interface: the file gets the slow and fast data of the second complete
    // image from now; the window gets (message, 0, 0) at the first, (message, 0, 1) when the
    // file is written (wParam UnloadFailed when it could not be). False while one runs.
    bool RequestUnload(const CStringB &file, platform::WindowHandle window, platform::MessageId message);

private:
    struct CBlockSynchStruct {
        int nPosition = 0;
        int nLength = 0;
    };
    enum { UnloadIdle = 0, UnloadRequested = 1, UnloadFirstImage = 2 };
    struct tUnloadRequest {
        platform::WindowHandle hWnd = platform::WindowHandle::None;
        platform::MessageId nMsg = 0;
        int nState = UnloadIdle;
        CStringB sFile;
    };

    void PostToNotify(platform::MessageId id, platform::WParam wParam, platform::LParam lParam) const;
    void TrimUnsynchronised();
    bool CompleteImage(int end);
    void StepUnload();

    CStringB m_sImage;
    CStringB m_sReference;
    mutable platform::CriticalSection m_Lock;
    std::atomic<platform::WindowHandle> m_hNotify{platform::WindowHandle::None};
    CParameters m_Params;
    platform::WindowHandle m_hOwner = platform::WindowHandle::None;
    CStringB m_sSlowData;
    CStringB m_sFastData;
    CStringB m_sStatusPacket;
    CImageBlocks m_Blocks;
    bool m_bStreamSynchronised = false;
    std::vector<CBlockSynchStruct> m_Candidates;
    CStringB m_sCurrentFrame;
    // Under the lock: requested from the user interface.
    tUnloadRequest m_Unload;
};
